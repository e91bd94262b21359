/*
 * Builds measurement macros from datasheet elements and checks what comes out. The first tests go
 * from single elements, made in memory, to the kind, raw size, category and attributes of the
 * resulting macro, including how bad input is logged. The last one runs the shipped catalogue
 * through the macro manager and reads the log to find keywords that the factory did not know.
 * Unknown input still yields a macro object, one of kind None, so callers tell success by the kind
 * and not by a null pointer.
 */
#include "KavriMacroManager.h"
#include "KavriMacroSimpleCal.h"
#include "LogRecorder.h"
#include "MacroTestSupport.h"
#include "SourcePath.h"
#include <QFile>
#include <gtest/gtest.h>

using namespace KavriMacroTest;

namespace
{
// The attribute list does not own its pairs, so rows have to be written in place, as in the table
// below, and not copied out of the scope that holds them.
struct FactoryCase
{
    std::initializer_list<std::pair<const char*, const char*>> attrs;
    KavriMacroKind kind;
    int rawSize;
    int type;
};

// Keywords that the catalogue test lets pass as unrecognized while no signal macro can be created
// for them. A name missing here makes that test fail as soon as the log reports it.
const char* const kFactorySignalKeywords[] = {"Rate",        "USoundPos",       "RotaryPos", "Derivative",
                                              "Temperature", "VexoTemperature", "Period",    "CustomTimer"};

bool FactoryIsSignalKeyword(const QString& type)
{
    for (const char* k : kFactorySignalKeywords)
        if (type == QLatin1String(k))
            return true;
    return false;
}
} // namespace

TEST(KavriMacroFactory, KeywordsBuildTheirKindsWithRawSizeAndCategory)
{
    // DataSize is partly a code: 5 selects the four-byte float and gives a raw size of 4. An
    // unsupported size such as 3 or 6 gives kind None but keeps its size and category, while a
    // negative one becomes 0. UserCal and FactoryCal share a kind and differ only in category.
    // Keywords are case-sensitive, so "direct" is unknown, and a TimerTest attribute overrides the
    // Type altogether.
    const FactoryCase cases[] = {
        {{{"Type", "Direct"}}, KavriMacroKind::Direct4, 4, 0},
        {{{"Type", "RawAnalog"}, {"DataSize", "1"}}, KavriMacroKind::RawAnalog1, 1, 1},
        {{{"Type", "RawAnalog"}, {"DataSize", "2"}}, KavriMacroKind::RawAnalog2, 2, 1},
        {{{"Type", "RawAnalog"}, {"DataSize", "4"}}, KavriMacroKind::RawAnalog4, 4, 1},
        {{{"Type", "RawAnalog"}, {"DataSize", "3"}}, KavriMacroKind::None, 3, 1},
        {{{"Type", "RawDigital"}, {"DataSize", "0"}}, KavriMacroKind::RawDigital0, 0, 2},
        {{{"Type", "RawDigital"}, {"DataSize", "1"}}, KavriMacroKind::RawDigital1, 1, 2},
        {{{"Type", "RawDigital"}, {"DataSize", "2"}}, KavriMacroKind::RawDigital2, 2, 2},
        {{{"Type", "RawDigital"}, {"DataSize", "2"}, {"TwosComp", "1"}}, KavriMacroKind::Raw2sComp2, 2, 2},
        {{{"Type", "RawDigital"}, {"DataSize", "4"}}, KavriMacroKind::RawDigital4, 4, 2},
        {{{"Type", "RawDigital"}, {"DataSize", "5"}}, KavriMacroKind::RawFloat4, 4, 2},
        {{{"Type", "RawDigital"}, {"DataSize", "8"}}, KavriMacroKind::RawFloat8, 8, 2},
        {{{"Type", "RawDigital"}, {"DataSize", "6"}}, KavriMacroKind::None, 6, 2},
        {{{"Type", "RawDigital"}, {"DataSize", "-6"}}, KavriMacroKind::None, 0, 2},
        {{{"Type", "UserCal"}}, KavriMacroKind::SimpleCal, 0, 7},
        {{{"Type", "FactoryCal"}}, KavriMacroKind::SimpleCal, 0, 3},
        {{{"Type", "Derivative"}, {"Visible", "0"}}, KavriMacroKind::None, 0, 4},
        {{{"Type", "Absorbance"}}, KavriMacroKind::Absorbance, 0, 4},
        {{{"Type", "LinearConv"}}, KavriMacroKind::LinearConv, 0, 4},
        {{{"Type", "TwoInputCombo"}}, KavriMacroKind::TwoInCombo, 0, 8},
        {{{"Type", "TwoInputVector"}}, KavriMacroKind::TwoInVector, 0, 8},
        {{{"Type", "ThreeInputVector"}}, KavriMacroKind::ThreeInVector, 0, 8},
        {{{"Type", "Select"}}, KavriMacroKind::Select, 0, 4},
        {{{"Type", "Constant"}}, KavriMacroKind::Constant, 0, 4},
        {{{"Type", "direct"}}, KavriMacroKind::None, 0, 4},
        {{{"Type", "Direct"}, {"TimerTest", "B0U0"}}, KavriMacroKind::Plain, 0, -1},
    };
    for (const FactoryCase& c : cases)
    {
        QDomDocument doc;
        auto macro =
            KavriMeasurementMacro::BuildMacroFromDatasheet(MeasurementElement(doc, c.attrs), nullptr);
        const QString what = MeasurementElement(doc, c.attrs).attribute("Type") + " " +
                             MeasurementElement(doc, c.attrs).attribute("DataSize");
        // Even the rows that expect kind None must return an object, and the checks below
        // dereference it.
        ASSERT_NE(macro, nullptr);
        EXPECT_EQ(macro->GetKind(), c.kind) << what.toStdString();
        EXPECT_EQ(macro->GetRawSize(), c.rawSize) << what.toStdString();
        EXPECT_EQ(macro->GetVantixMeasType(), c.type) << what.toStdString();
    }
}

