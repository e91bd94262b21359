#include "CatalogueTestSupport.h"
#include <QTextCodec>
#include <gtest/gtest.h>

using CatalogueTest::LogCapture;
using CatalogueTest::Parse;

namespace
{
const char* const kInfoCatalog = R"(<Catalog>
  <Sensors><Sensor ID="7" Tag="Motion" IconID="12"/><Sensor ID="8" Tag="Untranslated"/></Sensors>
  <Units><UnitGroup ID="5"><Unit ID="0" Tag="m"/><Unit ID="1" Tag="cm"/></UnitGroup></Units>
  <GenericMeasurements><Measurement ID="0" Tag="None"/><Measurement ID="6" Tag="Position"/>
    <Measurement ID="7" Tag="Mystery"/></GenericMeasurements>
</Catalog>)";

// One string file exercising every section and the line rules.
QString StringFile()
{
    return QString::fromUtf8("Before=dropped, no section yet\n"
                             "[SensorStrings]\n"
                             "Motion=\n"
                             "Cart=Glidecart\r\n"
                             "Repeated=first\n"
                             "Repeated=last\n"
                             "Equation=a=b\n"
                             "=no key\n"
                             "a comment line\n"
                             "[UnitStrings] \n"
                             "Still=in sensors\n"
                             "[Unknown]\n"
                             "Also=in sensors\n"
                             "[MeasurementStrings]\n"
                             "Position = Position\n"
                             "Lone=carriage\rreturn\n"
                             "Repeated=measurement\n"
                             "[UnitStrings]\n"
                             "m=metres\n"
                             "[GenericMeasurementStrings]\n"
                             "Position=Lage\n"
                             "[SymbolStrings]\n"
                             "Position=x\n"
                             "[InterfaceStrings]\n"
                             "Quarto=Quarto interface\n"
                             "[DescriptionStrings]\n"
                             "Motion=Ultrasonic ranger °\n") +
           // 300 characters: read as 256 and 44, each with a key of its own.
           "Long=" + QString(251, 'v') + "Rest=" + QString(39, 'w') + "\n";
}

class ZHWResourceInfoTest : public CatalogueTest::CatalogueFolderTest
{
protected:
    void SetUp() override
    {
        CatalogueFolderTest::SetUp();
        DatasheetManager::instance()->SetDocument(Parse(kInfoCatalog));
        DatasheetManager::instance()->SummarizeSensors();
    }
};
} // namespace

TEST_F(ZHWResourceInfoTest, ReadsTheStringFileInEachEncoding)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
    } encodings[] = {
        {"UTF-8", StringFile().toUtf8()},
        {"UTF-8 with BOM", QByteArray("\xEF\xBB\xBF") + StringFile().toUtf8()},
        {"UTF-16LE", QTextCodec::codecForName("UTF-16LE")->fromUnicode(QChar(0xFEFF) + StringFile())},
        {"UTF-16BE", QTextCodec::codecForName("UTF-16BE")->fromUnicode(QChar(0xFEFF) + StringFile())},
        {"UTF-32LE", QTextCodec::codecForName("UTF-32LE")->fromUnicode(QChar(0xFEFF) + StringFile())},
    };
    auto* info = ZHWResourceInfo::Instance();
    for (const auto& e : encodings)
    {
        WriteSensorFile("DatasheetStrings_enu.txt", e.bytes);
        info->Initialize();
        EXPECT_EQ(info->GetLocalizedSensorName(QStringLiteral("Cart")), "Glidecart") << e.name;
        EXPECT_EQ(info->GetLocalizedUnitName(ZData::UnitType::Meters), "metres") << e.name;
        EXPECT_EQ(info->GetLocalizedDescription("Motion"), QString::fromUtf8("Ultrasonic ranger °"))
            << e.name;
        EXPECT_EQ(info->GetLocalizedDescription("Long"), QString(251, 'v')) << e.name;
        EXPECT_EQ(info->GetLocalizedDescription("Rest"), QString(39, 'w')) << e.name;
    }
}

TEST_F(ZHWResourceInfoTest, LinesKeysAndSections)
{
    auto* info = ZHWResourceInfo::Instance();
    info->ReadStringFile(StringFile().toUtf8());
    EXPECT_EQ(info->GetLocalizedSensorName(QStringLiteral("Motion")),
              "?Motion%1?"); // an empty text is missing
    EXPECT_EQ(info->GetLocalizedSensorName(QStringLiteral("Repeated")), "last");
    EXPECT_EQ(info->GetLocalizedSensorMeasurementName("Repeated"), "measurement");
    EXPECT_EQ(info->GetLocalizedSensorName(QStringLiteral("Equation")), "a=b");
    EXPECT_EQ(info->GetLocalizedSensorName(QStringLiteral("Before")), "?Before%1?");
    // A header with a trailing blank, or an unknown header, leaves the section as it was.
    EXPECT_EQ(info->GetLocalizedSensorName(QStringLiteral("Still")), "in sensors");
    EXPECT_EQ(info->GetLocalizedSensorName(QStringLiteral("Also")), "in sensors");
    // Keys and texts are verbatim; a lone carriage return stays in the line.
    EXPECT_EQ(info->GetLocalizedSensorMeasurementName("Position"), "?Position?");
    EXPECT_EQ(info->GetLocalizedSensorMeasurementName("Position "), " Position");
    EXPECT_EQ(info->GetLocalizedSensorMeasurementName("Lone"), "carriage\rreturn");
}

