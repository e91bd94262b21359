/*
 * Exercises the static unit table behind ZUnitManager: loading it from XML, looking up scales,
 * offsets and group defaults, listing the units of a group and deciding which units convert. The
 * tests fill the table from a shared XML file, from short inline documents or through a fake
 * catalogue. Table and catalogue pointer outlive a test, so the fixture clears both before and
 * after it. Units are mostly written as numbers, group ID times 256 plus unit ID: 1281 is group 5,
 * unit 1.
 */
#include "SourcePath.h"
#include "ZUnitManager.h"
#include <QDomDocument>
#include <QFile>
#include <gtest/gtest.h>

using U = ZData::UnitType;

namespace
{
QDomDocument LoadTestUnits()
{
    QFile file(KavriTest::SourcePath("KavriLibs/_KavriDataCommonLib/Tests/TestUnits.xml"));
    QDomDocument doc;
    // If the file can't be opened the document stays null and so does its root element, which the
    // first test asserts against before relying on the data.
    if (file.open(QIODevice::ReadOnly))
        doc.setContent(&file);
    return doc;
}

QDomDocument Parse(const char* xml)
{
    QDomDocument doc;
    doc.setContent(QByteArray(xml));
    return doc;
}

// Stands in for the catalogue. Its document can serve as the source of the table, its names are
// built from the unit number so that a test can recognise them, and the public fields script the
// sensor measurement answer.
class FakeCatalog : public ZData::IUnitCatalog
{
public:
    QDomDocument doc;
    bool answer = false;
    U::Enum metric = U::None;
    U::Enum us = U::None;

    QDomElement GetCatalogRootElement() const override { return doc.documentElement(); }
    QString GetLocalizedUnitName(U::Enum unit) const override
    {
        return QStringLiteral("name%1").arg(int(unit));
    }
    bool GetUnitFormatTypesFromSensorMeasurement(int, int, U::Enum& m, U::Enum& u) const override
    {
        // Both outputs are written even when the answer is false, so a caller that ignored the
        // return value would be caught using them.
        m = metric;
        u = us;
        return answer;
    }
};

class ZUnitManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZUnitManager::Reset();
        ZUnitManager::SetUnitCatalog(nullptr);
    }
    void TearDown() override
    {
        ZUnitManager::Reset();
        // A test registers a FakeCatalog that lives on its own stack and is gone by now, so the
        // pointer must not survive into the next test.
        ZUnitManager::SetUnitCatalog(nullptr);
    }
};

// Turns a raw number into a unit, which also lets tests ask for units that are absent from the
// table, such as 1285.
U::Enum T(int v)
{
    return static_cast<U::Enum>(v);
}
} // namespace

TEST_F(ZUnitManagerTest, LoadsScalesAndOffsetsFromTheUnitsElement)
{
    const QDomDocument doc = LoadTestUnits();
    ASSERT_FALSE(doc.documentElement().isNull());
    ZUnitManager::Initialize(doc.documentElement());

    const auto cm = ZUnitManager::GetUnitInfo(T(1281));
    EXPECT_EQ(cm.unitType, 1281);
    EXPECT_DOUBLE_EQ(cm.scale, 100.0);
    // Scale and offset lead from the group's reference to the unit: value = reference * scale +
    // offset. Going back, 212 degF is (212 - 32) / 1.8 = 100.
    const auto degF = ZUnitManager::GetUnitInfo(T(0x1001));
    EXPECT_DOUBLE_EQ(degF.scale, 1.8);
    EXPECT_DOUBLE_EQ(degF.offset, 32.0);

    // The table relates units through their group's reference: 12 in is 0.3048 m.
    const auto in = ZUnitManager::GetUnitInfo(T(1283));
    const auto m = ZUnitManager::GetUnitInfo(T(1280));
    EXPECT_NEAR((12.0 - in.offset) / in.scale * m.scale + m.offset, 0.3048, 1e-12);

    // An absent unit comes back as None with scale 1 and offset 0, which leaves a number unchanged
    // when applied.
    const auto unknown = ZUnitManager::GetUnitInfo(T(1285));
    EXPECT_EQ(unknown.unitType, U::None);
    EXPECT_DOUBLE_EQ(unknown.scale, 1.0);
    EXPECT_DOUBLE_EQ(unknown.offset, 0.0);
    const auto custom = ZUnitManager::GetUnitInfo(U::CustomUnit);
    EXPECT_EQ(custom.unitType, U::CustomUnit);
    EXPECT_DOUBLE_EQ(custom.scale, 1.0);
}