TEST(KavriMacroFactory, CommonAttributesAreReadAndExtraParametersLogged)
{
    KavriTest::LogRecorder log;
    QDomDocument doc;
    auto macro = KavriMeasurementMacro::BuildMacroFromDatasheet(
        MeasurementElement(doc, {{"ID", "3"},
                                 {"Type", "UserCal"},
                                 {"Inputs", "4,,2"},
                                 {"Params", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18"},
                                 {"Limits", "-1,2,9"},
                                 {"CalFlags", "1,0,0,1"}}),
        nullptr);
    // The empty entry in "4,,2" is skipped and does not become an id of 0, and the order of the
    // list is kept.
    EXPECT_EQ(macro->InputIDs(), (std::vector<int>{4, 2}));
    EXPECT_EQ(macro->GetParameter(0), 1.0);
    EXPECT_EQ(macro->GetParameter(15), 16.0);
    // Eighteen parameters are given and sixteen fit, so indices 0 to 15 hold 1 to 16, the log
    // counts 18-16 = 2 ignored, and reading index 16 gives 0.
    EXPECT_EQ(macro->GetParameter(16), 0.0);
    EXPECT_TRUE(log.Contains(QStringLiteral("Measurement '3': 2 parameters past the first 16 ignored")));
    EXPECT_TRUE(macro->LimitsOn());
    EXPECT_EQ(macro->GetMinimum(), -1.0);
    EXPECT_EQ(macro->GetMaximum(), 2.0);
    // The cast relies on UserCal building the SimpleCal kind; with another Type in the element it
    // would be invalid.
    auto* cal = static_cast<KavriMacroSimpleCal*>(macro.get());
    EXPECT_TRUE(cal->GetCalFlag(0));
    EXPECT_FALSE(cal->GetCalFlag(1));
    EXPECT_TRUE(cal->GetCalFlag(3));
    EXPECT_FALSE(cal->IsDelayMode());

    // A CalFlags list of only three entries is discarded as a whole: no flag is set, not even the
    // three that were given.
    auto three = KavriMeasurementMacro::BuildMacroFromDatasheet(
        MeasurementElement(doc, {{"Type", "UserCal"}, {"CalFlags", "1,1,1"}}), nullptr);
    for (int k = 0; k < KavriMacroSimpleCal::kCalFlagCount; ++k)
        EXPECT_FALSE(static_cast<KavriMacroSimpleCal*>(three.get())->GetCalFlag(k));
}

TEST(KavriMacroFactory, UnknownKeywordsAndEquationsAreLoggedAndYieldNothing)
{
    KavriTest::LogRecorder log;
    QDomDocument doc;
    auto unknown =
        KavriMeasurementMacro::BuildMacroFromDatasheet(MeasurementElement(doc, {{"Type", "Warp"}}), nullptr);
    EXPECT_TRUE(log.Contains(QStringLiteral("Unrecognized measurement type 'Warp'")));
    EXPECT_EQ(unknown->GetKind(), KavriMacroKind::None);
    auto eq = KavriMeasurementMacro::BuildMacroFromDatasheet(
        MeasurementElement(doc, {{"Equation", "[1]+"}, {"Inputs", "1"}}), nullptr);
    EXPECT_TRUE(log.Contains(QStringLiteral("Failed to parse macro equation '[1]+'")));
    // The element names input 1 in its Inputs attribute, but a failed equation leaves the macro
    // without inputs.
    EXPECT_TRUE(eq->InputIDs().empty());

    auto constant = KavriMeasurementMacro::BuildMacroFromDatasheet(
        MeasurementElement(doc, {{"Type", "Constant"}, {"Value", "343"}}), nullptr);
    EXPECT_EQ(constant->GetValue(), 343.0);
    // RestoreConstant takes a new value only from an element of Type Constant. Given another type
    // it returns false and leaves the value at 2.5.
    EXPECT_TRUE(constant->RestoreConstant(MeasurementElement(doc, {{"Type", "Constant"}, {"Value", "2.5"}})));
    EXPECT_EQ(constant->GetValue(), 2.5);
    EXPECT_FALSE(constant->RestoreConstant(MeasurementElement(doc, {{"Type", "Direct"}, {"Value", "9"}})));
    EXPECT_EQ(constant->GetValue(), 2.5);
}

// Every shipped sensor's measurements build a list in which every macro is wired, and no keyword goes
// unrecognized. The stateful signal kinds count once they are built in: until then their keywords are
// let through.
TEST(KavriMacroFactory, EveryShippedSensorBuildsAFullyWiredList)
{
    QDomDocument catalogue;
    ASSERT_TRUE(LoadShippedCatalogue(catalogue));

    QDomDocument scratch;
    int sensors = 0;
    const QDomNodeList list = catalogue.elementsByTagName(QStringLiteral("Sensor"));
    for (int i = 0; i < list.size(); ++i)
    {
        const QDomElement element = list.at(i).toElement();
        KavriTest::LogRecorder log;
        KavriSensor sensor(nullptr, element.attribute(QStringLiteral("ID")).toInt());
        const KavriMeasurementVector measurements = AddCatalogueMeasurements(sensor, element);
        // Sensors without measurements have no list to build, so they are skipped and not counted
        // in the total checked at the end.
        if (measurements.empty())
            continue;
        ++sensors;
        KavriMacroManager manager;
        const std::string id = element.attribute(QStringLiteral("ID")).toStdString();
        EXPECT_TRUE(manager.BuildMacroList(measurements)) << id;
        // One macro per measurement is required, so a measurement that was silently left out shows
        // up here even if nothing was logged.
        EXPECT_EQ(manager.GetMacroList().size(), measurements.size()) << id;
        for (KavriMeasurementMacro* macro : manager.GetMacroList())
            EXPECT_TRUE(macro->IsFullyWired()) << id;
        const QString prefix = QStringLiteral("Unrecognized measurement type '");
        for (const QString& line : log.Lines())
        {
            if (!line.startsWith(prefix))
                continue;
            // The message ends with the keyword and a closing quote, so cutting the prefix and the
            // last character leaves the bare keyword.
            const QString type = line.mid(prefix.size()).chopped(1);
            // A listed keyword is excused only while CreateSignalMacro returns nothing for it.
            // Once it can be created, an "unrecognized" line for it fails the test, so the
            // exception lapses without an edit to the list.
            const bool pendingKind = FactoryIsSignalKeyword(type) &&
                                     !KavriMeasurementMacro::CreateSignalMacro(type, QDomElement(), nullptr);
            EXPECT_TRUE(pendingKind) << id << " " << line.toStdString();
        }
    }
    // Guards against passing on a catalogue that loads but holds few or no usable sensors, where
    // the loop would check next to nothing.
    EXPECT_GT(sensors, 50);
}
