// The digital-sensor interface's sample stream: blocks sorted into port queues across split reads.
#include "FuzzTarget.h"
#include "VantixStreamDemultiplexer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The first bytes choose the ports, a queue size small enough to fill, and the size of each read.
    const int ports = data[0] % 9;
    const long capacity = 1 + long(data[1]) * 16;
    const size_t piece = 1 + data[2];
    VantixStreamDemultiplexer::Queues queues;
    for (int i = 0; i < ports; ++i)
        queues.push_back(std::make_unique<CQueue>(capacity));

    VantixStreamDemultiplexer demux;
    long fed = 0;
    for (size_t at = 3; at < size; at += piece)
    {
        const long n = long(std::min(piece, size - at));
        fed += n;
        if (demux.Feed(data + at, n, queues) != VantixSampleError::None)
            demux.Reset();
    }
    long queued = 0;
    for (const auto& queue : queues)
    {
        if (queue->GetCount() > queue->GetCapacity())
            KavriFuzz::Fail("a port queue holds more than its capacity");
        queued += queue->GetCount();
    }
    if (queued > fed)
        KavriFuzz::Fail("more bytes queued than the stream carried");
    return 0;
}
