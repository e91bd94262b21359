/*
 * Drives a data logger by wrapping vendor requests in command blocks on a pair of bulk endpoints
 * and by reading samples from a separate stream endpoint. GetCmdEndpoints finds the pair; until
 * then requests go straight to the device. CreateSampleQueues has to set up one queue per port
 * before StartSampling, after which SampleThread fills the queues and GetSampleData empties them.
 * mCommandMutex keeps a command exchange whole, mQueueMutex guards the queues and the
 * demultiplexer, and mWakeMutex guards the thread's sleep.
 */
#include "VantixDriver.h"
#include "SensorIDConfirmation.h"

#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "UsbDriver.h"
#include "VantixThread.h"
#include "ZSystemUtility.h"

#include "DatasheetManager.h"

#include <QDebug>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace
{
// Running numbers for the command blocks, one per direction and shared by all driver objects. They
// wrap from 65535 to 0.
std::atomic<uint16_t> sInTag{0};
std::atomic<uint16_t> sOutTag{0};
} // namespace

// Without its own thread, no samples are read until StartSampleThread is called.
VantixDriver::VantixDriver(bool ownSampleThread) : mOwnsThread(ownSampleThread)
{
    if (mOwnsThread)
        StartSampleThread();
}

VantixDriver::~VantixDriver()
{
    if (mThread)
    {
        {
            // The stop flag is set under the mutex under which SampleThread checks it before
            // sleeping, so the wake cannot be missed.
            QMutexLocker lock(&mWakeMutex);
            mStopThread = true;
            mWake.wakeAll();
        }
        // The thread runs on this object: it has to have ended before the object goes.
        if (!mThread->wait(kThreadStopWaitMs))
        {
            qDebug("VantixDriver: the sample thread did not end in time");
            mThread->wait();
        }
    }
    QMutexLocker lock(&mQueueMutex);
    mQueues.clear();
}

void VantixDriver::SetSleeper(Sleeper sleeper)
{
    mSleeper = std::move(sleeper);
}

// Uses the installed sleeper if there is one, so the pauses of GetSensorID can be replaced from
// outside.
void VantixDriver::Sleep(int ms)
{
    if (mSleeper)
        mSleeper(ms);
    else
        ZSystemUtility::SleepMilliseconds(unsigned(ms));
}

// Sends signature, tag, direction, request, value, index and length, in that order: 12 bytes in
// all. A partly written block counts as a failure.
bool VantixDriver::WriteCommandBlock(bool in, int request, int value, int index, int length)
{
    const uint16_t tag = in ? sInTag.fetch_add(1) : sOutTag.fetch_add(1);
    LittleEndianWriter block;
    block.U16(kCommandSignature)
        .U16(tag)
        .U8(in ? kInDirection : 0)
        .U8(request)
        .U16(value)
        .U16(index)
        .U16(length);
    int written = 0;
    return mDevice.load()->BulkWriteRequest(mCmdOut, block.Get().constData(), kCommandBlockSize, &written) &&
           written == kCommandBlockSize;
}

// Reads the block that closes a command: signature, two skipped bytes, a byte count and a word
// that has to be 0. A short read leaves the count unset, so callers start it at 0.
bool VantixDriver::ReadStatus(int* count)
{
    unsigned char status[kStatusBlockSize] = {};
    int got = 0;
    if (!mDevice.load()->BulkReadRequest(mCmdIn, status, kStatusBlockSize, &got) || got != kStatusBlockSize)
        return false;
    LittleEndianReader reader(status, kStatusBlockSize);
    const int signature = reader.U16();
    reader.Skip(2);
    *count = reader.U16();
    const int word = reader.U16();
    return signature == kStatusSignature && word == 0;
}

bool VantixDriver::VendorRequestIn(int request, int value, int index, void* buffer, int length, int* actual)
{
    UsbDriver* device = mDevice;
    if (device == nullptr || length < 0)
        return false;
    // Endpoint 0 means the pair is not known yet. GetCmdEndpoints relies on this path, because its
    // own query has to reach the device without command blocks.
    if (mCmdOut == 0 || mCmdIn == 0)
        return device->VendorRequestIn(request, value, index, buffer, length, actual);
    if (length > kMaxCommandLength)
        return false;

    // Held over block, status and data, since the sample thread also sends requests and the
    // answers of two exchanges could otherwise be mixed up.
    QMutexLocker lock(&mCommandMutex);
    const bool written = WriteCommandBlock(true, request, value, index, length);
    int count = 0;
    const bool status = ReadStatus(&count);
    // The device states how many bytes follow. With a length of 8, a count of 6 leads to a read of
    // 6 bytes, while a count of 9 is refused because it would overrun the buffer.
    if (!written || !status || count > length)
        return false;
    if (count == 0)
    {
        // Nothing came: a count left over from an earlier request must not pass for this answer.
        if (actual != nullptr)
            *actual = 0;
        return true;
    }
    if (buffer == nullptr)
        return false;
    return device->BulkReadRequest(mCmdIn, buffer, count, actual);
}

