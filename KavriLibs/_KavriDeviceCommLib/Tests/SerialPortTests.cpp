/*
 * Tests a serial port class on a pseudo-terminal whose far end the test holds, and the search for
 * ports in a device folder and sysfs tree built in temporary folders. A port opens only if its
 * name is in the port list, so the fixtures enter their names in sandboxed settings first.
 * Received data comes through a listener that is called while the test polls, which is why the
 * listener locks its data. The folder tests redirect static root paths and must set them back
 * afterwards.
 */
#include "DeviceSettingsSandbox.h"
#include "EventPump.h"
#include "ISerialPortEvents.h"
#include "LinuxBTScanner.h"
#include "LinuxBTSerialPort.h"
#include "PtyPeer.h"
#include "SerialDeviceDirectory.h"
#include "SerialPort.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <termios.h>

namespace
{
// Collects what the receive thread delivers while the test thread looks on. The mutex guards the
// chunk list, and the two error numbers are atomic so that they can be read without it.
class Listener : public ISerialPortEvents
{
public:
    void OnRecvData(const void* data, int length) override
    {
        QMutexLocker lock(&mMutex);
        // Copies the bytes, so nothing here depends on the port's buffer once the call has
        // returned.
        mChunks.append(QByteArray(static_cast<const char*>(data), length));
    }
    void OnRecvError(int code) override
    {
        // The code is stored before the count goes up, so whoever sees the new count also sees its
        // code.
        mLastError = code;
        ++mErrors;
    }
    // Returns a copy made under the lock, so the caller can walk through it while more chunks
    // arrive.
    QList<QByteArray> Chunks()
    {
        QMutexLocker lock(&mMutex);
        return mChunks;
    }
    // Takes no lock itself, since Chunks() does; a QMutex is not recursive, and locking it here
    // around that call would deadlock.
    QByteArray Received()
    {
        QByteArray all;
        for (const QByteArray& chunk : Chunks())
            all += chunk;
        return all;
    }

    std::atomic<int> mErrors{0};
    std::atomic<int> mLastError{0};

private:
    QMutex mMutex;
    QList<QByteArray> mChunks;
};

// The port is declared last and so destroyed first, before the far end of its line and the
// settings go away.
class SerialPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mPeer.IsValid());
        mSettings.SetExtraPortNames({mPeer.PortName()});
    }

    // On Linux, asking the master side of a pseudo-terminal gives the settings of the slave side,
    // so this shows what the port really set. If the call fails, the result stays all zero.
    termios LineSettings() const
    {
        termios settings{};
        tcgetattr(mPeer.MasterFd(), &settings);
        return settings;
    }

    KavriTest::DeviceSettingsSandbox mSettings;
    KavriTest::PtyPeer mPeer;
    SerialPort mPort;
};
} // namespace

TEST(SerialPortLine, SetParamsBuildsCharacterSizeParityAndStopBits)
{
    struct Row
    {
        int baud;
        ISerialPort::Parity parity;
        int dataBits;
        int stopBits;
        tcflag_t size;
        tcflag_t parityFlags;
        bool twoStops;
        speed_t speed;
    };
    // Odd parity needs both flags, because PARODD only selects the kind of parity that PARENB
    // switches on. Even parity is PARENB alone.
    const Row rows[] = {
        {19200, ISerialPort::NoParity, 8, 1, CS8, 0, false, B19200},
        {9600, ISerialPort::OddParity, 7, 2, CS7, PARENB | PARODD, true, B9600},
        {2400, ISerialPort::EvenParity, 6, 1, CS5, PARENB, false, B2400},
    };
    for (const Row& row : rows)
    {
        termios settings{};
        ASSERT_TRUE(SerialPort::MakeLineSettings(row.baud, row.parity, row.dataBits, row.stopBits, settings));
        // The character size is a field of several bits, so it is masked and compared as a whole;
        // testing a single flag would not tell the sizes apart.
        EXPECT_EQ(settings.c_cflag & CSIZE, row.size) << row.baud;
        EXPECT_EQ(settings.c_cflag & (PARENB | PARODD), row.parityFlags) << row.baud;
        EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, row.twoStops) << row.baud;
        EXPECT_EQ(settings.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL)) << row.baud;
        // No local, input or output flag may be set: echo, line editing, flow control or newline
        // translation would alter binary data.
        EXPECT_EQ(settings.c_lflag | settings.c_iflag | settings.c_oflag, tcflag_t(0)) << row.baud;
        EXPECT_EQ(cfgetospeed(&settings), row.speed) << row.baud;
    }
    termios settings{};
    // There is no termios constant for 12345 baud, and the call must refuse it instead of choosing
    // a nearby speed.
    EXPECT_FALSE(SerialPort::MakeLineSettings(12345, ISerialPort::NoParity, 8, 1, settings));
}

