// The firmware manager: its image table and "versions.txt", its device list and its poll.
#include "ManagerTestSupport.h"

#include "DeviceSettingsSandbox.h"
#include "EventPump.h"
#include "ProgrammerTestSupport.h"
#include "SkyhopLinkSimulator.h"
#include "SkyhopUsbDriver.h"
#include "TrioDriver.h"
#include "VantixDriver.h"

#include <thread>

using namespace FirmwareTest;

namespace
{
// The result of Find is dereferenced unchecked, so pass only ids that have a row in the table.
const KavriFirmwareImageTable::Row& RowOf(uint32_t id)
{
    return *KavriFirmwareImageTable::Find(id);
}

struct TokenCase
{
    const char* name;
    const char* token;
    // Major part above the low 16 bits, minor part in them: 2.5 gives (2 << 16) | 5 = 0x20005.
    uint32_t version;
};

class VersionTokenTest : public ::testing::TestWithParam<TokenCase>
{
};

} // namespace

TEST_P(VersionTokenTest, PacksMajorAndMinor)
{
    EXPECT_EQ(KavriFirmwareImageTable::ParseVersionToken(GetParam().token), GetParam().version);
}

// Text up to a colon is dropped when something stands before the colon, so "-opt-osx:2.1" reads as
// 2.1. In ":1.2" the major part counts as 0 and only the minor 2 is left. 70000 is 0x11170; added
// unchecked to 0x10000 it would give 0x21170, a major of 2, so the minor stops at 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Tokens, VersionTokenTest,
    ::testing::Values(TokenCase{"MajorAndMinor", "2.5", 0x20005}, TokenCase{"MajorOnly", "3", 0x30000},
                      TokenCase{"AfterAPrefix", "-opt-osx:2.1", 0x20001},
                      // A colon in first place is no prefix: the major part ":1" is not a number.
                      TokenCase{"LeadingColon", ":1.2", 2}, TokenCase{"NotANumber", "new", 0},
                      // A part has 16 bits: a larger minor must not spill into the major.
                      TokenCase{"MinorHeldToSixteenBits", "1.70000", 0x1FFFF}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

class ImageTableTest : public ManagerFixture
{
};

// The text covers the forms a line may take: a comment line that must not set 7.7, a name in other
// letter case followed by a tab, a CR LF ending, a trailing comment, and a second line for the
// same image, whose 9.9 is ignored because the first match holds.
TEST_F(ImageTableTest, TheFirstLineNamingAnImageGivesItsShippedAndOptionalVersions)
{
    KavriFirmwareImageTable::ApplyVersionsText(
        "# Tethra1.hex 7.7\n"
        "tethra1.HEX\t2.5 -opt-osx:2.1 # c\r\n"
        "Tethra1.hex 9.9\n"
        "Skyhop2.hex\n"
        "Roamex.hex 1.2 -opt-all:1.1 -opt-nochrome:1.0 -opt-other:3.0\n");
    EXPECT_EQ(RowOf(1).shippedVersion, 0x20005u);
    EXPECT_EQ(RowOf(1).optionalVersion, 0x20001u);
    // A line of one token names nothing.
    EXPECT_EQ(RowOf(20).shippedVersion, 0u);
    EXPECT_EQ(RowOf(4).shippedVersion, 0x10002u);
    // Of the three options, 1.0 from -opt-nochrome is the one kept; -opt-other:3.0 changes
    // nothing.
    EXPECT_EQ(RowOf(4).optionalVersion, 0x10000u);
    // The data sheets keep their built-in version unless listed.
    EXPECT_EQ(RowOf(KavriFirmwareImageTable::kDataSheetImage).shippedVersion,
              KavriFirmwareImageTable::kDataSheetBuiltInVersion);
}

TEST_F(ImageTableTest, TheFileIsReadOnceAndAMissingFileLeavesEveryVersionZero)
{
    // Creating the manager triggers the read, and no versions.txt exists yet. The table outlives
    // the manager, so its rows can be checked after ExitInstance.
    Manager();
    KavriFirmwareMgr::ExitInstance();
    for (const KavriFirmwareImageTable::Row* row = KavriFirmwareImageTable::Rows(); row->fileName != nullptr;
         ++row)
    {
        if (row->id != KavriFirmwareImageTable::kDataSheetImage)
        {
            ASSERT_EQ(row->shippedVersion, 0u) << row->fileName;
        }
    }

    // The failed attempt does not count as the one read: the next manager still picks up 1.2.
    WriteVersions("Tethra1.hex 1.2\n");
    Manager();
    KavriFirmwareMgr::ExitInstance();
    EXPECT_EQ(RowOf(1).shippedVersion, 0x10002u);
    // From here on the file has been read, so a new manager keeps 1.2 and does not see 3.0.
    WriteVersions("Tethra1.hex 3.0\n");
    Manager();
    EXPECT_EQ(RowOf(1).shippedVersion, 0x10002u);
}

TEST_F(ImageTableTest, AFileOfLongLinesIsReadInPieces)
{
    // The name at the front of the second piece of a long line counts as a line of its own.
    const QByteArray line =
        QByteArray(KavriFirmwareImageTable::kMaxLinePiece - 1, ' ') + "xSkyhop2.hex 4.1\n";
    // The spaces and the x fill the first piece exactly, so the second starts at Skyhop2.hex; read
    // whole, the name would be xSkyhop2.hex and match nothing. The last line has no newline and
    // must be read as well.
    KavriFirmwareImageTable::ApplyVersionsText(line + QByteArray(300, 'a') + "\nTethra1.hex 1.1");
    EXPECT_EQ(RowOf(20).shippedVersion, 0x40001u);
    EXPECT_EQ(RowOf(1).shippedVersion, 0x10001u);
}

class ManagerTest : public ManagerFixture
{
};

TEST_F(ManagerTest, NamesDevicesByInterfaceAndIgnoresAnArrivalWithoutDriver)
{
    EXPECT_FALSE(Manager().OnDeviceAdded(nullptr, nullptr));
    EXPECT_EQ(KavriFirmwareMgr::DisplayNameFor(2), "Tethra");
    EXPECT_EQ(KavriFirmwareMgr::DisplayNameFor(1029), "Glide Cart");
    // An interface id without a name is listed all the same, under its id in hex.
    Plug(0x1234, 1, 0, "F other");
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(Device()->GetDisplayName(), "Interface 0x1234");
}

TEST_F(ManagerTest, IsRegisteredWhileItLives)
{
    KavriFirmwareMgr* manager = &Manager();
    EXPECT_EQ(KavriFirmware::Manager(), manager);
    KavriFirmwareMgr::ExitInstance();
    EXPECT_EQ(KavriFirmware::Manager(), nullptr);
}

TEST_F(ManagerTest, ALinkImageOfTheControllersSizeIsHandedToTheUsbDrivers)
{
    // The file must be in place before Manager() creates the instance, which loads it. A file of
    // another size, such as the 100 bytes below, is not handed on.
    const QByteArray image = RandomImage(UsbDriver::kTethraFirmwareSize, 68);
    ASSERT_TRUE(WriteBytes(FirmwareFolder() + KavriFirmwareMgr::kLinkFirmwareFileName, image));
    Manager();
    EXPECT_EQ(UsbDriver::GetTethraFirmwareImage(), image);
    // Emptied here so that the last check tells about the short file alone and not about the image
    // from the first manager.
    UsbDriver::SetTethraFirmwareImage(QByteArray());
    KavriFirmwareMgr::ExitInstance();
    ASSERT_TRUE(WriteBytes(FirmwareFolder() + KavriFirmwareMgr::kLinkFirmwareFileName, image.left(100)));
    Manager();
    EXPECT_TRUE(UsbDriver::GetTethraFirmwareImage().isEmpty());
}

TEST_F(ManagerTest, TheInterfaceDriversReadProgramImagesThroughTheManagersReaderWhileItLives)
{
    Manager();
    IKavriFirmwareImageReader* reader = TrioDriver::GetImageReader();
    ASSERT_NE(reader, nullptr);
    QByteArray image(0x40, '\0');
    ASSERT_TRUE(reader->ReadHexOrSRecFile(TestImage(QStringLiteral("s2.s28")), image, 0x12340, 0x40));
    KavriFirmwareFile file;
    ASSERT_TRUE(file.ReadFirmwareFromFile(TestImage(QStringLiteral("s2.s28")), 0x12340, 0x40, 0));
    ASSERT_FALSE(image.isEmpty());
    EXPECT_EQ(image, file.GetData().left(image.size()));
    EXPECT_FALSE(reader->ReadHexOrSRecFile(TestImage(QStringLiteral("none.hex")), image, 0x12340, 0x40));
    EXPECT_EQ(reader->GetLastError(), 1);
    // The drivers' pointer has to be withdrawn along with the manager, or they would go on calling
    // a reader whose manager is gone.
    KavriFirmwareMgr::ExitInstance();
    EXPECT_EQ(TrioDriver::GetImageReader(), nullptr);
}

TEST_F(ManagerTest, WithoutARequestSubscriberADeviceStaysIdleAndEveryPollReportsNoStep)
{
    WriteVersions("Skyhop2.hex 9.0\n");
    // The false leaves out the request subscriber. With nobody to approve, the device starts as
    // Idle and not as New, although 9.0 is newer than its 1.5.
    listener.Subscribe(Manager(), false);
    Plug(kSkyhop2, 1, 5, "F app");
    ASSERT_EQ(State(), IKavriFirmwareDevice::Idle);
    Poll();
    Poll();
    ASSERT_EQ(listener.statuses.size(), 2u);
    for (const KavriFirmwareUpgradeStatusEventArgs& status : listener.statuses)
    {
        EXPECT_EQ(status.percent, -1);
        EXPECT_FALSE(status.completed);
        EXPECT_EQ(status.interfaceId, uint32_t(kSkyhop2));
    }
    EXPECT_EQ(State(), IKavriFirmwareDevice::Idle);
}

TEST_F(ManagerTest, ADeviceWhoseVersionCannotBeReadIsNotListed)
{
    auto firmware = std::make_shared<KavriTest::FakeVantixFirmware>();
    firmware->SetFailure([](const KavriTest::FakeVantixDevice::Command& command)
                         { return command.request == VantixDriver::kFirmwareVersionRequest; });
    listener.Subscribe(Manager());
    Plug(kSkyhop2, 1, 5, "F app", firmware);
    EXPECT_EQ(Manager().GetDeviceCount(), 0);
    Poll();
    EXPECT_TRUE(listener.statuses.empty());
    EXPECT_TRUE(listener.requests.empty());
}

TEST_F(ManagerTest, AnIdleDeviceIsForgottenWhenItGoes)
{
    Plugged& plugged = Plug(kSkyhop2, 1, 5, "F app");
    ASSERT_EQ(Manager().GetDeviceCount(), 1);
    EXPECT_NE(Manager().FindDevice(handler.last), nullptr);
    // Nothing is pending for an idle device, so its entry goes with the cable; a device in Waiting
    // keeps its entry.
    Pull(plugged);
    EXPECT_EQ(Manager().GetDeviceCount(), 0);
}

TEST_F(ManagerTest, ACancelAnsweredToTheIdleStatusEndsTheDeviceAsFailed)
{
    // Matches the percent of -1 that an idle poll reports. The one poll then gives two statuses,
    // that one and the closing one with 0 percent, and the entry is dropped.
    listener.cancelAt = -1;
    listener.Subscribe(Manager(), false);
    Plug(kSkyhop2, 1, 5, "F app");
    Poll();
    ASSERT_EQ(listener.statuses.size(), 2u);
    EXPECT_EQ(listener.statuses[1].percent, 0);
    EXPECT_TRUE(listener.statuses[1].completed);
    EXPECT_TRUE(listener.statuses[1].failed);
    EXPECT_EQ(Manager().GetDeviceCount(), 0);
}

TEST_F(ManagerTest, TheListIsOnlyChangedOnThePollingThread)
{
    Plug(kSkyhop2, 1, 5, "F app");
    UsbDriver* usb = handler.last;
    ASSERT_NE(Manager().FindDevice(usb), nullptr);
    KavriFirmwareMgr* manager = &Manager();
    bool foundThere = true;
    bool addedThere = true;
    std::thread other(
        [&]
        {
            foundThere = manager->FindDevice(usb) != nullptr;
            addedThere = manager->OnDeviceAdded(usb, nullptr);
            manager->OnDeviceRemoved(usb, nullptr);
        });
    // The join makes the flags visible here. No events run between it and the count below, so the
    // queued removal is still pending.
    other.join();
    EXPECT_FALSE(foundThere);
    EXPECT_FALSE(addedThere);
    // The removal waits for the polling thread's next turn.
    EXPECT_EQ(Manager().GetDeviceCount(), 1);
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return Manager().GetDeviceCount() == 0; }));
}

