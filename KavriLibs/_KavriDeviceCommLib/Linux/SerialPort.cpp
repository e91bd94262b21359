/*
 * Drives a tty through a non-blocking descriptor and a thread that polls it. OpenListedPort puts
 * the descriptor in mFd, SetParams then sets up the line, and run loops over ReadData and hands
 * the bytes to the listener on its own thread. mMutex guards the descriptor, the port name and the
 * hardware ID; it is not recursive, so a method that holds it must not call one that takes it. An
 * mFd of -1 means closed. Stop the receive thread before closing from another thread, or its next
 * read fails and the listener is told of an error.
 */
#include "SerialPort.h"

#include "ISerialPortEvents.h"
#include "SerialDeviceDirectory.h"
#include "UsbDeviceIDs.h"

#include <QDebug>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{
// A poll with timeout 0 returns at once. The three failure flags are reported although only POLLIN
// is asked for, and waiting input alone does not count as a hang-up.
bool HungUp(int fd)
{
    pollfd probe{fd, POLLIN, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// B0 marks a speed without a constant. It must not reach tcsetattr, where it means hang up, so
// MakeLineSettings turns it into false.
speed_t SpeedOf(int baud)
{
    switch (baud)
    {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}
} // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    StopRecvThread();
    ClosePort();
}

bool SerialPort::OpenPort(const QString& name)
{
    {
        QMutexLocker lock(&mMutex);
        mPortName = name;
    }
    return OpenListedPort(name);
}

bool SerialPort::OpenListedPort(const QString& name)
{
    const QString path = SerialDeviceDirectory::DevicePath(name);
    qDebug("Opening Com Port '%s'", qPrintable(path));
    // Only ports of the port list are opened: a name from elsewhere must not reach any other file.
    if (!SerialDeviceDirectory::HoldsPort(name))
    {
        qDebug("Failed to open Com Port '%s'", qPrintable(path));
        return false;
    }
    // O_NOCTTY keeps the tty from becoming the controlling terminal, O_NONBLOCK keeps calls made
    // under the mutex from blocking, and O_CLOEXEC keeps started programs from inheriting the
    // port.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        qDebug("Failed to open Com Port '%s'", qPrintable(path));
        return false;
    }
    QString hardwareID = SerialDeviceDirectory::GetHardwareID(name);
    {
        QMutexLocker lock(&mMutex);
        // An open port is replaced only once the new one has opened; after a failed open the old
        // descriptor stays in use.
        if (mFd >= 0)
            ::close(mFd);
        mFd = fd;
        mHardwareID = hardwareID;
    }
    return IsPortOpen();
}

bool SerialPort::OpenPort()
{
    const QString name = GetPortName();
    if (name.isEmpty())
        return false;
    return OpenPort(name);
}

bool SerialPort::IsPortOpen() const
{
    QMutexLocker lock(&mMutex);
    return mFd != -1;
}

bool SerialPort::MakeLineSettings(int baud, Parity parity, int dataBits, int stopBits, termios& settings)
{
    settings = termios{};
    // Raw: no input or output processing, no echo, no flow control; a read returns at once.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    // Linux receives nothing without the receiver on, and waits for modem lines without CLOCAL.
    settings.c_cflag = CREAD | CLOCAL;
    if (parity != NoParity)
        settings.c_cflag |= PARENB;
    // PARENB alone gives even parity; PARODD turns it into odd.
    if (parity == OddParity)
        settings.c_cflag |= PARODD;
    settings.c_cflag |= dataBits == 7 ? CS7 : dataBits == 8 ? CS8 : CS5;
    if (stopBits == 2)
        settings.c_cflag |= CSTOPB;
    const speed_t speed = SpeedOf(baud);
    return speed != B0 && cfsetispeed(&settings, speed) == 0 && cfsetospeed(&settings, speed) == 0;
}

bool SerialPort::SetParams(int baud, Parity parity, int dataBits, int stopBits)
{
    termios settings{};
    if (!MakeLineSettings(baud, parity, dataBits, stopBits, settings))
        return false;
    QMutexLocker lock(&mMutex);
    if (mFd == -1)
        return false;
    return tcsetattr(mFd, TCSANOW, &settings) == 0;
}

