#pragma once
#include "PtyPeer.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>

namespace KavriTest
{
// The larger older interface at the far end of a pseudo-terminal: a lone byte 1 is the inquiry and is
// answered; other commands come as 6-byte blocks, and a command the test gave a data length takes
// that many data bytes and answers one status byte; the read-data command is answered with the
// reply the test set.
class FakeQuartoSerialDevice
{
public:
    FakeQuartoSerialDevice();
    ~FakeQuartoSerialDevice();
    FakeQuartoSerialDevice(const FakeQuartoSerialDevice&) = delete;
    FakeQuartoSerialDevice& operator=(const FakeQuartoSerialDevice&) = delete;

    PtyPeer& Peer() { return mPeer; }
    void SetInquiryAnswer(const QByteArray& answer);
    void ExpectData(int command, int length, int status);
    // The reply to the read-data command block; none while empty.
    void SetReadAnswer(const QByteArray& reply);
    // Every byte the device received, in order.
    QByteArray Received() const;
    // The command byte of every 6-byte block, in order.
    QByteArray Commands() const;
    // The data that followed each block of the command.
    QList<QByteArray> DataOf(int command) const;
    // Waits in real time until at least `count` bytes came.
    bool WaitForReceived(int count, int realMs = 2000) const;

private:
    void Run();
    void Take(unsigned char byte);

    struct Expected
    {
        int length;
        int status;
    };

    PtyPeer mPeer;
    mutable QMutex mMutex;
    QByteArray mInquiry;
    std::map<int, Expected> mExpected;
    QByteArray mReceived;
    QByteArray mPending;
    QByteArray mReadAnswer;
    QByteArray mCommands;
    std::map<int, QList<QByteArray>> mData;
    int mDataCommand = 0;
    int mDataLeft = 0;
    int mStatus = 0;
    std::atomic<bool> mStop{false};
    std::unique_ptr<QThread> mThread;
};
} // namespace KavriTest
