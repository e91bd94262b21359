/*
 * Checks the parts of IBLEDevice that need no radio: turning UUIDs into identifiers, reading a
 * display name, type and flags from an advertised name, and averaging signal strength into a
 * distance. The first two are static conversions tested by tables of rows, the name tests with
 * resource strings loaded first. The signal tests feed readings to a device of their own.
 */
#include "IBLEDevice.h"
#include "ZHWResourceInfo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

int Convert(const QByteArray& uuid)
{
    return IBLEDevice::ConvertUuid(reinterpret_cast<const unsigned char*>(uuid.constData()), uuid.size());
}
} // namespace

TEST(BLEUuid, IdentifiersFollowTheMakersTheShortAndTheFullForm)
{
    struct Row
    {
        const char* what;
        const char* uuid;
        uint32_t id;
    };
    // Two-byte forms are read low byte first, so 18 0D gives 0x0D18, and the full form gives the
    // same number. For the other 128-bit UUID the four words, low byte first, add up to
    // 0x64605C58, whose complement is 0x9B9FA3A7.
    const Row rows[] = {
        {"maker's channel 1 role 4", "4A5C0001000400001000800000805F9B", 0x4A000104u},
        {"maker's but too short", "4A5C0001", 0u},
        {"short Heart Rate service", "180D", 0x0D18u},
        {"full Heart Rate service", "0000180D00001000800000805F9B34FB", 0x0D18u},
        {"short Heart Rate Measurement", "2A37", 0x372Au},
        {"other 128-bit: complement of the word sum", "101112131415161718191A1B1C1D1E1F", 0x9B9FA3A7u},
        {"all zero", "00000000000000000000000000000000", 0xFFFFFFFFu},
    };
    for (const Row& row : rows)
        EXPECT_EQ(uint32_t(Convert(Hex(row.uuid))), row.id) << row.what;
}

class BLENameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rows for Demo Cart need these strings: the qualifier is put between the name and the
        // number.
        ZHWResourceInfo::Instance()->ReadStringFile(
            "[InterfaceStrings]\nGlidecartRedQualifier=Red\nGlidecartBlueQualifier=Blue\n");
    }
    void TearDown() override { ZHWResourceInfo::FreeInstance(); }
};

// The type is 1024 plus the place of the first code character in digits, capitals, small letters:
// 5 gives 1029, a gives 1060. A character outside the code, such as ?, counts as -1 and gives
// 1023.
TEST_F(BLENameTest, AdvertisedNamesGiveDisplayNameTypeAndFlags)
{
    struct Row
    {
        const char* advertised;
        bool accepted;
        const char* display;
        int type;
        int subType;
        bool flagA;
        bool flagB;
    };
    // Flags start true: a one-character code leaves them as they were.
    const Row rows[] = {
        {"Polar H7 1A2B3C4D", true, "Polar H7 1A2B3C4D", 24, 0, false, false},
        {"OHBT_07A9", true, "OHBT_07A9", 18, 0, false, false},
        {"Temp 123-456>a", true, "Temp 123-456", 1060, 0, true, true},
        {"Temp 123-456>#", true, "Temp 123-456", 1087, 0, true, true},
        {"Temp 123-456>?", true, "Temp 123-456", 1023, 0, true, true},
        {"Temp 123-456>01", true, "Temp 123-456", 1024, 0, true, false},
        {"Demo Cart 123-456>5A", true, "Demo Cart, Red 123-456", 1029, 1, false, true},
        {"Demo Cart 123-456>5", true, "Demo Cart, Blue 123-456", 1029, 2, true, true},
        {"Cart 123-456>5B", true, "Cart 123-456", 1029, 1, false, true},
        {"Glider 123-456>5E", true, "Glider 123-456", 1029, 2, false, true},
        {"Sensor 12-345>1", false, "", 0, 0, true, true},
        {"AB-987654>1", false, "", 0, 0, true, true},
        {"Temp 123-456", false, "", 0, 0, true, true},
        {"Temp 123-456>", false, "", 0, 0, true, true},
    };
    for (const Row& row : rows)
    {
        // The outputs are set afresh for each row; a refused name is expected to leave them at
        // these values.
        QString display;
        int type = 0;
        int subType = 0;
        bool flagA = true;
        bool flagB = true;
        EXPECT_EQ(
            IBLEDevice::ProcessName(QString::fromUtf8(row.advertised), display, type, subType, flagA, flagB),
            row.accepted)
            << row.advertised;
        EXPECT_EQ(display, QString::fromUtf8(row.display)) << row.advertised;
        EXPECT_EQ(type, row.type) << row.advertised;
        EXPECT_EQ(subType, row.subType) << row.advertised;
        EXPECT_EQ(flagA, row.flagA) << row.advertised;
        EXPECT_EQ(flagB, row.flagB) << row.advertised;
    }
}

// The digits here are Arabic-Indic ones, which a test for 0 to 9 alone would refuse.
TEST_F(BLENameTest, DigitsAroundTheDashMayBeAnyDecimalDigits)
{
    QString display;
    int type = 0;
    int subType = 0;
    bool flagA = false;
    bool flagB = false;
    EXPECT_TRUE(IBLEDevice::ProcessName(QString::fromUtf8("Temp \u0661\u0662\u0663-\u0664\u0665\u0666>1"),
                                        display, type, subType, flagA, flagB));
    EXPECT_EQ(type, 1025);
}

TEST(BLERssi, TheRingKeepsTheLastFiveReadingsAndIgnoresNoReading)
{
    IBLEDevice device;
    EXPECT_EQ(device.GetRSSI(), -64);
    const RssiBufferStats empty = device.GetRssiStats();
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.minimum, -64);
    // Six readings go into five places, so -90 falls out and the rest average -270 / 5 = -54. The
    // 127 below is no reading, and the power of 0 given with it is dropped too.
    for (int rssi : {-90, -50, -52, -54, -56, -58})
        device.SetRSSI(rssi, -10);
    device.SetRSSI(127, 0);
    const RssiBufferStats stats = device.GetRssiStats();
    EXPECT_EQ(stats.count, 5);
    EXPECT_EQ(stats.average, -54);
    EXPECT_EQ(stats.minimum, -58);
    EXPECT_EQ(stats.maximum, -50);
    EXPECT_DOUBLE_EQ(device.GetDistance(), std::pow(10.0, (-10 + 54) / 20.0));

    // Clearing keeps the latest reading, so the device still has a signal strength to report.
    device.ClearRssi();
    EXPECT_EQ(device.GetRssiStats().count, 1);
    EXPECT_EQ(device.GetRSSI(), -58);
    device.SetRSSI(-41, -10);
    device.ClearRssi();
    EXPECT_EQ(device.GetRSSI(), -41);
}

// The sum -101 over 2 gives -50, not -51. The transmit power is averaged the same way: -7 over 2
// gives -3.
TEST(BLERssi, TheAverageTruncatesTowardZero)
{
    IBLEDevice device;
    device.SetRSSI(-50, -3);
    device.SetRSSI(-51, -4);
    EXPECT_EQ(device.GetRSSI(), -50);
    EXPECT_DOUBLE_EQ(device.GetDistance(), std::pow(10.0, (-3 + 50) / 20.0));
}
