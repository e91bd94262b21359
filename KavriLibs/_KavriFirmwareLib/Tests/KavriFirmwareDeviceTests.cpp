// A firmware device's record: the items it reads from the device, its unique ID and its version text.
#include "ManagerTestSupport.h"

#include "VantixDriver.h"

using namespace FirmwareTest;

namespace
{
struct DateCase
{
    const char* name;
    const char* text;
    const char* date;
};

class DateStampTest : public ::testing::TestWithParam<DateCase>
{
};

// A plugged device and what its record is expected to hold: the item type numbers in list order,
// and whether the record counts the device as being in its boot loader.
struct ItemsCase
{
    const char* name;
    int product;
    int major;
    int minor;
    const char* text;
    std::vector<uint32_t> types;
    bool bootMode;
};

class DeviceItemsTest : public ManagerFixture, public ::testing::WithParamInterface<ItemsCase>
{
};

class DeviceTest : public ManagerFixture
{
};

// Reduces a record to its item type numbers in list order, so that one comparison checks both
// which items there are and how they are ordered. A device without items gives an empty vector.
std::vector<uint32_t> Types(const KavriFirmwareDevice& device)
{
    std::vector<uint32_t> types;
    for (const KavriFirmwareInfo& item : device.GetItems())
        types.push_back(item.type);
    return types;
}
} // namespace

TEST_P(DateStampTest, TheDateRunsFromTheFirstMonthFound)
{
    EXPECT_EQ(FindDateStamp(QString::fromLatin1(GetParam().text)), QString::fromLatin1(GetParam().date));
}

// A stamp needs a month followed by a blank and runs on to the end of the text: "Dec 9 build Jan 5
// 2016" gives "Jan 5 2016", since Jan is tried before Dec. "F Marvel" holds "Mar" followed by "v",
// so its result is empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, DateStampTest,
    ::testing::Values(DateCase{"AtTheEnd", "F Skyhop2 v1.5 Mar 3 2015", "Mar 3 2015"},
                      // Months are tried in calendar order, not by position.
                      DateCase{"JanuaryBeforeDecember", "Dec 9 build Jan 5 2016", "Jan 5 2016"},
                      DateCase{"MonthNeedsItsBlank", "F Marvel", ""}, DateCase{"None", "B boot", ""}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

TEST_P(DeviceItemsTest, TheItemsFollowTheProductAndItsVersion)
{
    const ItemsCase& c = GetParam();
    Plug(c.product, c.major, c.minor, c.text);
    KavriFirmwareDevice* device = Device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Types(*device), c.types);
    EXPECT_EQ(device->IsBootMode(), c.bootMode);
}

// Minor versions compare as whole numbers, so 1.10 lies after 1.9: a Tethra at 1.9 has item 1
// alone, at 1.10 items 1 and 3, and at 2.0 only item 8. The Glintwire changes from item 11 to 25
// at 2.0. An unknown product still gets a record, with no items in it.
INSTANTIATE_TEST_SUITE_P(
    Products, DeviceItemsTest,
    ::testing::Values(
        // Between 1.9 and 2.0 the link carries logic of its own.
        ItemsCase{"TethraAt1_10", 2, 1, 10, "F link", {1, 3}, false},
        ItemsCase{"TethraAt1_9", 2, 1, 9, "F link", {1}, false},
        ItemsCase{"TethraAt2_0", 2, 2, 0, "F link", {8}, false},
        // Only a later link runs a boot loader of its own.
        ItemsCase{"FirstTethraNeverBoots", 2, 1, 5, "B link", {1}, false},
        ItemsCase{"TethraInBootLoader", 2, 2, 1, "B link", {8}, true},
        ItemsCase{"GlintwireAt1_99", 9, 1, 99, "F app", {11}, false},
        ItemsCase{"GlintwireAt2_0", 9, 2, 0, "F app", {25}, false},
        ItemsCase{"HelvixOutsideItsApplication", 6, 3, 0, "X ext", {14, 15, 16, 17}, false},
        ItemsCase{"RoamexMainAndLogic", 3, 1, 2, "F logger", {4, 6}, false},
        ItemsCase{"SpectrometerInBootLoader", 32, 1, 0, "B boot", {26}, true},
        ItemsCase{"UnknownProduct", 0x1234, 1, 0, "F other", {}, false}),
    [](const ::testing::TestParamInfo<ItemsCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, AHelvixOutsideItsApplicationIsOlderThanItsImages)
{
    WriteVersions("Helvix.s19 1.0\nHelvixFpga.rbf 1.0\nHelvixPowerManager.s19 1.0\n");
    // The device reports 3.0, above each shipped 1.0, but outside its application that number does
    // not count for its items: their major is 0, so each shipped image is newer.
    Plug(6, 3, 0, "X ext");
    KavriFirmwareDevice* device = Device();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsExtendedBootMode());
    // Only the first three items are compared, the ones whose images have a line in the versions
    // text above.
    for (int i = 0; i < 3; ++i)
    {
        const KavriFirmwareInfo& item = device->GetItems()[i];
        EXPECT_EQ(item.deviceVersion[0], 0) << item.type;
        EXPECT_LT(KavriFirmwareInfo::CompareVersions(item.deviceVersion, item.shippedVersion), 0)
            << item.type;
    }
}

