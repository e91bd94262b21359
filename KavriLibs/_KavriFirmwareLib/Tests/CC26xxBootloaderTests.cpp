/*
 * The boot-loader client is tested at two levels. The packet fixture answers control transfers
 * from a script, so tests can compare the exact bytes sent and feed in good, damaged or short
 * answers. The module fixture runs complete writes through the programmer against a simulated
 * module, then checks its flash, the order of command bytes and the resets that reached the
 * firmware. Both levels also check logged messages, because the client reports several failures
 * only as false or 0xFFFFFFFF.
 */
#include "CC26xxBootloader.h"
#include "OpenedFakeUsbDevice.h"
#include "ProgrammerTestSupport.h"
#include "SimulatedCC26xxBootLoader.h"

using KavriTest::FakeUsbDevice;
using KavriTest::SimulatedCC26xxBootLoader;

namespace
{
constexpr int kPassThrough = 0xFB;
constexpr int kPassThroughIndex = 0x3200;

// The interface's USB device as the client sees it: every request recorded, IN requests answered with
// the next queued answer.
class CC26xxPacketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(device.Driver(), nullptr);
        device.Device().SetControlScript(
            [this](const FakeUsbDevice::Control& control, unsigned char* buffer)
            {
                // Bit 7 of a USB request type gives the direction, and clear means host to device.
                // Returning the full length counts as success, while failOut makes every such
                // transfer fail.
                if ((control.requestType & 0x80) == 0)
                    return failOut ? FakeUsbDevice::kIoError : control.length;
                // Each IN request uses up one queued answer. With an empty queue it returns zero
                // bytes, which the client sees as a short read and not as a transfer error.
                const QByteArray answer = answers.isEmpty() ? QByteArray() : answers.takeFirst();
                std::copy(answer.begin(), answer.end(), buffer);
                return int(answer.size());
            });
        loader.SetUsbDriver(device.Driver());
    }
    std::vector<FakeUsbDevice::Control> Sent() const { return device.Device().Controls(); }

    KavriTest::OpenedFakeUsbDevice device{13};
    QList<QByteArray> answers;
    bool failOut = false;
    CC26xxBootloader loader;
};

class CC26xxModuleTest : public FirmwareTest::ProgrammerFixture
{
protected:
    void SetUp() override
    {
        ProgrammerFixture::SetUp();
        ASSERT_TRUE(firmware.AttachModule(module));
    }
    QList<int> PacketCommands() const
    {
        QList<int> commands;
        // A packet is length, checksum, command, operands, so the command is byte 2. The two-byte
        // auto-baud pattern or any other shorter packet would show up as -1 instead of being
        // dropped, and so break an exact comparison.
        for (const QByteArray& packet : module.Packets())
            commands << (packet.size() > 2 ? int(uchar(packet[2])) : -1);
        return commands;
    }

    SimulatedCC26xxBootLoader module;
};
} // namespace

TEST_F(CC26xxPacketTest, PacketsCarryTheirLengthTheChecksumOfTheRestAndBigEndianOperands)
{
    const unsigned char data[] = {1, 2, 3};
    const struct
    {
        const char* what;
        std::function<bool()> send;
        // The whole packet in hex. For the download, 0x21 + 0x01 + 0xF0 = 0x112, whose low byte
        // 0x12 is the checksum, and the length 0x0b counts itself, the checksum, the command and
        // two four-byte operands. Auto-baud is sent bare, without this header.
        const char* bytes;
    } cases[] = {
        {"auto-baud", [&] { return loader.AutoBaudDetect(); }, "5555"},
        {"ping", [&] { return loader.Ping(); }, "032020"},
        {"download", [&] { return loader.Download(0, 0x1F000); },
         "0b12210000000000"
         "01f000"},
        {"bank erase", [&] { return loader.BankErase(); }, "032c2c"},
        {"send data", [&] { return loader.SendData(data, 3); }, "062a24010203"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.send()) << c.what;
        const FakeUsbDevice::Control sent = Sent().back();
        EXPECT_EQ(sent.request, kPassThrough) << c.what;
        EXPECT_EQ(sent.index, kPassThroughIndex) << c.what;
        EXPECT_EQ(sent.value, 0) << c.what << ": no answer wanted";
        EXPECT_EQ(sent.data.toHex(), QByteArray(c.bytes)) << c.what;
    }

    // The length byte also counts the three header bytes: 253 + 3 = 256 does not fit in it, while
    // 252 + 3 = 255 just does.
    const int before = int(Sent().size());
    EXPECT_FALSE(loader.SendData(QByteArray(253, 'x').constData(), 253));
    EXPECT_EQ(int(Sent().size()), before) << "nothing goes out";
    ASSERT_TRUE(loader.SendData(QByteArray(252, 'x').constData(), 252));
    EXPECT_EQ(uchar(Sent().back().data[0]), 255);
}

