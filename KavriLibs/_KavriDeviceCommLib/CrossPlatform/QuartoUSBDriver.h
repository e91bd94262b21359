#pragma once
#include "LockedByteQueue.h"
#include "QuartoDriver.h"

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class UsbDriver;

// The larger older interface over USB: each command block becomes a vendor request, and a sample
// thread reads the stream of bulk endpoint 0x82 into a byte queue.
class QuartoUSBDriver : public QuartoDriver
{
public:
    static constexpr int kSampleEndpoint = 0x82;
    static constexpr long kQueueCapacity = 262144;
    // A read that would bring the queue past this ends sampling, leaving room for the marker.
    static constexpr long kOverflowLimit = 262123;
    static constexpr int kOverflowMarkerByte = 0x62;
    static constexpr int kOverflowMarkerSize = 15;
    static constexpr int kReadBlockSize = 2048;
    static constexpr unsigned long kPollPeriodMs = 10;
    static constexpr unsigned long kIdleWaitMs = 5000;
    static constexpr unsigned long kKillWaitMs = 5000;

    QuartoUSBDriver();
    ~QuartoUSBDriver() override;

    void SetUsbDriver(UsbDriver* device) { mDevice = device; }
    UsbDriver* GetUsbDriver() const { return mDevice; }
    bool IsSampling() const { return mSampling; }
    bool HasOverflow() const { return mOverflow; }
    bool HasReadError() const { return mReadError; }

    bool SendQuartonRequest(const unsigned char* cdb, bool out, void* data, int length, int* actual,
                            int timeoutMs) override;
    bool GetSampleData(void* buffer, long length, long* count) override;
    bool Connect() override { return true; }

private:
    class QuartoThread;

    void SampleThread();
    void Wake();

    std::atomic<bool> mSampling{false};
    std::atomic<UsbDriver*> mDevice{nullptr};
    std::unique_ptr<QuartoThread> mThread;
    LockedByteQueue mSampleQueue{kQueueCapacity};
    QWaitCondition mWake;
    QMutex mWakeMutex;
    QWaitCondition mEnded;
    QMutex mEndMutex;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mOverflow{false};
    std::atomic<bool> mReadError{false};
    std::atomic<bool> mThreadRunning{false};
};