TEST_F(DeviceTest, ARoamexThatHoldsAnIdKeepsIt)
{
    auto firmware = std::make_shared<KavriTest::FakeVantixFirmware>();
    firmware->SetFlash(0, 0x10000);
    // The ID takes the last four bytes of the 64 KB flash, low byte first: 78 56 34 12 reads as
    // 0x12345678.
    firmware->SetMemory(0xFFFC, QByteArray::fromHex("78563412"));
    Plugged& plugged = Plug(3, 1, 2, "F logger", firmware);
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(KavriFirmwareDevice::ReadUniqueID(handler.last), 0x12345678u);
    EXPECT_TRUE(Device()->WriteUniqueID());
    EXPECT_EQ(Device()->GetUniqueID(), 0x12345678u);
    // The high byte of a memory request's index names the operation, so the low byte is masked
    // off. Finding no flash write shows that the ID was left alone, not written again with the
    // same value.
    for (const KavriTest::FakeVantixDevice::Command& command : plugged.device->Commands())
        EXPECT_FALSE(command.request == VantixDriver::kMemoryRequest &&
                     (command.index & 0xFF00) == VantixDriver::kWriteFlashIndex);

    // An erased ID place gets the new ID.
    firmware->SetMemory(0xFFFC, QByteArray(4, char(0xFF)));
    EXPECT_TRUE(Device()->WriteUniqueID());
    EXPECT_NE(Device()->GetUniqueID(), 0x12345678u);
    EXPECT_EQ(KavriFirmwareDevice::ReadUniqueID(handler.last), Device()->GetUniqueID());
}

TEST_F(DeviceTest, TheVersionTextHasALinePerItemAndOneForTheBootLoader)
{
    // Items 1 and 3 give two lines and so one line break, as this early link gets no boot loader
    // line. Product 32 below has one item plus its boot loader line, which is again one break.
    Plug(2, 1, 10, "B link Mar 3 2015");
    KavriFirmwareDevice* device = Device();
    ASSERT_NE(device, nullptr);
    // Without catalogue texts the keys stand for the formats.
    EXPECT_EQ(device->GetFirmwareVersionString().count(QLatin1Char('\n')), 1);
    Plug(32, 1, 0, "B boot");
    // The first device is still plugged, so the new one has index 1.
    EXPECT_EQ(Device(1)->GetFirmwareVersionString().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(Device(1)->GetFirmwareVersionString().endsWith(QLatin1String("BootMode")));
}

TEST_F(DeviceTest, AnUpgradeAskedThroughTheInterfaceStartsOnlyFromIdle)
{
    Plug(11, 1, 5, "F app");
    IKavriFirmwareDevice* device = Manager().FindDevice(handler.last);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetUpgradeState(), IKavriFirmwareDevice::Idle);
    // No poll runs in this test, so the state stays at UpgradeRequested and the second request is
    // refused.
    EXPECT_TRUE(device->RequestUpgrade());
    EXPECT_EQ(device->GetUpgradeState(), IKavriFirmwareDevice::UpgradeRequested);
    EXPECT_FALSE(device->RequestUpgrade());
}