// A pseudo-terminal keeps eight data bits without parity whatever it is told, so on the line itself
// only the receiver, the modem lines, the stop bits, the speed and the raw mode can be seen.
TEST_F(SerialPortTest, SetParamsReachesTheLine)
{
    ASSERT_TRUE(mPort.OpenPort(mPeer.PortName()));
    ASSERT_TRUE(mPort.SetParams(9600, ISerialPort::OddParity, 7, 2));
    const termios settings = LineSettings();
    EXPECT_EQ(settings.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    EXPECT_NE(settings.c_cflag & CSTOPB, tcflag_t(0));
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), tcflag_t(0));
    EXPECT_EQ(cfgetispeed(&settings), speed_t(B9600));
}

TEST_F(SerialPortTest, OnlyPortsOfThePortListAreOpened)
{
    // The last name begins like a pseudo-terminal but climbs out of the device folder, so checking
    // only the start of a name would not be enough.
    for (const QString& name : {QString(), QStringLiteral("null"), QStringLiteral("../etc/passwd"),
                                QStringLiteral("pts/../../etc/passwd")})
    {
        EXPECT_FALSE(mPort.OpenPort(name)) << qPrintable(name);
        EXPECT_FALSE(mPort.IsPortOpen()) << qPrintable(name);
    }
    EXPECT_FALSE(mPort.SetParams(9600, ISerialPort::NoParity, 8, 1));
    // The refused names must leave the port object in a state in which a listed port still opens.
    EXPECT_TRUE(mPort.OpenPort(mPeer.PortName()));
}

TEST_F(SerialPortTest, ReopeningNeedsAStoredName)
{
    EXPECT_FALSE(mPort.OpenPort());
    ASSERT_TRUE(mPort.OpenPort(mPeer.PortName()));
    mPort.ClosePort();
    // Closing forgets the name, so the call without a name fails after a close just as it does on
    // a new object.
    EXPECT_TRUE(mPort.GetPortName().isEmpty());
    EXPECT_FALSE(mPort.OpenPort());
}

TEST_F(SerialPortTest, AReadWithoutInputAnswersTrueWithNothing)
{
    ASSERT_TRUE(mPort.OpenPort(mPeer.PortName()));
    ASSERT_TRUE(mPort.SetParams(9600, ISerialPort::NoParity, 8, 1));
    char buffer[16];
    // Starts at -1 so that the zero expected below must have been written by the call.
    int count = -1;
    EXPECT_TRUE(mPort.ReadData(buffer, 16, &count, 0));
    EXPECT_EQ(count, 0);
}

TEST_F(SerialPortTest, WritesReachTheFarEnd)
{
    ASSERT_TRUE(mPort.OpenPort(mPeer.PortName()));
    ASSERT_TRUE(mPort.SetParams(115200, ISerialPort::NoParity, 8, 1));
    // Holds a zero, both newline characters and a delete, which text handling on the way would cut
    // off or change. The length is given because the literal starts with a zero byte.
    const QByteArray bytes("\x00\x0A\x0D\x7F hello", 10);
    EXPECT_TRUE(mPort.WriteData(bytes.constData(), bytes.size()));
    EXPECT_EQ(mPeer.Read(bytes.size(), 2000), bytes);
}

TEST_F(SerialPortTest, TheReceiveThreadDeliversEveryByteInNonEmptyChunksOfAtMostAHundred)
{
    ASSERT_TRUE(mPort.OpenPort(mPeer.PortName()));
    ASSERT_TRUE(mPort.SetParams(115200, ISerialPort::NoParity, 8, 1));
    Listener listener;
    ASSERT_TRUE(mPort.StartRecvThread(&listener));
    QByteArray sent;
    // 13 is odd, so any 256 steps in a row produce each byte value once; i = 20, for example,
    // gives 260, which becomes 4. A thousand bytes therefore cover every value, control characters
    // included.
    for (int i = 0; i < 1000; ++i)
        sent.append(char(i * 13));
    ASSERT_TRUE(mPeer.Write(sent));
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return listener.Received().size() >= sent.size(); }, 3000));
    // The thread is stopped before the comparison so that no chunk can arrive in between, and
    // before the listener goes out of scope.
    EXPECT_TRUE(mPort.StopRecvThread());
    EXPECT_EQ(listener.Received(), sent);
    for (const QByteArray& chunk : listener.Chunks())
    {
        EXPECT_GT(chunk.size(), 0);
        EXPECT_LE(chunk.size(), SerialPort::kRecvChunkSize);
    }
    EXPECT_EQ(listener.mErrors, 0);
}

