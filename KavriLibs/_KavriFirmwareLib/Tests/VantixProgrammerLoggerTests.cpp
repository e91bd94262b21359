// The programmer's writers for the loggers and the older interface: whole-flash erase with the display,
// and images staged in RAM that the device copies itself.
#include "ProgrammerTestSupport.h"

using namespace FirmwareTest;

namespace
{
constexpr uint32_t kHelvixFlash = 0x10000000;

class RoamexTest : public ProgrammerFixture
{
protected:
    void SetUp() override
    {
        ProgrammerFixture::SetUp();
        // 0x1C000 bytes are 112 KB, or seven banks of 0x4000 bytes. The RAM that stages the blocks
        // follows directly at 0x1C000.
        firmware.SetFlash(0, 0x1C000);
        firmware.SetEraseTime(2000);
    }
    // Turns each display command into its value, a colon and its text, in the order sent, so that
    // a test can compare what the user sees as a plain list.
    QStringList Display() const
    {
        QStringList texts;
        for (const Command& command : MemoryCommands(kLcd))
            texts << QStringLiteral("%1:%2").arg(command.value).arg(QString::fromLatin1(command.data));
        return texts;
    }
};

class VoltaroTest : public ProgrammerFixture
{
};

class HelvixTest : public ProgrammerFixture
{
protected:
    void SetUp() override
    {
        ProgrammerFixture::SetUp();
        // 8 MB at the flash address. RAM starts at 0x20000000, so the two ranges can be told apart
        // by address alone.
        firmware.SetFlash(kHelvixFlash, 0x800000);
    }
};
} // namespace

TEST_F(RoamexTest, TheFlashIsErasedAndWaitedForThenOnlyTheBanksOfTheMaskAreWrittenWithTheDisplayFollowing)
{
    const QByteArray image = RandomImage(0x1C000, 11);
    // 0x6F has bits 0 to 3, 5 and 6 set. A bank has 0x4000 bytes, so the clear bit 4 leaves out
    // 0x10000 to 0x13FFF.
    programmer.SetImage(image, 0x6F); // no bank 4
    ASSERT_TRUE(programmer.WriteRoamexFirmwareToFlash()) << programmer.GetLastError();

    EXPECT_EQ(firmware.Memory(0, 0x10000), image.left(0x10000));
    EXPECT_EQ(firmware.Memory(0x10000, 0x4000), QByteArray(0x4000, char(0xFF))) << "bank 4 stays erased";
    EXPECT_EQ(firmware.Memory(0x14000, 0x8000), image.mid(0x14000));
    // The blank range in the flash could also come from writing 0xFF bytes, so the addresses of
    // the write commands are checked as well.
    for (uint32_t address : Addresses(MemoryCommands(kWriteFlash)))
        EXPECT_TRUE(address < 0x10000 || address >= 0x14000) << address;
    EXPECT_EQ(firmware.Memory(0x1C000, 0x4000), QByteArray(0x4000, '\0')) << "the staging RAM is cleared";

    EXPECT_EQ(slept, 2000) << "four half-second waits for the erase";
    const QStringList display = Display();
    // Four waits give five readings, one at the start and one after each wait, in steps of 7
    // percent.
    EXPECT_EQ(display.mid(0, 7), QStringList({"0:Erasing", "16:0%  ", "16:7%  ", "16:14%  ", "16:21%  ",
                                              "16:28%  ", "0:Program"}));
    EXPECT_EQ(display.mid(display.size() - 2), QStringList({"0:Success!", "16:     "}));
    // The first six reports and the last are fixed. Those between depend on the number of blocks
    // written and are left open.
    EXPECT_EQ(std::vector<int>(percents.values.begin(), percents.values.begin() + 6),
              std::vector<int>({5, 5, 6, 7, 8, 25}));
    EXPECT_EQ(percents.values.back(), 100);
}