TEST_F(ManagerTest, ADeviceBehindTheWirelessLinkAloneIsNotManaged)
{
    LinkedInterface linked(kSkyhop2);
    ASSERT_TRUE(linked.Connect());
    EXPECT_FALSE(Manager().OnDeviceAdded(&linked.usb, nullptr));
    EXPECT_EQ(Manager().GetDeviceCount(), 0);
}

TEST_F(ManagerTest, ACableIsLeftToTheUpgradeWhileItsDeviceIsAwaitedOrInItsBootLoader)
{
    WriteVersions("Skyhop2.hex 1.8\n");
    listener.Subscribe(Manager());
    Plugged& first = Plug(kSkyhop2, 1, 5, "F app");
    EXPECT_FALSE(Manager().IsDeviceUpgrading(handler.last));
    Poll();
    ASSERT_EQ(State(), IKavriFirmwareDevice::Waiting);
    // Still attached after asking for the restart: the awaited ID is on the cable.
    EXPECT_TRUE(Manager().IsDeviceUpgrading(handler.last));
    Pull(first);
    // handler.last is now the driver that came with this arrival, so the manager must have tied it
    // to the awaited entry for the check to hold.
    Plug(kSkyhop2, 1, 5, "B boot");
    EXPECT_TRUE(Manager().IsDeviceUpgrading(handler.last));
}
