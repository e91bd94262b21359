#pragma once
#include "CQueue.h"
#include "ISerialPort.h"
#include "SkyhopPacketCollector.h"
#include "UsbDriver.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <vector>

// A USB device reached over the wireless link: every vendor request travels as a packet on a
// Bluetooth serial port and waits for its reply; samples pushed by the device queue up for bulk reads.
class SkyhopUsbDriver : public UsbDriver
{
public:
    static constexpr int kOlderLinkProductID = 11;
    static constexpr int kLinkInfoRequest = 0xF2;
    static constexpr int kLinkInfoLength = 64;
    static constexpr int kRefusedRequest = 0xF0;
    static constexpr int kStartSamplingRequest = 0x82;
    static constexpr int kBlockReadRequest = 8;
    static constexpr long kSampleQueueSize = 65536;
    static constexpr int kReadBufferSize = 8192;
    static constexpr int kIdleSleepMs = 10;
    static constexpr int kReplyTimeoutMs = 10000;
    static constexpr unsigned long kThreadStopWaitMs = 1000;

    // `replyTimeoutMs`: how long a request waits for the link's reply.
    explicit SkyhopUsbDriver(int replyTimeoutMs = kReplyTimeoutMs);
    ~SkyhopUsbDriver() override;

    bool Connect(const QString& name);
    bool IsPortOpen() const;

    int GetVendorID() const override;
    int GetProductID() const override;
    QString GetPortName() const override;
    int GetConnectionType() const override;
    int GetCurrentFrame() override;
    bool VendorRequestIn(int request, int value, int index, void* buffer, int length, int* actual) override;
    bool VendorRequestOut(int request, int value, int index, const void* data, int length) override;
    bool BulkReadRequest(int endpoint, void* buffer, int length, int* actual) override;

    bool SendVendorRequest(bool in, int request, int value, int index, const void* data, int length);

    // Tests start the packet numbering afresh.
    static void ResetSequenceNumbers();

private:
    bool WaitForReply(const char* timeoutMessage);
    void ClosePort();
    void RecvThread();
    void Dispatch(const unsigned char* payload, int size);

    const int mReplyTimeoutMs;
    std::atomic<int> mProductID{-1};
    std::unique_ptr<ISerialPort> mPort;
    QMutex mRequestMutex;
    QMutex mQueueMutex;
    mutable QMutex mPortMutex;
    QMutex mWriteMutex;
    std::unique_ptr<QThread> mThread;
    std::atomic<bool> mStop{false};
    CQueue mSampleQueue{kSampleQueueSize};
    std::vector<unsigned char> mSendBuffer;
    QWaitCondition mReplyWait;
    QMutex mReplyMutex;
    int mPendingRequest = 0;
    void* mReplyBuffer = nullptr;
    int mReplyLength = 0;
};