TEST_F(RoamexTest, AFlashByteThatDidNotEraseStopsTheWriteBeforeItAndAnEndlessEraseTimesOut)
{
    // The erase covers the flash; the byte at 0x5000 lies past it and keeps its zero.
    ProgrammerRig stuck;
    // With 0x5000 bytes of flash the image of 0x6000 bytes needs one block more than the erase
    // clears.
    stuck.firmware.SetFlash(0, 0x5000);
    stuck.firmware.SetMemory(0x5000, QByteArray(1, '\0'));
    stuck.programmer.SetImage(RandomImage(0x6000, 12), 0xF);
    EXPECT_FALSE(stuck.programmer.WriteRoamexFirmwareToFlash());
    EXPECT_EQ(stuck.programmer.GetLastError(), VantixProgrammer::NotBlank);
    // The blocks below 0x5000 are written before the error, so the blank check is made block by
    // block just ahead of each write and not once for the whole flash.
    EXPECT_EQ(ProgrammerRig::Addresses(stuck.MemoryCommands(kWriteFlash)),
              std::vector<uint32_t>({0, 0x1000, 0x2000, 0x3000, 0x4000}));

    // A negative time stands for an erase that never ends. The writer gives up after 40 waits of
    // half a second, 20 seconds in all, and must not write to flash that may still be erasing.
    firmware.SetEraseTime(-1);
    programmer.SetImage(RandomImage(0x100, 13), 0xF);
    EXPECT_FALSE(programmer.WriteRoamexFirmwareToFlash());
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::TimedOut);
    EXPECT_EQ(slept, 40 * 500);
    EXPECT_TRUE(MemoryCommands(kWriteFlash).empty());
}

TEST_F(HelvixTest, TheMainFirmwareIsStagedVerifiedCopiedWhileThePollsFollowAndVerifiedInFlash)
{
    const QByteArray image = RandomImage(200000, 21);
    // The copy starts after 3000 ms and then moves 100,000 bytes a second.
    firmware.SetCopyTiming(3000, 100000);
    programmer.SetImage(image, 0xF);
    ASSERT_TRUE(programmer.WriteRoamexHelvixFirmwareToFlash(true)) << programmer.GetLastError();

    const std::vector<KavriTest::FakeVantixFirmware::Copy> copies = firmware.Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].index, kCopyToFlash);
    EXPECT_EQ(copies[0].destination, kHelvixFlash);
    EXPECT_EQ(copies[0].source, 0x20040000u);
    EXPECT_EQ(copies[0].length, 200004u) << "the length plus 4";
    // Polls at 0, 1, 2 and 3 s find the start, and the second loop polls at once again, at 3, 4, 5
    // and 6 s. At 5 s 200,000 bytes are moved; the four extra bytes cost the last second. That
    // makes eight polls but six sleeps.
    EXPECT_EQ(firmware.Memory(kHelvixFlash, 200000), image);
    // Polled each second: until it starts at 3 s, then until it has moved 200,004 bytes at 100,000 a second.
    EXPECT_EQ(MemoryCommands(kCopyStatus).size(), 8u);
    EXPECT_EQ(slept, 6000);
    EXPECT_TRUE(PercentsWithinRange());
    EXPECT_EQ(percents.values.back(), 100);
    // The index holds the upper half of the address. Reads from 0x10000000 up to 0x20000000 are
    // flash, so the check of the staged image in RAM isn't counted. 200,000 / 4096 is 48.8, hence
    // 49 blocks.
    int flashReads = 0;
    for (const Command& command : Requests(0xA0))
        flashReads += command.in && (uint32_t(command.index) << 16) >= kHelvixFlash &&
                              (uint32_t(command.index) << 16) < 0x20000000
                          ? 1
                          : 0;
    EXPECT_EQ(flashReads, 49) << "the flash read back in 4096-byte blocks";
}

