/*
 * Works as a state machine that takes header bytes one at a time and data bytes in runs. Feed
 * moves mStage from signature to port, to the two length bytes, to the copy, and leaves it
 * wherever the input ends. A fault does not rewind the stage, so Reset has to come before a fresh
 * stream.
 */
#include "VantixStreamDemultiplexer.h"

#include <QDebug>

#include <algorithm>

void VantixStreamDemultiplexer::Reset()
{
    mStage = Signature;
    mLeft = 0;
    mPort = 0;
}

VantixSampleError::Enum VantixStreamDemultiplexer::Feed(const unsigned char* data, long n, Queues& queues)
{
    if (data == nullptr)
        return VantixSampleError::None;
    long i = 0;
    // The second condition grants one more pass when the input ends on the header of an empty
    // block: C3 01 00 00 copies nothing and goes back to Signature.
    while (i < n || (mStage == CopyData && mLeft == 0))
    {
        switch (mStage)
        {
        case Signature:
            if (data[i++] != kBlockSignature)
            {
                qDebug("Bad Vantix stream channel signature");
                return VantixSampleError::MalformedStream;
            }
            mStage = Port;
            break;
        case Port:
            mPort = data[i++];
            if (mPort == kDeviceOverflowPort)
            {
                qDebug("Vantix Hardware FIFO overflow");
                return VantixSampleError::DeviceOverflow;
            }
            if (mPort >= int(queues.size()) || !queues[size_t(mPort)])
            {
                qDebug("Bad Vantix stream channel number");
                return VantixSampleError::MalformedStream;
            }
            mStage = LengthLow;
            break;
        case LengthLow:
            mLeft = data[i++];
            mStage = LengthHigh;
            break;
        case LengthHigh:
            // The low byte is already in mLeft: 0x34 then 0x12 gives 52 + 18 * 256 = 4660.
            mLeft += long(data[i++]) * 256;
            mStage = CopyData;
            break;
        case CopyData:
        {
            // The queues may have been made anew since the block began.
            if (mPort >= int(queues.size()) || !queues[size_t(mPort)])
            {
                qDebug("Bad Vantix stream channel number");
                return VantixSampleError::MalformedStream;
            }
            // With 300 bytes left in the block and 100 at hand, 100 are copied and mLeft keeps 200
            // for the next Feed.
            const long take = std::min(mLeft, n - i);
            long added = 0;
            const bool all = queues[size_t(mPort)]->Add(data + i, take, &added);
            if (!all)
            {
                qDebug("Vantix stream fifo overflow");
                return VantixSampleError::QueueFull;
            }
            i += take;
            mLeft -= take;
            if (mLeft == 0)
                mStage = Signature;
            break;
        }
        }
    }
    return VantixSampleError::None;
}
