/*
 * Makes a wireless serial link look like a USB device. Requests are packed, written to the port
 * and then waited for, while a receive thread reads the port, reassembles packets and passes each
 * to Dispatch. Dispatch either completes the pending request or adds stream data to the sample
 * queue, which BulkReadRequest empties. One request runs at a time; separate mutexes guard the
 * port, the reply state, the queue and the send buffer, and the port has to be open before a
 * request is sent.
 */
#include "SkyhopUsbDriver.h"

#include "IBTScanner.h"
#include "SkyhopRequestPacket.h"
#include "SkyhopTunnelRecord.h"
#include "UsbDeviceIDs.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace
{
// Shared by every link: unique per packet only within one link's sequence of requests.
std::atomic<uint16_t> sTransaction{0};
std::atomic<bool> sToggle{false};
// Numbers the block reads of the older link, where samples are asked for instead of streamed.
std::atomic<unsigned int> sDataRequest{0};
} // namespace

SkyhopUsbDriver::SkyhopUsbDriver(int replyTimeoutMs)
    : mReplyTimeoutMs(replyTimeoutMs), mSendBuffer(SkyhopRequestPacket::kMaxPacket)
{
    // The thread starts before there is a port and just sleeps between checks until Connect opens
    // one.
    mThread.reset(QThread::create([this] { RecvThread(); }));
    mThread->start(QThread::HighPriority);
}

SkyhopUsbDriver::~SkyhopUsbDriver()
{
    // Set before the port closes, so the receive loop ends at its next check.
    mStop = true;
    {
        QMutexLocker lock(&mPortMutex);
        if (mPort)
        {
            mPort->ClosePort();
            mPort.reset();
        }
    }
    // The second wait has no limit because the thread uses this object's members and must not
    // outlive it.
    if (!mThread->wait(kThreadStopWaitMs))
        mThread->wait();
}

void SkyhopUsbDriver::ResetSequenceNumbers()
{
    sTransaction = 0;
    sToggle = false;
    sDataRequest = 0;
}

bool SkyhopUsbDriver::Connect(const QString& name)
{
    // A read failure ends the receive thread; a reconnected link needs a new one for its replies.
    if (mStop)
    {
        // The old thread must have finished before mStop is cleared, or it could carry on beside
        // its replacement.
        mThread->wait();
        mStop = false;
        mThread.reset(QThread::create([this] { RecvThread(); }));
        mThread->start(QThread::HighPriority);
    }
    {
        QMutexLocker lock(&mPortMutex);
        if (!mPort)
            mPort.reset(IBTScanner::GetInstance()->CreateSerialPort());
        if (!mPort)
            return false;
        // The port object is kept across connections, so a previous session is closed before the
        // new name is opened.
        mPort->ClosePort();
        mPort->OpenPort(name);
        if (!mPort->IsPortOpen())
            return false;
    }
    int product = GetFauxUsbProductID();
    // A link that yields no product ID gets a second chance: if it answers the link info request
    // with at least one byte, it is taken as the older kind.
    if (product < 0)
    {
        std::vector<unsigned char> info(kLinkInfoLength);
        int actual = 0;
        if (VendorRequestIn(kLinkInfoRequest, 0, 0, info.data(), kLinkInfoLength, &actual) && actual != 0)
            product = kOlderLinkProductID;
    }
    mProductID = product;
    // A link that could not be identified is closed, which makes the result below false.
    if (product < 0)
        ClosePort();
    return IsPortOpen();
}

bool SkyhopUsbDriver::IsPortOpen() const
{
    QMutexLocker lock(&mPortMutex);
    return mPort && mPort->IsPortOpen();
}

void SkyhopUsbDriver::ClosePort()
{
    QMutexLocker lock(&mPortMutex);
    if (mPort)
        mPort->ClosePort();
}

int SkyhopUsbDriver::GetVendorID() const
{
    return UsbDeviceIDs::MakerVendorID();
}

int SkyhopUsbDriver::GetProductID() const
{
    return mProductID;
}

QString SkyhopUsbDriver::GetPortName() const
{
    QMutexLocker lock(&mPortMutex);
    return mPort ? mPort->GetPortName() : QString();
}

int SkyhopUsbDriver::GetConnectionType() const
{
    return WirelessLinkConnection;
}

