#pragma once
#include "KavriInterfaceChannel.h"
#include <vector>

// The channels of an interface in catalogue order; a channel's position is its index.
class KavriInterfaceChannels : public std::vector<KavriInterfaceChannel*>
{
public:
    // The first channel holding the sensor; null for a null sensor or none.
    KavriInterfaceChannel* FindChannel(KavriSensor* sensor) const;
};
