#include "CatalogueTestSupport.h"
#include "SourcePath.h"
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTextCodec>
#include <gtest/gtest.h>

using CatalogueTest::LogCapture;
using U = ZData::UnitType;

namespace
{
// The catalogue and string files the build generates beside the program.
class ShippedCatalogueTest : public CatalogueTest::CatalogueFolderTest
{
protected:
    void SetUp() override
    {
        CatalogueFolderTest::SetUp();
        ZModuleInstance::SetCommonResourcePath(KavriTest::CommonResourcePath());
        ASSERT_GT(DatasheetManager::instance()->SummarizeSensors(), 0);
    }

    static QDomElement Root() { return DatasheetManager::instance()->GetDocument().documentElement(); }

    static QList<QDomElement> Children(const QDomElement& parent, const QString& name)
    {
        QList<QDomElement> list;
        for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
            list.append(e);
        return list;
    }

    static QList<QDomElement> Sensors() { return Children(Root().firstChildElement("Sensors"), "Sensor"); }

    static QDomElement Measurement(int sensorID, int measurementID)
    {
        QDomElement sensor;
        if (!DatasheetManager::instance()->GetDatasheet(sensorID, sensor))
            return QDomElement();
        for (const QDomElement& m : Children(sensor, "Measurement"))
        {
            if (m.attribute("ID").toInt() == measurementID)
                return m;
        }
        return QDomElement();
    }
};
} // namespace

TEST_F(ShippedCatalogueTest, EverySensorIsSummarizedWithAnEnglishName)
{
    auto* dm = DatasheetManager::instance();
    QSet<int> ids;
    for (const QDomElement& s : Sensors())
    {
        const int id = s.attribute("ID").toInt();
        EXPECT_FALSE(ids.contains(id)) << "sensor " << id << " twice";
        ids.insert(id);
        const DatasheetSummaryItem* item = dm->FindSummaryItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_FALSE(item->name.startsWith('?')) << id << " " << item->name.toStdString();
        EXPECT_FALSE(ZHWResourceInfo::Instance()->GetLocalizedSensorName(id).startsWith('?')) << id;
    }
}

TEST_F(ShippedCatalogueTest, EveryTagHasAnEnglishText)
{
    auto* info = ZHWResourceInfo::Instance();
    for (const QDomElement& s : Sensors())
    {
        for (const QDomElement& m : Children(s, "Measurement"))
        {
            const QString where = s.attribute("ID") + "/" + m.attribute("ID");
            EXPECT_FALSE(info->GetLocalizedSensorMeasurementName(m.attribute("NameTag")).startsWith('?'))
                << where.toStdString();
            EXPECT_FALSE(info->GetLocalizedMeasurementSymbolName(m.attribute("SymbolTag")).startsWith('?'))
                << where.toStdString();
            EXPECT_FALSE(info->GetLocalizedGenericMeasurementName(m.attribute("MeasType")).startsWith('?'))
                << where.toStdString();
        }
    }
    // An interface name without text shows its bare tag, so the English file itself is asked.
    QFile english(KavriTest::CommonResourcePath() + "/Sensors/DatasheetStrings_enu.txt");
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    const QByteArray bytes = english.readAll();
    const QString strings = QTextCodec::codecForUtfText(bytes)->toUnicode(bytes);
    for (const QDomElement& i : Children(Root().firstChildElement("Interfaces"), "Interface"))
    {
        EXPECT_TRUE(strings.contains("\n" + i.attribute("NameTag") + "=")) << i.attribute("ID").toStdString();
        for (const QDomElement& c : Children(i, "Channel"))
        {
            EXPECT_FALSE(info->GetLocalizedSensorName(c.attribute("NameTag")).startsWith('?'))
                << i.attribute("ID").toStdString() << " channel " << c.attribute("ID").toStdString();
        }
    }
    for (const QDomElement& o : Children(Root().firstChildElement("Outputs"), "Output"))
        EXPECT_FALSE(info->GetLocalizedSensorName(o.attribute("NameTag")).startsWith('?'));
    for (const char* tag :
         {"GlideFanAccessory", "GlidecartRedQualifier", "GlidecartBlueQualifier", "GlidecartRedQualifierOrd",
          "GlidecartBlueQualifierOrd", "DAPortJoin", "NoChannelID", "MultiChanJoin"})
        EXPECT_NE(info->GetLocalizedInterfaceName(tag), tag);
    for (const char* tag : {"Time", "time", "DateTimeMeas", "DateTimeMeasSN", "Index", "Wavelength"})
        EXPECT_FALSE(info->GetLocalizedSensorMeasurementName(tag).startsWith('?')) << tag;
    for (const char* tag : {"t", "DateTimeSymbol", "wavelen"})
        EXPECT_FALSE(info->GetLocalizedMeasurementSymbolName(tag).startsWith('?')) << tag;
}

