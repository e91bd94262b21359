/*
 * Loads generated data sheets by name, checks the success flag and error code of the load, and
 * compares what the sheet writes into a "Sensor" XML element with literal values. Most tests go
 * through a small helper that loads, saves and keeps the resulting element. The later ones read
 * the loaded sheet directly or go through the catalogue, which obtains its reader from a
 * process-wide hook. Tests that install that hook set it back to null at their end, so the order
 * in which the tests run does not matter to them.
 */
#include "CMemParser.h"
#include "DataSheet.h"
#include "DataSheetMeasurement.h"
#include "DatasheetManager.h"
#include "GeneratedDataSheets.h"
#include "RawDataSheetHook.h"

#include <QDomDocument>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
QByteArray Sheet(const char* name)
{
    return KavriTest::GeneratedDataSheet(name);
}

// Loads a sheet and renders it into a fresh "Sensor" element.
struct Rendered
{
    // The element is a handle on a node of this document's tree, so the document is kept beside it
    // for as long as the element is read.
    QDomDocument document;
    QDomElement sensor;
    bool loaded = false;
    uint32_t error = 0;

    explicit Rendered(const char* name)
    {
        DataSheet sheet;
        loaded = sheet.Load(Sheet(name));
        error = sheet.GetError();
        sensor = document.createElement(QStringLiteral("Sensor"));
        document.appendChild(sensor);
        // After a failed load the element stays without attributes, so tests assert `loaded`
        // before they compare anything.
        if (loaded)
            sheet.Save(sensor);
    }
    // For an ID that is not there this gives a null element, whose attributes read as empty
    // strings rather than raising an error.
    QDomElement Measurement(int id) { return DataSheet::FindMeasurement(sensor, id); }
};
} // namespace

TEST(DataSheet, LoadsOrFailsWithItsCause)
{
    // The keys are pointers, so the rows run in address order and not as listed. That is harmless
    // because every row loads its own sheet into a new object.
    const std::map<const char*, uint32_t> expected = {
        {"float_20000", 0},
        {"fixed_19999", 0},
        {"size_8192", 0},
        {"size_8193", DataSheet::kErrorTooLarge},
        {"size_above_maximum", DataSheet::kErrorTooLarge},
        {"count_32", 0},
        {"count_33", DataSheet::kErrorTooManyMeasurements},
        {"bad_checksum", DataSheet::kErrorChecksum},
        {"size_field_mismatch", DataSheet::kErrorSizeMismatch},
        {"full_v2", 0},
        {"bad_extension_checksum", DataSheet::kErrorChecksum},
        {"extension_record_too_long", DataSheet::kErrorBadData},
        {"extension_size_4", 0},
        {"version_1_05", 0},
    };
    for (const auto& [name, error] : expected)
    {
        DataSheet sheet;
        // The return value and the error code must agree: Load is true exactly when the expected
        // code is 0.
        EXPECT_EQ(sheet.Load(Sheet(name)), error == 0) << name;
        EXPECT_EQ(sheet.GetError(), error) << name;
    }
}

TEST(DataSheet, SensorIDsOfTheFloatRangesReadFloats)
{
    struct Row
    {
        const char* name;
        const char* floatParams;
    };
    // The four IDs sit on both sides of both limits: 20000 and 30999 read as floats, 19999 and
    // 31000 do not, so the range includes its two ends.
    for (const Row& row :
         {Row{"float_20000", "1"}, Row{"float_30999", "1"}, Row{"fixed_19999", "0"}, Row{"fixed_31000", "0"}})
    {
        Rendered rendered(row.name);
        ASSERT_TRUE(rendered.loaded) << row.name;
        EXPECT_EQ(rendered.sensor.attribute("FloatParams"), QLatin1String(row.floatParams)) << row.name;
        // The same values are packed in both forms, so both read back alike.
        EXPECT_EQ(rendered.Measurement(1).attribute("Params"), QStringLiteral("1.5,-2.25,0.125,4"))
            << row.name;
        // 0.5 has an exact binary form, so the doubles can be compared for equality without a
        // tolerance.
        EXPECT_EQ(rendered.Measurement(1).attribute("Accuracy").toDouble(), 0.5) << row.name;
    }
}

