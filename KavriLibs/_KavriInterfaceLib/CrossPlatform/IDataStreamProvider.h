#pragma once
#include "MeasurementEventArgs.h"
#include "ZEvent.h"
#include "ZNewDataEventArgs.h"

namespace Vorlan
{
class IVorlan;

// The upward path of a hardware measurement's points: three events and no operations. The burst events
// are raised with the hardware manager as sender around a triggered burst.
class IDataStreamProvider
{
public:
    ZEvent<IDataStreamProvider&, ZNewDataEventArgs&> NewData;
    ZEvent<IVorlan&, MeasurementEventArgs&> BurstStarted;
    ZEvent<IVorlan&, MeasurementEventArgs&> BurstDone;
};
} // namespace Vorlan
