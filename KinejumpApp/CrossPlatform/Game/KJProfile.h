#pragma once
#include "ExperimentUID.h"

#include <QMetaType>
#include <QString>

class QDomElement;

// One challenge: the target curve (its source is also the challenge's identity), its time base, the
// measurement matched against it, the plot's ranges and the run's start and stop thresholds in seconds.
class KJProfile
{
public:
    KJProfile() = default;
    KJProfile(double xMin, double xMax, double yMin, double yMax, const ExperimentUID& targetId,
              const ExperimentUID& timeId, const ExperimentUID& measurementId, int start, int stop);

    // A "Profile" element of the activity: missing identifiers read as null, missing numbers as 0.
    static KJProfile FromElement(const QDomElement& element);
    // Its "ProfileType": position challenges carry 6, every other value counts as velocity.
    static bool IsPositionElement(const QDomElement& element);
    static constexpr int PositionProfileType = 6;

    bool operator==(const KJProfile& other) const;
    bool operator!=(const KJProfile& other) const { return !(*this == other); }

    double scaleXMin = -3.0;
    double scaleXMax = 10.0;
    double scaleYMin = 0.0;
    double scaleYMax = 2.0;
    int startCondition = 3;
    int stopCondition = 10;
    ExperimentUID UedId;
    ExperimentUID TimeId;
    ExperimentUID DependentAxisId;
    QString IconName;
};

Q_DECLARE_METATYPE(KJProfile)
