/*
 * Runs a serial port over USB with two threads. Callers set up the line and write directly through
 * the bound driver, while run reads bulk input and Receive appends it to a byte queue that
 * ReadData empties. mQueueMutex guards the queue, and three further mutexes each pair with one
 * wait condition: for a waiting reader, for the idle receive thread and for the end of that
 * thread. Until SetUsbDriver binds a device, an inert driver stands in, so requests fail instead
 * of meeting a null pointer.
 */
#include "USBToSerialDriver.h"

#include "UsbDriver.h"

#include <QDebug>
#include <QMutexLocker>

#include <vector>

USBToSerialDriver::USBToSerialDriver(bool startThread, unsigned long queueLockMs)
    : mDriver(UsbDriver::GetInertDriver()), mDataDriver(UsbDriver::GetInertDriver()),
      mQueueLockMs(queueLockMs)
{
    if (startThread)
    {
        // Set before start, so that a KillThread right after construction already counts the
        // thread as running.
        mThreadRunning = true;
        start(QThread::HighPriority);
    }
}

USBToSerialDriver::~USBToSerialDriver()
{
    KillThread();
    // A thread that outlived the kill's wait still has to end before its object goes.
    wait();
}

bool USBToSerialDriver::SetUsbDriver(UsbDriver* driver)
{
    // Null binds the inert driver. The receive thread then keeps running, but its failing reads
    // soon put it into the idle wait.
    UsbDriver* bound = driver != nullptr ? driver : UsbDriver::GetInertDriver();
    mDriver = bound;
    mDataDriver = bound->GetDataDriver();
    mBound = true;
    return true;
}

UsbDriver* USBToSerialDriver::GetUsbDriver() const
{
    UsbDriver* bound = mDriver;
    return bound == UsbDriver::GetInertDriver() ? nullptr : bound;
}

// Asks the receive thread to end and waits up to 5 seconds for it; false means it was still
// running then. mStop is not cleared again, so the thread cannot be restarted afterwards.
bool USBToSerialDriver::KillThread()
{
    mStop = true;
    {
        // run checks mStop under this same mutex before it sleeps, so the wake cannot fall between
        // its check and its wait.
        QMutexLocker lock(&mIdleMutex);
        mIdleWait.wakeAll();
    }
    Request(kRequestLineReady, 0);
    // Held from the check into the wait; run clears the flag under it, so the end signal cannot be
    // missed.
    QMutexLocker lock(&mEndMutex);
    if (mThreadRunning)
        mEndWait.wait(&mEndMutex, kKillWaitMs);
    return !mThreadRunning;
}

bool USBToSerialDriver::Request(int request, int value)
{
    return mDriver.load()->VendorRequestOut(request, value, 0, nullptr, 0);
}

bool USBToSerialDriver::SetFlowControl(bool rts, bool cts)
{
    qDebug("Set Flow Control: RTS=%d, CTS=%d", int(rts), int(cts));
    // RTS is bit 0 and CTS bit 1: RTS alone sends 1, both send 3.
    return Request(kRequestFlowControl, int(rts) + 2 * int(cts));
}

bool USBToSerialDriver::SetBaudRate(int baud)
{
    qDebug("Set Baud Rate: %d", baud);
    return Request(kRequestBaudRate, baud);
}

bool USBToSerialDriver::SetBrgDiv(int divisor)
{
    qDebug("Set BRG Divisor: %d", divisor);
    return Request(kRequestBrgDivisor, divisor);
}

bool USBToSerialDriver::GetQueueStats(long* input, long* output)
{
    unsigned char answer[4] = {0, 0, 0, 0};
    int actual = 0;
    const bool ok = mDriver.load()->VendorRequestIn(kRequestQueueStats, 0, 0, answer, 4, &actual);
    // Each count is a little-endian 16-bit number, input first. A shorter answer leaves the
    // caller's variables untouched although the result is still true.
    if (ok && actual == 4)
    {
        if (input != nullptr)
            *input = answer[0] | (answer[1] << 8);
        if (output != nullptr)
            *output = answer[2] | (answer[3] << 8);
    }
    return ok;
}

bool USBToSerialDriver::OpenPort(const QString&)
{
    return true;
}

bool USBToSerialDriver::IsPortOpen() const
{
    return true;
}

bool USBToSerialDriver::SetParams(int baud, Parity, int, int)
{
    // Parity, data bits and stop bits are ignored. The order is flow control, line set-up, speed,
    // then line ready, and the first failure ends the sequence.
    if (!SetFlowControl(true, false) || !Request(kRequestLineSetUp, 1))
        return false;
    // These three rates are sent as they are and others as a divisor of 750000, rounded down:
    // 115200 gives 6. The check for a positive rate comes first and so also prevents a division by
    // zero.
    const bool standard = baud == 9600 || baud == 19200 || baud == 38400;
    if (baud <= 0 || !(standard ? SetBaudRate(baud) : SetBrgDiv(kBrgClock / baud)))
        return false;
    {
        QMutexLocker lock(&mQueueMutex);
        mQueue.Clear();
    }
    return Request(kRequestLineReady, 0);
}

