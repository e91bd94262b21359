/*
 * Polls a balance by command and answer line over whichever link Connect set up: the serial port
 * given beforehand or, without one, a BLE device looked up by name. SendCommand carries the
 * outgoing text of both links and sleeps until the receive callbacks, running on another thread,
 * have built a line in CollectLine and handed it over in ProcessRecvString. The thread started by
 * Connect sends the start command, then takes readings on a deadline and stores them until
 * GetSampleData fetches them. Stop raises mStop and wakes the sleepers; Connect lowers it again.
 */
#include "BalanceDriver.h"

#include "BLEClock.h"
#include "BLEDScanner.h"
#include "IBLEDevice.h"
#include "IBLEScanner.h"
#include "IKavriBLEDriverEvents.h"
#include "ISerialPort.h"

#include <QDebug>
#include <QMutexLocker>

#include <cmath>
#include <cstring>
#include <limits>

const char* const BalanceDriver::kFtdiHardwareID = "FTDIBUS\\COMPORT&VID_0403&PID_6001";

namespace
{
const char kFtdiStartCommand[] = "0A";
const char kPlainStartCommand[] = "0P";
const char kReadingCommand[] = "P";
const char kFtdiLineEnd[] = "\r";
const char kPlainLineEnd[] = "\r\n";

constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();

// Tested in this order: the first unit contained in the unit text wins.
const struct
{
    // Lower case, because CollectLine lowers each line. "ozt" must stand before "oz", which it
    // contains: 1 ozt would otherwise count as 28.3495 g instead of 31.1034 g.
    const char* unit;
    double grams;
} kUnits[] = {
    {"ozt", BalanceDriver::kTroyOunce},
    {"oz", BalanceDriver::kOunce},
    {"lb", BalanceDriver::kPound},
    {"dwt", BalanceDriver::kPennyweight},
};
} // namespace

BalanceDriver::BalanceDriver() = default;

BalanceDriver::~BalanceDriver()
{
    Stop();
    // The thread ends at its next check of the stop flag; it must not outlive the object.
    if (!wait(kDestroyWaitMs))
        wait();
}

// The port is not owned and must outlive its use here. Null clears the name and makes Connect take
// the BLE path.
void BalanceDriver::SetSerialPort(ISerialPort* port)
{
    mPort = port;
    QMutexLocker lock(&mNameMutex);
    mPortName = port != nullptr ? port->GetPortName() : QString();
}

void BalanceDriver::SetPeerAddress(const QString& address)
{
    QMutexLocker lock(&mNameMutex);
    mPeerAddress = address;
}

QString BalanceDriver::GetPortName() const
{
    QMutexLocker lock(&mNameMutex);
    return mPortName;
}

void BalanceDriver::SetEventHandler(IKavriBLEDriverEvents* handler)
{
    mEventHandler = handler;
}

std::shared_ptr<IBLEDevice> BalanceDriver::Device() const
{
    QMutexLocker lock(&mDeviceMutex);
    return mDevice;
}

// The move leaves mDevice empty under the lock, so when Stop and OnDisconnected run at the same
// time, one gets the device and the other gets null and skips its part.
std::shared_ptr<IBLEDevice> BalanceDriver::TakeDevice()
{
    QMutexLocker lock(&mDeviceMutex);
    return std::move(mDevice);
}

