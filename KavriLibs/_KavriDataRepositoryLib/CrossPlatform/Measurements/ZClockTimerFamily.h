/*
 * Supplies the fixed answers shared by clock-timer columns: they hold numbers, run over time and
 * count as regularly spaced. The template joins the interface given as TInterface to the timing
 * code in ZClockTimerBase, and the unit wrapper sits around both. A concrete clock adds its own
 * data-set and recording behaviour.
 */
#pragma once
#include "ExperimentUID.h"
#include "IDataMeasurement.h"
#include "ZClockTimerBase.h"
#include "ZDataMeasurementFamily.h"
#include "ZFixedUnitColumn.h"
#include <QString>

// ZDataMeasurementFamily for the clocks built on ZClockTimerBase (the data timer, user clock timers):
// system-made time columns with fixed units whose values follow a regular interval.
template <class TInterface>
class ZClockTimerFamily : public ZFixedUnitColumn<ZDataMeasurementFamily<TInterface, ZClockTimerBase>>
{
    typedef ZFixedUnitColumn<ZDataMeasurementFamily<TInterface, ZClockTimerBase>> Family;

public:
    using Family::Family;

    // --- ZData::IDataSource ---
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool IsUserDefined() const override { return false; }
    bool IsCalculationDerived() const override { return false; }
    // Empty on purpose for this family: calling it leaves the column as it was.
    void ResetDefaults() override {}

    // --- ZData::IDataMeasurement ---
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return ZData::IndependentVariableType::Time;
    }
    bool HasRegularInterval() const override { return true; }
    bool IsStartValueOnInterval(const ExperimentUID&) const override { return true; }
    double GetIndependentVariableDefaultAccuracy() override { return 0.0; }
    // Makes no prediction set for a clock, so the id passed in comes back unchanged.
    void CreatePredictionDataSet(ExperimentUID&, const QString&, unsigned int,
                                 ZData::IndependentVariableType::Enum) override
    {
    }
};