TEST_F(ShippedCatalogueTest, UnitsAreNumberedAsTheDataTypesAndCoverTheDatasheetTable)
{
    auto* dm = DatasheetManager::instance();
    const struct
    {
        const char* tag;
        U::Enum type;
    } named[] = {
        {"s", U::Seconds},         {"ms", U::Milliseconds}, {"us", U::Microseconds}, {"minutes", U::Minutes},
        {"hours", U::Hours},       {"days", U::Days},       {"m", U::Meters},        {"cm", U::Centimeters},
        {"mm", U::Millimeters},    {"in", U::Inches},       {"ft", U::Feet},         {"km", U::Kilometers},
        {"um", U::Micrometers},    {"nm", U::Nanometers},   {"N", U::Newtons},       {"lbs", U::Pounds},
        {"Hz", U::Hertz},          {"kHz", U::KiloHertz},   {"MHz", U::MegaHertz},   {"GHz", U::GigaHertz},
        {"Unitless", U::Unitless},
    };
    for (const auto& n : named)
        EXPECT_EQ(dm->GetUnitTypeFromUnitTag(n.tag), n.type) << n.tag;

    for (const QString& tag : DatasheetManager::GetDatasheetUnitTags())
        EXPECT_NE(dm->GetUnitTypeFromUnitTag(tag), U::None) << tag.toStdString();

    // Every unit has a name, and the catalogue's units feed the unit manager.
    for (const QDomElement& g : Children(Root().firstChildElement("Units"), "UnitGroup"))
    {
        for (const QDomElement& u : Children(g, "Unit"))
        {
            const auto type =
                static_cast<U::Enum>(g.attribute("ID").toInt() * 256 + u.attribute("ID").toInt());
            EXPECT_EQ(dm->GetUnitTagFromUnitType(type), u.attribute("Tag"));
            if (type != U::Unitless)
            {
                EXPECT_FALSE(ZHWResourceInfo::Instance()->GetLocalizedUnitName(type).startsWith('?'))
                    << u.attribute("Tag").toStdString();
            }
        }
    }
    double scale = 0;
    double offset = 0;
    ASSERT_TRUE(dm->GetUnitScaleAndOffset(U::Meters, U::Centimeters, scale, offset));
    EXPECT_DOUBLE_EQ(scale, 100.0);
    ASSERT_TRUE(dm->GetUnitScaleAndOffset(dm->GetUnitTypeFromUnitTag("DegC"),
                                          dm->GetUnitTypeFromUnitTag("DegF"), scale, offset));
    EXPECT_DOUBLE_EQ(scale, 1.8);
    EXPECT_DOUBLE_EQ(offset, 32.0);
}

