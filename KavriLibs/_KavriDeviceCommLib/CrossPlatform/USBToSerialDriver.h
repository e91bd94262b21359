/*
 * Declares a serial port that is also its own receive thread. Callers and that thread meet in the
 * byte queue and in a set of atomic flags, with one mutex for the queue and one for each wait
 * condition. The object has to outlive its thread, which the destructor ensures by waiting for it.
 */
#pragma once
#include "CQueue.h"
#include "ISerialPort.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class UsbDriver;

// A serial port over the maker's USB-to-serial adapter: the line is set with vendor requests, output
// goes out in bulk writes and a receive thread reads the bulk input into a byte queue.
class USBToSerialDriver : public ISerialPort, public QThread
{
public:
    static constexpr int kRequestLineReady = 16;
    static constexpr int kRequestBaudRate = 17;
    static constexpr int kRequestBrgDivisor = 18;
    static constexpr int kRequestLineSetUp = 19;
    static constexpr int kRequestFlowControl = 22;
    static constexpr int kRequestQueueStats = 23;
    static constexpr int kRequestPurge = 25;
    static constexpr int kPurgeInput = 1;
    static constexpr int kPurgeOutput = 2;
    // 750000 in decimal; SetParams divides it by the baud rate to get the divisor.
    static constexpr int kBrgClock = 0xB71B0;
    static constexpr int kBulkOutEndpoint = 2;
    static constexpr int kBulkInEndpoint = 0x82;
    static constexpr long kQueueCapacity = 65536;
    // Lies 11 bytes below the queue's capacity, so Receive reports an overflow before the queue is
    // completely full.
    static constexpr long kOverflowLimit = 65525;
    static constexpr int kReadBlockSize = 2048;
    static constexpr int kBusyEmptyReads = 10;
    static constexpr unsigned long kIdleWaitMs = 100;
    static constexpr unsigned long kQueueLockMs = 1000;
    static constexpr unsigned long kKillWaitMs = 5000;
    static constexpr int kFlushQueries = 10;
    static constexpr long kWriteFailed = 6;

    // `queueLockMs`: how long a read or a write waits for the queue another holds.
    explicit USBToSerialDriver(bool startThread, unsigned long queueLockMs = kQueueLockMs);
    ~USBToSerialDriver() override;

    bool SetUsbDriver(UsbDriver* driver);
    // Null while nothing is bound.
    UsbDriver* GetUsbDriver() const;
    bool KillThread();

    bool SetFlowControl(bool rts, bool cts);
    bool SetBaudRate(int baud);
    bool SetBrgDiv(int divisor);
    bool GetQueueStats(long* input, long* output);

    using ISerialPort::OpenPort;
    bool OpenPort(const QString& name) override;
    bool IsPortOpen() const override;
    bool SetParams(int baud, Parity parity, int dataBits, int stopBits) override;
    void ClosePort() override;
    void FlushOutput() override;
    void PurgeInput() override;
    void PurgeOutput() override;
    bool ReadData(void* buffer, int length, int* count, int timeoutMs) override;
    bool WriteData(const void* data, int length) override;

protected:
    void run() override;
    // Gives subclasses the lock that guards the queue; while they hold it, reads and receives wait
    // up to the queue lock time.
    QMutex& QueueMutex() { return mQueueMutex; }

private:
    bool Request(int request, int value);
    void Receive(const unsigned char* data, int length);

    std::atomic<UsbDriver*> mDriver;
    std::atomic<bool> mThreadRunning{false};
    // Source of the bulk input, taken from the bound driver's GetDataDriver. It can differ from
    // mDriver, which takes the requests and writes.
    std::atomic<UsbDriver*> mDataDriver;
    CQueue mQueue{kQueueCapacity};
    QWaitCondition mReaderWait;
    QMutex mReaderMutex;
    QWaitCondition mIdleWait;
    QMutex mIdleMutex;
    QWaitCondition mEndWait;
    QMutex mEndMutex;
    const unsigned long mQueueLockMs;
    QMutex mQueueMutex;
    std::atomic<bool> mStop{false};
    // Number of bytes a waiting ReadData needs, or 0 when none waits.
    std::atomic<long> mWanted{0};
    // Becomes true at the first SetUsbDriver and stays so, even when null is bound later.
    std::atomic<bool> mBound{false};
    // Set by Receive; cleared by PurgeInput, or by ReadData once the queue is empty.
    std::atomic<bool> mOverflow{false};
    std::atomic<long> mWriteError{0};
};