int SkyhopUsbDriver::GetCurrentFrame()
{
    return 0;
}

bool SkyhopUsbDriver::VendorRequestIn(int request, int value, int index, void* buffer, int length,
                                      int* actual)
{
    // Held for the whole exchange, since there is room for only one pending request and one reply
    // buffer.
    QMutexLocker requestLock(&mRequestMutex);
    {
        QMutexLocker lock(&mReplyMutex);
        // The pending request is recorded before sending, because the reply can reach the receive
        // thread before this one starts to wait.
        mPendingRequest = request;
        mReplyBuffer = buffer;
        mReplyLength = std::max(length, 0);
    }
    bool ok = SendVendorRequest(true, request, value, index, nullptr, length) &&
              WaitForReply("VendorRequestIn timed out: Closing serial port.");
    QMutexLocker lock(&mReplyMutex);
    // Dispatch has replaced mReplyLength with the number of bytes it copied, which may be fewer
    // than asked for.
    if (actual != nullptr)
        *actual = ok ? mReplyLength : 0;
    mPendingRequest = 0;
    mReplyBuffer = nullptr;
    return ok;
}

bool SkyhopUsbDriver::VendorRequestOut(int request, int value, int index, const void* data, int length)
{
    QMutexLocker requestLock(&mRequestMutex);
    {
        QMutexLocker lock(&mReplyMutex);
        mPendingRequest = request;
        // A null buffer and zero length let the reply complete the request without copying
        // anything.
        mReplyBuffer = nullptr;
        mReplyLength = 0;
    }
    if (request == kStartSamplingRequest)
    {
        QMutexLocker lock(&mQueueMutex);
        // Emptied before the start request is sent, so samples that arrive ahead of its reply are
        // kept.
        mSampleQueue.Clear();
    }
    const bool ok = SendVendorRequest(false, request, value, index, data, length) &&
                    WaitForReply("VendorRequestOut timed out: Closing serial port.");
    QMutexLocker lock(&mReplyMutex);
    mPendingRequest = 0;
    return ok;
}

bool SkyhopUsbDriver::WaitForReply(const char* timeoutMessage)
{
    QMutexLocker lock(&mReplyMutex);
    QDeadlineTimer deadline(mReplyTimeoutMs);
    // A zero here means the reply has come, perhaps before this call; the loop also absorbs
    // wake-ups without a reply, and the deadline stays fixed across them.
    while (mPendingRequest != 0)
    {
        if (!mReplyWait.wait(&mReplyMutex, deadline))
        {
            // The reply can land just as the wait times out, and it still counts.
            if (mPendingRequest == 0)
                break;
            // The reply buffer is the caller's: no late reply may write into it after this.
            mPendingRequest = 0;
            mReplyBuffer = nullptr;
            // Released first so that Dispatch is not held up while the port closes.
            lock.unlock();
            qDebug("%s", timeoutMessage);
            ClosePort();
            return false;
        }
    }
    return true;
}

bool SkyhopUsbDriver::BulkReadRequest(int, void* buffer, int length, int* actual)
{
    // The older link fetches each block with a request whose value is a running number, wrapping
    // from 65535 to 0.
    if (mProductID == kOlderLinkProductID)
        return VendorRequestIn(kBlockReadRequest, int(sDataRequest++ & 0xFFFF), 0, buffer, length, actual);
    long taken = 0;
    {
        QMutexLocker lock(&mQueueMutex);
        mSampleQueue.Remove(buffer, std::max(length, 0), &taken, 1);
    }
    if (actual != nullptr)
        *actual = int(taken);
    // An empty queue on an open link is a success with 0 bytes; after the port closes, queued
    // samples are still handed out before this turns false.
    return IsPortOpen() || taken > 0;
}

bool SkyhopUsbDriver::SendVendorRequest(bool in, int request, int value, int index, const void* data,
                                        int length)
{
    // These refusals leave the port as it is, unlike a failed write, which closes it.
    if (request == kRefusedRequest || length > SkyhopRequestPacket::kMaxData || !IsPortOpen())
        return false;
    QMutexLocker lock(&mWriteMutex);
    // Incremented before use, so the first packet after a reset carries 1.
    const uint16_t transaction = ++sTransaction;
    const bool toggle = sToggle.exchange(!sToggle.load());
    const int size = SkyhopRequestPacket::Build(in, request, value, index, data, length, transaction, toggle,
                                                mSendBuffer.data());
    bool written = false;
    if (size > 0)
    {
        // This lock covers only the write and ends before ClosePort, which takes the same mutex.
        QMutexLocker portLock(&mPortMutex);
        written = mPort && mPort->WriteData(mSendBuffer.data(), size);
    }
    if (!written)
    {
        qDebug("Serial Write failed: Closing serial port.");
        ClosePort();
    }
    return written;
}