TEST_F(ZUnitManagerTest, WithoutUnitsOnlyTheCustomUnitExists)
{
    const QDomDocument doc = Parse("<Catalog><Sensors/></Catalog>");
    ZUnitManager::Initialize(doc.documentElement());
    EXPECT_EQ(ZUnitManager::GetUnitInfo(U::CustomUnit).unitType, U::CustomUnit);
    EXPECT_EQ(ZUnitManager::GetUnitInfo(U::Seconds).unitType, U::None);
    // With no table loaded, the default falls back to the base of the unit's group, here 5 * 256 =
    // 1280.
    EXPECT_EQ(ZUnitManager::GetDefaultMetricUnit(T(1281)), 1280);
}

TEST_F(ZUnitManagerTest, DefaultUnitsOfAGroup)
{
    const QDomDocument doc = LoadTestUnits();
    ZUnitManager::Initialize(doc.documentElement());
    // The group base is the unit number with its low byte cleared, so 0x2A05 falls back to 0x2A00.
    const struct
    {
        int unit;
        int metric;
        int us;
    } cases[] = {
        {1283, 1280, 1284},       // Default is the base unit, so the metric map holds nothing
        {1536, 1536, 1537},       // no Default
        {0x1002, 0x1000, 0x1001}, // temperature, US in degF
        {7937, 7936, 7936},       {0x8001, -1, -1}, // custom units have no group base
        {0x2A05, 0x2A00, 0x2A00},                   // unknown group: its own base
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ZUnitManager::GetDefaultMetricUnit(T(c.unit)), c.metric) << c.unit;
        EXPECT_EQ(ZUnitManager::GetDefaultUSCustomaryUnit(T(c.unit)), c.us) << c.unit;
    }
}

TEST_F(ZUnitManagerTest, DefaultTagsMayNameUnitsOfEarlierGroups)
{
    // Group 5 makes cm (1281) its default. Group 6 names m, a tag of group 5, and a US default
    // that no unit carries.
    const QDomDocument doc =
        Parse("<C><Units>"
              "<UnitGroup ID='5' Default='cm'><Unit ID='0' Tag='m'/><Unit ID='1' Tag='cm'/>"
              "</UnitGroup>"
              "<UnitGroup ID='6' Default='m' USDefault='nope'><Unit ID='0' Tag='N'/></UnitGroup>"
              "</Units></C>");
    ZUnitManager::Initialize(doc.documentElement());
    EXPECT_EQ(ZUnitManager::GetDefaultMetricUnit(T(1280)), 1281);
    EXPECT_EQ(ZUnitManager::GetDefaultMetricUnit(T(1281)), 1281);
    // A tag from group 5 names a default whose own group key is 1280, so group 6 is unaffected.
    EXPECT_EQ(ZUnitManager::GetDefaultMetricUnit(T(1536)), 1536);
    // The unresolved tag leaves no US default, so the group base 6 * 256 = 1536 is returned.
    EXPECT_EQ(ZUnitManager::GetDefaultUSCustomaryUnit(T(1536)), 1536);
    // Missing numbers read as 0.
    EXPECT_DOUBLE_EQ(ZUnitManager::GetUnitInfo(T(1281)).scale, 0.0);
}

