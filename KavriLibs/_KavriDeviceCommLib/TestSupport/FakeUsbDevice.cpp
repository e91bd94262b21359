/*
 * Simulates one USB device: it records what the host sends, counts opens, claims, reads and
 * cleared halts, and answers from scripts or a queue of incoming blocks. The test fills the queue
 * and sets failures while the code under test makes transfers, perhaps on another thread, so one
 * mutex guards all state. Scripts and hooks are copied under that mutex and called after its
 * release.
 */
#include "FakeUsbDevice.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace KavriTest
{
void FakeUsbDevice::SetControlScript(ControlScript script)
{
    QMutexLocker lock(&mMutex);
    mScript = std::move(script);
}

void FakeUsbDevice::SetOpenFails(bool fails)
{
    QMutexLocker lock(&mMutex);
    mOpenFails = fails;
}

void FakeUsbDevice::SetClaimFails(bool fails)
{
    QMutexLocker lock(&mMutex);
    mClaimFails = fails;
}

void FakeUsbDevice::SetBulkOutFails(bool fails)
{
    QMutexLocker lock(&mMutex);
    mBulkOutFails = fails;
}

void FakeUsbDevice::QueueBulkIn(const QByteArray& block)
{
    QMutexLocker lock(&mMutex);
    // A buffer of its own: the reading thread edits it, and a buffer shared with the caller would be
    // handed over through the toolkit's reference count, which the race checker cannot see.
    mBulkIn.push_back(QByteArray(block.constData(), block.size()));
    mBulkInChanged.wakeAll();
}

void FakeUsbDevice::SetBulkInWaitMs(int ms)
{
    QMutexLocker lock(&mMutex);
    mBulkInWaitMs = ms;
}

void FakeUsbDevice::AbortBulkIn()
{
    // Only a read already waiting sees the count change; an abort with no reader leaves later
    // reads alone.
    QMutexLocker lock(&mMutex);
    ++mBulkInAborts;
    mBulkInChanged.wakeAll();
}

void FakeUsbDevice::EndBulkInRead()
{
    QMutexLocker lock(&mMutex);
    // The empty block lets a waiting read return successfully with zero bytes.
    mBulkIn.push_back(QByteArray());
    mBulkInHandedOut = false;
    mBulkInChanged.wakeAll();
}

bool FakeUsbDevice::HasDeliveredBulkIn() const
{
    QMutexLocker lock(&mMutex);
    // An emptied queue is not enough: the last block counts as delivered only when the reader
    // comes back for more. Empty blocks carry no data and are passed over.
    return !mBulkInHandedOut && std::all_of(mBulkIn.begin(), mBulkIn.end(),
                                            [](const QByteArray& block) { return block.isEmpty(); });
}

void FakeUsbDevice::SetBulkInScript(BulkInScript script)
{
    QMutexLocker lock(&mMutex);
    mBulkInScript = std::move(script);
}

void FakeUsbDevice::SetBulkOutHook(std::function<void(int endpoint, const QByteArray& data)> hook)
{
    QMutexLocker lock(&mMutex);
    mBulkOutHook = std::move(hook);
}

int FakeUsbDevice::PendingBulkIn() const
{
    QMutexLocker lock(&mMutex);
    // Counts blocks, not bytes, and includes empty ones.
    return int(mBulkIn.size());
}

std::vector<FakeUsbDevice::Control> FakeUsbDevice::Controls() const
{
    QMutexLocker lock(&mMutex);
    return mControls;
}

std::vector<QByteArray> FakeUsbDevice::BulkOut() const
{
    QMutexLocker lock(&mMutex);
    return mBulkOut;
}

int FakeUsbDevice::ClearHaltCount(int endpoint) const
{
    QMutexLocker lock(&mMutex);
    auto it = mClearHalts.find(endpoint);
    return it == mClearHalts.end() ? 0 : it->second;
}

int FakeUsbDevice::BulkInReads() const
{
    QMutexLocker lock(&mMutex);
    return mBulkInReads;
}

int FakeUsbDevice::OpenCount() const
{
    QMutexLocker lock(&mMutex);
    return mOpenCount;
}

int FakeUsbDevice::OpenHandles() const
{
    QMutexLocker lock(&mMutex);
    return mOpenHandles;
}

int FakeUsbDevice::ClaimedInterfaces() const
{
    QMutexLocker lock(&mMutex);
    return mClaimed;
}

bool FakeUsbDevice::Open()
{
    QMutexLocker lock(&mMutex);
    // A failed open changes neither the total nor the number of open handles.
    if (mOpenFails)
        return false;
    ++mOpenCount;
    ++mOpenHandles;
    return true;
}

void FakeUsbDevice::Close()
{
    QMutexLocker lock(&mMutex);
    --mOpenHandles;
}

bool FakeUsbDevice::Claim()
{
    QMutexLocker lock(&mMutex);
    if (mClaimFails)
        return false;
    ++mClaimed;
    return true;
}

void FakeUsbDevice::Release()
{
    QMutexLocker lock(&mMutex);
    --mClaimed;
}

int FakeUsbDevice::ControlTransfer(const Control& request, unsigned char* buffer)
{
    ControlScript script;
    {
        QMutexLocker lock(&mMutex);
        mControls.push_back(request);
        // Copied so the script runs unlocked and may call back into the device, for instance to
        // queue a block.
        script = mScript;
    }
    const bool in = (request.requestType & 0x80) != 0;
    // Without a script, a transfer out counts as fully sent and a transfer in brings no bytes.
    if (!script)
        return in ? 0 : request.length;
    return script(request, buffer);
}

int FakeUsbDevice::BulkTransfer(int endpoint, unsigned char* data, int length, int* transferred)
{
    QMutexLocker lock(&mMutex);
    *transferred = 0;
    if ((endpoint & 0x80) == 0)
    {
        // A failing write is not recorded and does not reach the hook.
        if (mBulkOutFails)
            return kIoError;
        const QByteArray sent(reinterpret_cast<const char*>(data), length);
        mBulkOut.push_back(sent);
        *transferred = length;
        const auto hook = mBulkOutHook;
        lock.unlock();
        if (hook)
            hook(endpoint, sent);
        return 0;
    }
    ++mBulkInReads;
    // A script takes the place of the queue, whose blocks stay untouched meanwhile.
    if (mBulkInScript)
    {
        const auto script = mBulkInScript;
        lock.unlock();
        return script(endpoint, data, length, transferred);
    }
    // A reader back for more has passed on what it read before.
    mBulkInHandedOut = false;
    // Remembered before the wait, which releases the mutex, so an abort during it shows as a
    // changed count.
    const int aborts = mBulkInAborts;
    if (mBulkIn.empty() && mBulkInWaitMs > 0)
        mBulkInChanged.wait(&mMutex, static_cast<unsigned long>(mBulkInWaitMs));
    // Checked before the queue, so a block arriving along with an abort stays for the next read.
    if (mBulkInAborts != aborts)
        return kIoError;
    if (mBulkIn.empty())
        return kTimeoutError;
    QByteArray& block = mBulkIn.front();
    // A block longer than the buffer is split: 100 bytes read 64 at a time come as 64, then 36.
    // Blocks are never joined, so a short read marks the end of one.
    const int n = std::min(length, int(block.size()));
    std::memcpy(data, block.constData(), size_t(n));
    block.remove(0, n);
    if (block.isEmpty())
        mBulkIn.pop_front();
    *transferred = n;
    // An empty block leaves nothing for the reader to pass on, so it does not count as handed out.
    mBulkInHandedOut = n > 0;
    return 0;
}

void FakeUsbDevice::ClearHalt(int endpoint)
{
    QMutexLocker lock(&mMutex);
    ++mClearHalts[endpoint];
}
} // namespace KavriTest
