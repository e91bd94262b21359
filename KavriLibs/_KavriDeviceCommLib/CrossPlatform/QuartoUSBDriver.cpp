/*
 * Turns command blocks into USB vendor requests and collects the sample stream on a thread of its
 * own. Start and stop commands only change flags and wake SampleThread, which does the bulk reads
 * and fills the queue that GetSampleData empties. Overflow, a read error or a missing device ends
 * sampling from inside the thread, and the flags tell the owner which it was. The thread lives as
 * long as the object and idles between runs.
 */
#include "QuartoUSBDriver.h"

#include "UsbDriver.h"

#include <QMutexLocker>
#include <QThread>

#include <cstring>
#include <vector>

class QuartoUSBDriver::QuartoThread : public QThread
{
public:
    explicit QuartoThread(QuartoUSBDriver* driver) : mDriver(driver) {}

protected:
    void run() override { mDriver->SampleThread(); }

private:
    QuartoUSBDriver* mDriver;
};

QuartoUSBDriver::QuartoUSBDriver() : mThread(new QuartoThread(this))
{
    // Set before the start, because a thread that ended first would have its false overwritten.
    mThreadRunning = true;
    mThread->start(QThread::HighPriority);
}

QuartoUSBDriver::~QuartoUSBDriver()
{
    mStop = true;
    Wake();
    {
        // The thread clears mThreadRunning under this mutex, so its wake-up cannot fall between
        // the test and the wait.
        QMutexLocker lock(&mEndMutex);
        if (mThreadRunning)
            mEnded.wait(&mEndMutex, kKillWaitMs);
    }
    // A thread that outlived the wait still has to end before its object goes.
    mThread->wait();
}

void QuartoUSBDriver::Wake()
{
    QMutexLocker lock(&mWakeMutex);
    mWake.wakeAll();
}

bool QuartoUSBDriver::SendQuartonRequest(const unsigned char* cdb, bool out, void* data, int length,
                                         int* actual, int)
{
    UsbDriver* device = mDevice;
    if (device == nullptr || cdb == nullptr)
        return false;
    const int command = cdb[0];
    // The low byte comes first: bytes 0x34 and 0x12 give 0x1234.
    const int value = cdb[1] | (cdb[2] << 8);
    const int index = cdb[3] | (cdb[4] << 8);
    if (!out && length != 0)
    {
        // This read is served from the queue, since the sample thread has already taken the bytes
        // from the device.
        if (command == kCommandReadData && cdb[1] == 0)
        {
            long count = 0;
            const bool ok = GetSampleData(data, length, &count);
            if (actual != nullptr)
                *actual = int(count);
            return ok;
        }
        return device->VendorRequestIn(command, value, index, data, length, actual);
    }
    if (command == kCommandStop)
    {
        mStopRequested = true;
        Wake();
        return device->VendorRequestOut(command, value, index, data, length);
    }
    if (command == kCommandStart)
    {
        // Old samples and flags go before the device is told to start, so nothing from the new run
        // is thrown away.
        mSampleQueue.Clear();
        device->ClearEpStall(kSampleEndpoint);
        mOverflow = false;
        mReadError = false;
        if (!device->VendorRequestOut(command, value, index, data, length))
            return false;
        QMutexLocker lock(&mWakeMutex);
        // Sampling turns on only once the device has accepted the start; the wake then cuts short
        // an idle wait of up to 5 seconds.
        mSampling = true;
        mStopRequested = false;
        mWake.wakeAll();
        return true;
    }
    return device->VendorRequestOut(command, value, index, data, length);
}

bool QuartoUSBDriver::GetSampleData(void* buffer, long length, long* count)
{
    const long taken = mSampleQueue.Take(buffer, length);
    if (count != nullptr)
        *count = taken;
    // Stays true after sampling ends until the queue is empty, so a reader that loops on it gets
    // the tail and any overflow marker.
    return taken > 0 || mSampling;
}

void QuartoUSBDriver::SampleThread()
{
    std::vector<unsigned char> buffer(kReadBlockSize);
    unsigned char marker[kOverflowMarkerSize];
    std::memset(marker, kOverflowMarkerByte, sizeof(marker));
    for (;;)
    {
        {
            QMutexLocker lock(&mWakeMutex);
            if (mStop)
                break;
            // The wait is also the pace of the reads: one block at most per 10 ms period unless
            // something wakes it.
            mWake.wait(&mWakeMutex, mSampling ? kPollPeriodMs : kIdleWaitMs);
            if (mStop)
                break;
        }
        if (mStopRequested)
        {
            mSampling = false;
            mStopRequested = false;
            continue;
        }
        if (!mSampling)
            continue;
        UsbDriver* device = mDevice;
        if (device == nullptr)
        {
            mSampling = false;
            mReadError = true;
            continue;
        }
        int actual = 0;
        if (!device->BulkReadRequest(kSampleEndpoint, buffer.data(), kReadBlockSize, &actual))
        {
            mSampling = false;
            mReadError = true;
            // Clearing the endpoint here leaves it ready for a later start.
            device->ClearEpStall(kSampleEndpoint);
            continue;
        }
        if (actual <= 0)
            continue;
        if (!mSampleQueue.AppendBelow(buffer.data(), actual, kOverflowLimit + 1))
        {
            mSampling = false;
            mOverflow = true;
            // The limit leaves 262144 - 262123 = 21 bytes, enough for the 15-byte marker behind
            // the last good samples.
            mSampleQueue.Append(marker, kOverflowMarkerSize);
        }
    }
    QMutexLocker lock(&mEndMutex);
    mThreadRunning = false;
    mEnded.wakeAll();
}