TEST_F(ZHWResourceInfoTest, LookupsAndTheirNotFoundForms)
{
    auto* info = ZHWResourceInfo::Instance();
    info->ReadStringFile(StringFile().toUtf8());

    EXPECT_EQ(info->GetLocalizedSensorName(QString()), "?%1?");
    EXPECT_EQ(info->GetLocalizedSensorName(7), "?Motion?");
    EXPECT_EQ(info->GetLocalizedSensorName(9071), "?sensor9071?");
    EXPECT_EQ(info->GetLocalizedMeasurementSymbolName("Position"), "x");
    EXPECT_EQ(info->GetLocalizedMeasurementSymbolName(""), "");
    EXPECT_EQ(info->GetLocalizedDescription(""), "");
    EXPECT_EQ(info->GetLocalizedDescription("Nothing"), "?Nothing?");

    EXPECT_EQ(info->GetLocalizedInterfaceName("Quarto"), "Quarto interface");
    EXPECT_EQ(info->GetLocalizedInterfaceName("Trio"), "Trio");
    EXPECT_EQ(info->GetLocalizedInterfaceName(""), "");

    EXPECT_EQ(info->GetLocalizedGenericMeasurementName("Position"), "Lage");
    EXPECT_EQ(info->GetLocalizedGenericMeasurementName("None"), "");
    EXPECT_EQ(info->GetLocalizedGenericMeasurementName(""), "");
    EXPECT_EQ(info->GetLocalizedGenericMeasurementName("Speed"), "?Speed?");
    EXPECT_EQ(info->GetLocalizedGenericMeasurementName(6), "Lage");
    EXPECT_EQ(info->GetLocalizedGenericMeasurementName(0), "");
    EXPECT_EQ(info->GetLocalizedGenericMeasurementName(7), "?Mystery?");
    EXPECT_EQ(info->GetLocalizedGenericMeasurementName(99), "");
    info->ReadStringFile("[GenericMeasurementStrings]\nNone=no type\n");
    EXPECT_EQ(info->GetLocalizedGenericMeasurementName("None"), "no type");

    using U = ZData::UnitType;
    EXPECT_EQ(info->GetLocalizedUnitName(U::Centimeters), "?cm?");
    EXPECT_EQ(info->GetLocalizedUnitName(static_cast<U::Enum>(0x0302)), "?unit3:2?");
    for (int unit : {0x8001, 0, -1})
        EXPECT_EQ(info->GetLocalizedUnitName(static_cast<U::Enum>(unit)), "") << unit;
}

TEST_F(ZHWResourceInfoTest, ResourceFolders)
{
    auto* info = ZHWResourceInfo::Instance();
    ZModuleInstance::SetCommonResourcePath("res/common/");
    {
        LogCapture log;
        EXPECT_EQ(info->GetSensorDataSheetPath(), "res/common//Sensors/");
        EXPECT_EQ(log.lines(),
                  (QStringList{"commonResourceDir = \"res/common/\"", "mDatasheetFolderName = \"Sensors\""}));
    }
    EXPECT_EQ(info->GetHardwareImagePath(), "res/common/Hardware/");
    EXPECT_EQ(info->GetFirmwarePath(), QDir::currentPath() + "/res/common/Firmware/");
    EXPECT_EQ(info->GetSensorIconFileName(7), "res/common/Hardware/Icon12.ico");
    EXPECT_EQ(info->GetSensorIconFileName(8), "");
    EXPECT_EQ(info->GetSensorIconFileName(99), "");

    ZModuleInstance::SetCommonResourcePath("/opt/./kj/../kavri");
    EXPECT_EQ(info->GetFirmwarePath(), "/opt/kavri/Firmware/");
}

TEST_F(ZHWResourceInfoTest, StringFileOfTheCurrentLanguageOnly)
{
    WriteSensorFile("DatasheetStrings_enu.txt", "[SensorStrings]\nCart=Glidecart\n");
    WriteSensorFile("DatasheetStrings_dex.txt", "[SensorStrings]\nCart=Wagen\n");
    auto* info = ZHWResourceInfo::Instance();

    UseLanguage("dex");
    info->Initialize();
    EXPECT_EQ(info->GetLocalizedSensorName(QStringLiteral("Cart")), "Wagen");

    // A language without a string file leaves every map empty.
    UseLanguage("jpn");
    info->Initialize();
    EXPECT_EQ(info->GetLocalizedSensorName(QStringLiteral("Cart")), "?Cart%1?");
}

TEST_F(ZHWResourceInfoTest, SuffixOutsideTheLanguageTableReadsNoFile)
{
    WriteSensorFile("DatasheetStrings_enu.txt", "[SensorStrings]\nCart=Glidecart\n");
    // No string tables: the system's "enu" is chosen, but no table lists it.
    ZModuleInstance::SetResourcePath(QDir(PathOf("no-tables")));
    UseLanguage("enu");
    ASSERT_EQ(ZLocaleSettings::sLocaleSettingsInstance.GetCompleteFilenameSuffix(), "enu");
    auto* info = ZHWResourceInfo::Instance();
    info->Initialize();
    EXPECT_EQ(info->GetLocalizedSensorName(QStringLiteral("Cart")), "?Cart%1?");

    for (const char* suffix : {"", "../Sensors/DatasheetStrings_enu", "enu/..", "ENU", "xyz"})
        EXPECT_FALSE(ZHWResourceInfo::IsKnownLanguageSuffix(suffix)) << suffix;
    ZModuleInstance::SetResourcePath(QDir(":/Resources"));
    UseLanguage("enu");
    EXPECT_TRUE(ZHWResourceInfo::IsKnownLanguageSuffix("enu"));
    EXPECT_TRUE(ZHWResourceInfo::IsKnownLanguageSuffix("tha"));
    EXPECT_FALSE(ZHWResourceInfo::IsKnownLanguageSuffix("../enu"));
}
