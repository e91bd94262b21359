// The Bluetooth module written through the maker's BLE protocol: a wireless sensor on its cable.
#include "DeviceTestIDs.h"
#include "FakeUsbBus.h"
#include "KavriBLEDriver.h"
#include "LibUsbDriverMgr.h"
#include "LogRecorder.h"
#include "ProgrammerTestSupport.h"
#include "RecordingUsbHandler.h"
#include "SensorOnCable.h"
#include "SimulatedBLESensor.h"
#include "UsbDeviceIDs.h"

using KavriTest::SimulatedBLESensor;

namespace
{
constexpr int kSensorType = 1025;

class BleModuleTest : public ::testing::Test
{
protected:
    // Builds the chain from the bottom up: the simulated sensor on the cable, the USB driver the
    // scan finds, the BLE driver on it and the programmer on top. Waits are only added up, so the
    // ten seconds after an install cost no real time.
    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
        cable = mBus.Plug(KavriTest::kMaker, kSensorType);
        KavriTest::ConnectSensorToCable(*cable, *sensor);
        mMgr.SetRescanBudget(1);
        ASSERT_TRUE(mMgr.CheckDevices(&mHandler));
        ASSERT_NE(mHandler.LastAdded(), nullptr);
        ble.SetUsbDriver(mHandler.LastAdded());
        programmer.SetBleDriver(&ble);
        programmer.SetSleeper([this](int ms) { slept += ms; });
        programmer.Percent.AddDelegate(MakeDelegate(&percents, &FirmwareTest::PercentLog::OnPercent));
    }
    // Detaches the BLE driver while the manager and its USB driver still exist.
    void TearDown() override { ble.SetUsbDriver(nullptr); }

    std::vector<SimulatedBLESensor::Command> Sent(int code) const
    {
        std::vector<SimulatedBLESensor::Command> picked;
        for (const SimulatedBLESensor::Command& command : sensor->Commands())
            if (command.code == code)
                picked.push_back(command);
        return picked;
    }
    // Answers one command code with a failing status; the others as the sensor does.
    void Refuse(int code, std::function<bool(const QByteArray& payload)> when)
    {
        // A later call replaces the earlier script, so refusing a second command lets the first
        // one through again.
        sensor->SetScript(
            [code,
             when](const SimulatedBLESensor::Command& command) -> std::optional<SimulatedBLESensor::Reply>
            {
                // An empty optional leaves the answer to the simulated sensor; only a matching
                // command gets status 1.
                if (command.code != code || !when(command.payload))
                    return std::nullopt;
                return SimulatedBLESensor::Reply{true, 1, QByteArray()};
            });
    }
    // Reads four bytes with the lowest first, so 00 13 00 00 is 0x1300. The uchar casts keep bytes
    // of 0x80 and above from being sign-extended into the upper bits. The caller must make sure
    // that four bytes are there.
    static uint32_t Word(const QByteArray& bytes, int at)
    {
        return uint32_t(uchar(bytes[at])) | uint32_t(uchar(bytes[at + 1])) << 8 |
               uint32_t(uchar(bytes[at + 2])) << 16 | uint32_t(uchar(bytes[at + 3])) << 24;
    }

private:
    KavriTest::FakeUsbBus mBus;
    LibUsbDriverMgr mMgr{mBus.CreateBackend()};
    KavriTest::RecordingUsbHandler mHandler;

protected:
    std::shared_ptr<KavriTest::FakeUsbDevice> cable;
    std::shared_ptr<SimulatedBLESensor> sensor = std::make_shared<SimulatedBLESensor>();
    KavriBLEDriver ble;
    VantixProgrammer programmer;
    FirmwareTest::PercentLog percents;
    int slept = 0;
};
} // namespace

TEST_F(BleModuleTest, TheImageGoesBehindItsHeaderIntoErasedFlashBurstByBurstAndIsInstalled)
{
    // 5001 is not a multiple of four, so the image is padded to 5004 bytes; with the 16-byte
    // header 5020 bytes go to flash. That takes two erase units of 4096 bytes and twenty bursts:
    // nineteen of 256 bytes reach 4864, or 0x1300, and 156 bytes remain.
    const QByteArray image = FirmwareTest::RandomImage(5001, 51);
    programmer.SetImage(image, 0);
    ASSERT_TRUE(programmer.WriteFirmwareToBleModule()) << programmer.GetLastError();

    const auto erases = Sent(KavriBLEDriver::EraseFlashCmd);
    ASSERT_EQ(erases.size(), 2u) << "4 KB units over 16 + 5004 bytes";
    // The address comes first, lowest byte first: 00 10 00 00 is 0x1000, the second unit. The
    // length 0x1000 follows.
    EXPECT_EQ(erases[1].payload.toHex(), "00100000001000");
    const auto moves = Sent(KavriBLEDriver::XferBurstRamCmd);
    ASSERT_EQ(moves.size(), 20u);
    EXPECT_EQ(moves.back().payload.toHex(), "01001300009c00") << "the last burst: 156 bytes to 0x1300";

    const QByteArray padded = image + QByteArray(3, char(0xFF));
    const QByteArray flash = sensor->ModuleFlash(0, 16 + padded.size());
    EXPECT_EQ(flash.mid(16), padded);
    // The script serves here as a reader for the four header words. The third counts the padding
    // as well, and the fourth is the complement of the word sum over the padded image without the
    // header.
    const FirmwareTest::Sums header = FirmwareTest::PythonSums(flash);
    ASSERT_EQ(header.firstWords.size(), 4);
    EXPECT_EQ(header.firstWords[0], 0xA965E24Du);
    EXPECT_EQ(header.firstWords[1], 0u);
    EXPECT_EQ(header.firstWords[2], 5004u);
    EXPECT_EQ(header.firstWords[3], ~FirmwareTest::PythonSums(padded).words);
    EXPECT_EQ(sensor->Installs(), 1);
    EXPECT_EQ(sensor->RefusedInstalls(), 0);

    EXPECT_EQ(slept, 10000);
    // After the install the percentage climbs from 90 to 100 in ten steps, which matches the 10000
    // ms of waiting at one second a step.
    const std::vector<int> last(percents.values.end() - 11, percents.values.end());
    EXPECT_EQ(last, std::vector<int>({90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100}));
    EXPECT_EQ(std::vector<int>(percents.values.begin(), percents.values.begin() + 4),
              std::vector<int>({0, 0, 5, 14}));
}