TEST(DataSheet, RendersTheSensorAttributes)
{
    Rendered rendered("full_v2");
    ASSERT_TRUE(rendered.loaded);
    const QDomElement& s = rendered.sensor;
    EXPECT_EQ(s.attribute("ID"), "5000");
    EXPECT_EQ(s.attribute("Class"), "3");
    EXPECT_EQ(s.attribute("Version"), "2.1");
    EXPECT_EQ(s.attribute("Model"), "TST-1");
    EXPECT_EQ(s.attribute("Name"), "Test Sensor");
    EXPECT_EQ(s.attribute("Latency"), "7");
    EXPECT_EQ(s.attribute("Warmup"), "3000");
    EXPECT_EQ(s.attribute("MinRate"), "5s");
    EXPECT_EQ(s.attribute("MaxRate"), "100Hz");
    EXPECT_EQ(s.attribute("DefaultRate"), "20Hz");
    // The icon is written as lower-case hex with two digits a byte, so the 32 bytes 00 to 1f make
    // 64 digits.
    EXPECT_EQ(s.attribute("Icon"), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
}

TEST(DataSheet, MeasurementsComeOutInIDOrderWithTheirTypes)
{
    Rendered rendered("full_v2");
    ASSERT_TRUE(rendered.loaded);
    std::vector<int> ids;
    // Walking the siblings records document order, which a lookup by ID could not show.
    for (QDomElement m = rendered.sensor.firstChildElement("Measurement"); !m.isNull();
         m = m.nextSiblingElement("Measurement"))
        ids.push_back(m.attribute("ID").toInt());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    struct Row
    {
        int id;
        const char* type;
        const char* dataSize;
        const char* params;
        const char* inputs;
    };
    // An empty string here matches an absent attribute as well as an empty one, since both read
    // back as "". Inputs holds the IDs of other measurements in the same sheet: row 4 combines 2
    // and 3, and row 3 itself builds on 2.
    const Row rows[] = {
        {1, "Direct", "4", "", ""},
        {2, "RawAnalog", "2", "", ""},
        {3, "UserCal", "", "1,2,3,4", "2"},
        {4, "TwoInputCombo", "", "1,0,0,1", "2,3"},
        {5, "", "", "0.5,2", "2"},
        {6, "", "", "", "2"},
        {7, "Smooth", "", "3", "2"},
        {8, "", "", "", ""},
        {9, "", "", "", ""},
    };
    for (const Row& row : rows)
    {
        const QDomElement m = rendered.Measurement(row.id);
        // Without this check a missing measurement would pass the comparisons whose expected text
        // is empty, as in row 8.
        ASSERT_FALSE(m.isNull()) << row.id;
        EXPECT_EQ(m.attribute("Type"), QLatin1String(row.type)) << row.id;
        EXPECT_EQ(m.attribute("DataSize"), QLatin1String(row.dataSize)) << row.id;
        EXPECT_EQ(m.attribute("Params"), QLatin1String(row.params)) << row.id;
        EXPECT_EQ(m.attribute("Inputs"), QLatin1String(row.inputs)) << row.id;
    }
    EXPECT_EQ(rendered.Measurement(3).attribute("CalFlags"), "1,0,1,0");
    EXPECT_EQ(rendered.Measurement(1).attribute("Units"), QStringLiteral("\u00b0C"));
    EXPECT_EQ(rendered.Measurement(1).attribute("Display"), "Digits");
    // Measurement 8 shows the fallback: its display renders as the text "Unknown" and the load
    // still succeeds.
    EXPECT_EQ(rendered.Measurement(8).attribute("Display"), "Unknown");
    EXPECT_EQ(rendered.Measurement(2).attribute("Minimum").toDouble(), -10.0);
    EXPECT_EQ(rendered.Measurement(2).attribute("TypicalMax").toDouble(), 5.0);
}

TEST(DataSheet, TheFlagsByteFollowsTheVersion)
{
    struct Row
    {
        const char* sheet;
        int id;
        const char* visible;
        const char* internal;
        const char* roamexDefault;
        const char* roamexDisplay;
        const char* zeroOnRead;
        const char* offsetZero;
    };
    // In the first two rows the attributes come from separate bits. 0xC5 sets bits 0, 2, 6 and 7
    // and four attributes are 1; 0x4A sets bits 1, 3 and 6 and three are 1. Bit 6 is the one bit
    // common to both, and ZeroOnRead the one attribute that is 1 in both. In version 1.05 the byte
    // is a single value: non-zero turns on VisibleSds and RoamexDefault together, while
    // RoamexDisplay is 1 either way.
    const Row rows[] = {
        {"full_v2", 2, "1", "0", "1", "0", "1", "1"},      // bits 0xC5
        {"version_0_00", 1, "0", "1", "0", "1", "1", "0"}, // bits 0x4A
        {"version_1_05", 1, "1", "0", "1", "1", "0", "0"}, // one value, non-zero
        {"version_1_05_flag_zero", 1, "0", "0", "0", "1", "0", "0"},
    };
    for (const Row& row : rows)
    {
        Rendered rendered(row.sheet);
        ASSERT_TRUE(rendered.loaded) << row.sheet;
        const QDomElement m = rendered.Measurement(row.id);
        EXPECT_EQ(m.attribute("VisibleSds"), QLatin1String(row.visible)) << row.sheet;
        EXPECT_EQ(m.attribute("Internal"), QLatin1String(row.internal)) << row.sheet;
        EXPECT_EQ(m.attribute("RoamexDefault"), QLatin1String(row.roamexDefault)) << row.sheet;
        EXPECT_EQ(m.attribute("RoamexDisplay"), QLatin1String(row.roamexDisplay)) << row.sheet;
        EXPECT_EQ(m.attribute("ZeroOnRead"), QLatin1String(row.zeroOnRead)) << row.sheet;
        EXPECT_EQ(m.attribute("OffsetZero"), QLatin1String(row.offsetZero)) << row.sheet;
    }
}

TEST(DataSheet, TheExtensionGivesCommandsAndTexts)
{
    DataSheet sheet;
    ASSERT_TRUE(sheet.Load(Sheet("full_v2")));
    using Commands = std::vector<std::pair<uint8_t, uint8_t>>;
    EXPECT_EQ(sheet.GetSupportedCommands(), (Commands{{0x21, 4}, {0x22, 8}}));
    EXPECT_EQ(sheet.GetSensorText(), QStringLiteral("Sensor text"));
    ASSERT_NE(sheet.FindMeasurement(7), nullptr);
    // Comparing pointers shows that the input is the sheet's own measurement object and not a copy
    // of it.
    EXPECT_EQ(sheet.FindMeasurement(7)->GetTypeDescriptor().GetInputMeasurement(), sheet.FindMeasurement(2));
    // Measurement 4 has two inputs, 2 and 3, and reports no single input measurement.
    EXPECT_EQ(sheet.FindMeasurement(4)->GetTypeDescriptor().GetInputMeasurement(), nullptr);
    EXPECT_EQ(sheet.FindMeasurement(9)->GetTypeDescriptor().GetText(), QStringLiteral("abc"));
    EXPECT_EQ(sheet.FindMeasurement(42), nullptr);

    QDomDocument document;
    QDomElement sensor = document.createElement("Sensor");
    ASSERT_TRUE(sheet.Save(sensor));
    const QDomElement command = sensor.firstChildElement("SupportedCmd");
    // The ID is written in decimal, so command 0x21 becomes 33. The first child is the first entry
    // of the command list above.
    EXPECT_EQ(command.attribute("ID"), "33");
    EXPECT_EQ(command.attribute("Size"), "4");
}

TEST(DataSheet, OlderVersionsAndAShortExtensionReadNoExtension)
{
    // Both sheets load without error and simply list no commands: one has an older version, the
    // other an extension too short to hold any.
    for (const char* name : {"version_1_05", "extension_size_4"})
    {
        DataSheet sheet;
        EXPECT_TRUE(sheet.Load(Sheet(name))) << name;
        EXPECT_TRUE(sheet.GetSupportedCommands().empty()) << name;
    }
}

TEST(DataSheet, VersionTextsReadAtMostFourCharacters)
{
    EXPECT_EQ(DataSheet::GetVersion("2.01"), 0x20001u);
    // The first four characters are "10.1", giving 10 in the upper 16 bits and 1 in the lower:
    // 0xA0001. The minor part is read as a number, so "2.01" and "2.1" both give 0x20001, while
    // "1.05" gives 0x10005.
    EXPECT_EQ(DataSheet::GetVersion("10.12"), 0xA0001u);
    EXPECT_EQ(DataSheet::GetVersion("2.1"), 0x20001u);
    EXPECT_EQ(DataSheet::GetVersion("1.05"), 0x10005u);
    EXPECT_EQ(DataSheet::GetVersion(""), 0u);
    EXPECT_EQ(DataSheet::GetVersion(nullptr), 0u);
    Rendered rendered("version_2_1_nul");
    ASSERT_TRUE(rendered.loaded);
    EXPECT_EQ(rendered.sensor.attribute("Version"), "2.1");
}

TEST(DataSheet, EveryTruncationOfAValidSheetFailsCleanly)
{
    for (const char* name : {"full_v2", "count_32", "float_20000"})
    {
        const QByteArray whole = Sheet(name);
        // The loop starts with an empty sheet and stops one byte short of the whole, which is the
        // one length that would load.
        for (int length = 0; length < whole.size(); ++length)
        {
            // A copy of exactly `length` bytes, so reading past it is caught by the sanitizers.
            const QByteArray cut(whole.constData(), length);
            DataSheet sheet;
            EXPECT_FALSE(sheet.Load(cut)) << name << " cut at " << length;
            EXPECT_NE(sheet.GetError(), 0u) << name << " cut at " << length;
        }
    }
}

TEST(DataSheet, TheCatalogueReachesTheReaderThroughItsHook)
{
    // The hook is process-wide, so it is cleared first to prove that Create gives null until the
    // catalogue hook is installed.
    RawDataSheetHook::Install(nullptr);
    EXPECT_EQ(RawDataSheetHook::Create(), nullptr);
    DataSheet::InstallCatalogueHook();
    ASSERT_TRUE(RawDataSheetHook::IsInstalled());
    std::unique_ptr<IRawDataSheet> reader = RawDataSheetHook::Create();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->Load(Sheet("fixed_19999")));
    QDomDocument document;
    QDomElement sensor = document.createElement("Sensor");
    EXPECT_TRUE(reader->Save(sensor));
    EXPECT_EQ(sensor.attribute("ID"), "19999");
    // Clearing the hook again keeps the installed reader from reaching later tests.
    RawDataSheetHook::Install(nullptr);
}

