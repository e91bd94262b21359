#include "SimulatedBalance.h"

#include "BLEClock.h"
#include "PtyResponder.h"

#include <QMutexLocker>

namespace KavriTest
{
SimulatedBalance::SimulatedBalance(const QByteArray& reading) : mReading(reading) {}

SimulatedBalance::~SimulatedBalance() = default;

void SimulatedBalance::QueueReply(const QByteArray& line)
{
    QMutexLocker lock(&mMutex);
    mReplies.push_back(line);
}

std::vector<SimulatedBalance::Heard> SimulatedBalance::Commands() const
{
    QMutexLocker lock(&mMutex);
    return mHeard;
}

QByteArray SimulatedBalance::Feed(const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    mPending += bytes;
    QByteArray out;
    for (int end = mPending.indexOf('\r'); end >= 0; end = mPending.indexOf('\r'))
    {
        const QByteArray command = mPending.left(end);
        mPending.remove(0, end + 1);
        if (mPending.startsWith('\n'))
            mPending.remove(0, 1);
        mHeard.push_back({QString::fromLatin1(command), BLEClock::Instance()->NowMs()});
        if (command != "P")
            continue;
        QByteArray line = mReading;
        if (!mReplies.empty())
        {
            line = mReplies.front();
            mReplies.pop_front();
        }
        if (!line.isEmpty())
            out += line + "\r\n";
    }
    return out;
}

void SimulatedBalance::ServePty(PtyPeer& peer)
{
    mResponder = std::make_unique<PtyResponder>(peer, [this](const QByteArray& in) { return Feed(in); });
}
} // namespace KavriTest
