#pragma once
#include "KJProfile.h"

#include <QList>
#include <QPair>
#include <QString>

class QDomElement;

// The position and velocity challenges of one motion device, which list is active and which challenge
// is current. The index is shared by both lists, so the n-th position and the n-th velocity challenge
// are counterparts. A plain value: every operation works on the copy it is called on.
class KJProfileSet
{
public:
    // Generic measurement types of the device's measurements.
    static constexpr int PositionMeasurementType = 6;
    static constexpr int AccelerationMeasurementType = 10;
    static constexpr int VelocityMeasurementType = 13;

    KJProfileSet() = default;
    // Finds the device's measurements through the hardware manager and the repository, then lets only
    // the matched one deliver data.
    KJProfileSet(const ExperimentUID& sensorId, const QList<KJProfile>& positions,
                 const QList<KJProfile>& velocities);
    // A "ProfileSet" element of the activity.
    static KJProfileSet FromElement(const QDomElement& element);

    KJProfile GetCurrentProfile() const;
    KJProfile GetPositionProfile(int index) const;
    KJProfile GetVelocityProfile(int index) const;

    void SelectFirst();
    void ToggleMeasurement();
    void SelectProfile(const ExperimentUID& targetId);
    void SetCurrentIndex(int index);
    void ReplaceTargetReferences(const ExperimentUID& oldPositionTarget,
                                 const ExperimentUID& oldVelocityTarget);
    void UpdateDataSuppression();
    void NameTargets();
    void SetVelocitySmoothing(int smoothing);
    // (target ID, icon URL) of each challenge of the active list.
    void GetProfileIcons(QList<QPair<ExperimentUID, QString>>& icons) const;

    const ExperimentUID& GetSensorId() const { return mSensorId; }
    const ExperimentUID& GetPositionId() const { return mPositionId; }
    const ExperimentUID& GetVelocityId() const { return mVelocityId; }
    const ExperimentUID& GetAccelerationId() const { return mAccelerationId; }
    const QList<KJProfile>& GetPositionProfiles() const { return mPositionProfiles; }
    const QList<KJProfile>& GetVelocityProfiles() const { return mVelocityProfiles; }
    bool IsPositionActive() const { return mPositionActive; }
    int GetCurrentIndex() const { return mCurrentIndex; }

private:
    bool IndexValidInBothLists(int index) const;
    const QList<KJProfile>& ActiveList() const
    {
        return mPositionActive ? mPositionProfiles : mVelocityProfiles;
    }

    ExperimentUID mSensorId;
    ExperimentUID mPositionId;
    ExperimentUID mVelocityId;
    ExperimentUID mAccelerationId;
    QList<KJProfile> mPositionProfiles;
    QList<KJProfile> mVelocityProfiles;
    bool mPositionActive = true;
    int mCurrentIndex = -1;
};