TEST_F(CC26xxPacketTest, TheStatusIsTheAnswersThirdByteWhenItsChecksumHolds)
{
    const struct
    {
        const char* what;
        QByteArray answer;
        uint32_t status;
        // The logged line gives the computed checksum first and the received one second. A null
        // pointer means that the log is not checked for that case.
        const char* line;
    } cases[] = {
        {"success", QByteArray::fromHex("034040"), 0x40, nullptr},
        {"bad checksum", QByteArray::fromHex("034140"), 0xFFFFFFFF,
         "CC26xxBootloader::DoCmd: Checksum failed: 0040/0041"},
        {"short", QByteArray::fromHex("0340"), 0xFFFFFFFF, nullptr},
    };
    for (const auto& c : cases)
    {
        answers = {c.answer};
        KavriTest::LogRecorder log;
        EXPECT_EQ(loader.GetStatus(), c.status) << c.what;
        const auto sent = Sent();
        ASSERT_GE(sent.size(), 2u);
        // A status query is two transfers, the command out and then the read of its answer, so the
        // command is the last but one recorded.
        EXPECT_EQ(sent[sent.size() - 2].data.toHex(), "032323") << c.what;
        EXPECT_EQ(sent[sent.size() - 2].value, 1) << c.what << ": an answer wanted";
        EXPECT_EQ(sent.back().length, 256) << c.what;
        if (c.line != nullptr)
        {
            EXPECT_TRUE(log.Contains(QString::fromLatin1(c.line))) << c.what;
        }
    }

    // The command now fails on its way out, so no answer is read, yet the caller gets the same
    // 0xFFFFFFFF as for a bad answer.
    failOut = true;
    KavriTest::LogRecorder log;
    EXPECT_EQ(loader.GetStatus(), 0xFFFFFFFFu);
    EXPECT_TRUE(log.Contains(QStringLiteral("CC26xxBootloader::DoCmd: Failed to send request")));
    CC26xxBootloader unbound;
    EXPECT_FALSE(unbound.Ping());
    EXPECT_TRUE(log.Contains(QStringLiteral("CC26xxBootloader::DoCmd: No driver specified")));
}

TEST_F(CC26xxModuleTest, AModuleWrittenThroughItsRomBootLoaderHoldsTheImageAndRunsIt)
{
    // The old contents reach well past the 3000 bytes of the new image, so anything left unerased
    // would show in the comparison of the rest of the flash.
    module.SetFlash(QByteArray(0x8000, 'o'));
    const QByteArray image = FirmwareTest::RandomImage(3000, 61);
    programmer.SetImage(image, 0);
    ASSERT_TRUE(programmer.WriteFirmwareToBleModuleViaBootloader(false)) << programmer.GetLastError();

    const QByteArray flash = module.Flash();
    EXPECT_EQ(flash.left(3000), image);
    EXPECT_EQ(flash.mid(3000), QByteArray(SimulatedCC26xxBootLoader::kFlashSize - 3000, char(0xFF)))
        << "the bank was erased first";
    EXPECT_FALSE(module.InBootLoader()) << "reset into its new application";
    // 3000 bytes make 23 blocks of 128 and a last one of 56. The list is compared exactly, so a
    // status query between blocks would fail the test.
    QList<int> expected = {0x20, 0x2C, 0x21, 0x23};
    for (int i = 0; i < 24; ++i)
        expected << 0x24;
    EXPECT_EQ(PacketCommands(), expected)
        << "ping, bank erase, download, status, 24 blocks of at most 128 bytes";
    EXPECT_EQ(module.HostAcks(), QByteArray(1, char(0xCC)))
        << "the controller acknowledged the status answer";
    const auto resets = MemoryCommands(FirmwareTest::kBootLoader);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].value, 2) << "boot mode forced on a module with firmware";
    EXPECT_EQ(slept, 500);
    EXPECT_EQ(percents.values.back(), 100);
}

TEST_F(CC26xxModuleTest, ABlankModuleThatMissesTheFirstAutoBaudIsResetAndAskedAgain)
{
    // The blank flag is true here and the flash is left as the simulator sets it up. One missed
    // auto-baud forces exactly one retry.
    module.MissAutoBaud(1);
    const QByteArray image = FirmwareTest::RandomImage(300, 62);
    programmer.SetImage(image, 0);
    KavriTest::LogRecorder log;
    ASSERT_TRUE(programmer.WriteFirmwareToBleModuleViaBootloader(true));
    EXPECT_EQ(module.Flash().left(300), image);
    EXPECT_TRUE(
        log.Contains(QStringLiteral("Warning: could not auto-set baud rate after blank device reset")));
    EXPECT_EQ(MemoryCommands(FirmwareTest::kBootLoader).at(0).value, 1);
    EXPECT_EQ(MemoryCommands(FirmwareTest::kResetModule).size(), 2u) << "once to retry, once to run it";
    EXPECT_EQ(slept, 1000);
}

TEST_F(CC26xxModuleTest, AStatusOtherThanSuccessAfterTheDownloadStopsTheWriteBeforeAnyData)
{
    // One byte more than the flash holds makes the module refuse the download with status 0x43. By
    // then the ping and the bank erase have already been sent, so the old contents are not
    // preserved.
    programmer.SetImage(FirmwareTest::RandomImage(SimulatedCC26xxBootLoader::kFlashSize + 1, 63), 0);
    KavriTest::LogRecorder log;
    EXPECT_FALSE(programmer.WriteFirmwareToBleModuleViaBootloader(false));
    EXPECT_TRUE(log.Contains(QStringLiteral("Status 0x43 from prep for download")))
        << log.Lines().join('|').toStdString();
    EXPECT_EQ(PacketCommands(), QList<int>({0x20, 0x2C, 0x21, 0x23}));

    // The low byte of the index is masked off, so every command of the boot-loader group fails,
    // whatever that byte holds.
    firmware.SetFailure([](const FirmwareTest::Command& c)
                        { return (c.index & 0xFF00) == FirmwareTest::kBootLoader; });
    EXPECT_FALSE(programmer.WriteFirmwareToBleModuleViaBootloader(false));
    EXPECT_TRUE(log.Contains(QStringLiteral("Failed to reset BLE module")));
}
