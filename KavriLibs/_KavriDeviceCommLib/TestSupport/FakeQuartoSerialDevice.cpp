/*
 * Plays a serial device on a thread of its own: bytes read from the pseudo-terminal go one at a
 * time through a small state machine, which logs them and decides when an answer is due. The test
 * thread sets answers and reads the logs under the same mutex. A command's expected data must be
 * set before its block arrives, since it is looked up when the block completes.
 */
#include "FakeQuartoSerialDevice.h"

#include "FakeQuartoUsbDevice.h"
#include "QuartoDriver.h"
#include "QuartoSerialDriver.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace KavriTest
{
namespace
{
// Byte arrays cross between the test's thread and the device's as deep copies: a shared block would be
// written by one thread after the other let go of it, ordered only by a relaxed look at its count.
QByteArray OwnCopy(const QByteArray& bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}
} // namespace

FakeQuartoSerialDevice::FakeQuartoSerialDevice()
    : mInquiry(FakeQuartoUsbDevice::InquiryAnswer("MAKER", "QUARTO", "D2.1")),
      mThread(QThread::create([this] { Run(); }))
{
    // Started in the body, once every member that Run touches has been built.
    mThread->start();
}

FakeQuartoSerialDevice::~FakeQuartoSerialDevice()
{
    // Run looks at the flag between reads, so the wait lasts until the read in progress and its
    // bytes are dealt with.
    mStop = true;
    mThread->wait();
}

void FakeQuartoSerialDevice::SetInquiryAnswer(const QByteArray& answer)
{
    QMutexLocker lock(&mMutex);
    mInquiry = OwnCopy(answer);
}

void FakeQuartoSerialDevice::ExpectData(int command, int length, int status)
{
    QMutexLocker lock(&mMutex);
    mExpected[command] = {length, status};
}

void FakeQuartoSerialDevice::SetReadAnswer(const QByteArray& reply)
{
    QMutexLocker lock(&mMutex);
    mReadAnswer = OwnCopy(reply);
}

QByteArray FakeQuartoSerialDevice::Received() const
{
    QMutexLocker lock(&mMutex);
    return OwnCopy(mReceived);
}

QByteArray FakeQuartoSerialDevice::Commands() const
{
    QMutexLocker lock(&mMutex);
    return OwnCopy(mCommands);
}

QList<QByteArray> FakeQuartoSerialDevice::DataOf(int command) const
{
    QMutexLocker lock(&mMutex);
    QList<QByteArray> copies;
    const auto at = mData.find(command);
    if (at != mData.end())
    {
        for (const QByteArray& data : at->second)
            copies.append(OwnCopy(data));
    }
    return copies;
}

bool FakeQuartoSerialDevice::WaitForReceived(int count, int realMs) const
{
    QDeadlineTimer deadline(realMs);
    // The count is looked at before the deadline, so bytes already there count even with no time
    // left.
    while (Received().size() < count)
    {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

void FakeQuartoSerialDevice::Run()
{
    while (!mStop)
    {
        const QByteArray bytes = mPeer.Read(1, 10);
        for (char byte : bytes)
            Take(static_cast<unsigned char>(byte));
    }
}

void FakeQuartoSerialDevice::Take(unsigned char byte)
{
    QByteArray answer;
    {
        QMutexLocker lock(&mMutex);
        mReceived.append(char(byte));
        // Owed data goes first, so a data byte equal to the inquiry byte stays data.
        if (mDataLeft > 0)
        {
            mData[mDataCommand].last().append(char(byte));
            if (--mDataLeft == 0)
                answer = QByteArray(1, char(mStatus));
        }
        else if (mPending.isEmpty() && byte == QuartoSerialDriver::kInquiryByte)
        {
            answer = mInquiry;
        }
        else
        {
            mPending.append(char(byte));
            if (mPending.size() == QuartoDriver::kCdbSize)
            {
                const int command = static_cast<unsigned char>(mPending[0]);
                mCommands.append(char(command));
                const auto expected = mExpected.find(command);
                if (expected != mExpected.end() && expected->second.length > 0)
                {
                    // With a length of 4, the next four bytes fill the entry opened below; the
                    // fourth brings the count to 0 and sends the status, as one byte even when it
                    // is 0.
                    mDataLeft = expected->second.length;
                    mStatus = expected->second.status;
                    mDataCommand = command;
                    mData[command].append(QByteArray());
                }
                if (command == QuartoDriver::kCommandReadData)
                    answer = mReadAnswer;
                mPending.clear();
            }
        }
    }
    // Written after the lock is released, so a slow write does not hold up the test's calls.
    if (!answer.isEmpty())
        mPeer.Write(answer);
}
} // namespace KavriTest