TEST_F(HelvixTest, ACopyThatNeverStartsTimesOutAfter180PollsAndABadStatusFailsAtOnce)
{
    // A negative delay means that the copy never starts. With one poll and one sleep of a second
    // per round, 180 rounds make 180,000 ms.
    firmware.SetCopyTiming(-1, 0);
    programmer.SetImage(RandomImage(5000, 22), 0xF);
    EXPECT_FALSE(programmer.WriteRoamexHelvixFirmwareToFlash(false));
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::TimedOut);
    EXPECT_EQ(MemoryCommands(kCopyStatus).size(), 180u);
    EXPECT_EQ(slept, 180000);

    const struct
    {
        int status;
        int error;
    } cases[] = {{-3, VantixProgrammer::CommandFailed}};
    for (const auto& c : cases)
    {
        ProgrammerRig rig;
        rig.firmware.SetCopyStatus(c.status);
        rig.programmer.SetImage(RandomImage(5000, 23), 0xF);
        EXPECT_FALSE(rig.programmer.WriteRoamexHelvixFirmwareToFlash(false));
        EXPECT_EQ(rig.programmer.GetLastError(), c.error);
        // An error status ends the wait at the first poll; it isn't taken for a copy that has yet
        // to start.
        EXPECT_EQ(rig.MemoryCommands(kCopyStatus).size(), 1u);
    }

    ProgrammerRig failing;
    failing.firmware.SetCopyTiming(0, 1000);
    // The failure function holds this counter by reference, so it must stay alive until the write
    // returns.
    int statusReads = 0;
    // The counter moves only for status commands, as the test of the index comes first. The first
    // poll sees the start and the second one fails, while 5000 bytes at 1000 a second are still on
    // their way.
    failing.firmware.SetFailure([&statusReads](const Command& c)
                                { return (c.index & 0xFF00) == kCopyStatus && ++statusReads == 2; });
    failing.programmer.SetImage(RandomImage(5000, 24), 0xF);
    EXPECT_FALSE(failing.programmer.WriteRoamexHelvixFirmwareToFlash(false));
    EXPECT_EQ(failing.programmer.GetLastError(), VantixProgrammer::ReadFailed)
        << "a failed poll while it copies";
}

TEST_F(HelvixTest, ThePowerManagerAndLogicImagesAreCopiedFromTheStagingRamToTheirParts)
{
    // The sizes are the largest that each writer takes, 32,767 and 524,287 bytes. The same rows
    // with one byte more must be refused below.
    const struct
    {
        const char* what;
        std::function<bool(VantixProgrammer&)> write;
        int size;
        int index;
        uint32_t destination;
    } cases[] = {
        {"power manager", [](VantixProgrammer& p) { return p.WriteRoamexHelvixMSP430Firmware(); }, 32767,
         kCopyToPowerManager, 0x8000},
        {"logic", [](VantixProgrammer& p) { return p.WriteFPGAConfigDataToHelvix(); }, 0x7FFFF, kCopyToLogic,
         0},
    };
    for (const auto& c : cases)
    {
        ProgrammerRig rig;
        // The start falls between two polls, and the larger image then needs under three seconds,
        // well within the limit on polls.
        rig.firmware.SetCopyTiming(1500, 200000);
        const QByteArray image = RandomImage(c.size, 25);
        rig.programmer.SetImage(image, 0xF);
        ASSERT_TRUE(c.write(rig.programmer)) << c.what << " " << rig.programmer.GetLastError();
        const auto copies = rig.firmware.Copies();
        ASSERT_EQ(copies.size(), 1u) << c.what;
        EXPECT_EQ(copies[0].index, c.index) << c.what;
        EXPECT_EQ(copies[0].destination, c.destination) << c.what;
        // Compared over the length of the image, since the copied bytes may run past its end.
        EXPECT_EQ(copies[0].bytes.left(c.size), image) << c.what;
        EXPECT_TRUE(rig.PercentsWithinRange()) << c.what;
        EXPECT_EQ(rig.percents.values.back(), 100) << c.what;

        ProgrammerRig tooLarge;
        tooLarge.programmer.SetImage(RandomImage(c.size + 1, 26), 0xF);
        EXPECT_FALSE(c.write(tooLarge.programmer)) << c.what;
        EXPECT_EQ(tooLarge.programmer.GetLastError(), VantixProgrammer::BadSize) << c.what;
        // The size is checked before the image is staged, so a refused image leaves the device
        // untouched.
        EXPECT_TRUE(tooLarge.device->Commands().empty()) << c.what;
    }
}