TEST_F(ZUnitManagerTest, UnitListStopsAtTheFirstGap)
{
    const QDomDocument doc = LoadTestUnits();
    ZUnitManager::Initialize(doc.documentElement());

    // The list starts with a stale entry to show that the call replaces the contents instead of
    // appending.
    QList<ZData::UnitInfo> list{ZData::UnitInfo(U::Seconds, QStringLiteral("stale"))};
    ZUnitManager::GetUnitInfoListForMeasurement(T(1282), list);
    ASSERT_EQ(list.size(), 5); // 1285 is missing, so km (1286) is not listed
    EXPECT_EQ(list.first(), ZData::UnitInfo(U::Meters, QStringLiteral("m")));
    EXPECT_EQ(list.last().unitType, U::Feet);

    FakeCatalog catalog;
    ZUnitManager::SetUnitCatalog(&catalog);
    // 0x1F02 is 7938, yet the list starts at the group base 7936, which puts 7937 at index 1. Its
    // name now comes from the catalogue, not from the tag in the file.
    ZUnitManager::GetUnitInfoListForMeasurement(T(0x1F02), list);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(1), ZData::UnitInfo(U::KiloHertz, QStringLiteral("name7937")));

    // The list still holds three entries here, so an unknown group must clear it.
    ZUnitManager::GetUnitInfoListForMeasurement(T(0x2A00), list);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(ZUnitManagerTest, SensorMeasurementDefaultsAskTheCatalogueFirst)
{
    FakeCatalog catalog;
    catalog.doc = LoadTestUnits();
    ZUnitManager::SetUnitCatalog(&catalog);
    // Without an argument the root element is taken from the catalogue, which therefore has to be
    // set first.
    ZUnitManager::Initialize();
    EXPECT_DOUBLE_EQ(ZUnitManager::GetUnitInfo(T(1281)).scale, 100.0);

    catalog.answer = true;
    catalog.metric = T(1281);
    catalog.us = T(1283);
    EXPECT_EQ(ZUnitManager::GetDefaultMetricSensorMeasurementUnit(1, 2, U::Meters), 1281);
    EXPECT_EQ(ZUnitManager::GetDefaultUSCustomarySensorMeasurementUnit(1, 2, U::Meters), 1283);
    // The fake still offers 1281 and 1283, but a false answer must discard them and fall back to
    // the group defaults of the unit passed in.
    catalog.answer = false;
    EXPECT_EQ(ZUnitManager::GetDefaultMetricSensorMeasurementUnit(1, 2, U::Meters), 1280);
    EXPECT_EQ(ZUnitManager::GetDefaultUSCustomarySensorMeasurementUnit(1, 2, U::Meters), 1284);
}

TEST_F(ZUnitManagerTest, GroupsAndConvertibility)
{
    // No table is loaded in this test, so these answers rest on the unit numbers alone.
    EXPECT_TRUE(ZUnitManager::UnitsAreInSameGroup(T(1280), T(1282)));
    EXPECT_FALSE(ZUnitManager::UnitsAreInSameGroup(U::None, U::None));
    EXPECT_FALSE(ZUnitManager::UnitsAreInSameGroup(U::CustomUnit, U::CustomUnit));
    EXPECT_FALSE(ZUnitManager::UnitsAreInSameGroup(T(1280), T(1536)));
    // 257 lies in group 1 and 7937 in group 31. These two groups convert into each other in both
    // directions although they are not the same group.
    EXPECT_TRUE(ZUnitManager::UnitsAreConvertable(T(257), T(7937)));
    EXPECT_TRUE(ZUnitManager::UnitsAreConvertable(T(7936), T(259)));
    EXPECT_FALSE(ZUnitManager::UnitsAreConvertable(T(256), T(1280)));
    EXPECT_FALSE(ZUnitManager::UnitsAreConvertable(U::None, U::Hertz));
    EXPECT_EQ(ZUnitManager::GetUnitGroupBaseUnit(T(0x8001)), U::None);
    EXPECT_EQ(ZUnitManager::GetUnitGroupBaseUnit(T(1284)), 1280);
}

TEST_F(ZUnitManagerTest, GroupAndUnitNumbersBeyondTheirBitsAreIgnored)
{
    // 16777216 * 256 does not fit an int; 256 would spill into the group's bits.
    const QDomDocument doc = Parse("<C><Units>"
                                   "<UnitGroup ID='16777216'><Unit ID='1' Tag='wrapped'/></UnitGroup>"
                                   "<UnitGroup ID='-1'><Unit ID='1' Tag='negative'/></UnitGroup>"
                                   "<UnitGroup ID='5'><Unit ID='256' Tag='spilled'/><Unit ID='1' Tag='cm'/>"
                                   "</UnitGroup>"
                                   "</Units></C>");
    ZUnitManager::Initialize(doc.documentElement());
    // 16777216 * 256 is 2^32, whose low 32 bits are 0, so a wrapped group would have stored its
    // unit as 1.
    EXPECT_EQ(ZUnitManager::GetUnitInfo(T(1)).unitType, U::None);
    // 5 * 256 + 256 is 1536, the base of group 6, where the spilled unit would have landed.
    EXPECT_EQ(ZUnitManager::GetUnitInfo(T(1536)).unitType, U::None);
    // A rejected unit must not stop the loading of the units after it in the same group.
    EXPECT_EQ(ZUnitManager::GetUnitInfo(T(1281)).unitType, T(1281));
}