TEST_F(SerialPortTest, AFarEndThatHangsUpClosesThePortAndReportsOnce)
{
    ASSERT_TRUE(mPort.OpenPort(mPeer.PortName()));
    ASSERT_TRUE(mPort.SetParams(9600, ISerialPort::NoParity, 8, 1));
    Listener listener;
    ASSERT_TRUE(mPort.StartRecvThread(&listener));
    mPeer.Close();
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return !mPort.IsPortOpen(); }, 3000));
    // The port may count as closed before its thread has returned. Waiting for the thread as well
    // makes the error count final, so a second report could not slip in after the check.
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return mPort.isFinished(); }, 3000));
    EXPECT_EQ(listener.mErrors, 1);
    EXPECT_EQ(listener.mLastError, ISerialPortEvents::kPortFailed);
    mPort.StopRecvThread();
}

namespace
{
// A device folder and a sysfs tree of our own: two USB serial adapters, a dongle and a plain port.
class SerialDirectoryTest : public ::testing::Test
{
protected:
    // Only some of these files are ports to be listed: ttyS0 needs to be configured, and console
    // must not show up. ttyUSBx has no number but is still expected in the list.
    void SetUp() override
    {
        const QDir dev(mDev.path());
        for (const char* name : {"ttyUSB0", "ttyACM1", "rfcomm0", "ttyS0", "console", "ttyUSBx"})
            Touch(dev.filePath(QLatin1String(name)));
        // The two adapters differ in depth. The device link of ttyUSB0 ends two folders below the
        // one with the USB numbers, that of ttyACM1 only one, so the search has to climb until it
        // finds them.
        AddUsbTty("ttyUSB0", "usb1/1-1", "1-1:1.0/ttyUSB0", "0403", "6001");
        AddUsbTty("ttyACM1", "usb1/1-2", "1-2:1.0", "2458", "0001");
        SerialDeviceDirectory::SetDeviceRoot(mDev.path());
        SerialDeviceDirectory::SetSysfsRoot(mSys.path());
    }
    void TearDown() override
    {
        // The roots are static and would otherwise keep pointing at temporary folders that are
        // deleted with the fixture.
        SerialDeviceDirectory::SetDeviceRoot(QString());
        SerialDeviceDirectory::SetSysfsRoot(QString());
    }

    // ASSERT macros need a function returning void. A failure here leaves only this helper, not
    // the test that called it.
    static void Touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    static void Write(const QString& path, const char* text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Sysfs attributes end in a newline, so the reader has to cope with one here too.
        file.write("\n");
    }
    // For ttyUSB0 this writes idVendor and idProduct into devices/pci0000:00/usb1/1-1 and makes
    // class/tty/ttyUSB0/device a link to the folder 1-1:1.0/ttyUSB0 below it.
    void AddUsbTty(const char* tty, const char* usbDevice, const char* below, const char* vendor,
                   const char* product)
    {
        QDir sys(mSys.path());
        const QString usb = QStringLiteral("devices/pci0000:00/%1").arg(QLatin1String(usbDevice));
        const QString device = usb + QLatin1Char('/') + QLatin1String(below);
        ASSERT_TRUE(sys.mkpath(device));
        Write(sys.filePath(usb + QStringLiteral("/idVendor")), vendor);
        Write(sys.filePath(usb + QStringLiteral("/idProduct")), product);
        const QString ttyFolder = QStringLiteral("class/tty/") + QLatin1String(tty);
        ASSERT_TRUE(sys.mkpath(ttyFolder));
        // The target comes first and is an absolute path; a relative one would be resolved from
        // the folder that holds the link.
        ASSERT_TRUE(QFile::link(sys.filePath(device), sys.filePath(ttyFolder + QStringLiteral("/device"))));
    }