bool BalanceDriver::Connect(const QString& name)
{
    // An earlier Stop left this set; run() would end at once if it stayed so.
    mStop = false;
    if (ISerialPort* port = mPort)
    {
        if (!port->IsPortOpen() && !port->OpenPort())
        {
            qDebug("Balance failed to open COM port");
            Disconnect();
            return false;
        }
        // Decides the line settings here and later the start command and line end, so it must be
        // settled before start().
        mFtdi = port->GetHardwareID() == QLatin1String(kFtdiHardwareID);
        const bool lineSet =
            mFtdi ? port->SetParams(kFtdiBaud, ISerialPort::NoParity, kFtdiDataBits, kFtdiStopBits)
                  : port->SetParams(kPlainBaud, ISerialPort::NoParity, kPlainDataBits, kPlainStopBits);
        if (!lineSet)
        {
            qDebug("Balance failed to set port params");
            Disconnect();
            return false;
        }
        port->StartRecvThread(this);
    }
    else
    {
        QString peer;
        {
            QMutexLocker lock(&mNameMutex);
            mPortName = name;
            peer = mPeerAddress;
        }
        // IBLEScanner is asked first, the dongle's scanner only when that finds no device.
        std::shared_ptr<IBLEDevice> device = IBLEScanner::GetInstance()->GetBLEDevice(name, peer);
        if (!device)
            device = BLEDScanner::GetInstance()->GetBLEDevice(name, peer);
        if (!device)
        {
            qDebug().noquote() << QStringLiteral("BalanceDriver failed to find BLE device for ") + name;
            return false;
        }
        if (!device->Connect(kBleConnectTimeoutMs))
        {
            device->SetEventHandler(nullptr);
            device->mClaimed = false;
            qDebug().noquote() << QStringLiteral("BalanceDriver failed to connect to ") + name;
            return false;
        }
        mFtdi = false;
        {
            // Stored before the handler is installed, so a disconnection reported right afterwards
            // finds the device to take.
            QMutexLocker lock(&mDeviceMutex);
            mDevice = device;
        }
        device->SetEventHandler(this);
        device->EnableNotifications(IBLEDevice::kBalanceCharacteristic, true);
        // Cleared once the handler is in place, as the failure path clears it once the handler is
        // removed.
        device->mClaimed = false;
    }
    start();
    return true;
}

// Call with mStop already set. The idle wait in run() and the reply wait in SendCommand test it
// while holding these mutexes, so notifying under the same mutex cannot fall between the test and
// the sleep.
void BalanceDriver::WakeAll()
{
    {
        QMutexLocker lock(&mWakeMutex);
        mWake.wakeAll();
    }
    QMutexLocker lock(&mReplyMutex);
    mReplied.wakeAll();
}

void BalanceDriver::Stop()
{
    mStop = true;
    if (ISerialPort* port = mPort)
        port->StopRecvThread();
    if (const std::shared_ptr<IBLEDevice> device = TakeDevice())
    {
        // The stack reports the closing on its own thread: the driver stops listening first, so the
        // owner hears only of links it did not close itself, and never while it tears the driver down.
        device->SetEventHandler(nullptr);
        device->Disconnect();
    }
    WakeAll();
}

// Waits for run() to end because start() does nothing on a thread still running, and a later
// Connect needs a fresh one.
bool BalanceDriver::Disconnect()
{
    Stop();
    wait();
    return true;
}

bool BalanceDriver::StartSampling(int seconds)
{
    mPeriodSeconds = seconds;
    // The first reading is due one whole period from now: at 10000 ms with 5 seconds, at 15000. A
    // negative period counts as 0 here, and run() idles on either.
    mNextReadingMs = BLEClock::Instance()->NowMs() + uint64_t(std::max(seconds, 0)) * 1000;
    // Set after the deadline, so that a thread leaving its idle wait does not meet an old one.
    mSampling = true;
    QMutexLocker lock(&mWakeMutex);
    mWake.wakeAll();
    return true;
}

// The thread stays alive and goes idle. Stored readings remain for GetSampleData, while one still
// under way is dropped when run() finds sampling off.
bool BalanceDriver::StopSampling()
{
    mSampling = false;
    QMutexLocker lock(&mWakeMutex);
    mWake.wakeAll();
    return true;
}

void BalanceDriver::GetSampleData(QVector<double>& out)
{
    // Swapped out under the lock: appending the member itself to an empty `out` would share its block
    // with this thread's caller while the driver thread goes on appending to it.
    QVector<double> taken;
    {
        QMutexLocker lock(&mReadingsMutex);
        taken.swap(mReadings);
    }
    out += taken;
}

void BalanceDriver::AddReading(double grams)
{
    QMutexLocker lock(&mReadingsMutex);
    mReadings.append(grams);
}

