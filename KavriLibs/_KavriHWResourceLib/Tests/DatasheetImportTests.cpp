/*
 * Checks how a raw data sheet turns into a sensor element in the catalogue's form. The two text
 * helpers are tried alone; the rewriting tests parse an XML text, let DatasheetManager change the
 * element in place and then look at single measurements by ID. The import tests run the whole
 * path, in which a reader loads the bytes, renders them into the element and the rewriting
 * follows. For these, FakeReader is put in through RawDataSheetHook, and a file-level variable
 * tells it where to stop, so a FakeReaderScope has to be alive while ImportRawDS runs.
 */
#include "CatalogueTestSupport.h"
#include "RawDataSheetHook.h"
#include <QDomDocument>
#include <gtest/gtest.h>

using CatalogueTest::LogCapture;
using CatalogueTest::Parse;

namespace
{
// The rendering the device library writes for a data sheet, built by hand.
const char* const kRendering = R"(<Sensor ID="9001" Name="Motion Sensor" Class="2">
  <Measurement ID="0" Name="Raw" Units="us" Internal="1" VisibleSds="0" RoamexDisplay="0" RoamexDefault="0"
               OffsetZero="0" ZeroOnRead="0" Display="Digits" Accuracy="1" Minimum="0" Maximum="65535"
               TypicalMin="0" TypicalMax="65535" Type="RawDigital" DataSize="4"/>
  <Measurement ID="1" Name="Position" Units="m" Internal="0" VisibleSds="1" RoamexDisplay="1" RoamexDefault="0"
               OffsetZero="0" ZeroOnRead="0" Display="Graph" Accuracy="0.00999" Minimum="0.29999" Maximum="6.00001"
               TypicalMin="-1.00001" TypicalMax="2.99999" Type="USoundPos" Params="1.00001,,2.5" Inputs="0"/>
  <Measurement ID="2" Name="Position" Units="ft" Internal="0" VisibleSds="1" RoamexDisplay="0" RoamexDefault="0"
               OffsetZero="0" ZeroOnRead="0" Display="Graph" Accuracy="0" Minimum="0" Maximum="20"
               TypicalMin="0" TypicalMax="20" Type="LinearConv" Params="3.28084,0" Inputs="1"/>
  <Measurement ID="3" Name="Δx" Units="M/S" Internal="0" VisibleSds="0" RoamexDisplay="0" RoamexDefault="1"
               OffsetZero="1" ZeroOnRead="1" Display="None" Accuracy="0" Minimum="0" Maximum="1"
               TypicalMin="0" TypicalMax="1" Type="Derivative" Inputs="1" Params=""/>
</Sensor>)";

// Works on the element alone: QDom nodes are reference counted, so it keeps its attributes and
// children after the document from Parse is gone.
QDomElement Rewritten(const char* xml, const QString& fileName = QString())
{
    QDomElement sensor = Parse(xml).documentElement();
    DatasheetManager::RewriteDatasheetRendering(fileName, sensor);
    return sensor;
}

// IDs are compared as numbers, so an element without an ID would answer to 0. An unknown ID gives
// a null element, whose attribute() is empty and hasAttribute() false. A check that something is
// absent therefore needs a check of a present attribute beside it.
QDomElement Measurement(const QDomElement& sensor, int id)
{
    for (QDomElement m = sensor.firstChildElement("Measurement"); !m.isNull();
         m = m.nextSiblingElement("Measurement"))
    {
        if (m.attribute("ID").toInt() == id)
            return m;
    }
    return QDomElement();
}

// Sorted because QDomNamedNodeMap promises no order. Expected lists must be in the same
// case-sensitive order, where "ID" comes before "IconID" since capitals sort before small letters.
QStringList AttributeNames(const QDomElement& e)
{
    QStringList names;
    const QDomNamedNodeMap attributes = e.attributes();
    for (int i = 0; i < attributes.count(); ++i)
        names.append(attributes.item(i).nodeName());
    names.sort();
    return names;
}

// What the fake reader does: fail to load, load but fail to render, or render a fixed element.
enum class FakeOutcome
{
    NotParsed,
    NotRendered,
    Rendered
};
// The factory lambda captures nothing, so the wanted outcome reaches the readers it makes through
// this variable. It keeps its last value after a scope ends; the next scope sets it again.
FakeOutcome sFakeOutcome = FakeOutcome::Rendered;

