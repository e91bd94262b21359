/*
 * Builds challenge values from XML and compares them. FromElement sends the attributes through
 * small readers that turn unusable text into a null identifier or zero instead of reporting an
 * error, so it yields a profile for any element. Loading this code also registers the type with
 * Qt's meta-object system by name.
 */
#include "KJProfile.h"

#include <QDomElement>

namespace
{
const int kRegistered = qRegisterMetaType<KJProfile>("KJProfile");

ExperimentUID ReadId(const QDomElement& element, const char* name)
{
    ExperimentUID id;
    // The null identifier is returned explicitly, so the result does not depend on what a failed
    // parse left in id.
    if (!ExperimentUID::TryParse(element.attribute(QLatin1String(name)), id))
        return ExperimentUID::Null;
    return id;
}

double ReadDouble(const QDomElement& element, const char* name)
{
    return element.attribute(QLatin1String(name)).toDouble();
}

int ReadInt(const QDomElement& element, const char* name)
{
    // Only a whole number is accepted: "10" gives 10, while "3.5" and "10s" both give 0.
    return element.attribute(QLatin1String(name)).toInt();
}
} // namespace

KJProfile::KJProfile(double xMin, double xMax, double yMin, double yMax, const ExperimentUID& targetId,
                     const ExperimentUID& timeId, const ExperimentUID& measurementId, int start, int stop)
    : scaleXMin(xMin), scaleXMax(xMax), scaleYMin(yMin), scaleYMax(yMax), startCondition(start),
      stopCondition(stop), UedId(targetId), TimeId(timeId), DependentAxisId(measurementId)
{
    // The constant exists for its initialiser's side effect; this mention keeps compilers from
    // warning that it is unused.
    Q_UNUSED(kRegistered);
}

KJProfile KJProfile::FromElement(const QDomElement& element)
{
    // All nine values are passed, so the defaults in the class do not survive a missing attribute:
    // without scaleXMin the range starts at 0, not at -3.
    KJProfile profile(ReadDouble(element, "scaleXMin"), ReadDouble(element, "scaleXMax"),
                      ReadDouble(element, "scaleYMin"), ReadDouble(element, "scaleYMax"),
                      ReadId(element, "UedId"), ReadId(element, "TimeId"), ReadId(element, "DependentAxisId"),
                      ReadInt(element, "startCondition"), ReadInt(element, "stopCondition"));
    profile.IconName = element.attribute(QStringLiteral("IconName"));
    return profile;
}

bool KJProfile::IsPositionElement(const QDomElement& element)
{
    // A missing or unreadable type reads as 0, which differs from 6, so the element counts as
    // velocity.
    return ReadInt(element, "ProfileType") == PositionProfileType;
}

bool KJProfile::operator==(const KJProfile& other) const
{
    // The ranges are compared exactly, without tolerance, and the icon counts too: two profiles
    // with the same target but different icons are unequal.
    return scaleXMin == other.scaleXMin && scaleXMax == other.scaleXMax && scaleYMin == other.scaleYMin &&
           scaleYMax == other.scaleYMax && startCondition == other.startCondition &&
           stopCondition == other.stopCondition && UedId == other.UedId && TimeId == other.TimeId &&
           DependentAxisId == other.DependentAxisId && IconName == other.IconName;
}
