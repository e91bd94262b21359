// The universal interfaces' configuration EEPROM, written through memory the interface lends.
#include "FakeVelkaDevice.h"
#include "ProgrammerTestSupport.h"
#include "VelkaDriver.h"

using KavriTest::FakeUsbDevice;
using KavriTest::FakeVelkaDevice;

namespace
{
constexpr int kVelkaWriteMemory = 0xA0;
constexpr int kVelkaCopy = 0xA2;
constexpr int kVelkaAlloc = 0xA3;

// Runs the programmer through a real VelkaDriver against a fake USB device. The sleeper and the
// device share one manual clock, so waits for the EEPROM pass without real time.
class VelkaEepromTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a driver there is nothing to bind, so the set-up stops here.
        ASSERT_NE(device.Driver(), nullptr);
        driver.SetUsbDriver(device.Driver());
        device.SetClock(&clock);
        device.SetFirmwareVersion(QByteArray::fromHex("010203"));
        programmer.SetVelkaDriver(&driver);
        // Each sleep moves the clock that the device reads, which is what lets its EEPROM write
        // come to an end. The sum is kept so that tests can check how long the programmer waited.
        programmer.SetSleeper(
            [this](int ms)
            {
                clock.Advance(ms);
                slept += ms;
            });
        programmer.Percent.AddDelegate(MakeDelegate(&percents, &FirmwareTest::PercentLog::OnPercent));
    }
    // Picks the control transfers with one request code and keeps their order, so a test can check
    // the sequence of blocks.
    std::vector<FakeUsbDevice::Control> Requests(int request) const
    {
        std::vector<FakeUsbDevice::Control> picked;
        for (const FakeUsbDevice::Control& control : device.Device().Controls())
            if (control.request == request)
                picked.push_back(control);
        return picked;
    }

    // Members are destroyed in reverse order, so the programmer goes before the driver it points
    // to, the driver before the device, and the device before the clock. Keep this order when
    // adding members.
    KavriTest::ManualClock clock;
    FakeVelkaDevice device;
    VelkaDriver driver;
    VantixProgrammer programmer;
    FirmwareTest::PercentLog percents;
    int slept = 0;
};
} // namespace

TEST_F(VelkaEepromTest,
       TheImageIsPaddedStagedAndCopiedWithItsChecksumAndTheLogicReloadedOnceTheInterfaceAnswers)
{
    device.SetEepromWriteTime(2500);
    // 10,001 bytes are one past a multiple of four, so three zero bytes are added to give 10,004.
    const QByteArray image = FirmwareTest::RandomImage(10001, 41);
    programmer.SetImage(image, 0);
    KavriTest::LogRecorder log;
    ASSERT_TRUE(programmer.WriteFirmwareToVelkaConfigEeprom()) << programmer.GetLastError();

    const QByteArray padded = image + QByteArray(3, '\0');
    EXPECT_EQ(device.Eeprom(), padded);
    const auto alloc = Requests(kVelkaAlloc);
    ASSERT_EQ(alloc.size(), 1u);
    // The programmer asks the interface for 100 bytes more than the padded image.
    EXPECT_EQ(alloc[0].value, 10004 + 100);
    QStringList writes;
    // The address is split over two 16-bit fields, the low half in value and the high half in
    // index. It is printed in hex and the length in decimal.
    for (const FakeUsbDevice::Control& control : Requests(kVelkaWriteMemory))
        writes << QStringLiteral("%1+%2")
                      .arg(uint32_t(control.value) | uint32_t(control.index) << 16, 0, 16)
                      .arg(control.length);
    // The blocks start at the address the interface lent, 0x40000, and 4096 + 4096 + 1812 is
    // 10,004.
    EXPECT_EQ(writes, QStringList({"40000+4096", "41000+4096", "42000+1812"}));
    const auto copy = Requests(kVelkaCopy);
    ASSERT_EQ(copy.size(), 1u);
    // Three words with the lowest byte first: the lent address 0x40000, zero, and the padded
    // length 0x2714, which is 10,004. The checksum follows as the fourth word.
    EXPECT_EQ(copy[0].data.left(12), QByteArray::fromHex("00000400"
                                                         "00000000"
                                                         "14270000"));
    const uint32_t checksum = uint32_t(uchar(copy[0].data[12])) | uint32_t(uchar(copy[0].data[13])) << 8 |
                              uint32_t(uchar(copy[0].data[14])) << 16 |
                              uint32_t(uchar(copy[0].data[15])) << 24;
    // The sum runs over 32-bit words, so it needs the padded image; the unpadded one would end in
    // a partial word.
    EXPECT_EQ(checksum, ~FirmwareTest::PythonSums(padded).words);

    EXPECT_TRUE(log.Contains(QStringLiteral("Copying new firmware to the Velkan/Minkan")));
    EXPECT_EQ(
        log.Count(QStringLiteral("Waiting for Minka/Velka to finish writing main firmware to config EEPROM")),
        3);
    // One second passes in any case, as the refused copy further down shows too. Three waits of a
    // second then cover the 2500 ms of the EEPROM write.
    EXPECT_EQ(slept, 1000 + 3000);
    EXPECT_EQ(device.FpgaReloads(), 1);
    EXPECT_EQ(percents.values, std::vector<int>({0, 32, 65, 100}));
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::NoError);
}

