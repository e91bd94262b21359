/*
 * Tests how DatasheetManager reads units: tags to types and back, display units for a sensor's
 * measurement, the units offered for a tag, and conversions. A small catalogue set from memory
 * feeds them all. A unit type is the group's ID times 256 plus the unit's ID, so "in", unit 3 of
 * group 5, is 1283. Two tests go on to ZHWResourceInfo and ZUnitManager, which draw on the same
 * catalogue. The manager and the unit manager keep their state between tests, so the fixture
 * clears both after each one.
 */
#include "DatasheetManager.h"
#include "ZHWResourceInfo.h"
#include "ZHWUnitCatalog.h"
#include "ZUnitManager.h"
#include <QDomDocument>
#include <gtest/gtest.h>

using U = ZData::UnitType;

namespace
{
// Scale and Offset lead from the group's base unit to the unit: 1 m is 100 cm, and 100 degC is 100
// * 1.8 + 32 = 212 degF. Unit 3 of group 5 stands after unit 4, group 16 appears twice and "lbs"
// is in two groups; the tests below depend on each of these.
const char* const kUnitCatalog = R"(<Catalog>
  <Sensors>
    <Sensor ID="7" Tag="Motion">
      <Measurement ID="1" UnitType="m"/>
      <Measurement ID="2" UnitType="m" UnitGroup="lab"/>
      <Measurement ID="3" UnitType="m" UnitGroup="road"/>
      <Measurement ID="4" UnitType="N"/>
      <Measurement ID="5" UnitType="nothing"/>
    </Sensor>
  </Sensors>
  <Units>
    <UnitGroup ID="5" Default="m" USDefault="ft">
      <Unit ID="0" Tag="m" Scale="1" Offset="0"/>
      <Unit ID="1" Tag="cm" Scale="100" Offset="0"/>
      <Unit ID="4" Tag="ft" Scale="3.280839895013123" Offset="0"/>
      <Group Tag="lab" Default="cm"/>
      <Group Tag="road" Locale="usc" Default="in"/>
      <Unit ID="3" Tag="in" Scale="39.37007874015748" Offset="0"/>
    </UnitGroup>
    <UnitGroup ID="6">
      <Unit ID="0" Tag="N" Scale="1" Offset="0"/>
      <Unit ID="1" Tag="lbs" Scale="0.22480894309971047" Offset="0"/>
      <Unit ID="2" Tag="noscale"/>
      <Group Tag="few" Units="lbs,none" Default="N"/>
      <Group Tag="us" Locale="usc" Units="lbs" Default="lbs"/>
      <Group Tag="two" Units="N"/>
      <Group Tag="two" Locale="xyz,enu" Units="lbs"/>
      <Group Tag="two" Units="noscale"/>
    </UnitGroup>
    <UnitGroup ID="16" Default="degC">
      <Unit ID="0" Tag="degC" Scale="1" Offset="0"/>
      <Unit ID="1" Tag="degF" Scale="1.8" Offset="32"/>
    </UnitGroup>
    <UnitGroup ID="16">
      <Unit ID="2" Tag="K" Scale="1" Offset="273.15"/>
      <Unit ID="3" Tag="lbs" Scale="1" Offset="0"/>
    </UnitGroup>
  </Units>
</Catalog>)";

class DatasheetManagerUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QByteArray(kUnitCatalog)));
        DatasheetManager::instance()->SetDocument(doc);
    }
    // The manager instance lives on with an empty document. ZUnitManager must also let go of the
    // catalogue registered by one test, or it would reach the next.
    void TearDown() override
    {
        DatasheetManager::instance()->SetDocument(QDomDocument());
        ZUnitManager::Reset();
        ZUnitManager::SetUnitCatalog(nullptr);
    }
};
} // namespace

TEST_F(DatasheetManagerUnitTest, TagsAndTypes)
{
    auto* dm = DatasheetManager::instance();
    EXPECT_EQ(dm->GetUnitTypeFromUnitTag(QStringLiteral("in")), 1283);
    // "lbs" is also unit 3 of the second group 16, which would be 4099; the first match in the
    // document wins.
    EXPECT_EQ(dm->GetUnitTypeFromUnitTag(QStringLiteral("lbs")), 1537);
    // Tags are case-sensitive.
    EXPECT_EQ(dm->GetUnitTypeFromUnitTag(QStringLiteral("IN")), U::None);
    EXPECT_EQ(dm->GetUnitTagFromUnitType(U::Feet), QStringLiteral("ft"));
    EXPECT_TRUE(dm->GetUnitTagFromUnitType(U::None).isEmpty());
    EXPECT_TRUE(dm->GetUnitTagFromUnitType(static_cast<U::Enum>(0x0900)).isEmpty());
}