TEST_F(ShippedCatalogueTest, MeasurementsReferToKnownUnitsTypesAndInputs)
{
    auto* dm = DatasheetManager::instance();
    for (const QDomElement& s : Sensors())
    {
        QSet<int> ids;
        for (const QDomElement& m : Children(s, "Measurement"))
            ids.insert(m.attribute("ID").toInt());
        for (const QDomElement& m : Children(s, "Measurement"))
        {
            const std::string where = (s.attribute("ID") + "/" + m.attribute("ID")).toStdString();
            EXPECT_NE(dm->GetUnitTypeFromUnitTag(m.attribute("UnitType")), U::None) << where;
            EXPECT_NE(dm->GetUnitTypeFromUnitTag(m.attribute("IndUnitType", "s")), U::None) << where;
            for (const char* generic : {"MeasType", "IndMeasType"})
            {
                if (m.hasAttribute(generic))
                {
                    EXPECT_NE(dm->GetGenericMeasurementTypeFromTag(m.attribute(generic)), -1) << where;
                }
            }
            for (const QString& input : m.attribute("Inputs").split(',', Qt::SkipEmptyParts))
                EXPECT_TRUE(ids.contains(input.toInt())) << where << " input " << input.toStdString();
            if (!m.hasAttribute("TimerTest"))
            {
                EXPECT_TRUE(m.hasAttribute("Type")) << where;
            }
        }
    }
}

TEST_F(ShippedCatalogueTest, GroupsParseAndHoldTheDevicesTheHardwareAsksFor)
{
    auto* dm = DatasheetManager::instance();
    LogCapture log;
    for (const QDomElement& g : Children(Root().firstChildElement("SensorGroups"), "Group"))
        dm->IsSensorInGroup(0, g.attribute("ID").toInt());
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

    const struct
    {
        int group;
        QList<int> sensors;
    } members[] = {
        {1, {221, 1128, 1129, 266, 2055}},
        {3, {200, 243, 235, 236, 267}},
        {6, {20100, 20106}},
        {7, {21022, 22016, 22020, 22128, 22133}},
        {8, {1130, 1131, 21130, 21131, 23012, 23013}},
        {16, {21001, 21010, 21030, 21035}},
        {22, {2012, 2013, 2014, 2015, 2016, 2017}},
        {25, {2027}},
    };
    for (const auto& m : members)
    {
        for (int id : m.sensors)
        {
            EXPECT_TRUE(dm->IsSensorInGroup(id, m.group)) << id << " in " << m.group;
            EXPECT_NE(dm->FindSummaryItem(id), nullptr) << id;
        }
    }
    for (int id : {21000, 2038,  2045,  3001,  3002,  136,   2001, 2002,  2003,  20128, 20300,
                   20301, 20302, 20303, 20304, 20305, 20306, 2033, 20129, 23001, 23015, 23050})
        EXPECT_NE(dm->FindSummaryItem(id), nullptr) << id;
    EXPECT_TRUE(dm->IsInterfaceInGroup(3, 1));
    EXPECT_FALSE(dm->IsInterfaceInGroup(9, 1));
}

TEST_F(ShippedCatalogueTest, InterfacesAndOutputsForEveryDeviceType)
{
    auto* dm = DatasheetManager::instance();
    QDomElement e;
    for (int type :
         {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 20, 21, 22, 23, 24, 25, 1024, 1029, 1036, 1048})
        EXPECT_TRUE(dm->GetInterfaceDatasheet(type, e)) << type;
    for (int output = 1; output <= 7; ++output)
        EXPECT_TRUE(dm->GetOutputDatasheet(output, e)) << output;

    // The universal interfaces' channel layouts.
    ASSERT_TRUE(dm->GetInterfaceDatasheet(13, e));
    EXPECT_EQ(Children(e, "Channel").size(), 52);
    ASSERT_TRUE(dm->GetInterfaceDatasheet(22, e));
    EXPECT_EQ(Children(e, "Channel").size(), 14);
    ASSERT_TRUE(dm->GetInterfaceDatasheet(9, e));
    EXPECT_EQ(Children(e, "Channel").last().attribute("OutputType"), "2");
}