// Mirrors VendorRequestIn, but the data goes out before the status is read, and a status that
// announces bytes to fetch is a failure.
bool VantixDriver::VendorRequestOut(int request, int value, int index, const void* data, int length)
{
    UsbDriver* device = mDevice;
    if (device == nullptr || length < 0)
        return false;
    if (mCmdOut == 0 || mCmdIn == 0)
        return device->VendorRequestOut(request, value, index, data, length);
    if (length > kMaxCommandLength)
        return false;

    QMutexLocker lock(&mCommandMutex);
    bool written = WriteCommandBlock(false, request, value, index, length);
    if (length > 0)
    {
        int moved = 0;
        // Null data with a positive length fails here, yet the status is still read before the
        // result is returned.
        written =
            data != nullptr && device->BulkWriteRequest(mCmdOut, data, length, &moved) && moved == length;
    }
    int count = 0;
    const bool status = ReadStatus(&count);
    return written && status && count == 0;
}

bool VantixDriver::GetCmdEndpoints()
{
    UsbDriver* device = mDevice;
    unsigned char answer[2] = {0, 0};
    int got = 0;
    if (device == nullptr || !device->VendorRequestIn(kEndpointsRequest, 0, 0, answer, 2, &got) || got != 2)
        return false;
    // One address has to be IN and the other OUT. Two of the same direction have equal direction
    // bits, so the exclusive or gives 0 and the answer is refused.
    if (((answer[0] ^ answer[1]) & kInDirection) == 0)
        return false;
    // The device may name the two in either order; the direction bit tells which is which.
    const bool firstIsIn = (answer[0] & kInDirection) != 0;
    mCmdOut = firstIsIn ? answer[1] : answer[0];
    mCmdIn = firstIsIn ? answer[0] : answer[1];
    return true;
}

// Hands the confirmation helper a way to read the identifier once and a way to pause. The answer
// is little-endian: bytes 0x34 and 0x12 give 0x1234.
int VantixDriver::GetSensorID(int port)
{
    return SensorIDConfirmation::Confirm(
        [this, port](int& id)
        {
            unsigned char answer[2] = {0, 0};
            int got = 0;
            if (!VendorRequestIn(kSensorIdRequest, 0, port, answer, 2, &got) || got != 2)
                return false;
            id = answer[0] | (answer[1] << 8);
            return true;
        },
        [this](int ms) { Sleep(ms); });
}

// Works in two stages, each with its own attempts: first a header that gives the sizes, then the
// whole sheet in one read. Both use the same request as GetSensorID and differ only in length. The
// collected reasons are logged only when the call fails as a whole.
bool VantixDriver::GetSensorDataSheet(int port, QDomElement& sensor)
{
    int total = 0;
    QStringList reasons;
    // A total of 0 means no usable header yet, so a valid header that gives no size is also read
    // again.
    for (int attempt = 0; attempt < kDataSheetAttempts && total == 0; ++attempt)
    {
        unsigned char header[kDataSheetHeaderSize] = {};
        int got = 0;
        if (!VendorRequestIn(kSensorIdRequest, 0, port, header, kDataSheetHeaderSize, &got) ||
            got != kDataSheetHeaderSize)
        {
            reasons << QStringLiteral("Failed to read the sensor id and data sheet size.");
            continue;
        }
        LittleEndianReader reader(header, kDataSheetHeaderSize);
        const int id = reader.U16();
        const int maximum = reader.U16();
        const int size = reader.U16();
        const int extended = reader.U16();
        // Each field is checked before the sizes are used, which bounds the buffer allocated
        // below. An extended size under kMinExtendedSize adds nothing, so only the basic size is
        // then read.
        if (id < kMinSensorId || id > kMaxSensorId)
            reasons << QString::asprintf("Read invalid sensor id: 0x%04x", id);
        else if (maximum < kMinMaxDataSheetSize || maximum > kMaxDataSheetSize)
            reasons << QString::asprintf("Read invalid maximum datasheet size: 0x%04x", maximum);
        else if (size > kMaxDataSheetSize)
            reasons << QString::asprintf("Read invalid datasheet size: 0x%04x", size);
        else if (extended > kMaxDataSheetSize)
            reasons << QString::asprintf("Read invalid extended datasheet size: 0x%04x", extended);
        else
            total = size + (extended >= kMinExtendedSize ? extended : 0);
    }
    if (total == 0)
    {
        qDebug().noquote() << reasons.join(QLatin1Char(' '));
        return false;
    }

    std::vector<char> sheet(size_t(total), 0);
    for (int attempt = 0; attempt < kDataSheetAttempts; ++attempt)
    {
        int got = 0;
        if (!VendorRequestIn(kSensorIdRequest, 0, port, sheet.data(), total, &got) || got != total)
        {
            reasons << QStringLiteral("Failed to read the sensor data sheet.");
            continue;
        }
        // A sheet that arrives complete but cannot be parsed is read again, like a failed
        // transfer.
        if (DatasheetManager::ImportRawDS(QString(), QByteArray(sheet.data(), total), sensor))
            return true;
        reasons << QStringLiteral("Failed to parse the sensor data sheet.");
    }
    qDebug().noquote() << reasons.join(QLatin1Char(' '));
    return false;
}