    KavriTest::DeviceSettingsSandbox mSettings;
    QTemporaryDir mDev;
    QTemporaryDir mSys;
};
} // namespace

TEST_F(SerialDirectoryTest, ListsUsbAcmAndBluetoothTtysAndTheConfiguredExtras)
{
    // Of the three extras only ttyS0 counts: one has no file in the device folder, and one leads
    // out of it.
    mSettings.SetExtraPortNames(
        {QStringLiteral("ttyS0"), QStringLiteral("missing"), QStringLiteral("../ttyS0")});
    QStringList names;
    SerialPort::GetAvailablePortNames(names);
    // Sorted because the order of the list is not part of what is tested.
    names.sort();
    EXPECT_EQ(names, QStringList({"rfcomm0", "ttyACM1", "ttyS0", "ttyUSB0", "ttyUSBx"}));
}

TEST_F(SerialDirectoryTest, HardwareIDsComeFromTheUsbDeviceAboveTheTty)
{
    EXPECT_EQ(SerialDeviceDirectory::GetHardwareID(QStringLiteral("ttyUSB0")),
              QStringLiteral("FTDIBUS\\COMPORT&VID_0403&PID_6001"));
    // The prefix is the same for every vendor; only the two numbers come from the device.
    EXPECT_EQ(SerialDeviceDirectory::GetHardwareID(QStringLiteral("ttyACM1")),
              QStringLiteral("FTDIBUS\\COMPORT&VID_2458&PID_0001"));
    // This port exists in the device folder but has no entry in the sysfs tree, so its ID is
    // empty.
    EXPECT_TRUE(SerialDeviceDirectory::GetHardwareID(QStringLiteral("rfcomm0")).isEmpty());
    EXPECT_TRUE(SerialDeviceDirectory::GetHardwareID(QStringLiteral("../../etc")).isEmpty());
}

TEST_F(SerialDirectoryTest, TheDonglePortIsFoundByItsUsbNumbers)
{
    EXPECT_EQ(SerialPort::GetBluegigaSerialPortName(), QStringLiteral("ttyACM1"));
    // The device folder has no class/tty tree. The port file is still there, but without its USB
    // numbers the dongle can't be recognised.
    SerialDeviceDirectory::SetSysfsRoot(mDev.path());
    EXPECT_TRUE(SerialPort::GetBluegigaSerialPortName().isEmpty());
}

TEST_F(SerialDirectoryTest, TheScannerListsEachTableNameOnceInOrder)
{
    mSettings.AddBluetoothPort(QStringLiteral("rfcomm0"), QStringLiteral("Zeta"));
    mSettings.AddBluetoothPort(QStringLiteral("ttyUSB0"), QStringLiteral("Balance"));
    mSettings.AddBluetoothPort(QStringLiteral("ttyUSBx"), QStringLiteral("Balance"));
    mSettings.AddBluetoothPort(QStringLiteral("rfcomm9"), QStringLiteral("Gone"));
    LinuxBTScanner scanner;
    QVector<BTDeviceInfo> devices;
    scanner.GetAvailableDevices(devices);
    // Four entries give two devices: the two Balance entries become one, and Gone is dropped
    // because rfcomm9 has no device file. Balance comes first although Zeta was entered before it,
    // so the order is by name.
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].name, QStringLiteral("Balance"));
    EXPECT_EQ(devices[1].name, QStringLiteral("Zeta"));
    EXPECT_TRUE(devices[0].available);
    EXPECT_EQ(devices[0].value, 0);
}

TEST_F(SerialPortTest, ABluetoothPortOpensByTheExactDeviceName)
{
    mSettings.AddBluetoothPort(mPeer.PortName(), QStringLiteral("Balance-7"));
    std::unique_ptr<ISerialPort> port(IBTScanner::GetInstance()->CreateSerialPort());
    // The start of a name must not match, or one device could be opened in place of another whose
    // name is longer.
    EXPECT_FALSE(port->OpenPort(QStringLiteral("Balance")));
    EXPECT_FALSE(port->OpenPort(QString()));
    ASSERT_TRUE(port->OpenPort(QStringLiteral("Balance-7")));
    EXPECT_EQ(port->GetPortName(), QStringLiteral("Balance-7"));
    // The port is released only at the end of the body, after the scanner that made it, so it must
    // not need the scanner any more.
    IBTScanner::FreeInstance();
}