void USBToSerialDriver::ClosePort() {}

void USBToSerialDriver::FlushOutput()
{
    // Asks at most 10 times without pausing, so it can return with output still queued. A failed
    // query ends it too.
    for (int i = 0; i < kFlushQueries; ++i)
    {
        long output = 0;
        if (!GetQueueStats(nullptr, &output) || output == 0)
            return;
    }
}

void USBToSerialDriver::PurgeInput()
{
    Request(kRequestPurge, kPurgeInput);
    QMutexLocker lock(&mQueueMutex);
    mQueue.Clear();
    mOverflow = false;
}

void USBToSerialDriver::PurgeOutput()
{
    Request(kRequestPurge, kPurgeOutput);
}

bool USBToSerialDriver::WriteData(const void* data, int length)
{
    mWriteError = 0;
    {
        // Wakes an idle receive thread, so that a reply to this write need not wait out the rest
        // of the 100 ms sleep.
        QMutexLocker lock(&mIdleMutex);
        mIdleWait.wakeAll();
    }
    int written = 0;
    const bool ok = mDriver.load()->BulkWriteRequest(kBulkOutEndpoint, data, length, &written);
    if (!ok)
        mWriteError = kWriteFailed;
    return ok;
}

bool USBToSerialDriver::ReadData(void* buffer, int length, int* count, int timeoutMs)
{
    // After an overflow the bytes queued before it are still delivered. Only when they are used up
    // does one call fail, and that call clears the flag so that receiving resumes.
    if (mOverflow)
    {
        QMutexLocker lock(&mQueueMutex);
        if (mQueue.GetCount() == 0)
        {
            qDebug("ReadData failed due to overflow");
            mOverflow = false;
            return false;
        }
    }
    // A timeout of 0 takes what is there without waiting. After a wait that runs out the call
    // still returns true, so the caller has to look at the count.
    if (timeoutMs != 0)
    {
        QMutexLocker lock(&mReaderMutex);
        // Announced before the count is read, so bytes arriving in between still wake this reader.
        mWanted = length;
        long queued = 0;
        {
            QMutexLocker queueLock(&mQueueMutex);
            queued = mQueue.GetCount();
        }
        // The reader mutex is held from the announcement into the wait, and run takes it before
        // waking, so a wake cannot be lost in between.
        if (queued < length)
            mReaderWait.wait(&mReaderMutex, static_cast<unsigned long>(timeoutMs));
        mWanted = 0;
    }
    // Without the queue the answer is "nothing yet", never a count left from an earlier call.
    long taken = 0;
    if (mQueueMutex.tryLock(int(mQueueLockMs)))
    {
        mQueue.Remove(buffer, length, &taken, 1);
        mQueueMutex.unlock();
    }
    if (count != nullptr)
        *count = int(taken);
    return true;
}

void USBToSerialDriver::Receive(const unsigned char* data, int length)
{
    if (!mQueueMutex.tryLock(int(mQueueLockMs)))
        return;
    // A block that does not fit is dropped whole: 64000 queued bytes plus 2048 exceed 65525, so
    // none of the 2048 are added.
    if (mQueue.GetCount() + length > kOverflowLimit)
    {
        qDebug("UsbToSerial Data thread overflow");
        mOverflow = true;
    }
    else
    {
        long added = 0;
        mQueue.Add(data, length, &added);
    }
    mQueueMutex.unlock();
}

void USBToSerialDriver::run()
{
    std::vector<unsigned char> buffer(kReadBlockSize);
    int emptyReads = 0;
    while (!mStop)
    {
        // After 11 empty or failed reads in a row each further read is preceded by a sleep of up
        // to 100 ms, until data arrives. An unbound port sleeps every time and reads nothing.
        if (emptyReads > kBusyEmptyReads || !mBound)
        {
            QMutexLocker lock(&mIdleMutex);
            if (!mStop)
                mIdleWait.wait(&mIdleMutex, kIdleWaitMs);
            if (!mBound)
                continue;
        }
        int got = 0;
        const bool ok =
            mDataDriver.load()->BulkReadRequest(kBulkInEndpoint, buffer.data(), kReadBlockSize, &got);
        // While the overflow stands, the bytes just read are dropped, so that no later data
        // follows the gap before the reader has been told.
        if (mOverflow)
            continue;
        if (ok)
        {
            emptyReads = got > 0 ? 0 : emptyReads + 1;
            if (got > 0)
                Receive(buffer.data(), got);
        }
        else
        {
            mDriver.load()->ClearEpStall(kBulkInEndpoint);
            ++emptyReads;
        }
        const long wanted = mWanted;
        if (wanted > 0)
        {
            long queued = 0;
            {
                QMutexLocker queueLock(&mQueueMutex);
                queued = mQueue.GetCount();
            }
            // Wakes the reader only when its full length is queued; with less it sleeps on until
            // its timeout.
            if (queued >= wanted)
            {
                QMutexLocker lock(&mReaderMutex);
                mWanted = 0;
                mReaderWait.wakeAll();
            }
        }
    }
    QMutexLocker lock(&mEndMutex);
    mThreadRunning = false;
    mEndWait.wakeAll();
}