bool BalanceDriver::ReadOneSample(void* value, int size)
{
    if (value == nullptr || size < int(sizeof(double)))
        return false;
    QString reply;
    double grams = kNoReading;
    const bool read = TakeOneReading(reply) && ParseValue(reply, grams);
    if (!read)
        grams = kNoReading;
    // Copied as bytes, since `value` need not be aligned for a double.
    std::memcpy(value, &grams, sizeof grams);
    return read;
}

bool BalanceDriver::TakeOneReading(QString& reply)
{
    return SendCommand(QLatin1String(kReadingCommand), &reply);
}

// Without `reply`, true means the link took the bytes; with it, that an answer line came too.
// mCommandMutex is held through the wait, so a caller's ReadOneSample and the polling thread take
// turns and the single mReplyTarget belongs to one command.
bool BalanceDriver::SendCommand(const QString& command, QString* reply)
{
    QMutexLocker commandLock(&mCommandMutex);
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    // Keeps kCommandGapMs between commands: after one at 1000 ms, a call at 1050 sleeps 150 ms.
    // The first command has nothing to wait for.
    if (mHasCommanded)
    {
        const uint64_t now = clock->NowMs();
        if (now < mLastCommandEndMs + kCommandGapMs)
            clock->SleepMs(int(mLastCommandEndMs + kCommandGapMs - now));
    }

    // The target is in place before the command leaves, so an answer as fast as the line is kept.
    if (reply != nullptr)
    {
        QMutexLocker lock(&mReplyMutex);
        mReplyTarget = reply;
        mReplyCame = false;
    }
    // A write returns once the bytes are queued, so the command ends as it is handed over; taking the
    // time first keeps it from counting a late-scheduled thread's delay.
    const uint64_t sentAt = clock->NowMs();
    bool written = false;
    if (ISerialPort* port = mPort)
    {
        const QByteArray bytes = (command + QLatin1String(mFtdi ? kFtdiLineEnd : kPlainLineEnd)).toUtf8();
        written = port->WriteData(bytes.constData(), bytes.size());
    }
    else if (const std::shared_ptr<IBLEDevice> device = Device())
    {
        const QByteArray bytes = (command + QLatin1String(kPlainLineEnd)).toUtf8();
        written =
            device->SendData(IBLEDevice::kBalanceCharacteristic, bytes.constData(), bytes.size(), false);
    }
    mLastCommandEndMs = sentAt;
    mHasCommanded = true;
    if (reply == nullptr)
        return written;

    QMutexLocker lock(&mReplyMutex);
    const uint64_t deadline = mLastCommandEndMs + kReplyWaitMs;
    // An answer that arrived before the lock was taken is seen through mReplyCame, and the loop
    // absorbs early wake-ups. A command sent at 5000 ms gives up at 7000.
    while (written && !mReplyCame && !mStop && clock->NowMs() < deadline)
        clock->WaitUntil(mReplied, mReplyMutex, deadline);
    const bool came = mReplyCame;
    // The target points at the caller's string, so it is withdrawn under the lock before
    // returning; a later line is then dropped.
    mReplyTarget = nullptr;
    if (written && !came)
        qDebug("Timed out waiting for balance response");
    return written && came;
}

// The sign is taken off first, so blanks may follow it: "- 0.5 oz" gives 0.5 * 28.3495, negated to
// -14.17475. A number without a blank and a unit after it is refused.
bool BalanceDriver::ParseValue(const QString& text, double& grams)
{
    QString rest = text.trimmed();
    const bool negative = rest.startsWith(QLatin1Char('-'));
    if (negative)
        rest = rest.mid(1).trimmed();
    const int blank = rest.indexOf(QLatin1Char(' '));
    if (blank < 1)
        return false;
    bool ok = false;
    const double number = rest.left(blank).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    const QString unit = rest.mid(blank + 1).trimmed();
    // Stays 1 for a unit text that matches no entry of kUnits, such as "g".
    double factor = 1.0;
    for (const auto& known : kUnits)
        if (unit.contains(QLatin1String(known.unit)))
        {
            factor = known.grams;
            break;
        }
    grams = (negative ? -number : number) * factor;
    return true;
}

