// The programmer's writers that write a controller's flash page by page, PSoC rows and RAM images.
#include "ProgrammerTestSupport.h"

using KavriTest::FakeVantixDevice;

using namespace FirmwareTest;

namespace
{
// Builds a 32-bit value with the lowest byte first. The cast to uchar comes before widening,
// because a plain char of 0x80 or more could be negative and would set the high bits of the word.
// The caller must leave four bytes from the given position on.
uint32_t WordAt(const QByteArray& bytes, int at)
{
    return uint32_t(uchar(bytes[at])) | uint32_t(uchar(bytes[at + 1])) << 8 |
           uint32_t(uchar(bytes[at + 2])) << 16 | uint32_t(uchar(bytes[at + 3])) << 24;
}

class ArmFlashTest : public ProgrammerFixture
{
protected:
    void SetUp() override
    {
        ProgrammerFixture::SetUp();
        // 256 KB from address 0, which takes in both places the tests below write to: 0x3000 for
        // the ARM device and 0x2000 for the USB bridge.
        firmware.SetFlash(0, 0x40000);
    }
};

// A fresh interface for one row of a table.
struct FlashRig : ProgrammerRig
{
    // Sets up the same flash as the fixture. A row with its own rig starts with an empty command
    // list, so a count or a set of addresses belongs to that row alone.
    FlashRig() { firmware.SetFlash(0, 0x40000); }
};
} // namespace

TEST_F(ArmFlashTest, AnImageOfAtMost256BytesIsRefusedUntouched)
{
    // 256 bytes is the largest size named as refused; the next test shows that 257 passes. The
    // empty command and percent lists prove that the size is checked before the device is touched
    // or progress is reported.
    programmer.SetImage(RandomImage(256, 1), 0);
    EXPECT_FALSE(programmer.WriteFirmwareToARMDevice());
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::BadSize);
    EXPECT_TRUE(device->Commands().empty());
    EXPECT_TRUE(percents.values.empty());
}

TEST_F(ArmFlashTest, A257ByteImageIsStampedErasedOnceAndWrittenAsTwoVerifiedPages)
{
    // One full page of 256 bytes and one byte more, so the second page is nearly all padding.
    const QByteArray image = RandomImage(257, 2);
    programmer.SetImage(image, 0);
    KavriTest::LogRecorder log;
    ASSERT_TRUE(programmer.WriteFirmwareToARMDevice()) << programmer.GetLastError();
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::NoError);

    // The two pages end at 0x31FF, inside the 4 KB sector that starts at 0x3000, so one erase
    // serves both.
    EXPECT_EQ(Addresses(MemoryCommands(kEraseSector)), std::vector<uint32_t>({0x3000}));
    EXPECT_EQ(Addresses(MemoryCommands(kWriteFlash)), std::vector<uint32_t>({0x3000, 0x3100}));
    const QByteArray flash = firmware.Memory(0x3000, 512);
    // The image is kept except for eight bytes: the checksum word at 0x40 and the length word at
    // 0x44. It goes on unchanged from 0x48.
    EXPECT_EQ(flash.left(0x40), image.left(0x40));
    EXPECT_EQ(WordAt(flash, 0x44), 257u) << "the length after the checksum word";
    EXPECT_EQ(flash.mid(0x48, 257 - 0x48), image.mid(0x48));
    // Two pages hold 512 bytes, and 512 - 257 leaves 255 bytes of 0xFF. The length word above
    // still counts the unpadded 257.
    EXPECT_EQ(flash.mid(257), QByteArray(255, char(0xFF))) << "padded to whole pages";
    QByteArray unstamped = flash.left(257);
    // The checksum can't cover itself, so its word is set to zero before the sum is repeated. The
    // length word stays in, which means that the length has to be stamped before the checksum is
    // worked out.
    unstamped.replace(0x40, 4, QByteArray(4, '\0'));
    EXPECT_EQ(WordAt(flash, 0x40), ~PythonSums(unstamped).bytes) << "complement of the byte sum";

    const std::vector<Command> starts = MemoryCommands(kExecute);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].data, QByteArray(4, '\0'));
    EXPECT_EQ(percents.values, std::vector<int>({0, 0, 25, 62, 100}));
    EXPECT_TRUE(log.Lines().isEmpty());
}

TEST_F(ArmFlashTest, OneSectorIsErasedPerStartedFourKilobytes)
{
    // 0x1000 bytes fill one sector exactly, one byte more starts a second, and 0x2100 bytes take
    // two whole sectors and 0x100 bytes of a third.
    const struct
    {
        int size;
        std::vector<uint32_t> sectors;
    } cases[] = {{0x1000, {0x3000}}, {0x1001, {0x3000, 0x4000}}, {0x2100, {0x3000, 0x4000, 0x5000}}};
    for (const auto& c : cases)
    {
        FlashRig rig;
        rig.programmer.SetImage(RandomImage(c.size, 3), 0);
        ASSERT_TRUE(rig.programmer.WriteFirmwareToARMDevice()) << c.size;
        EXPECT_EQ(Addresses(rig.MemoryCommands(kEraseSector)), c.sectors) << c.size;
    }
}

