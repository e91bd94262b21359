/*
 * Opens a pseudo-terminal and plays its master side with blocking writes and timed reads. The
 * master descriptor is atomic, and -1 marks a peer that failed to open or has been closed. Hangup
 * hands the closing over to the reading thread through a flag and a wait condition.
 */
#include "PtyPeer.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace KavriTest
{
namespace
{
constexpr unsigned long kHangupWaitMs = 3000;
}

PtyPeer::PtyPeer()
{
    mMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (mMaster < 0)
        return;
    char name[128] = {};
    if (grantpt(mMaster) != 0 || unlockpt(mMaster) != 0 || ptsname_r(mMaster, name, sizeof(name)) != 0)
    {
        Close();
        return;
    }
    mSlavePath = QString::fromLocal8Bit(name);
    // The slave is opened just to make it raw; the settings stay with the terminal while the
    // master is open.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0)
    {
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        ::close(slave);
    }
}

PtyPeer::~PtyPeer()
{
    Close();
}

QString PtyPeer::PortName() const
{
    // Drops the five characters of the prefix: "/dev/pts/3" becomes "pts/3".
    return mSlavePath.startsWith(QLatin1String("/dev/")) ? mSlavePath.mid(5) : mSlavePath;
}

bool PtyPeer::Write(const QByteArray& bytes)
{
    if (mMaster < 0)
        return false;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0)
    {
        const ssize_t n = ::write(mMaster, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may take only part of the bytes, so the loop goes on with the rest.
        data += n;
        left -= n;
    }
    return true;
}

QByteArray PtyPeer::Read(int atLeast, int waitMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    HangupIfAsked();
    while (mMaster >= 0 && got.size() < atLeast)
    {
        // The limit covers the whole call, so each poll gets only the time that is left.
        const int left = waitMs - int(clock.elapsed());
        if (left <= 0)
            break;
        pollfd wait{mMaster, POLLIN, 0};
        if (::poll(&wait, 1, left) <= 0 || (wait.revents & POLLIN) == 0)
        {
            // No slave open yet shows as a hang-up: wait a little and look again.
            if ((wait.revents & POLLHUP) != 0)
                ::usleep(1000);
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(mMaster, buffer, sizeof(buffer));
        if (n > 0)
            got.append(buffer, int(n));
        HangupIfAsked();
    }
    return got;
}

void PtyPeer::Close()
{
    // The exchange lets just one caller see the descriptor, so it is closed once.
    const int master = mMaster.exchange(-1);
    if (master >= 0)
        ::close(master);
}

void PtyPeer::Hangup()
{
    QMutexLocker lock(&mHangupMutex);
    mHangupAsked = true;
    // Bounded: with no reader left, the line is dropped here.
    while (mHangupAsked)
        if (!mHungUp.wait(&mHangupMutex, kHangupWaitMs))
        {
            mHangupAsked = false;
            Close();
        }
}

void PtyPeer::HangupIfAsked()
{
    if (!mHangupAsked)
        return;
    // Closing comes before the flag is cleared, so Hangup cannot return while the master is still
    // open.
    Close();
    QMutexLocker lock(&mHangupMutex);
    mHangupAsked = false;
    mHungUp.wakeAll();
}
} // namespace KavriTest
