/*
 * Runs TrioDriver against a simulated device, mostly over a pseudo-terminal and once over a fake
 * USB serial bridge. The tests check the exact command bytes, the download records with their
 * echoed checksums, and the boot that loads patch code and then a RAM image listed by its digest.
 * Image reader, digest list and patch code are static in TrioDriver, so a test sets what it needs
 * before Connect and the fixture resets them afterwards. Images are written as S-record files into
 * a temporary resource folder and read back by the small reader defined here.
 */
#include "BackgroundTask.h"
#include "BLEClock.h"
#include "DeviceSettingsSandbox.h"
#include "DeviceTestIDs.h"
#include "FakeUsbBus.h"
#include "IKavriFirmwareImageReader.h"
#include "LibUsbDriverMgr.h"
#include "LogRecorder.h"
#include "ManualClock.h"
#include "PtyPeer.h"
#include "RecordingUsbHandler.h"
#include "SerialPort.h"
#include "SimulatedTrio.h"
#include "TrioDriver.h"
#include "USBToSerialDriver.h"
#include "UsbDeviceIDs.h"
#include "ZModuleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using KavriTest::SimulatedTrio;

namespace
{
// Reads the S1/S2/S3 records of a Motorola S-record file; enough for the images these tests make.
class TrioTestSRecordReader : public IKavriFirmwareImageReader
{
public:
    // Copies each record's data to its address minus base, then cuts the image after the highest
    // byte loaded, so that a buffer the caller filled beforehand keeps no tail. Records that do
    // not fit between base and base + size are passed over without an error. Error 1 is a file
    // that cannot be opened, error 2 a record too short for its address and checksum.
    bool ReadHexOrSRecFile(const QString& path, QByteArray& image, unsigned int base,
                           unsigned int size) override
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Fail(1);
        unsigned int high = 0;
        for (const QByteArray& raw : file.readAll().split('\n'))
        {
            const QByteArray line = raw.trimmed();
            if (line.isEmpty() || line[0] != 'S' || line.size() < 4)
                continue;
            const int type = line[1] - '0';
            if (type < 1 || type > 3)
                continue;
            const QByteArray bytes = QByteArray::fromHex(line.mid(2));
            // S1, S2 and S3 records carry addresses of 2, 3 and 4 bytes.
            const int addressSize = type + 1;
            if (bytes.size() < 1 + addressSize + 1)
                return Fail(2);
            unsigned int address = 0;
            for (int i = 0; i < addressSize; ++i)
                address = (address << 8) | uchar(bytes[1 + i]);
            // Leaves out the count byte in front and the checksum at the end: an S2 record of 37
            // bytes holds 37 - 3 - 2 = 32 bytes of data.
            const QByteArray data = bytes.mid(1 + addressSize, bytes.size() - addressSize - 2);
            if (address < base || address + data.size() > base + size)
                continue;
            image.replace(int(address - base), data.size(), data);
            high = std::max(high, address - base + unsigned(data.size()));
        }
        image.truncate(int(high));
        return true;
    }
    int GetLastError() const override { return mError; }

private:
    bool Fail(int error)
    {
        mError = error;
        return false;
    }
    int mError = 0;
};

// Writes the data as S2 records of up to 32 bytes between a header and an end record, both of
// which the reader above skips by their type.
QByteArray TrioTestS2Image(const QByteArray& data, int address)
{
    QByteArray text = "S0030000FC\n";
    for (int offset = 0; offset < data.size(); offset += 32)
    {
        const QByteArray chunk = data.mid(offset, 32);
        QByteArray record;
        // The count covers the three address bytes, the data and the checksum, so a full chunk
        // gives 36.
        record.append(char(chunk.size() + 4));
        const int at = address + offset;
        record.append(char(at >> 16)).append(char(at >> 8)).append(char(at));
        record.append(chunk);
        int sum = 0;
        for (char c : record)
            sum += uchar(c);
        // The checksum is the inverted low byte of the sum over count, address and data. The end
        // record below shows it: the sum is 04, the checksum FB.
        record.append(char(~sum));
        text += "S2" + record.toHex().toUpper() + "\n";
    }
    return text + "S804000000FB\n";
}