class FakeReader : public IRawDataSheet
{
public:
    // The bytes are kept even when loading is refused; Save turns them into the sensor's name.
    bool Load(const QByteArray& bytes) override
    {
        mBytes = bytes;
        return sFakeOutcome != FakeOutcome::NotParsed;
    }
    // Name is set before the outcome is looked at, so a refused rendering leaves a half-filled
    // element behind. ReaderFailuresAndSuccess counts on that when it expects "Name" after
    // NotRendered.
    bool Save(QDomElement& sensor) override
    {
        sensor.setAttribute("Name", QString::fromUtf8(mBytes));
        if (sFakeOutcome != FakeOutcome::Rendered)
            return false;
        // appendChild returns a handle to the node now in the tree, so the attribute set through
        // it lands in the sensor. The element is made by the sensor's own document, which must
        // still exist here.
        sensor.appendChild(sensor.ownerDocument().createElement("Measurement"))
            .toElement()
            .setAttribute("Name", "X");
        return true;
    }

private:
    QByteArray mBytes;
};

// Ties the fake reader to a block: the destructor takes it out of the hook on each way out, so a
// later test does not meet it.
class FakeReaderScope
{
public:
    explicit FakeReaderScope(FakeOutcome outcome)
    {
        sFakeOutcome = outcome;
        RawDataSheetHook::Install([]() -> std::unique_ptr<IRawDataSheet>
                                  { return std::make_unique<FakeReader>(); });
    }
    ~FakeReaderScope() { RawDataSheetHook::Install(nullptr); }
};
} // namespace

// Spelled-out Greek letters carry U for a capital and L for a small letter, which keeps Ω (omegaU)
// and ω (omegaL) apart. So "σ_1" gives sigmaL1: the letter is spelled, the underscore dropped, the
// digit kept. A letter without a spelling, such as β, stays as it is.
TEST(BuildTagFromName, KeepsLettersAndDigitsAndSpellsOutGreek)
{
    const struct
    {
        const char* name;
        const char* tag;
    } cases[] = {
        {"Δx", "deltaUx"},
        {"% max", "percentmax"},
        {"Temperature (°C)", "TemperatureC"},
        {"N/m²", "Nm²"},
        {"σ_1", "sigmaL1"},
        {"Ωαθλω", "omegaUalphaLthetaLlamdaLomegaL"},
        {"µ[]^_`", "µ"},
        {"β", "β"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildTagFromName(QString::fromUtf8(c.name)), QString::fromUtf8(c.tag)) << c.name;
}

// A number one step of the fifth decimal away from a shorter one snaps to it, from both sides and
// for both signs: 2.99999 gives 3 and -1.00001 gives -1. With no such neighbour, 1.2345678 just
// comes out as 1.23457. Empty text and text that is no number give 0.
TEST(AdjustFixedRoundingError, RemovesFixedPointArtefacts)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"0.12399", 0.124}, {"2.99999", 3.0}, {"-1.00001", -1.0}, {"1.2345678", 1.23457},
        {"-0.99999", -1.0}, {"0.29999", 0.3}, {"", 0.0},          {"abc", 0.0},
        {"65535", 65535.0}, {"1e-7", 0.0},    {"0.00001", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AdjustFixedRoundingError(c.text), c.value) << c.text;
}

TEST(RewriteDatasheetRendering, SensorGetsTagFileNameAndIcon)
{
    const QDomElement sensor = Rewritten(kRendering, "/some/folder/sheet.bin");
    EXPECT_EQ(sensor.attribute("Tag"), "MotionSensor");
    EXPECT_EQ(sensor.attribute("IconID"), "0");
    EXPECT_EQ(sensor.attribute("FileName"), "sheet.bin");
    EXPECT_FALSE(sensor.hasAttribute("Name"));
    EXPECT_EQ(sensor.attribute("ZeroOnRead"), "1"); // measurement 0 is internal
    EXPECT_EQ(sensor.attribute("Class"), "2");

    // An empty file name still writes the attribute. attribute() reads empty for a missing one
    // too, so the hasAttribute check is what tells the two apart.
    EXPECT_EQ(Rewritten(kRendering).attribute("FileName"), QString());
    EXPECT_TRUE(Rewritten(kRendering).hasAttribute("FileName"));
}