TEST_F(DatasheetManagerUnitTest, FormatTypesOfASensorMeasurement)
{
    // In these rows 1280 is m, 1281 cm, 1283 in, 1284 ft and 1536 N. Measurement 2 shows a variant
    // overriding even USDefault: "lab" names cm, so ft is not used for the US unit.
    const struct
    {
        int measurement;
        bool found;
        int metric;
        int us;
    } cases[] = {
        {1, true, 1280, 1284}, // the group's Default and USDefault
        {2, true, 1281, 1281}, // a variant without locale sets both
        {3, true, 1280, 1283}, // the "usc" variant sets only the US unit
        {4, true, 1536, 1536}, // no defaults: the group's first unit for both
        {5, false, -7, -7},    // unit tag unknown
        {9, false, -7, -7},    // measurement unknown
    };
    for (const auto& c : cases)
    {
        auto metric = static_cast<U::Enum>(-7);
        auto us = static_cast<U::Enum>(-7);
        EXPECT_EQ(DatasheetManager::instance()->GetUnitFormatTypesFromSensorMeasurement(7, c.measurement,
                                                                                        metric, us),
                  c.found)
            << c.measurement;
        // After a failed lookup the two outputs are not compared, so this test promises nothing
        // about their values.
        if (c.found)
        {
            EXPECT_EQ(metric, c.metric) << c.measurement;
            EXPECT_EQ(us, c.us) << c.measurement;
        }
    }
}

TEST_F(DatasheetManagerUnitTest, LocalizedUnitNameMarksMissingTexts)
{
    // Counts on no string file having been read into the shared ZHWResourceInfo; with a text for
    // cm the marks would be missing.
    auto* info = ZHWResourceInfo::Instance();
    EXPECT_TRUE(info->GetLocalizedUnitName(U::None).isEmpty());
    EXPECT_TRUE(info->GetLocalizedUnitName(U::Unitless).isEmpty());
    EXPECT_TRUE(info->GetLocalizedUnitName(U::CustomUnit).isEmpty());
    EXPECT_EQ(info->GetLocalizedUnitName(U::Centimeters), QStringLiteral("?cm?"));
    // 0x0903 splits into group 9 and unit 3. The catalogue has no tag for it, so the numbers stand
    // in.
    EXPECT_EQ(info->GetLocalizedUnitName(static_cast<U::Enum>(0x0903)), QStringLiteral("?unit9:3?"));
}

TEST_F(DatasheetManagerUnitTest, UnitManagerLoadsThroughTheRegisteredCatalogue)
{
    // Must come before Initialize, which loads the units through the registered catalogue.
    ZHWUnitCatalog::Register();
    ZUnitManager::Initialize();
    EXPECT_DOUBLE_EQ(ZUnitManager::GetUnitInfo(U::Centimeters).scale, 100.0);
    EXPECT_EQ(ZUnitManager::GetDefaultUSCustomaryUnit(U::Meters), U::Feet);
    // Measurement 2 of sensor 7 has the variant "lab", whose Default is cm; the group's own
    // default would be m.
    EXPECT_EQ(ZUnitManager::GetDefaultMetricSensorMeasurementUnit(7, 2, U::Meters), U::Centimeters);

    QList<ZData::UnitInfo> list;
    // The list counts up from unit 0 and ends at the first gap, so ft (1284) and in (1283) are
    // left out although the catalogue has them.
    ZUnitManager::GetUnitInfoListForMeasurement(U::Meters, list);
    ASSERT_EQ(list.size(), 2); // 1282 is missing
    EXPECT_EQ(list.at(1).unitName, QStringLiteral("?cm?"));
}

