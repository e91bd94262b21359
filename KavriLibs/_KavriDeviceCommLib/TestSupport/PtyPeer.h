#pragma once
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>

namespace KavriTest
{
// The far end of a serial line: the master of a pseudo-terminal whose slave the code under test
// opens as its port. The slave starts raw, as a real device line would be configured.
class PtyPeer
{
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool IsValid() const { return mMaster >= 0; }
    // The slave's name below /dev ("pts/N") and its full path.
    QString PortName() const;
    QString PortPath() const { return mSlavePath; }
    int MasterFd() const { return mMaster; }

    bool Write(const QByteArray& bytes);
    // Reads what arrives within `waitMs`, returning as soon as `atLeast` bytes are in.
    QByteArray Read(int atLeast, int waitMs);
    // Hangs up: the slave sees the line drop.
    void Close();
    // Hangs up a peer that a thread of its own reads: the master is closed by that thread in Read,
    // which would otherwise poll a closed descriptor or one the number was given again. Returns once
    // it is closed.
    void Hangup();

private:
    void HangupIfAsked();

    std::atomic<int> mMaster{-1};
    std::atomic<bool> mHangupAsked{false};
    QMutex mHangupMutex;
    QWaitCondition mHungUp;
    QString mSlavePath;
};
} // namespace KavriTest