class TrioDriverTest : public ::testing::Test
{
protected:
    // The pseudo-terminal's name has to be known to the settings before OpenPort is called with
    // it. A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(mPeer.IsValid());
        mSettings.SetExtraPortNames({mPeer.PortName()});
        ASSERT_TRUE(mPort.OpenPort(mPeer.PortName()));
        ASSERT_TRUE(mPort.SetParams(TrioDriver::kPlainBaud, ISerialPort::NoParity, 8, 1));
        ASSERT_TRUE(mResources.isValid());
        ZModuleInstance::SetCommonResourcePath(mResources.path());
        QDir(mResources.path()).mkpath("Firmware");
        BLEClock::Install(mClock);
    }
    // The reader set by a test is a member of this fixture, so the static pointer to it must be
    // cleared before the fixture is destroyed.
    void TearDown() override
    {
        TrioDriver::SetImageReader(nullptr);
        TrioDriver::SetImageDigests({});
        TrioDriver::SetPatchCode(QByteArray(TrioDriver::kPatchCodeSize, '\0'));
        BLEClock::Install(nullptr);
    }

    // Ships a RAM image in the firmware folder; answers the file's digest.
    QByteArray ShipImage(const QByteArray& data)
    {
        const QByteArray text = TrioTestS2Image(data, TrioDriver::kLoadAddress);
        QFile file(mResources.path() + "/Firmware/" + TrioDriver::kImageFileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // The digest is taken over the S-record text as stored in the file, not over the image
        // bytes. The file is flushed when it goes out of scope on return.
        return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
    }

    // Connect waits on the manual clock, so it runs on another thread while this one advances the
    // time. The check is an EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    bool ConnectInBackground(TrioDriver& driver)
    {
        bool connected = false;
        KavriTest::BackgroundTask task([&] { connected = driver.Connect(); });
        EXPECT_TRUE(mClock->RunUntil([&] { return task.Done(); }, 100, 1, KavriTest::ManualClock::Sleeping));
        return connected;
    }

    std::shared_ptr<KavriTest::ManualClock> mClock = std::make_shared<KavriTest::ManualClock>();
    QTemporaryDir mResources;
    TrioTestSRecordReader mReader;
    KavriTest::DeviceSettingsSandbox mSettings;
    KavriTest::PtyPeer mPeer;
    SerialPort mPort;
};
} // namespace

TEST_F(TrioDriverTest, ADownloadRecordIsAnS2RecordAndNeedsItsChecksumEchoed)
{
    struct Row
    {
        char echo;
        bool expected;
    };
    for (const Row row : {Row{char(0xF0), true}, Row{char(0xF1), false}})
    {
        TrioDriver driver(&mPort);
        // Starts as the opposite of the expected result, so the test passes only if Download's
        // answer was stored.
        bool ok = !row.expected;
        QByteArray sent;
        {
            // Download waits for the echo, so the peer's side is played from this thread. Leaving
            // the block waits for the task before ok is read.
            KavriTest::BackgroundTask task([&] { ok = driver.Download(512, "\x01\x02\x03", 3); });
            sent = mPeer.Read(9, 2000);
            mPeer.Write(QByteArray(1, row.echo));
        }
        // After the command byte 02 come the count 07 (3 address bytes, 3 data bytes, checksum),
        // address 0x000200 = 512 and the data. The sum without the command byte is 0x0F, which
        // inverts to F0.
        EXPECT_EQ(sent.toHex(' '), QByteArray("02 07 00 02 00 01 02 03 f0"));
        EXPECT_EQ(ok, row.expected) << int(uchar(row.echo));
    }
}

TEST_F(TrioDriverTest, LongDownloadsGoInRecordsOf240BytesAtConsecutiveAddresses)
{
    SimulatedTrio device;
    device.ServePty(mPeer);
    TrioDriver driver(&mPort);
    QByteArray data(500, '\0');
    // The pattern repeats only after 256 bytes, so a record of 240 bytes stored at the wrong place
    // would show in the memory comparison.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    ASSERT_TRUE(driver.Download(512, data.constData(), data.size()));
    const auto records = device.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].address, 512);
    EXPECT_EQ(records[0].size, 240);
    EXPECT_EQ(records[1].address, 752);
    EXPECT_EQ(records[1].size, 240);
    EXPECT_EQ(records[2].address, 992);
    EXPECT_EQ(records[2].size, 20);
    EXPECT_EQ(device.Memory(512, 500), data);
    EXPECT_TRUE(driver.Download(512, nullptr, 0));
}

TEST_F(TrioDriverTest, IdentifyReadsModelKindAndVersion)
{
    SimulatedTrio device(SimulatedTrio::Ram);
    device.ServePty(mPeer);
    TrioDriver driver(&mPort);
    // Both flags start with the wrong value, so Identify has to write each of them.
    bool ram = false;
    bool other = true;
    ASSERT_TRUE(driver.Identify(&ram, &other));
    EXPECT_TRUE(ram);
    EXPECT_FALSE(other);
}