void SerialPort::ClosePort()
{
    QMutexLocker lock(&mMutex);
    if (mFd == -1)
        return;
    mPortName.clear();
    tcflush(mFd, TCIFLUSH);
    ::close(mFd);
    mFd = -1;
}

QString SerialPort::GetPortName() const
{
    QMutexLocker lock(&mMutex);
    return mPortName;
}

QString SerialPort::GetHardwareID() const
{
    QMutexLocker lock(&mMutex);
    return mHardwareID;
}

void SerialPort::PurgeInput()
{
    QMutexLocker lock(&mMutex);
    if (mFd != -1)
        tcflush(mFd, TCIFLUSH);
}

int SerialPort::BytesAvailable() const
{
    QMutexLocker lock(&mMutex);
    int count = 0;
    if (mFd == -1 || ::ioctl(mFd, FIONREAD, &count) != 0)
        return 0;
    return count;
}

// False means a closed port or a read error; true with a count of 0 means that nothing came. The
// timeout is not used.
bool SerialPort::ReadData(void* buffer, int length, int* count, int)
{
    ssize_t got = 0;
    {
        QMutexLocker lock(&mMutex);
        if (mFd == -1)
            return false;
        got = ::read(mFd, buffer, size_t(length > 0 ? length : 0));
        // A raw tty answers 0 both when nothing came and after a hang-up; only poll tells them apart.
        if (got == 0 && HungUp(mFd))
        {
            got = -1;
            errno = EIO;
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        {
            mLastError = errno;
            qDebug("Serial Port Read Error: %d", mLastError);
            return false;
        }
    }
    if (got <= 0)
    {
        // The mutex is free again here, so a write from another thread can get in between two
        // reads, and the pause keeps run from spinning on an idle line.
        if (got == 0)
            QThread::msleep(1);
        if (count != nullptr)
            *count = 0;
        return true;
    }
    if (count != nullptr)
        *count = int(got);
    return true;
}

bool SerialPort::WriteData(const void* data, int length)
{
    QMutexLocker lock(&mMutex);
    if (mFd == -1)
        return false;
    const ssize_t written = ::write(mFd, data, size_t(length > 0 ? length : 0));
    // A partial write counts as a failure: if 12 of 20 bytes are taken, the result is false
    // although those 12 are on their way.
    if (written != length)
    {
        qDebug("Serial Port Write Error: %d", written < 0 ? errno : 0);
        return false;
    }
    return true;
}

bool SerialPort::StartRecvThread(ISerialPortEvents* listener)
{
    // The listener and the flag are set before start, because run reads them from its first pass
    // on.
    mListener = listener;
    mStop = false;
    start(QThread::InheritPriority);
    return true;
}

bool SerialPort::StopRecvThread()
{
    mStop = true;
    // A listener may stop the thread from inside its callback; a thread cannot wait for its own
    // end, so the wait is skipped there.
    if (isRunning() && QThread::currentThread() != this)
        wait(kStopWaitMs);
    mListener = nullptr;
    return true;
}

void SerialPort::run()
{
    char buffer[kRecvChunkSize];
    qDebug().noquote() << QStringLiteral("Start Recv Thread on ") + GetPortName();
    while (!mStop)
    {
        int count = 0;
        if (!ReadData(buffer, kRecvChunkSize, &count, kRecvTimeoutMs))
        {
            qDebug().noquote() << QStringLiteral("Serial thread recv failed: err=%1").arg(mLastError);
            // Closing comes first, so the listener already finds the port closed when it hears of
            // the error.
            ClosePort();
            if (mListener != nullptr)
                mListener->OnRecvError(ISerialPortEvents::kPortFailed);
            return;
        }
        // The buffer is reused for the next chunk, so its bytes hold only during the call.
        if (count != 0 && mListener != nullptr)
            mListener->OnRecvData(buffer, count);
    }
}

void SerialPort::GetAvailablePortNames(QStringList& names)
{
    names.append(SerialDeviceDirectory::ListPortNames());
}

QString SerialPort::GetBluegigaSerialPortName()
{
    return SerialDeviceDirectory::FindPortOfUsbDevice(UsbDeviceIDs::kDongleVendorID,
                                                      UsbDeviceIDs::kDongleProductID);
}
