#pragma once
#include "GenericPeripheral.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace KavriTest
{
class DongleSimulator;
class FakeBLEStack;
class PtyPeer;
class PtyResponder;

// A balance that speaks its text protocol, on a pseudo-terminal or as a BLE peripheral: every command line is
// recorded with the device clock's time, and "P" is answered with the next scripted reading line (a default
// one when none is queued; an empty line in the script leaves that command unanswered).
class SimulatedBalance
{
public:
    struct Heard
    {
        QString command;
        uint64_t atMs;
    };

    // Notifications carry at most this many bytes, so a longer line comes in pieces.
    static constexpr int kNotifyBytes = 20;

    explicit SimulatedBalance(const QByteArray& reading = "12.50 g");
    ~SimulatedBalance();

    void QueueReply(const QByteArray& line);
    // Bytes from the host; answers the bytes the balance sends back.
    QByteArray Feed(const QByteArray& bytes);
    std::vector<Heard> Commands() const;

    void ServePty(PtyPeer& peer);
    // Serves a BLE peripheral: commands written to the balance characteristic, answers notified on it.
    // The simulator must outlive the balance's use of it.
    void ServeBLE(FakeBLEStack& stack, const QString& peripheral);
    void ServeDongle(DongleSimulator& dongle, const QByteArray& address);
    static QByteArray ServiceUuid();
    static QByteArray CharacteristicUuid();

private:
    // The balance as a peripheral whose answers go out in pieces through `notify`.
    GenericPeripheral AsPeripheral(std::function<void(const QByteArray& piece)> notify);

    mutable QMutex mMutex;
    QByteArray mReading;
    std::deque<QByteArray> mReplies;
    QByteArray mPending;
    std::vector<Heard> mHeard;
    std::unique_ptr<PtyResponder> mResponder;
};
} // namespace KavriTest