TEST(DataSheet, FindsMeasurementElementsByDecimalID)
{
    QDomDocument document;
    // The document holds three traps for a lookup of ID 3: another element name with the same ID,
    // an ID written as 0x3, and a duplicate. The match must be the first decimal one, recognised
    // by its Name "a".
    ASSERT_TRUE(
        document.setContent(QStringLiteral("<Sensor><Other ID='3'/><Measurement ID='0x3'/><Measurement "
                                           "ID='3' Name='a'/><Measurement ID='3'/></Sensor>")));
    QDomElement sensor = document.documentElement();
    EXPECT_EQ(DataSheet::FindMeasurement(sensor, 3).attribute("Name"), "a");
    EXPECT_TRUE(DataSheet::FindMeasurement(sensor, 4).isNull());
}

TEST(DataSheet, TheCatalogueImportsARealDataSheetIntoAnEntry)
{
    DataSheet::InstallCatalogueHook();
    QDomDocument document;
    QDomElement sensor = document.createElement("Sensor");
    // The path is given with a folder, and the FileName attribute checked below keeps its last
    // part.
    EXPECT_TRUE(DatasheetManager::ImportRawDS("sheets/fixed_19999.ds", Sheet("fixed_19999"), sensor));
    EXPECT_EQ(sensor.attribute("ID"), "19999");
    EXPECT_EQ(sensor.attribute("FileName"), "fixed_19999.ds");
    EXPECT_EQ(sensor.attribute("IconID"), "0");
    EXPECT_FALSE(sensor.hasAttribute("Name"));
    EXPECT_FALSE(sensor.attribute("Tag").isEmpty());
    EXPECT_FALSE(sensor.firstChildElement("Measurement").isNull());

    QDomElement untouched = document.createElement("Sensor");
    // Bytes that are no data sheet make the import fail before it writes anything, so the caller's
    // element keeps zero attributes.
    EXPECT_FALSE(DatasheetManager::ImportRawDS("x.ds", QByteArray("not a data sheet"), untouched));
    EXPECT_EQ(untouched.attributes().count(), 0);
    RawDataSheetHook::Install(nullptr);
}