TEST_F(ShippedCatalogueTest, MotionSensorsOfTheGame)
{
    auto* dm = DatasheetManager::instance();
    const int position = dm->GetGenericMeasurementTypeFromTag("Position");
    const int velocity = dm->GetGenericMeasurementTypeFromTag("Velocity");
    const int acceleration = dm->GetGenericMeasurementTypeFromTag("Acceleration");
    EXPECT_EQ(position, 6);
    EXPECT_EQ(velocity, 13);
    EXPECT_EQ(acceleration, 10);

    for (int id : {1130, 21130, 2048, 23012, 2027})
    {
        QDomElement sensor;
        ASSERT_TRUE(dm->GetDatasheet(id, sensor)) << id;
        const bool ultrasonic = id != 2027;
        EXPECT_EQ(sensor.attribute("Interferes") == "1", ultrasonic) << id;
        QMap<int, QDomElement> byGeneric;
        for (const QDomElement& m : Children(sensor, "Measurement"))
        {
            EXPECT_FALSE(m.hasAttribute("Equation")) << id;
            byGeneric.insert(dm->GetGenericMeasurementTypeFromTag(m.attribute("MeasType")), m);
        }
        ASSERT_TRUE(byGeneric.contains(position) && byGeneric.contains(velocity) &&
                    byGeneric.contains(acceleration))
            << id;
        EXPECT_EQ(byGeneric[position].attribute("Type"), ultrasonic ? "USoundPos" : "RotaryPos") << id;
        EXPECT_EQ(byGeneric[velocity].attribute("Type"), "Derivative") << id;
        EXPECT_EQ(byGeneric[acceleration].attribute("Type"), "Derivative") << id;
        const QString positionID = byGeneric[position].attribute("ID");
        EXPECT_EQ(byGeneric[velocity].attribute("Inputs"), positionID) << id;
        EXPECT_EQ(byGeneric[acceleration].attribute("Inputs"), positionID) << id;
        EXPECT_EQ(byGeneric[position].attribute("Visible"), "1") << id;
    }
    // The ultrasonic position is measurement 1, its speed of sound measurement 100.
    EXPECT_EQ(Measurement(1130, 1).attribute("Type"), "USoundPos");
    EXPECT_EQ(Measurement(1130, 100).attribute("ConstType"), "SpeedOfSound");
}

TEST_F(ShippedCatalogueTest, StringFilesForEveryLanguage)
{
    auto* info = ZHWResourceInfo::Instance();
    const QString english = info->GetLocalizedGenericMeasurementName(6);
    EXPECT_EQ(english, "Position");
    for (int i = 0; i < ZLocaleSettings::sLocaleSettingsInstance.GetNumAvailableLanguages(); ++i)
    {
        const QString language = ZLocaleSettings::sLocaleSettingsInstance.GetLanguageAbbreviation(i);
        ASSERT_TRUE(
            QFile::exists(KavriTest::CommonResourcePath() + "/Sensors/DatasheetStrings_" + language + ".txt"))
            << language.toStdString();
        UseLanguage(language);
        info->Initialize();
        EXPECT_FALSE(info->GetLocalizedSensorName(1130).startsWith('?')) << language.toStdString();
        if (language == "dex")
        {
            EXPECT_EQ(info->GetLocalizedGenericMeasurementName(13), "Geschwindigkeit");
        }
        if (language == "esx")
        {
            EXPECT_EQ(info->GetLocalizedGenericMeasurementName(13), QString::fromUtf8("Velocidad"));
        }
    }
}

TEST_F(ShippedCatalogueTest, EveryIconNumberHasAnIcon)
{
    const bool canRead = QImageReader::supportedImageFormats().contains("ico");
    for (const QDomElement& s : Sensors())
    {
        const int id = s.attribute("ID").toInt();
        const QString path = ZHWResourceInfo::Instance()->GetSensorIconFileName(id);
        ASSERT_FALSE(path.isEmpty()) << id;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(file.read(4), QByteArray("\0\0\1\0", 4)) << path.toStdString();
        if (canRead)
        {
            EXPECT_EQ(QImageReader(path).size(), QSize(32, 32)) << path.toStdString();
        }
    }
}