void SkyhopUsbDriver::RecvThread()
{
    std::vector<unsigned char> buffer(kReadBufferSize);
    // Lives outside the loop so a packet split over several reads is still put together.
    SkyhopPacketCollector collector;
    while (!mStop)
    {
        int count = 0;
        bool failed = false;
        {
            QMutexLocker lock(&mPortMutex);
            if (mPort && mPort->IsPortOpen())
            {
                // A zero timeout keeps the port mutex held only briefly, so senders can get in
                // between reads.
                if (!mPort->ReadData(buffer.data(), kReadBufferSize, &count, 0))
                {
                    qDebug("Serial Read failed: Closing serial port.");
                    // The port is closed directly because ClosePort would lock mPortMutex a second
                    // time on this thread.
                    mPort->ClosePort();
                    failed = true;
                }
            }
        }
        if (failed)
        {
            // Marks the thread as finished, which is how Connect knows to start another.
            mStop = true;
            break;
        }
        if (count <= 0)
        {
            QThread::msleep(kIdleSleepMs);
            continue;
        }
        for (int i = 0; i < count; ++i)
        {
            switch (collector.Add(buffer[size_t(i)]))
            {
            case SkyhopPacketCollector::PacketReady:
                // The payload points into the collector, so it has to be used up before the next
                // byte is added.
                Dispatch(collector.Payload(), collector.PayloadSize());
                break;
            case SkyhopPacketCollector::ChecksumFailed:
                qDebug("Recv IAP Checksum Failed\r\n");
                // A damaged packet ends the connection, whereas one that is too large is only
                // logged and dropped.
                ClosePort();
                break;
            case SkyhopPacketCollector::TooLarge:
                qDebug("iAP Packet count too large: %d", collector.DroppedCount());
                break;
            case SkyhopPacketCollector::Collecting:
                break;
            }
        }
    }
}

void SkyhopUsbDriver::Dispatch(const unsigned char* payload, int size)
{
    const SkyhopTunnelRecord record = SkyhopTunnelRecord::Parse(payload, size);
    switch (record.kind)
    {
    case SkyhopTunnelRecord::Ignored:
        return;
    case SkyhopTunnelRecord::UnexpectedCommand:
        qDebug("Unexpected iAP packet: %02x", record.command);
        return;
    case SkyhopTunnelRecord::BadSignature:
        qDebug("Invalid Kavri packet header");
        return;
    case SkyhopTunnelRecord::Malformed:
        qDebug("Invalid Kavri packet: record longer than its packet");
        return;
    case SkyhopTunnelRecord::StreamData:
    {
        if (record.requestCode != SkyhopTunnelRecord::kStreamRequestCode)
        {
            qDebug("Unexpected Kavri request packet: %02x", record.requestCode);
            return;
        }
        QMutexLocker lock(&mQueueMutex);
        long added = 0;
        mSampleQueue.Add(record.data, record.length, &added);
        return;
    }
    case SkyhopTunnelRecord::Reply:
    {
        QMutexLocker lock(&mReplyMutex);
        // A reply that comes after its request timed out finds 0 here, or another request's code,
        // and is dropped.
        if (mPendingRequest == 0 || mPendingRequest != record.requestCode)
        {
            qDebug("Invalid Kavri packet response:L %02x|%02x", mPendingRequest, record.requestCode);
            return;
        }
        // Copies no more than the caller's buffer holds: a 64-byte reply to a 20-byte request
        // gives 20.
        const int n = std::min(record.length, mReplyLength);
        if (mReplyBuffer != nullptr && n > 0)
            std::memcpy(mReplyBuffer, record.data, size_t(n));
        mReplyLength = n;
        // Cleared only after the data and length are in place, since the waiting thread takes zero
        // as done.
        mPendingRequest = 0;
        mReplyWait.wakeAll();
        return;
    }
    }
}