TEST(RewriteDatasheetRendering, MeasurementsInTheCatalogueVocabulary)
{
    const QDomElement sensor = Rewritten(kRendering);

    const QDomElement raw = Measurement(sensor, 0);
    // The full list also shows what is dropped. Flags that were "0", such as VisibleSds and
    // OffsetZero, are not written, and an internal measurement loses its Display "Digits" and gets
    // neither Visible nor SymbolTag.
    EXPECT_EQ(AttributeNames(raw),
              (QStringList{"Accuracy", "DataSize", "ID", "Internal", "Maximum", "Minimum", "NameTag", "Type",
                           "TypicalMax", "TypicalMin", "UnitType"}));
    EXPECT_EQ(raw.attribute("NameTag"), "Raw");
    EXPECT_EQ(raw.attribute("UnitType"), "us");

    const QDomElement position = Measurement(sensor, 1);
    EXPECT_EQ(position.attribute("Visible"), "1");
    EXPECT_EQ(position.attribute("SymbolTag"), "");
    EXPECT_TRUE(position.hasAttribute("SymbolTag"));
    EXPECT_EQ(position.attribute("Display"), "Graph");
    EXPECT_EQ(position.attribute("VisibleSds"), "1");
    EXPECT_EQ(position.attribute("RoamexDisplay"), "1");
    EXPECT_FALSE(position.hasAttribute("RoamexDefault"));
    // Limits and accuracy go through the rounding repair: 0.29999 becomes 0.3 and 6.00001 becomes
    // 6.
    EXPECT_EQ(position.attribute("Minimum"), "0.3");
    EXPECT_EQ(position.attribute("Maximum"), "6");
    EXPECT_EQ(position.attribute("TypicalMin"), "-1");
    EXPECT_EQ(position.attribute("TypicalMax"), "3");
    EXPECT_EQ(position.attribute("Accuracy"), "0.01");
    // Params are repaired item by item and empty items fall out, so "1.00001,,2.5" becomes
    // "1,2.5".
    EXPECT_EQ(position.attribute("Params"), "1,2.5");
    EXPECT_EQ(position.attribute("UnitType"), "m");
    EXPECT_FALSE(position.hasAttribute("Units"));
    EXPECT_FALSE(position.hasAttribute("Name"));

    // The same name again, in another unit: kept for conversions, not shown.
    const QDomElement feet = Measurement(sensor, 2);
    EXPECT_EQ(feet.attribute("InternalUnit"), "1");
    EXPECT_FALSE(feet.hasAttribute("Visible"));
    EXPECT_FALSE(feet.hasAttribute("SymbolTag"));
    EXPECT_FALSE(feet.hasAttribute("Display"));
    EXPECT_EQ(feet.attribute("Params"), "3.28084,0");

    const QDomElement delta = Measurement(sensor, 3);
    EXPECT_EQ(delta.attribute("NameTag"), "deltaUx");
    EXPECT_FALSE(delta.hasAttribute("Display")); // "None"
    EXPECT_EQ(delta.attribute("RoamexDefault"), "1");
    EXPECT_EQ(delta.attribute("OffsetZero"), "1");
    EXPECT_EQ(delta.attribute("ZeroOnRead"), "1");
    EXPECT_EQ(delta.attribute("UnitType"), "mps");
    // Unlike a flag of "0", an empty Params is kept as an empty attribute.
    EXPECT_TRUE(delta.hasAttribute("Params"));
    EXPECT_EQ(delta.attribute("Params"), "");
}

TEST(RewriteDatasheetRendering, RepeatedNamesAloneSetNoZeroOnRead)
{
    const QDomElement sensor = Rewritten(R"(<Sensor Name="Cart">
        <Measurement ID="1" Name="Position" Units="m"/><Measurement ID="2" Name="Position" Units="cm"/></Sensor>)");
    // The repeated name marks its second measurement with InternalUnit, but that mark does not put
    // ZeroOnRead on the sensor.
    EXPECT_FALSE(sensor.hasAttribute("ZeroOnRead"));
    EXPECT_EQ(Measurement(sensor, 2).attribute("InternalUnit"), "1");
    // Missing numbers are written as 0.
    EXPECT_EQ(Measurement(sensor, 1).attribute("Accuracy"), "0");
    EXPECT_EQ(Measurement(sensor, 1).attribute("TypicalMax"), "0");
}

