#pragma once
#include "IDataMeasurement.h"
#include "ZDataValue.h"

namespace ZData
{
// The experiment clock: the elapsed time of the run being recorded.
class IDataTimer : public IDataMeasurement
{
public:
    ~IDataTimer() override = default;

    // The last stored time, or the clock's start value when nothing is stored or that is larger.
    virtual ZDataValue GetCurrentTimeValue() const = 0;
    virtual void Reset() = 0;
    // When set, starting a run does not look for a sensor stream to drive the clock.
    virtual void SetUseFixedTimerPeriod(bool use) = 0;
    virtual bool GetUseFixedTimerPeriod() const = 0;
};
} // namespace ZData