TEST_F(BleModuleTest, AFailedEraseOrFlashCopyStopsTheWriteAndSaysWhere)
{
    // Matches the erase at 0x1000 and lets the one at address 0 succeed, so the failure comes
    // midway. That no burst was sent shows that all erasing precedes the first copy.
    Refuse(KavriBLEDriver::EraseFlashCmd,
           [](const QByteArray& p) { return p.startsWith(QByteArray("\x00\x10", 2)); });
    programmer.SetImage(FirmwareTest::RandomImage(5000, 52), 0);
    {
        KavriTest::LogRecorder log;
        EXPECT_FALSE(programmer.WriteFirmwareToBleModule());
        EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::CommandFailed);
        EXPECT_TRUE(
            log.Contains(QStringLiteral("WriteFirmwareToBleModule: Erase failed at addr 0x00001000")));
        EXPECT_TRUE(Sent(KavriBLEDriver::XferBurstRamCmd).empty());
    }

    // The address of the flash copy is told in hexadecimal: it was printed in decimal after "0x".
    Refuse(KavriBLEDriver::XferBurstRamCmd,
           [](const QByteArray& p) { return p.mid(1, 4) == QByteArray::fromHex("00010000"); });
    // A new recorder sees only the second run. That run still uses the image set above, and it
    // fails at the second burst, whose address bytes 00 01 00 00 mean 0x100.
    KavriTest::LogRecorder log;
    EXPECT_FALSE(programmer.WriteFirmwareToBleModule());
    EXPECT_TRUE(
        log.Contains(QStringLiteral("Failed to copy burst of 256 bytes of data to flash addr 0x000100")))
        << log.Lines().join('|').toStdString();
    EXPECT_EQ(sensor->Installs(), 0);
}

// The install command's result was ignored and the write reported success.
TEST_F(BleModuleTest, AnInstallCommandThatDoesNotGoOutFails)
{
    // 1000 bytes need no padding, so the last burst ends at exactly 1016: three bursts of 256
    // reach 768 and the remaining 248 complete it. The script recognises that burst by address
    // plus length, after checking that the payload is long enough to read both.
    const QByteArray image = FirmwareTest::RandomImage(1000, 53);
    constexpr int total = 16 + 1000;
    KavriTest::FakeUsbDevice* usb = cable.get();
    sensor->SetScript(
        [usb](const SimulatedBLESensor::Command& command) -> std::optional<SimulatedBLESensor::Reply>
        {
            // Once the last burst is in flash the cable takes no more writes.
            if (command.code == KavriBLEDriver::XferBurstRamCmd && command.payload.size() >= 7 &&
                Word(command.payload, 1) + (uchar(command.payload[5]) | uchar(command.payload[6]) << 8) ==
                    uint32_t(total))
                usb->SetBulkOutFails(true);
            // The sensor still answers this last burst normally; the next write to the cable, the
            // install command, is the one that fails.
            return std::nullopt;
        });
    programmer.SetImage(image, 0);
    KavriTest::LogRecorder log;
    EXPECT_FALSE(programmer.WriteFirmwareToBleModule());
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::CommandFailed);
    EXPECT_EQ(slept, 0) << "no waits for an install that was never asked for";
    // Lets the cable take writes again before TearDown detaches the driver.
    cable->SetBulkOutFails(false);
}

TEST_F(BleModuleTest, WithoutADriverOrAnImageNothingIsSent)
{
    VantixProgrammer unbound;
    // The image is valid, so the missing driver is the only reason left for the failure.
    unbound.SetImage(QByteArray(8, 'x'), 0);
    KavriTest::LogRecorder log;
    EXPECT_FALSE(unbound.WriteFirmwareToBleModule());
    EXPECT_EQ(unbound.GetLastError(), VantixProgrammer::NoDriver);
    EXPECT_TRUE(log.Contains(QStringLiteral("WriteFirmwareToBleModule: No driver specified")));

    // Now the driver is present and the image is empty, which must give a different error. The
    // command list at the end covers the fixture's set-up as well.
    programmer.SetImage(QByteArray(), 0);
    EXPECT_FALSE(programmer.WriteFirmwareToBleModule());
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::BadSize);
    EXPECT_TRUE(log.Contains(QStringLiteral("WriteFirmwareToBleModule: No firmware specified")));
    EXPECT_TRUE(sensor->Commands().empty());
}
