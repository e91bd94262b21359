// The Bluetooth module behind an interface's serial FIFO: its settings read, written and checked, and
// its firmware step.
#include "BTModuleSettings.h"
#include "BluetoothUpgrader.h"
#include "DeviceSettingsSandbox.h"
#include "KavriFirmwareDevice.h"
#include "KavriFirmwareMgr.h"
#include "ProgrammerTestSupport.h"
#include "SimulatedBluetoothModule.h"
#include "ZModuleInstance.h"
#include "ZSettings.h"

#include <QTemporaryDir>

using namespace FirmwareTest;
using KavriTest::SimulatedBluetoothModule;

namespace
{
// An interface whose serial FIFO reaches a simulated module on a pseudo-terminal.
class BTModuleTest : public ProgrammerFixture
{
protected:
    // The base fixture goes first because the module is attached to the simulated firmware it
    // prepares. The sleeper moves the manual clock instead of blocking, so waits inside the
    // settings code cost no real time.
    void SetUp() override
    {
        ProgrammerFixture::SetUp();
        ASSERT_TRUE(firmware.AttachSerialModule(module));
        settings.SetSleeper([this](int ms) { clock.Advance(ms); });
    }
    // The manager is shared through Instance() and holds a sleeper that captures this fixture, so
    // it is let go before the fixture is destroyed.
    void TearDown() override { KavriFirmwareMgr::ExitInstance(); }

    // A firmware device on the interface, its waits on the manual clock.
    std::unique_ptr<KavriFirmwareDevice> Device()
    {
        KavriFirmwareMgr* manager = KavriFirmwareMgr::Instance();
        manager->SetSleeper([this](int ms) { clock.Advance(ms); });
        auto device = std::make_unique<KavriFirmwareDevice>(manager);
        device->SetUsbDriver(usb);
        return device;
    }
    // Matches only the start of each line the module received, so a test can ask for a command
    // without knowing the value after it.
    bool LineSent(const QByteArray& prefix) const
    {
        for (const QByteArray& line : module.Lines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }

    SimulatedBluetoothModule module;
    // The driver belongs to the base fixture, which is built before this member and destroyed
    // after it, so the pointer stays good for the whole life of the settings.
    BTModuleSettings settings{&driver};
    KavriTest::DeviceSettingsSandbox sandbox;
};

// One address listing and whether it must be accepted; the flag decides the load result, the log
// line and the address text together.
struct AddressCase
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits
    // only.
    const char* name;
    const char* listed;
    bool valid;
};

class BTModuleAddressTest : public BTModuleTest, public ::testing::WithParamInterface<AddressCase>
{
};
} // namespace

