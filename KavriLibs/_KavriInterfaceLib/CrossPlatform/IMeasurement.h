#pragma once
#include "IMeasurementInfo.h"
#include "MeasurementNumFmtDigitsCountChangedEventArgs.h"
#include "MeasurementPreferredColorChangedEventArgs.h"
#include "ZEvent.h"

namespace Vorlan
{
class ICalibration;

// One quantity a sensor delivers, as the data side sees it. Its points arrive through
// GetDataStreamProvider(); the two events follow the colour and digit-count changes of the hardware.
class IMeasurement : public IMeasurementInfo
{
public:
    ~IMeasurement() override = default;
    virtual ICalibration* GetCalibration() = 0;

    ZEvent<IMeasurement&, MeasurementPreferredColorChangedEventArgs&> PreferredColorChanged;
    ZEvent<IMeasurement&, MeasurementNumFmtDigitsCountChangedEventArgs&> NumFmtDigitsCountChanged;
};
} // namespace Vorlan
