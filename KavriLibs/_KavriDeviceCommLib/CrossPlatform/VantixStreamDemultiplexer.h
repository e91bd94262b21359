#pragma once
#include "CQueue.h"
#include "VantixSampleError.h"

#include <memory>
#include <vector>

// Sorts the sample stream of a device with several ports into one queue per port. The stream is a
// sequence of blocks (0xC3, port, 16-bit little-endian length, data); a block may span reads, so the
// position within the current block carries over from one Feed to the next.
class VantixStreamDemultiplexer
{
public:
    static constexpr unsigned char kBlockSignature = 0xC3;
    static constexpr unsigned char kDeviceOverflowPort = 0xF0;

    using Queues = std::vector<std::unique_ptr<CQueue>>;

    void Reset();
    // Appends the data bytes of `n` stream bytes to their ports' queues. At the first fault it logs,
    // stops and answers the fault's error; the rest of the bytes are not looked at.
    VantixSampleError::Enum Feed(const unsigned char* data, long n, Queues& queues);

    int CurrentPort() const { return mPort; }

private:
    enum Stage : int
    {
        CopyData = 0,
        LengthHigh = 1,
        LengthLow = 2,
        Port = 3,
        Signature = 4
    };

    Stage mStage = Signature;
    long mLeft = 0;
    int mPort = 0;
};