TEST_F(VelkaEepromTest, EachFailureStopsTheWriteWithItsCode)
{
    // An address of 0 from the interface counts as no memory. The 100-byte image is a single
    // block, so repeated write failures hit the same one: four are made good by another try, and
    // the fifth ends the write.
    const struct
    {
        const char* what;
        std::function<void(FakeVelkaDevice&)> arrange;
        int error;
    } cases[] = {
        {"no memory", [](FakeVelkaDevice& d) { d.SetAllocAddress(0); }, VantixProgrammer::NoMemory},
        {"five failed writes", [](FakeVelkaDevice& d) { d.FailMemoryWrites(5); },
         VantixProgrammer::LoadFailed},
        {"four failed writes", [](FakeVelkaDevice& d) { d.FailMemoryWrites(4); }, VantixProgrammer::NoError},
    };
    for (const auto& c : cases)
    {
        FakeVelkaDevice velka;
        VelkaDriver velkaDriver;
        velkaDriver.SetUsbDriver(velka.Driver());
        velka.SetFirmwareVersion(QByteArray::fromHex("010203"));
        c.arrange(velka);
        VantixProgrammer writer;
        // This device has no clock, so the sleeper does nothing and the test doesn't wait in real
        // time.
        writer.SetSleeper([](int) {});
        writer.SetVelkaDriver(&velkaDriver);
        writer.SetImage(FirmwareTest::RandomImage(100, 42), 0);
        EXPECT_EQ(writer.WriteFirmwareToVelkaConfigEeprom(), c.error == VantixProgrammer::NoError) << c.what;
        EXPECT_EQ(writer.GetLastError(), c.error) << c.what;
    }

    VantixProgrammer unbound;
    // A valid size, so that the missing driver is the reason for the failure. The empty image
    // below is the opposite case, with a driver bound.
    unbound.SetImage(QByteArray(4, 'x'), 0);
    EXPECT_FALSE(unbound.WriteFirmwareToVelkaConfigEeprom());
    EXPECT_EQ(unbound.GetLastError(), VantixProgrammer::NoDriver);
    programmer.SetImage(QByteArray(), 0);
    EXPECT_FALSE(programmer.WriteFirmwareToVelkaConfigEeprom());
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::BadSize);
}

// The refused copy was logged and the writer went on to wait for the interface as if it were writing.
TEST_F(VelkaEepromTest, ARefusedCopyFailsAtOnce)
{
    device.RefuseCopies(true);
    programmer.SetImage(FirmwareTest::RandomImage(100, 43), 0);
    KavriTest::LogRecorder log;
    EXPECT_FALSE(programmer.WriteFirmwareToVelkaConfigEeprom());
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::CommandFailed);
    EXPECT_TRUE(log.Contains(QStringLiteral("Failed to copy Minka/Velka firmware data to EEPROM")));
    EXPECT_EQ(slept, 1000) << "no waits for the EEPROM";
    EXPECT_EQ(device.FpgaReloads(), 0);
}

TEST_F(VelkaEepromTest, AnInterfaceSilentFor20SecondsAfterTheCopyFails)
{
    // A negative time stands for an EEPROM write that never ends. The log line appears once per
    // wait, so 20 lines are the 20 seconds, and the logic must not be reloaded afterwards.
    device.SetEepromWriteTime(-1);
    programmer.SetImage(FirmwareTest::RandomImage(100, 44), 0);
    KavriTest::LogRecorder log;
    EXPECT_FALSE(programmer.WriteFirmwareToVelkaConfigEeprom());
    EXPECT_EQ(
        log.Count(QStringLiteral("Waiting for Minka/Velka to finish writing main firmware to config EEPROM")),
        20);
    EXPECT_TRUE(log.Contains(
        QStringLiteral("Minka/Velka timed out while waiting for main firmware to finish writing")));
    EXPECT_EQ(device.FpgaReloads(), 0);
}
