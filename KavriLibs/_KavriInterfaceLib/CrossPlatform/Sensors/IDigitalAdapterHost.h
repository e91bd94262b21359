#pragma once
#include "VorlanTypes.h"

// The virtual interface whose channels are the inputs of every digital adapter, as a sensor asks it
// about an adapter's ports.
class IDigitalAdapterHost
{
public:
    // The four-input photogate adapters, whose first two inputs are one gate pair.
    static constexpr int kFourPortGate = 266;
    static constexpr int kFourPortGateB = 2055;

    static bool IsFourPortGate(int sensorID)
    {
        return sensorID == kFourPortGate || sensorID == kFourPortGateB;
    }

    virtual ~IDigitalAdapterHost() = default;

    // The adapter's input channel, null past its inputs or for a sensor that is no adapter of the host.
    virtual Vorlan::IInterfaceChannel* GetInputChannel(KavriSensor* adapter, int input) const = 0;
    // The adapter one of whose inputs the channel is; null when it belongs to none.
    virtual Vorlan::ISensor* GetDigitalAdapterForSensor(Vorlan::IInterfaceChannel* channel) = 0;
    // False while an input of the adapter holds a sensor or a probe.
    virtual bool CanRemoveAdapter(KavriSensor* adapter) const = 0;
};