// These copies ended after 40 polls as if they were done.
TEST_F(HelvixTest, APowerManagerOrLogicCopyStillRunningAfter40PollsFails)
{
    const std::function<bool(VantixProgrammer&)> writes[] = {
        [](VantixProgrammer& p) { return p.WriteRoamexHelvixMSP430Firmware(); },
        [](VantixProgrammer& p) { return p.WriteFPGAConfigDataToHelvix(); },
    };
    for (const auto& write : writes)
    {
        ProgrammerRig rig;
        // The copy starts at once but moves no bytes, so its status stays at running and the limit
        // on polls has to end the wait.
        rig.firmware.SetCopyTiming(0, 0);
        rig.programmer.SetImage(RandomImage(1000, 27), 0xF);
        EXPECT_FALSE(write(rig.programmer));
        EXPECT_EQ(rig.programmer.GetLastError(), VantixProgrammer::TimedOut);
        EXPECT_EQ(rig.MemoryCommands(kCopyStatus).size(), 41u) << "the start seen, then 40 polls";
    }
}

TEST_F(VoltaroTest, TheOlderInterfaceKeepsItsFirst96KilobytesAndCopiesTheStagedRest)
{
    // 96 KB are 0x18000 bytes, which leaves 0x2100 to stage: blocks of 0x1000, 0x1000 and 0x100
    // bytes.
    const QByteArray image = RandomImage(0x1A100, 31);
    programmer.SetImage(image, 0xF);
    ASSERT_TRUE(programmer.WriteVoltaroFirmwareToFlash());
    EXPECT_EQ(Addresses(MemoryCommands(kRam)),
              std::vector<uint32_t>({0x18000, 0x18000, 0x19000, 0x19000, 0x1A000, 0x1A000}))
        << "each block written and read back";
    EXPECT_EQ(firmware.Memory(0x18000, 0x2100), image.mid(0x18000));
    const auto copies = firmware.Copies();
    EXPECT_TRUE(copies.empty()) << "it copies on its own; nobody polls";
    const std::vector<Command> asked = MemoryCommands(kCopyToFlash);
    ASSERT_EQ(asked.size(), 1u);
    // Three words with the lowest byte first: 0x100000, 0x18000 and 0x18000. None of them is the
    // image's length of 0x1A100 or the staged 0x2100.
    EXPECT_EQ(asked[0].data, QByteArray::fromHex("000010000080010000800100"));
    EXPECT_EQ(percents.values.back(), 100);

    ProgrammerRig small;
    // An image of exactly 96 KB leaves nothing to stage, yet the copy command must still be sent.
    small.programmer.SetImage(RandomImage(0x18000, 32), 0xF);
    ASSERT_TRUE(small.programmer.WriteVoltaroFirmwareToFlash());
    EXPECT_TRUE(small.MemoryCommands(kRam).empty()) << "only the copy command";
    EXPECT_EQ(small.MemoryCommands(kCopyToFlash).size(), 1u);

    ProgrammerRig large;
    large.programmer.SetImage(RandomImage(0x30000, 33), 0xF);
    EXPECT_FALSE(large.programmer.WriteVoltaroFirmwareToFlash());
    EXPECT_EQ(large.programmer.GetLastError(), VantixProgrammer::BadSize);
}

// The copy command's answer was ignored: a refused copy reported success.
TEST_F(VoltaroTest, ARefusedOlderInterfaceCopyFails)
{
    firmware.SetFailure([](const Command& c) { return (c.index & 0xFF00) == kCopyToFlash; });
    // 0x100 bytes need no staging, so the refused copy command is what makes this write fail.
    programmer.SetImage(RandomImage(0x100, 34), 0xF);
    EXPECT_FALSE(programmer.WriteVoltaroFirmwareToFlash());
    EXPECT_EQ(programmer.GetLastError(), VantixProgrammer::CommandFailed);
}
