#pragma once
#include <QByteArray>
#include <QString>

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

private:
    int mMaster = -1;
    QString mSlavePath;
};
} // namespace KavriTest