TEST_F(BTModuleTest, LoadReadsVersionAddressAndNameFromTheBannerAndTheListing)
{
    ASSERT_TRUE(settings.LoadSettings());
    EXPECT_EQ(settings.GetMajor(), 4);
    EXPECT_EQ(settings.GetMinor(), 1);
    EXPECT_EQ(settings.GetPatch(), 0);
    EXPECT_EQ(settings.GetBuild(), 1088);
    // The bytes stand in the order they are listed, with the leftmost pair at index 0.
    const std::array<uint8_t, 6> expected{0x00, 0x07, 0x80, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(settings.GetAddress(), expected);
    EXPECT_EQ(settings.GetAddressText(), "00:07:80:aa:bb:cc");
    EXPECT_EQ(settings.GetName(), "WT12");
    // Loading only queries: one INFO for the banner, then one SET without arguments for the
    // listing.
    EXPECT_EQ(module.Lines(), (std::vector<QByteArray>{"INFO", "SET"}));

    // A banner without a build number leaves the one read before.
    module.SetBanner("WRAP THOR AI (5.0.2)\r\n");
    ASSERT_TRUE(settings.LoadSettings());
    EXPECT_EQ(settings.GetMajor(), 5);
    EXPECT_EQ(settings.GetPatch(), 2);
    EXPECT_EQ(settings.GetBuild(), 1088);
}

// A refused address fails the whole load and leaves the address text empty, but it does not stop
// the reading of the listing.
TEST_P(BTModuleAddressTest, OnlySixColonSeparatedTwoDigitGroupsMakeAnAddress)
{
    module.SetAddress(GetParam().listed);
    KavriTest::LogRecorder log;
    EXPECT_EQ(settings.LoadSettings(), GetParam().valid);
    EXPECT_EQ(log.Contains("FAILED: Invalid BT Module MAC Address"), !GetParam().valid);
    // Six two-digit groups and five colons make 17 characters, so "00:07:80:AA:BB:CC extra" must
    // give "00:07:80:AA:BB:CC", with its letter case kept.
    if (GetParam().valid)
        EXPECT_EQ(settings.GetAddressText(), QByteArray(GetParam().listed).left(17));
    else
        EXPECT_TRUE(settings.GetAddressText().isEmpty());
    // The name is read whatever the address.
    EXPECT_EQ(settings.GetName(), "WT12");
}

// Each refused listing breaks one rule: the separator, the number of groups, the width of a group
// or the digits. The dashed and non-hex ones have the full 17 characters, so a length check alone
// would let them through.
INSTANTIATE_TEST_SUITE_P(Listings, BTModuleAddressTest,
                         ::testing::Values(AddressCase{"Colons", "00:07:80:aa:bb:cc", true},
                                           AddressCase{"UpperCaseAndTrailingText", "00:07:80:AA:BB:CC extra",
                                                       true},
                                           AddressCase{"Dashes", "00-07-80-aa-bb-cc", false},
                                           AddressCase{"FiveGroups", "00:07:80:aa:bb", false},
                                           AddressCase{"OneDigitGroup", "0:07:80:aa:bb:cc", false},
                                           AddressCase{"NotHex", "00:07:80:ag:bb:cc", false}),
                         [](const ::testing::TestParamInfo<AddressCase>& info)
                         { return std::string(info.param.name); });

// The version and the address are judged separately: a missing version makes the result false
// without cutting the load short.
TEST_F(BTModuleTest, ABannerWithoutAVersionFailsTheLoadWhileTheRestIsRead)
{
    module.SetBanner("READY.\r\n");
    KavriTest::LogRecorder log;
    EXPECT_FALSE(settings.LoadSettings());
    EXPECT_TRUE(log.Contains("FAILED: Could not find BT Module version"));
    // The address is still read.
    EXPECT_EQ(settings.GetAddressText(), "00:07:80:aa:bb:cc");
}

TEST_F(BTModuleTest, TheSettingsStepNamesTheModuleAfterItsAddressAndChecksTheListing)
{
    std::unique_ptr<KavriFirmwareDevice> device = Device();
    KavriTest::LogRecorder log;
    ASSERT_TRUE(device->UpdateBluetoothModuleSettings(QStringLiteral("Glintwire Air %05d")));
    // The number is the last two address bytes read as one big-endian value: BB CC is 0xBBCC, or
    // 187 * 256 + 204 = 48076. Such a value is at most 65535, so it fits the five digits of the
    // format.
    EXPECT_EQ(module.Setting("BT NAME"), "Glintwire Air 48076");
    EXPECT_EQ(module.Setting("BT AUTH"), "* 5382");
    EXPECT_EQ(module.Setting("BT SSP"), "3 0");
    EXPECT_EQ(module.Setting("BT CLASS"), "240408");
    EXPECT_EQ(module.Setting("CONTROL INIT"), "sdp add 00000000-deca-fade-deca-deafdecacaff Wireless iAP");
    EXPECT_EQ(module.Setting("CONTROL CD"), "80 0");
    EXPECT_EQ(module.Setting("BT PAGEMODE"), "3 2000 1");
    EXPECT_EQ(module.Setting("CONTROL ECHO"), "3");
    // The stored pairings are cleared exactly once in a settings step.
    EXPECT_EQ(module.PairingClears(), 1);
    EXPECT_TRUE(log.Contains("BT Name: 'Glintwire Air 48076'"));
    EXPECT_TRUE(log.Contains("BT Version: 4.1.0.1088"));
    EXPECT_TRUE(log.Contains("BT MAC Addr: 00:07:80:aa:bb:cc"));
}

TEST_F(BTModuleTest, ThePairingPinComesFromTheSettingAndOnlyFourDigitsAreSent)
{
    ZSettings().setValue(QLatin1String(BTModuleSettings::kPinSetting), QStringLiteral("9071"));
    ASSERT_TRUE(Device()->UpdateBluetoothModuleSettings(QStringLiteral("Glintwire Air %05d")));
    EXPECT_EQ(module.Setting("BT AUTH"), "* 9071");

    // A setting that is not a PIN, such as one carrying a second command, reaches no module.
    ZSettings().setValue(QLatin1String(BTModuleSettings::kPinSetting),
                         QStringLiteral("1234\r\nSET BT SSP 0 0"));
    KavriTest::LogRecorder log;
    module.SetSetting("BT AUTH", "* 0000");
    // Counted just before the step, so an equal count afterwards proves that the bad PIN is
    // refused before any line goes out, even the INFO query.
    const size_t before = module.Lines().size();
    EXPECT_FALSE(Device()->UpdateBluetoothModuleSettings(QStringLiteral("Glintwire Air %05d")));
    EXPECT_EQ(module.Lines().size(), before);
    // Still the value from the first, successful step; the command carried inside the PIN setting
    // would have turned it into "0 0".
    EXPECT_EQ(module.Setting("BT SSP"), "3 0");
    EXPECT_TRUE(log.Contains("FAILED: The Bluetooth module PIN setting is not four digits"));
}

// Saving is confirmed by looking for each command in the module's listing. The commands that were
// accepted stay in effect, as the name shows; a failed save undoes nothing.
TEST_F(BTModuleTest, AListingLackingACommandFailsNamingIt)
{
    module.IgnoreSetting("CONTROL ECHO");
    settings.SetName("Glintwire Air 00001");
    KavriTest::LogRecorder log;
    EXPECT_FALSE(settings.SaveSettings());
    EXPECT_TRUE(log.Contains("FAILED: Could not find BT cmd 'SET CONTROL ECHO 3'"));
    EXPECT_EQ(module.Setting("BT NAME"), "Glintwire Air 00001");
}

// Other failures quote the whole command with its value, but for the PIN the message stops before
// the value so that the PIN stays out of the log.
TEST_F(BTModuleTest, AFailureToKeepThePinNamesItsCommandWithoutThePin)
{
    module.IgnoreSetting("BT AUTH");
    ASSERT_TRUE(settings.SetPin("4711"));
    KavriTest::LogRecorder log;
    EXPECT_FALSE(settings.SaveSettings());
    EXPECT_TRUE(log.Contains("FAILED: Could not find BT cmd 'SET BT AUTH'"));
    for (const QString& line : log.Lines())
        EXPECT_FALSE(line.contains("4711")) << qPrintable(line);
    // Shows that the command did go out with its PIN, so the failure comes from the listing and
    // not from a skipped send.
    EXPECT_TRUE(LineSent("SET BT AUTH * 4711"));
}

TEST_F(BTModuleTest, AModuleThatDoesNotAnswerFailsTheSettingsStep)
{
    // Fails only inbound transfers whose index has 0x14 in its high byte, whatever the low byte:
    // 0x1403 would match, 0x1503 would not. Outbound transfers still work, so commands can be sent
    // but no answer is read.
    firmware.SetFailure([](const KavriTest::FakeVantixDevice::Command& command)
                        { return command.in && (command.index & 0xFF00) == 0x1400; });
    KavriTest::LogRecorder log;
    EXPECT_FALSE(Device()->UpdateBluetoothModuleSettings(QStringLiteral("Glintwire Air %05d")));
    EXPECT_TRUE(log.Contains("FAILED: Could not read INFO data"));
    EXPECT_TRUE(log.Contains("Could not read bluetooth module settings"));
    // The step reads the module before it writes; without an address there is no number to build
    // the name from.
    EXPECT_FALSE(LineSent("SET BT NAME"));
}

TEST(BluetoothUpgraderTest, AFileShorterThanItsSuffixIsRefusedAndAnUpgradeIsNeverReportedDone)
{
    QTemporaryDir folder;
    const QString shortFile = folder.filePath(QStringLiteral("short.dfu"));
    const QString image = folder.filePath(QStringLiteral("module.dfu"));
    // The suffix takes 16 bytes: a file of 15 cannot hold it, while one of 40 leaves an image of
    // 24.
    ASSERT_TRUE(WriteBytes(shortFile, QByteArray(15, 'x')));
    ASSERT_TRUE(WriteBytes(image, QByteArray(40, 'x')));

    BluetoothUpgrader upgrader;
    upgrader.Init(nullptr);
    EXPECT_FALSE(upgrader.OpenFile(shortFile.toUtf8().constData()));
    EXPECT_FALSE(upgrader.IsFileOpen());
    ASSERT_TRUE(upgrader.OpenFile(image.toUtf8().constData()));
    EXPECT_EQ(upgrader.GetImageSize(), 24u);

    PercentLog percents;
    // Attached before the upgrade starts, or the single report of 0 would be missed.
    upgrader.Percent.AddDelegate(MakeDelegate(&percents, &PercentLog::OnPercent));
    KavriTest::LogRecorder log;
    EXPECT_FALSE(upgrader.DoUpgrade());
    EXPECT_TRUE(log.Contains("Bluetooth module firmware upgrade is not supported"));
    // A failed upgrade also closes the file, so it has to be opened again before another try.
    EXPECT_FALSE(upgrader.IsFileOpen());
    EXPECT_EQ(percents.values, std::vector<int>{0});
}

TEST_F(BTModuleTest, TheFirmwareStepFailsWithoutSendingAnythingToTheModule)
{
    QTemporaryDir common;
    ASSERT_TRUE(QDir(common.path()).mkpath(QStringLiteral("Firmware")));
    // The resource path is shared by the whole process, so the old one is kept and put back once
    // both steps have run.
    const QString oldCommon = ZModuleInstance::GetCommonResourcePath();
    ZModuleInstance::SetCommonResourcePath(common.path());
    ASSERT_TRUE(WriteBytes(common.path() + QStringLiteral("/Firmware/GlintwireAirBluetooth.dfu"),
                           QByteArray(64, 'd')));
    KavriTest::LogRecorder log;
    // The first file exists, so this step gets past opening and fails in the upgrade itself; the
    // second fails on opening. Each leaves its own message in the log.
    EXPECT_FALSE(Device()->UpdateBluetoothModuleFirmware(QStringLiteral("GlintwireAirBluetooth.dfu")));
    EXPECT_FALSE(Device()->UpdateBluetoothModuleFirmware(QStringLiteral("missing.dfu")));
    ZModuleInstance::SetCommonResourcePath(oldCommon);
    EXPECT_TRUE(log.Contains("Could not upgrade Bluetooth firmware"));
    EXPECT_TRUE(
        log.Contains(QStringLiteral("Could not open Bluetooth firmware file '%1/Firmware/missing.dfu'")
                         .arg(common.path())));
    EXPECT_TRUE(module.Lines().empty());
}
