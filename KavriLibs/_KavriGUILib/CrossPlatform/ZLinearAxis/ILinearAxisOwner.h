#pragma once
#include "ExperimentUID.h"
#include "ZUnitType.h"

#include <QSet>
#include <QtGlobal>

class ZAdapterToken;
class ZDataToken;
class ZLinearAxis;
namespace ZData
{
class IDataBundle;
}

// What an axis asks of and reports to its owner: the plot area for its horizontal axis and for a
// dependent axis while it is being built, the render set for its dependent axis otherwise.
class ILinearAxisOwner
{
public:
    virtual ~ILinearAxisOwner() = default;

    // Called instead of the axis changing its measurement itself.
    virtual void UserRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& newToken,
                                                           ZDataToken& oldToken) = 0;
    virtual void UserRequestedAddDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& token) = 0;
    virtual void UserRequestedRemoveDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& token) = 0;
    virtual void SynchronizedAxisRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis,
                                                                       const ZDataToken& token) = 0;
    virtual void ReplaceMeasurementRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& newToken,
                                                                         ZDataToken& oldToken) = 0;
    virtual void ReplaceMeasurementRequestedChangeOfSimilarMeasurement(ZLinearAxis& axis, ZDataToken& newToken,
                                                                       ZDataToken& oldToken, bool flag) = 0;
    virtual void UserRequestedChangeOfUnitOfMeasure(ZLinearAxis& axis, ZData::UnitType::Enum unit) = 0;
    virtual void SynchronizedAxisRequestedChangeOfUnitOfMeasure(ZLinearAxis& axis, ZData::UnitType::Enum unit) = 0;
    virtual void UserRequestedAdapterChange(ZLinearAxis& axis, const ZAdapterToken& token) = 0;
    virtual void SynchronizedAxisRequestedAdapterChange(ZLinearAxis& axis, const ZAdapterToken& token) = 0;
    // Asked once by a horizontal axis when it is built; none makes the axis build its own bundle.
    virtual ZData::IDataBundle* GetIndependentAxisDataBundle() = 0;
    virtual int GetOwnerInstanceID() const = 0;
    // 0 while the plot's axes are not being rearranged.
    virtual int GetAxisRearrangementMode() const = 0;
    virtual bool IsThisAxisMoveable(const ZLinearAxis& axis) const = 0;
    virtual int GetPreferredAxisNamingConvention() const = 0;
    virtual void GetDisplayedData(QSet<ExperimentUID>& sources) const = 0;
    virtual bool GetShouldRespondToDataChanges() const = 0;
    // Start of the ten-unit range a date-time measurement gets.
    virtual qint64 GetDateTimeAxisStartValue() = 0;
    virtual bool ShouldResetHorizontalAxisOnMeasurementChange() = 0;
};
