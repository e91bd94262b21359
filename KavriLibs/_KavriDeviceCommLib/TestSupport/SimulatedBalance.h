#pragma once
#include <QByteArray>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace KavriTest
{
class PtyPeer;
class PtyResponder;

// A balance that speaks its text protocol: every command line is recorded with the device clock's
// time, and "P" is answered with the next scripted reading line (a default one when none is queued;
// an empty line in the script leaves that command unanswered).
class SimulatedBalance
{
public:
    struct Heard
    {
        QString command;
        uint64_t atMs;
    };

    explicit SimulatedBalance(const QByteArray& reading = "12.50 g");
    ~SimulatedBalance();

    void QueueReply(const QByteArray& line);
    // Bytes from the host; answers the bytes the balance sends back.
    QByteArray Feed(const QByteArray& bytes);
    std::vector<Heard> Commands() const;

    void ServePty(PtyPeer& peer);

private:
    mutable QMutex mMutex;
    QByteArray mReading;
    std::deque<QByteArray> mReplies;
    QByteArray mPending;
    std::vector<Heard> mHeard;
    std::unique_ptr<PtyResponder> mResponder;
};
} // namespace KavriTest