// The offered units keep document order, which puts 1284 before 1283. The default need not be
// among them: "few" offers only lbs (1537) but keeps N (1536). Of the three variants called "two",
// the one whose Locale list holds "enu" beats those without a locale; it has no Default, so the
// unit asked about is used.
TEST_F(DatasheetManagerUnitTest, SelectableUnitsAndDefaultOfATag)
{
    const struct
    {
        const char* unit;
        const char* variant;
        bool found;
        QVector<int> selectable;
        int defaultUnit;
    } cases[] = {
        {"cm", "", true, {1280, 1281, 1284, 1283}, 1280},     // the group's Default
        {"cm", "lab", true, {1280, 1281, 1284, 1283}, 1281},  // a variant without locale, no unit filter
        {"cm", "road", true, {1280, 1281, 1284, 1283}, 1280}, // a "usc" variant is not for "enu"
        {"N", "", true, {1536, 1537, 1538}, 1536},            // no Default: the measurement's own unit
        {"N", "few", true, {1537}, 1536},                     // unknown tags offer nothing; default kept
        {"N", "us", true, {1536, 1537, 1538}, 1536},
        {"N", "two", true, {1537}, 1536},            // a variant for the locale wins
        {"lbs", "", true, {1536, 1537, 1538}, 1537}, // the first group holding the tag
        {"furlong", "", false, {}, -1},
    };
    for (const auto& c : cases)
    {
        // Both outputs start with a unit from outside these groups, so a value left unwritten
        // would show. An unknown tag must give an empty list and -1.
        QVector<U::Enum> selectable{U::Seconds};
        auto defaultUnit = U::Seconds;
        EXPECT_EQ(DatasheetManager::instance()->GetSelectableUnitTypesFromUnitTag(c.unit, c.variant,
                                                                                  selectable, defaultUnit),
                  c.found)
            << c.unit << " " << c.variant;
        QVector<int> got;
        for (U::Enum u : selectable)
            got.append(u);
        EXPECT_EQ(got, c.selectable) << c.unit << " " << c.variant;
        EXPECT_EQ(defaultUnit, c.defaultUnit) << c.unit << " " << c.variant;
    }
}

// The result is used as to = from * scale + offset. From degC to degF that is 1.8 and 32; the way
// back divides both by 1.8 and turns the sign of the offset, so 212 gives 117.78 - 17.78 = 100.
TEST_F(DatasheetManagerUnitTest, ScaleAndOffsetBetweenUnits)
{
    auto* dm = DatasheetManager::instance();
    double scale = 0;
    double offset = 0;
    ASSERT_TRUE(
        dm->GetUnitScaleAndOffset(static_cast<U::Enum>(4096), static_cast<U::Enum>(4097), scale, offset));
    EXPECT_DOUBLE_EQ(scale, 1.8);
    EXPECT_DOUBLE_EQ(offset, 32.0);
    ASSERT_TRUE(
        dm->GetUnitScaleAndOffset(static_cast<U::Enum>(4097), static_cast<U::Enum>(4096), scale, offset));
    EXPECT_DOUBLE_EQ(scale, 1.0 / 1.8);
    EXPECT_DOUBLE_EQ(offset, -32.0 / 1.8);

    // Equal units need no catalogue.
    dm->SetDocument(QDomDocument());
    // 0x4205 would be unit 5 of group 66, which the test catalogue does not have either.
    ASSERT_TRUE(
        dm->GetUnitScaleAndOffset(static_cast<U::Enum>(0x4205), static_cast<U::Enum>(0x4205), scale, offset));
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(offset, 0.0);
}

TEST_F(DatasheetManagerUnitTest, ScaleAndOffsetRefusedKeepOutputs)
{
    const struct
    {
        int from;
        int to;
    } cases[] = {
        {1280, 1536}, // different groups
        {1536, 1538}, // a unit without Scale
        {4096, 4098}, // only the first group with the ID is read
        {2560, 2561}, // a group the catalogue does not hold
    };
    for (const auto& c : cases)
    {
        // Start values that no conversion here yields, so a write before the refusal would be
        // noticed.
        double scale = -3;
        double offset = -4;
        EXPECT_FALSE(DatasheetManager::instance()->GetUnitScaleAndOffset(
            static_cast<U::Enum>(c.from), static_cast<U::Enum>(c.to), scale, offset))
            << c.from << " " << c.to;
        EXPECT_EQ(scale, -3);
        EXPECT_EQ(offset, -4);
    }
}