TEST_F(ArmFlashTest, TheUsbBridgeImageIsPaddedThenStampedSoThatItsWordsSumToAllOnes)
{
    // 0x2F1 bytes are 15 short of three pages, so the image is padded to 0x300.
    const QByteArray image = RandomImage(0x2F1, 4);
    programmer.SetImage(image, 0);
    ASSERT_TRUE(programmer.WriteFirmwareToUsbBridge()) << programmer.GetLastError();

    EXPECT_EQ(Addresses(MemoryCommands(kEraseSector)), std::vector<uint32_t>({0x2000}));
    const QByteArray flash = firmware.Memory(0x2000, 0x300);
    // Here the stamped length is the padded one, where the ARM writer stamps the size before
    // padding.
    EXPECT_EQ(WordAt(flash, 0xC4), 0x300u) << "the padded length";
    // If the other words sum to S, the stamp is ~S, and S + ~S is 0xFFFFFFFF. The padding counts
    // in S, so it must be in place before the stamp is computed.
    EXPECT_EQ(PythonSums(flash).words, 0xFFFFFFFFu);
    EXPECT_EQ(flash.mid(0x2F1), QByteArray(0xF, char(0xFF)));
    int readBacks = 0;
    for (const Command& command : Requests(kTargetMemory))
        readBacks += command.in ? 1 : 0;
    EXPECT_EQ(readBacks, 3) << "each page read back through the target memory request";
}

TEST_F(ArmFlashTest, EachFailureOfTheFlashWritersStopsWithItsCodeAndTheBridgeSaysWhere)
{
    using Rig = ProgrammerRig;
    // Each row breaks one step for a two-page image at 0x2000 and 0x2100 and names the error code
    // and the log line with the address where the writer has to stop.
    const struct
    {
        const char* what;
        std::function<void(Rig&)> arrange;
        int error;
        const char* line;
    } cases[] = {
        {"erase",
         [](Rig& r)
         { r.firmware.SetFailure([](const Command& c) { return (c.index & 0xFF00) == kEraseSector; }); },
         VantixProgrammer::CommandFailed, "WriteFirmwareToUsbBridge: Erase failed at addr=00002000"},
        {"program",
         [](Rig& r)
         {
             // The match takes in the address as well as the command, so the page at 0x2000 is
             // programmed and the failure falls on the second page. This shows that the logged
             // address follows the page and isn't just the start of the flash.
             r.firmware.SetFailure(
                 [](const Command& c)
                 { return (c.index & 0xFF00) == kWriteFlash && Rig::AddressOf(c) == 0x2100; });
         },
         VantixProgrammer::WriteFailed, "WriteFirmwareToUsbBridge: Program failed at addr=00002100"},
        {"read", [](Rig& r) { r.device->QueueReplies(kTargetMemory, {FakeVantixDevice::Reply::Failure()}); },
         VantixProgrammer::ReadFailed, "WriteFirmwareToUsbBridge: Read failed at addr=00002000"},
        {"verify",
         [](Rig& r)
         { r.device->QueueReplies(kTargetMemory, {FakeVantixDevice::Reply::Data(QByteArray(256, 'x'))}); },
         VantixProgrammer::VerifyFailed, "WriteFirmwareToUsbBridge: Verify failed at addr=00002000"},
    };
    for (const auto& c : cases)
    {
        FlashRig rig;
        // The failure has to be set up before the write; the queued replies then go to the first
        // requests for target memory, which is why the read and verify rows fail at 0x2000.
        c.arrange(rig);
        rig.programmer.SetImage(RandomImage(0x200, 5), 0);
        KavriTest::LogRecorder log;
        EXPECT_FALSE(rig.programmer.WriteFirmwareToUsbBridge()) << c.what;
        EXPECT_EQ(rig.programmer.GetLastError(), c.error) << c.what;
        EXPECT_TRUE(log.Contains(QString::fromLatin1(c.line)))
            << c.what << ": " << log.Lines().join('|').toStdString();
        EXPECT_TRUE(log.Contains(QStringLiteral("VantixProgrammer error #%1").arg(c.error))) << c.what;
        // A controller whose flash is incomplete must not be started, whichever step failed.
        EXPECT_TRUE(rig.MemoryCommands(kExecute).empty()) << c.what;
    }

    // A programmer that was never given a driver has to report that by itself, before it uses one.
    VantixProgrammer unbound;
    KavriTest::LogRecorder log;
    EXPECT_FALSE(unbound.WriteFirmwareToUsbBridge());
    EXPECT_EQ(unbound.GetLastError(), VantixProgrammer::NoDriver);
    EXPECT_TRUE(log.Contains(QStringLiteral("WriteFirmwareToUsbBridge: No driver specified")));
}