TEST_F(TrioDriverTest, SamplingCommandsAreBigEndianBytes)
{
    TrioDriver driver(&mPort);
    EXPECT_TRUE(driver.SetInputSelect(1, 2));
    EXPECT_TRUE(driver.SetSamplePeriods(0x01020304, 5, 0x0607, true));
    EXPECT_TRUE(driver.SetTrigger(3, true, 0x0102));
    EXPECT_TRUE(driver.SetRMSResolution(9));
    EXPECT_TRUE(driver.StopSampling());
    EXPECT_TRUE(driver.DoOneShotSample());
    // Nothing answers on the peer's side, so these commands succeed on sending alone.
    // SetSamplePeriods makes the 12 bytes from 12 to 01: two periods of four bytes, one of two
    // bytes and the flag.
    EXPECT_EQ(mPeer.Read(24, 2000).toHex(' '),
              QByteArray("11 01 02 12 01 02 03 04 00 00 00 05 06 07 01 13 03 01 01 02 14 09 22 27"));
    EXPECT_FALSE(TrioDriver().StartSampling());
}

TEST_F(TrioDriverTest, TheFullBootLoadsPatchCodeThenTheKnownRamImage)
{
    SimulatedTrio device;
    device.ServePty(mPeer);
    QByteArray image(300, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(0xA0 ^ i);
    // Digest, reader and patch code must all be in place before Connect, which needs them for the
    // full boot.
    TrioDriver::SetImageDigests({ShipImage(image)});
    TrioDriver::SetImageReader(&mReader);
    ASSERT_TRUE(TrioDriver::SetPatchCode(QByteArray(TrioDriver::kPatchCodeSize, '\x11')));
    KavriTest::LogRecorder log;
    TrioDriver driver(&mPort);
    ASSERT_TRUE(ConnectInBackground(driver));
    EXPECT_EQ(device.GetStage(), SimulatedTrio::Ram);
    const auto records = device.Records();
    ASSERT_EQ(records.size(), 3u);
    // The patch code goes first and fits in one record; the 300 bytes of the image follow as 240 +
    // 60.
    EXPECT_EQ(records[0].size, TrioDriver::kPatchCodeSize);
    EXPECT_EQ(records[1].size, 240);
    EXPECT_EQ(records[2].size, 60);
    EXPECT_EQ(device.Memory(512, 300), image);
    EXPECT_TRUE(log.Contains("Trio successfully connected."));
}

TEST_F(TrioDriverTest, AnImageMissingFromTheDigestListIsNotSent)
{
    SimulatedTrio device;
    device.ServePty(mPeer);
    // The returned digest is deliberately not registered. Reader and patch code are set as in the
    // full boot, which leaves the digest as the only reason to refuse.
    ShipImage(QByteArray(64, '\x22'));
    TrioDriver::SetImageReader(&mReader);
    ASSERT_TRUE(TrioDriver::SetPatchCode(QByteArray(TrioDriver::kPatchCodeSize, '\x11')));
    KavriTest::LogRecorder log;
    TrioDriver driver(&mPort);
    EXPECT_FALSE(ConnectInBackground(driver));
    EXPECT_TRUE(device.Records().empty()) << "not even the patch code";
    EXPECT_EQ(device.GetStage(), SimulatedTrio::Boot);
    bool logged = false;
    for (const QString& line : log.Lines())
        logged = logged || line.contains("is not a known image");
    EXPECT_TRUE(logged) << log.Lines().join('\n').toStdString();
}

TEST(TrioDriverBridge, ADeviceAnsweringAtTheBridgeSpeedConnectsWithoutDownload)
{
    UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
    KavriTest::FakeUsbBus bus;
    LibUsbDriverMgr mgr{bus.CreateBackend()};
    KavriTest::RecordingUsbHandler handler;
    auto adapter = bus.Plug(KavriTest::kMaker, UsbDeviceIDs::kSerialBridgeProductID);
    mgr.SetRescanBudget(1);
    ASSERT_TRUE(mgr.CheckDevices(&handler));
    // The device already runs its RAM stage and listens at the bridge's speed, so Connect has
    // nothing to load.
    SimulatedTrio device(SimulatedTrio::Ram);
    device.SetBaud(TrioDriver::kBridgeBaud);
    device.ServeBridge(*adapter);
    {
        USBToSerialDriver bridge(true);
        bridge.SetUsbDriver(handler.LastAdded());
        TrioDriver driver(&bridge);
        // No manual clock is installed in this test, so Connect can run directly on this thread.
        EXPECT_TRUE(driver.Connect());
        // The bridge's thread is stopped while the driver, the bridge and the simulated device all
        // still exist.
        bridge.KillThread();
    }
    EXPECT_TRUE(device.Records().empty());
}