// An unknown text is kept between question marks, so the result still shows which unit was meant;
// only an empty text becomes Unitless.
TEST(RewriteDatasheetRendering, UnitTextsBecomeUnitTags)
{
    // U+FFFD is what decoding puts in place of bytes it cannot read. The lookup takes it for a
    // degree sign: followed by C it gives DegC, alone Deg.
    const QString fffd(QChar(0xFFFD));
    const struct
    {
        QString units;
        const char* tag;
    } cases[] = {
        {"M/S", "mps"},
        {"deg", "Deg"},     // row 8's tag matches before row 39
        {"hours", "hours"}, // a tag matches as well as a text
        {fffd + "C", "DegC"},
        {fffd + "F", "DegF"},
        {fffd, "Deg"},
        {"furlongs", "?? furlongs ??"},
        {"", "Unitless"},
        {"N/m²", "Nm²"},
        {"mm Hg", "mmHg"},
        // A degree or micro sign handed on as itself finds the row meant for it.
        {"°C", "DegC"},
        {"°F", "DegF"},
        {"°", "Deg"},
        {"µC", "MicroC"},
        {"µF", "uF"},
        {"µS/cm", "uSpcm"},
        {"µW/m^2", "uWpm2"},
    };
    for (const auto& c : cases)
    {
        QDomDocument doc;
        QDomElement sensor = doc.createElement("Sensor");
        QDomElement m = doc.createElement("Measurement");
        m.setAttribute("Units", c.units);
        // appendChild puts in the node itself, not a copy, so m still points into the tree and
        // shows the rewritten attributes.
        sensor.appendChild(m);
        DatasheetManager::RewriteDatasheetRendering(QString(), sensor);
        EXPECT_EQ(m.attribute("UnitType"), QString::fromUtf8(c.tag)) << c.units.toStdString();
    }

    // A missing "Units" reads as the empty text.
    EXPECT_EQ(Measurement(Rewritten("<Sensor><Measurement ID='1'/></Sensor>"), 1).attribute("UnitType"),
              "Unitless");
}

TEST(ImportRawDS, WithoutReaderFailsAtParsingAndLeavesTheElement)
{
    // The hook outlives single tests, so the state without a reader is set here and not assumed.
    RawDataSheetHook::Install(nullptr);
    QDomDocument doc;
    QDomElement sensor = doc.createElement("Sensor");
    // An attribute set beforehand shows that a failed parse neither adds to the element nor clears
    // it.
    sensor.setAttribute("Before", "1");
    LogCapture log;
    EXPECT_FALSE(DatasheetManager::ImportRawDS(QString(), QByteArray("garbage"), sensor));
    EXPECT_EQ(log.lines(), QStringList{"***** Failed to parse raw datasheet data ***"});
    EXPECT_EQ(AttributeNames(sensor), QStringList{"Before"});
    EXPECT_FALSE(sensor.hasChildNodes());
}

TEST(ImportRawDS, ReaderFailuresAndSuccess)
{
    const struct
    {
        FakeOutcome outcome;
        bool imported;
        const char* line;
        // What is left on the element, in the order of AttributeNames. After a full import Name is
        // gone, as the rewriting has turned it into Tag.
        QStringList attributes;
    } cases[] = {
        {FakeOutcome::NotParsed, false, "***** Failed to parse raw datasheet data ***", {}},
        {FakeOutcome::NotRendered, false, "***** Failed to save datasheet to DOM ***", {"Name"}},
        {FakeOutcome::Rendered, true, nullptr, {"FileName", "IconID", "Tag"}},
    };
    for (const auto& c : cases)
    {
        FakeReaderScope scope(c.outcome);
        QDomDocument doc;
        QDomElement sensor = doc.createElement("Sensor");
        LogCapture log;
        EXPECT_EQ(DatasheetManager::ImportRawDS("dir/x.ds", QByteArray("Go Motion"), sensor), c.imported);
        EXPECT_EQ(log.lines(), c.line ? QStringList{c.line} : QStringList{});
        EXPECT_EQ(AttributeNames(sensor), c.attributes);
        if (c.imported)
        {
            // The bytes "Go Motion" came back from the reader as Name and lost their space on the
            // way to Tag, so the data passed through Load, Save and the rewriting.
            EXPECT_EQ(sensor.attribute("Tag"), "GoMotion");
            EXPECT_EQ(sensor.attribute("FileName"), "x.ds");
            EXPECT_EQ(sensor.firstChildElement("Measurement").attribute("NameTag"), "X");
        }
    }
}