TEST_F(ArmFlashTest, PsocRowsFromRow96AreWrittenWholeThenStartedWhenTheFirmwareIsValid)
{
    constexpr int kRow = VantixProgrammer::kPsocRowSize;
    // 161 full rows and 100 bytes. Starting at row 96, the last full row is 96 + 160 = 256, just
    // past the 256 rows numbered 0 to 255, and the 100 bytes are dropped.
    const QByteArray image = RandomImage(161 * kRow + 100, 6);
    programmer.SetImage(image, 0);
    ASSERT_TRUE(programmer.WriteFirmwareToPSoCDevice());
    const std::map<int, QByteArray> rows = firmware.PsocRows();
    ASSERT_EQ(rows.size(), 161u) << "the last partial row is not written";
    EXPECT_EQ(rows.begin()->first, 96);
    EXPECT_EQ(rows.at(255), image.mid(159 * kRow, kRow));
    EXPECT_EQ(rows.at(256), image.mid(160 * kRow, kRow)) << "row 256 is row 0 of array 1";
    EXPECT_EQ(MemoryCommands(kExecute).size(), 1u);
    EXPECT_EQ(percents.values.back(), 100);

    // The rows can be written here, but the device then reports its firmware as invalid. The
    // writer must turn that into a verify error and leave out the start command.
    FlashRig invalid;
    invalid.firmware.SetFirmwareValid(false);
    invalid.programmer.SetImage(image.left(2 * kRow), 0);
    EXPECT_FALSE(invalid.programmer.WriteFirmwareToPSoCDevice());
    EXPECT_EQ(invalid.programmer.GetLastError(), VantixProgrammer::VerifyFailed);
    EXPECT_TRUE(invalid.MemoryCommands(kExecute).empty());

    programmer.SetImage(image.left(256), 0);
    EXPECT_FALSE(programmer.WriteFirmwareToPSoCDevice());
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::BadSize);
}

TEST_F(ArmFlashTest, TheEzUsbImageIsLoadedIn1008ByteBlocksWhileItsCpuIsHeld)
{
    // 2500 bytes make two blocks of 1008 and a rest of 484.
    const QByteArray image = RandomImage(2500, 7);
    programmer.SetImage(image, 0);
    ASSERT_TRUE(programmer.WriteFirmwareToAnchorRAM());
    QStringList steps;
    // The request's value is the target address. A write to 0x7F92 carries the hold byte of the
    // CPU, 1 to hold and 0 to let go, and the image ends far below that address, so the two kinds
    // of write can't be confused.
    for (const Command& command : Requests(kTargetMemory))
        steps << (command.value == 0x7F92 ? QStringLiteral("cpu %1").arg(int(command.data[0]))
                                          : QStringLiteral("%1+%2").arg(command.value).arg(command.length));
    EXPECT_EQ(steps, QStringList({"cpu 1", "0+1008", "1008+1008", "2016+484", "cpu 0"}));
    EXPECT_EQ(firmware.Memory(0, 2500), image);
    EXPECT_FALSE(firmware.CpuHeld());
    EXPECT_TRUE(percents.values.empty());

    // The rows share the fixture's programmer and firmware. The row that arranges no failure
    // stands first, before a failure has been set.
    const struct
    {
        int size;
        std::function<void()> arrange;
        int error;
    } failures[] = {
        {8193, [] {}, VantixProgrammer::BadSize},
        {100,
         [&] { firmware.SetFailure([](const Command& c) { return c.value == 0x7F92 && c.data == "\x01"; }); },
         VantixProgrammer::LoadFailed},
        {100,
         [&] {
             // Refuses the block for address 0, which is the first one of the image.
             firmware.SetFailure([](const Command& c) { return c.request == kTargetMemory && c.value == 0; });
         },
         VantixProgrammer::LoadFailed},
    };
    for (const auto& f : failures)
    {
        programmer.SetImage(RandomImage(f.size, 8), 0);
        f.arrange();
        EXPECT_FALSE(programmer.WriteFirmwareToAnchorRAM()) << f.size;
        EXPECT_EQ(programmer.GetLastError(), f.error) << f.size;
    }
}

TEST_F(ArmFlashTest, TheLoggersExtendedBootLoaderGoesToRamAt0x20000000AndIsStartedThere)
{
    const QByteArray image = RandomImage(5000, 9);
    programmer.SetImage(image, 0);
    ASSERT_TRUE(programmer.WriteFirmwareToHelvixRAM());
    EXPECT_EQ(firmware.Memory(0x20000000, 5000), image);
    const std::vector<Command> starts = MemoryCommands(kExecute);
    ASSERT_EQ(starts.size(), 1u);
    // The start address is sent with its lowest byte first, so these four bytes are 0x20000000,
    // the address the image was loaded to.
    EXPECT_EQ(starts[0].data, QByteArray::fromHex("00000020"));

    // A refused start counts as a failed load, even when the image itself has reached the RAM.
    firmware.SetFailure([](const Command& c) { return (c.index & 0xFF00) == kExecute; });
    EXPECT_FALSE(programmer.WriteFirmwareToHelvixRAM());
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::LoadFailed);
}