// mLine lasts between calls because a line may arrive in pieces: "12.3" and then "4 g\r\n" give
// one line, "12.34 g". The "\n" after "\r" finds mLine empty and is skipped.
void BalanceDriver::CollectLine(const char* data, int length)
{
    for (int i = 0; i < length; ++i)
    {
        const char c = data[i];
        if (c != '\r' && c != '\n')
        {
            // Characters beyond the capacity are dropped up to the next line end; the line's
            // beginning is still delivered.
            if (mLine.size() < kLineCapacity)
                mLine.append(c);
            continue;
        }
        if (mLine.isEmpty())
            continue;
        const QString line = QString::fromUtf8(mLine).toLower();
        mLine.clear();
        ProcessRecvString(line);
    }
}

void BalanceDriver::ProcessRecvString(const QString& line)
{
    QMutexLocker lock(&mReplyMutex);
    if (mReplyTarget == nullptr)
        return;
    *mReplyTarget = line;
    mReplyCame = true;
    mReplied.wakeAll();
}

void BalanceDriver::OnRecvData(const void* data, int length)
{
    if (data != nullptr && length > 0)
        CollectLine(static_cast<const char*>(data), length);
}

// The characteristic is not examined, so BLE data joins the same line buffer as serial data.
void BalanceDriver::OnRecvData(int, const void* data, int length)
{
    OnRecvData(data, length);
}

void BalanceDriver::OnRecvError(int code)
{
    OnError(code);
}

void BalanceDriver::OnError(int code)
{
    // Read once into a local, so a handler cleared by another thread between test and call is not
    // called through null.
    if (IKavriBLEDriverEvents* handler = mEventHandler)
        handler->OnError(code);
}

void BalanceDriver::OnError(int characteristicId, int code)
{
    if (IKavriBLEDriverEvents* handler = mEventHandler)
        handler->OnError(characteristicId, code);
}

// Handles a link that closed by itself. The thread goes on: with no device left, due readings fail
// without a reply wait and are stored as NaN until sampling or the driver is stopped.
void BalanceDriver::OnDisconnected(int reason)
{
    if (const std::shared_ptr<IBLEDevice> device = TakeDevice())
        device->SetEventHandler(nullptr);
    if (IKavriBLEDriverEvents* handler = mEventHandler)
        handler->OnInterfaceDisconnected(reason);
}

void BalanceDriver::run()
{
    SendCommand(QLatin1String(mFtdi ? kFtdiStartCommand : kPlainStartCommand), nullptr);
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    while (!mStop)
    {
        const int period = mPeriodSeconds;
        if (!mSampling || period <= 0)
        {
            QMutexLocker lock(&mWakeMutex);
            // Tested again under the mutex, because sampling may have started since the check
            // above and its wake-up would be lost.
            if (!mStop && (!mSampling || mPeriodSeconds <= 0))
                mWake.wait(&mWakeMutex);
            continue;
        }
        // A copy that lets the exchange below notice a restart: with a 5-second period, 15000
        // becomes 20000 only if the deadline is still 15000.
        uint64_t due = mNextReadingMs;
        if (clock->NowMs() < due)
        {
            QMutexLocker lock(&mWakeMutex);
            clock->WaitUntil(mWake, mWakeMutex, due);
            continue;
        }
        // The next deadline follows this one, however long the reading takes.
        // A restart of sampling meanwhile has set its own deadline, which stays.
        mNextReadingMs.compare_exchange_strong(due, due + uint64_t(period) * 1000);
        QString reply;
        double grams = kNoReading;
        if (!TakeOneReading(reply) || !ParseValue(reply, grams))
        {
            grams = kNoReading;
            if (!mStop)
                qDebug().noquote() << QStringLiteral("Balance reading missed: \"%1\"").arg(reply);
        }
        // A stop cuts the reply wait short; checking again keeps that from being stored as a
        // missed reading.
        if (!mStop && mSampling)
            AddReading(grams);
    }
}