// Expects one start code for each queue made by CreateSampleQueues, because the queue count
// decides how many entries are read.
bool VantixDriver::StartSampling(const unsigned short* startCodes)
{
    if (startCodes == nullptr)
        return false;
    size_t ports = 0;
    {
        QMutexLocker lock(&mQueueMutex);
        // Partial state and samples of the previous run are dropped before the device starts, so
        // that they cannot be mixed with the new ones.
        mDemux.Reset();
        for (auto& queue : mQueues)
            queue->Clear();
        ports = mQueues.size();
    }
    const bool anySampled = std::any_of(startCodes, startCodes + ports,
                                        [](unsigned short code) { return code != kPortNotSampled; });
    // With no port to sample, or no queues at all, this is a success that sends nothing to the
    // device.
    if (!anySampled)
        return true;

    // Has to be reset, since QueueMultichannelData drops everything while an error is recorded.
    mLastSampleError = VantixSampleError::None;
    UsbDriver* device = mDevice;
    if (device == nullptr)
        return false;
    device->ClearEpStall(kStreamEndpoint);
    bool sent = false;
    // A single port's code travels in the request's value. For more ports the codes form the data,
    // two bytes each, so three ports send 6 bytes.
    if (ports < 2)
    {
        sent = VendorRequestOut(kStartSamplingRequest, startCodes[0], 0, nullptr, 0);
    }
    else
    {
        LittleEndianWriter codes;
        for (size_t i = 0; i < ports; ++i)
            codes.U16(startCodes[i]);
        sent = VendorRequestOut(kStartSamplingRequest, 0, 0, codes.Get().constData(), codes.Get().size());
    }
    if (!sent)
        return false;
    // Cleared before sampling is switched on; a stop request the thread has not yet consumed would
    // otherwise end the new run.
    mStopSampling = false;
    mSampling = true;
    // Lets the thread make its first kBurstTurns turns without pausing between reads.
    mBurst = kBurstTurns;
    Wake();
    return true;
}

// Only requests the stop: mSampling stays true until the sample thread consumes the flag, so
// GetSampleData can still return true for a moment with nothing to deliver.
bool VantixDriver::StopSampling(int portMask, int stopTime)
{
    mBurst = 0;
    mStopSampling = true;
    Wake();
    const unsigned char zero = 0;
    // The port mask is sent as the index. The sibling logger gets one zero byte as data, the
    // others none.
    const bool stopped = VendorRequestOut(kStopSamplingRequest, stopTime & kStopTimeMask, portMask,
                                          mSiblingLogger ? &zero : nullptr, mSiblingLogger ? 1 : 0);
    UsbDriver* device = mDevice;
    if (mSiblingLogger && mSiblingLoggerNewer && device != nullptr)
    {
        // Reads a fixed number of blocks from the stream and discards them, whether or not each
        // read succeeds.
        std::vector<unsigned char> drain(kSiblingDrainSize);
        for (int i = 0; i < kSiblingDrainReads; ++i)
        {
            int got = 0;
            device->BulkReadRequest(kStreamEndpoint, drain.data(), kSiblingDrainSize, &got);
        }
    }
    return stopped;
}

void VantixDriver::Wake()
{
    QMutexLocker lock(&mWakeMutex);
    mWake.wakeAll();
}

void VantixDriver::StartSampleThread()
{
    // A running thread is kept. One that has ended is replaced by a new one, for which the stop
    // flag has to be cleared first.
    if (mThread && mThread->isRunning())
        return;
    mStopThread = false;
    mThread = std::make_unique<VantixThread>(this);
    mThread->start(QThread::HighPriority);
}

// Replaces all queues and discards their samples. The number also selects the path in
// SampleThread: exactly one queue takes the raw stream, any other number goes through the
// demultiplexer.
bool VantixDriver::CreateSampleQueues(long n)
{
    if (n < 0)
        return false;
    QMutexLocker lock(&mQueueMutex);
    mQueues.clear();
    // Its position refers to the old set of ports and would sort new data wrongly.
    mDemux.Reset();
    for (long i = 0; i < n; ++i)
        mQueues.push_back(std::make_unique<CQueue>(kPortQueueSize));
    return true;
}

