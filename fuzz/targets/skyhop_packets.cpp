// The wireless link's byte stream: packets collected, checked and their tunnel records read.
#include "SkyhopPacketCollector.h"
#include "SkyhopTunnelRecord.h"

#include <cstddef>
#include <cstdint>

int FuzzOne(const uint8_t* data, size_t size)
{
    SkyhopPacketCollector collector;
    unsigned int sum = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (collector.Add(data[i]) != SkyhopPacketCollector::PacketReady)
            continue;
        const SkyhopTunnelRecord record =
            SkyhopTunnelRecord::Parse(collector.Payload(), collector.PayloadSize());
        for (int k = 0; k < record.length; ++k)
            sum += record.data[k];
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