bool VantixDriver::DoBNXPrep()
{
    // Both flags are reset first, so a device of another kind does not inherit them. StopSampling
    // depends on them.
    mSiblingLogger = false;
    mSiblingLoggerNewer = false;
    UsbDriver* device = mDevice;
    if (device != nullptr && device->GetProductID() == kSiblingLoggerProduct)
    {
        mSiblingLogger = true;
        long major = 0;
        long minor = 0;
        if (GetFirmwareVersion(major, minor))
            mSiblingLoggerNewer = major * 256 + minor > 1;
    }
    return true;
}

bool VantixDriver::GetSampleData(int port, void* buffer, long size, int unit, long* count)
{
    long taken = 0;
    {
        QMutexLocker lock(&mQueueMutex);
        if (port < 0 || port >= long(mQueues.size()))
            return false;
        mQueues[size_t(port)]->Remove(buffer, size, &taken, unit);
    }
    if (count != nullptr)
        *count = taken;
    // Once sampling has ended, queued samples are still handed out. False then means that this
    // port has nothing left, or earlier that the port does not exist.
    return taken > 0 || mSampling;
}

// Takes no lock, because it is also called while mQueueMutex is held. Samples already queued stay
// readable.
void VantixDriver::StopOnError(VantixSampleError::Enum error)
{
    mLastSampleError = error;
    mSampling = false;
}

void VantixDriver::QueueMultichannelData(const unsigned char* data, long n)
{
    // After the first error further blocks are ignored until StartSampling clears it.
    if (!mSampling || mLastSampleError != VantixSampleError::None)
        return;
    QMutexLocker lock(&mQueueMutex);
    // The demultiplexer keeps its place between calls, so blocks have to be fed in the order in
    // which they were read.
    const VantixSampleError::Enum error = mDemux.Feed(data, n, mQueues);
    if (error != VantixSampleError::None)
        StopOnError(error);
}

void VantixDriver::SampleThread()
{
    std::vector<unsigned char> buffer(kStreamReadSize);
    while (!mStopThread)
    {
        {
            QMutexLocker lock(&mWakeMutex);
            // Checked again under the mutex, since the destructor may have set it after the loop
            // condition was tested.
            if (mStopThread)
                break;
            // While burst turns remain, the thread skips the wait and uses one up. Otherwise it
            // sleeps until Wake or a timeout, which depends on whether sampling is on.
            if (mBurst <= 0)
                mWake.wait(&mWakeMutex, mSampling ? kSamplingWaitMs : kIdleWaitMs);
            else
                --mBurst;
        }
        // Reads and clears the request in one step, so one stop request acts once.
        if (mStopSampling.exchange(false))
            mSampling = false;
        UsbDriver* device = mDevice;
        if (!mSampling || device == nullptr || mStopThread)
            continue;

        int got = 0;
        if (device->BulkReadRequest(kStreamEndpoint, buffer.data(), kStreamReadSize, &got))
        {
            // Keeps the reported length within the buffer before it is used as a byte count.
            got = std::clamp(got, 0, kStreamReadSize);
            bool single = false;
            {
                QMutexLocker lock(&mQueueMutex);
                single = mQueues.size() == 1;
                // With one queue there is nothing to separate, so the block goes in unchanged. A
                // refused add ends sampling, because the stream would have a gap from there on.
                if (single && !mQueues.front()->Add(buffer.data(), got, nullptr))
                {
                    qDebug("Vantix stream fifo overflow");
                    StopOnError(VantixSampleError::QueueFull);
                }
            }
            // Called after the locked block has ended, because QueueMultichannelData takes
            // mQueueMutex itself.
            if (!single)
                QueueMultichannelData(buffer.data(), got);
            continue;
        }
        qDebug("Vantix stream read error");
        int port = 0;
        {
            QMutexLocker lock(&mQueueMutex);
            // The port at which the demultiplexer stood when the stream failed is the one whose
            // status is asked for.
            port = mDemux.CurrentPort();
        }
        unsigned char status[kPortStatusSize] = {};
        int statusGot = 0;
        const bool asked = VendorRequestIn(kPortStatusRequest, 0, port, status, kPortStatusSize, &statusGot);
        // The device's own overflow is reported only if it answered and its first status byte says
        // so; otherwise the error is a plain stream failure.
        StopOnError(asked && statusGot > 0 && status[0] == kDeviceOverflowStatus
                        ? VantixSampleError::DeviceOverflow
                        : VantixSampleError::StreamRead);
        // Clears a halt the failed read may have left, so the endpoint can be read again in a
        // later run.
        device->ClearEpStall(kStreamEndpoint);
    }
}
