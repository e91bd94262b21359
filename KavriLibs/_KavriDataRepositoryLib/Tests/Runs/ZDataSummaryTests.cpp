/*
 * Builds the grouped list of data sources that a repository offers and compares it, written as one
 * line of text, with what is expected. A definition tree names the groups wanted; the repository
 * fills a summary tree from it, subject to filters for visibility, measurement type and unit. In
 * the text a node is its type number, then a category in brackets, a source after a colon and its
 * children in parentheses, so 2(11:Force) is a sensor node holding the source Force. Some groups
 * stay when empty and others vanish, and the expected strings depend on that.
 */
#include "DataSourceTestSupport.h"
#include "CalculationExpressionTestDouble.h"
#include "IAnalysisObjectInfo.h"
#include "RunningRepositoryFixture.h"
#include "ZDataSummary.h"
#include "ZDataSummaryDefinition.h"
#include "ZImmediateCalculation.h"
#include "ZIndexCache.h"
#include "ZTimeMeasurement.h"
#include "ZVideoAnalysisMeasurement.h"

#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
// These two values switch the type and unit filters off, and the helpers use them as defaults.
const auto AnyType = ZData::GenericMeasurementType::Any;
const auto AnyUnit = ZData::UnitType::None;

// A sensor whose two answers a test can set, to decide whether it is listed and in which group.
class SummarySensor : public FakeManagedSensor
{
public:
    bool IsSensorTurnedOn() override { return on; }
    bool IsVelkanExpansionPortSensor() const override { return expansionPort; }

    bool on = true;
    bool expansionPort = false;
};

// Only has to say whether it is an equation, since that answer sorts a calculation into group 7 or
// group 8. Evaluating it returns 0 and leaves the output value as it was.
class FixedExpression : public KavriTest::CalculationExpressionTestDouble
{
public:
    explicit FixedExpression(bool equation) : mEquation(equation) {}
    bool IsClassifiedAsAnEquation() override { return mEquation; }
    int OnEvaluate(ZDataValue, ZDataValue&) override { return 0; }

private:
    bool mEquation;
};

// Leaves out the node it is given and writes only what is below it, so an empty tree gives an
// empty string. Parentheses appear only around children, which is why a group that stays without
// members shows as a bare number, such as 21.
QString Render(const ZDataSummaryDefinition* node)
{
    QStringList children;
    for (int i = 0; i < node->GetNumberOfChildren(); ++i)
    {
        const ZDataSummaryDefinition* child = node->GetChildAtIndex(i);
        QString text = QString::number(child->GetType());
        // Plain definitions fail this cast and show their types alone, so one function serves both
        // kinds of tree.
        if (auto* summary = dynamic_cast<const ZDataSummary*>(child))
        {
            if (ZDataSummaryCategory* category = summary->GetCategory())
                text += "[" + category->name + "]";
            if (ZData::IDataSource* source = summary->GetDataSource())
                text += ":" + source->GetLongName();
        }
        if (child->GetNumberOfChildren() > 0)
            text += "(" + Render(child) + ")";
        children << text;
    }
    return children.join(' ');
}

class DataSummaryTest : public RunningRepositoryFixture
{
protected:
    // Fills the shared summary and returns it as text; the nodes can be inspected until the next
    // call. Mind the argument order: the repository takes the unit before the excluded types, the
    // other way round from here.
    QString Build(const ZDataSummaryDefinition& definition,
                  DataSummaryFilter::Enum filter = DataSummaryFilter::VisibleOnly,
                  ZData::GenericMeasurementType::Enum genericType = AnyType,
                  const QList<ZData::GenericMeasurementType::Enum>& excluded = {},
                  ZData::UnitType::Enum unitFamily = AnyUnit)
    {
        repo->GetDataSummaryList(summary, definition, filter, ZData::DataSetFilter::NotAutoSet, genericType,
                                 unitFamily, excluded);
        return Render(&summary);
    }

    QString Stock(DataSummaryFilter::Enum filter = DataSummaryFilter::VisibleOnly,
                  ZData::GenericMeasurementType::Enum genericType = AnyType,
                  const QList<ZData::GenericMeasurementType::Enum>& excluded = {})
    {
        ZDataSummaryDefinition definition;
        repo->GetStockMeasurementGroupDefinition(definition);
        return Build(definition, filter, genericType, excluded);
    }

    // The settings are made after the sensor is plugged in, which is enough because the summary
    // goes by their values at the time it is built.
    FakeMeasurement* PlugSensor(const QString& name, ZData::GenericMeasurementType::Enum type, int sensorID,
                                bool on = true, bool expansionPort = false)
    {
        SummarySensor* sensor = nullptr;
        FakeMeasurement* m = Plug<SummarySensor>(name, type, &sensor);
        sensor->sensorID = sensorID;
        sensor->on = on;
        sensor->expansionPort = expansionPort;
        return m;
    }

    // The names are taken from the repository, so the tests do not depend on what the two time
    // sources are called. Giving both names to one arg() call replaces them in a single pass, so a
    // %2 inside the first name would not be taken for a placeholder.
    QString Clock() const
    {
        return QStringLiteral("14[!Clock](11:%1 11:%2)")
            .arg(repo->GetMasterTimeMeasurement()->GetLongName(),
                 repo->GetMasterDateTimeMeasurement()->GetLongName());
    }

    // Its nodes point at sources in the store, so they are of use only while the repository runs.
    ZDataSummary summary;
};
} // namespace

// A type outside the valid range gives null and adds nothing. The limit above is tight:
// HiddenSources, shown as 23 in the rendered trees, is accepted and 24 is not.
TEST(DataSummaryNodeTest, ChildrenOnlyOfValidTypesAndItemsOnlyForTheirTypes)
{
    ZDataSummaryDefinition definition;
    EXPECT_EQ(definition.GetType(), ZDataSummaryType::Root);
    for (int type : {-1, 0, 1, 24})
        EXPECT_EQ(definition.AddChildGroup(ZDataSummaryType::Enum(type)), nullptr) << type;
    ASSERT_NE(definition.AddChildGroup(ZDataSummaryType::Sensor), nullptr);
    ZDataSummaryDefinition* last = definition.AddChildGroup(ZDataSummaryType::HiddenSources);
    ASSERT_NE(last, nullptr);
    last->AddChildGroup(ZDataSummaryType::DataSource);
    // Counts direct children only: the one added below last is not included.
    EXPECT_EQ(definition.GetNumberOfChildren(), 2);
    EXPECT_EQ(definition.GetChildAtIndex(1), last);
    EXPECT_EQ(definition.GetChildAtIndex(2), nullptr);
    EXPECT_EQ(definition.GetChildAtIndex(-1), nullptr);
    definition.Clear();
    EXPECT_EQ(definition.GetNumberOfChildren(), 0);
    EXPECT_EQ(definition.GetType(), ZDataSummaryType::Root);

    ZDataSummary summary;
    // The source lives on the stack, so the nodes may only borrow it and must not delete it.
    TestDataSource source{nullptr};
    ZDataSummary* column = summary.AddDataSourceChild(&source);
    // A category's parent is recorded only when it is not the top of the tree: given &summary it
    // reads back as null, given column it is kept.
    ZDataSummary* group = summary.AddCategoryChild(ZDataSummaryType::ClockGroup, "!Clock", &summary);
    ZDataSummary* hidden =
        summary.AddCategoryChild(ZDataSummaryType::HiddenSources, "!Hidden Sources!", column);
    EXPECT_EQ(summary.AddCategoryChild(ZDataSummaryType::DataSource, "x", &summary), nullptr);
    EXPECT_EQ(summary.GetChildAtIndex(0), column);
    EXPECT_EQ(column->GetDataSource(), &source);
    EXPECT_EQ(column->GetCategory(), nullptr);
    EXPECT_EQ(column->GetSensor(), nullptr);
    EXPECT_EQ(group->GetDataSource(), nullptr);
    EXPECT_EQ(group->GetCategory()->name, QStringLiteral("!Clock"));
    EXPECT_EQ(group->GetCategory()->parent, nullptr);
    EXPECT_EQ(hidden->GetCategory()->parent, column);
}

// The child added first must be gone afterwards, so the stock layout replaces what a definition
// held and does not add to it.
TEST_F(DataSummaryTest, StockDefinitionShape)
{
    ZDataSummaryDefinition definition;
    definition.AddChildGroup(ZDataSummaryType::Sensor);
    repo->GetStockMeasurementGroupDefinition(definition);
    EXPECT_EQ(Render(&definition),
              QStringLiteral("3(11) 4(11) 21(6(11 23(11))) 16(11) 17(7 8 9) 22(11) 14(11)"));
}

// Layout entry 3 turns into a node of type 2 for a listed sensor, here Force alone. Port, with its
// own ID range and the expansion port flag, goes to group 4. The sensor with ID 221 is not listed
// although it is on, and Off is missing because it is off and has no data. Groups 21 and 7 stay
// although empty, whereas 8 and 9 need a constant to show up.
TEST_F(DataSummaryTest, StockSummaryOfAStore)
{
    PlugSensor("Force", ForceType, 1000);
    PlugSensor("Port", ForceType, 33002, true, true);
    PlugSensor("Never", ForceType, 221);
    PlugSensor("Off", ForceType, 1001, false);
    repo->AddUserEnteredData("Notes", ZData::DataType::Numbers, false);
    repo->AddSnapshotMeasurement(ForceType, "Snap", ExperimentUID(),
                                 ZData::MeasurementSnapshotType::Histogram);

    const QString expected =
        "2(11:Force) 4(11:Port) 21 16[!User Entered Data!](11:Notes) 17[!Calculations!](7) "
        "22[!Histogram!](11:Snap) " +
        Clock();
    EXPECT_EQ(Stock(), expected);
    // The summary is emptied first: building again gives the same tree.
    EXPECT_EQ(Stock(), expected);

    // With no groups asked for, nothing is listed, however much the store holds.
    ZDataSummaryDefinition empty;
    EXPECT_EQ(Build(empty), QString());
}

TEST_F(DataSummaryTest, ConstantGroupsAppearOnlyWithAMatchingConstant)
{
    ZDataSummaryDefinition definition;
    ZDataSummaryDefinition* calculations = definition.AddChildGroup(ZDataSummaryType::CalculationsGroup);
    for (auto type : {ZDataSummaryType::CalculatedEquations, ZDataSummaryType::CalculatedConstants,
                      ZDataSummaryType::ExperimentConstants, ZDataSummaryType::ImmediateCalculations})
        calculations->AddChildGroup(type);
    EXPECT_EQ(Build(definition), QStringLiteral("17[!Calculations!](7)"));

    FixedExpression equation(true);
    FixedExpression constant(false);
    auto* eq = dynamic_cast<ZImmediateCalculation*>(repo->CreateImmediateCalculation("eq"));
    auto* value = dynamic_cast<ZImmediateCalculation*>(repo->CreateImmediateCalculation("value"));
    eq->SetCalculationExpression(&equation, true, false);
    value->SetCalculationExpression(&constant, true, false);
    // Ownership passes to the repository, but the raw pointers are kept, because the expressions
    // have to be taken off again at the end.
    repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(eq));
    repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(value));
    EXPECT_EQ(Build(definition), QStringLiteral("17[!Calculations!](7(11:eq) 8(11:value))"));

    // The constant brings in two groups at once: 9 with k itself, and 10 with both calculations,
    // equation or not.
    repo->AddExperimentalConstant("k", ZDataValue(1.0), true);
    EXPECT_EQ(Build(definition),
              QStringLiteral("17[!Calculations!](7(11:eq) 8(11:value) 9(11:k) 10(11:eq 11:value))"));
    // The expressions end before the store does: a bound source would stop listening to a freed one.
    eq->SetCalculationExpression(nullptr, true, false);
    value->SetCalculationExpression(nullptr, true, false);
}

TEST_F(DataSummaryTest, VisibilityFilters)
{
    // One of two constants is hidden, along with the only user-entered source and the master time.
    // Group 9 therefore keeps k and loses hk, while group 16 loses its one member and still
    // appears.
    ZDataSource* notes = Source(repo->AddUserEnteredData("Notes", ZData::DataType::Numbers, false));
    ZDataSource* k = Source(repo->AddExperimentalConstant("k", ZDataValue(1.0), true));
    ZDataSource* hiddenK = Source(repo->AddExperimentalConstant("hk", ZDataValue(2.0), true));
    notes->SetVisible(false);
    hiddenK->SetVisible(false);
    repo->GetMasterTimeMeasurement()->SetVisible(false);

    // Hidden sources are left out everywhere but the clock group.
    EXPECT_EQ(Stock(), "21 16[!User Entered Data!] 17[!Calculations!](7 9(11:k)) 22[!Histogram!] " + Clock());

    // Hidden only: the root lists hidden sources, the constant groups list both.
    ZDataSummaryDefinition definition;
    definition.AddChildGroup(ZDataSummaryType::DataSource);
    definition.AddChildGroup(ZDataSummaryType::ExperimentConstants);
    Build(definition, DataSummaryFilter::HiddenOnly);
    QStringList listed;
    // Looks only at sources directly below the root and skips the constant group, which is
    // compared as the end of the text. The list is tested with contains() because other hidden
    // sources, such as the master time, may be in it.
    for (int i = 0; i < summary.GetNumberOfChildren(); ++i)
    {
        ZDataSummary* child = summary.GetChildAtIndex(i);
        if (child->GetType() != ZDataSummaryType::DataSource)
            continue;
        EXPECT_FALSE(child->GetDataSource()->IsVisible());
        listed << child->GetDataSource()->GetLongName();
    }
    EXPECT_TRUE(listed.contains("Notes"));
    EXPECT_TRUE(listed.contains("hk"));
    EXPECT_FALSE(listed.contains("k"));
    EXPECT_TRUE(Render(&summary).endsWith("9(11:k 11:hk)"));
    (void)k;
}

// Asking for one type drops a sensor that has no measurement of it, so Position disappears
// together with its node.
TEST_F(DataSummaryTest, GenericTypeAndExcludedTypes)
{
    PlugSensor("Force", ForceType, 1000);
    PlugSensor("Position", PositionType, 1002);
    ZDataSummaryDefinition definition;
    definition.AddChildGroup(ZDataSummaryType::Sensors)->AddChildGroup(ZDataSummaryType::DataSource);

    EXPECT_EQ(Build(definition), QStringLiteral("2(11:Force) 2(11:Position)"));
    EXPECT_EQ(Build(definition, DataSummaryFilter::VisibleOnly, ForceType), QStringLiteral("2(11:Force)"));
    // An excluded type takes the measurement away, not the sensor.
    EXPECT_EQ(Build(definition, DataSummaryFilter::VisibleOnly, AnyType, {ForceType}),
              QStringLiteral("2 2(11:Position)"));
}

// The unit filter matches by family and not by exact unit: asking for pounds-force finds both
// items although they are in newtons. Asking for meters drops the sensor node and empties group
// 16, which stays.
TEST_F(DataSummaryTest, UnitFamilyJudgesSensorsByDefaultUnitAndSourcesByBaseUnit)
{
    const auto newtons = static_cast<ZData::UnitType::Enum>(0x0101);
    const auto poundsForce = static_cast<ZData::UnitType::Enum>(0x0102);
    const auto meters = static_cast<ZData::UnitType::Enum>(0x0201);
    FakeMeasurement* force = PlugSensor("Force", ForceType, 1000);
    force->unit = newtons;
    force->defaultUnit = newtons;
    Column(force)->SetDefaultUnit(newtons);
    ZDataSource* typed = Source(repo->AddUserEnteredData("Typed", ZData::DataType::Numbers, false));
    typed->SetGenericTypeAndBaseUnit(ForceType, newtons, true, false);

    ZDataSummaryDefinition definition;
    // Nothing is asked for below the sensors, so a listed sensor shows as a bare 2.
    definition.AddChildGroup(ZDataSummaryType::Sensors);
    definition.AddChildGroup(ZDataSummaryType::UserEnteredGroup)->AddChildGroup(ZDataSummaryType::DataSource);
    EXPECT_EQ(Build(definition, DataSummaryFilter::VisibleOnly, ForceType, {}, poundsForce),
              QStringLiteral("2 16[!User Entered Data!](11:Typed)"));
    EXPECT_EQ(Build(definition, DataSummaryFilter::VisibleOnly, ForceType, {}, meters),
              QStringLiteral("16[!User Entered Data!]"));
    // Without a measurement type the unit is not looked at, so even meters lets both items
    // through.
    EXPECT_EQ(Build(definition, DataSummaryFilter::VisibleOnly, AnyType, {}, meters),
              QStringLiteral("2 16[!User Entered Data!](11:Typed)"));
}

// Having a data set is enough to bring the sensor back: the two index caches are new, and no
// sample is put into them here.
TEST_F(DataSummaryTest, SensorThatIsOffAppearsOnceItHasData)
{
    FakeMeasurement* off = PlugSensor("Off", ForceType, 1000, false);
    ZDataSummaryDefinition definition;
    definition.AddChildGroup(ZDataSummaryType::Sensors);
    EXPECT_EQ(Build(definition), QString());

    auto* column = dynamic_cast<ZDataMeasurement*>(Column(off));
    ASSERT_NE(column, nullptr);
    column->AddSpecialDataSet(ZData::DataParameter::DataGroup::Run, 1, ExperimentUID(), "run 1",
                              ZData::IndependentVariableType::RowIndex, false, new ZIndexCache(),
                              new ZIndexCache(), 0.0);
    EXPECT_EQ(Build(definition), QStringLiteral("2"));
}

// The definition names the DataSet group twice. Below DataSource it gives one 12 for each of the
// two runs; directly below the user-entered group there is no source to take sets from, so it adds
// nothing.
TEST_F(DataSummaryTest, DataSetsOfAListedMeasurement)
{
    auto* measurement = new TestMeasurement(repo);
    measurement->SetLongName("Typed");
    repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(measurement));
    for (unsigned int run : {1u, 2u})
        measurement->AddSpecialDataSet(ZData::DataParameter::DataGroup::Run, run, ExperimentUID(), "set",
                                       ZData::IndependentVariableType::RowIndex, false, new ZIndexCache(),
                                       new ZIndexCache(), 0.0);
    ZDataSummaryDefinition definition;
    ZDataSummaryDefinition* group = definition.AddChildGroup(ZDataSummaryType::UserEnteredGroup);
    group->AddChildGroup(ZDataSummaryType::DataSource)->AddChildGroup(ZDataSummaryType::DataSet);
    group->AddChildGroup(ZDataSummaryType::DataSet);
    EXPECT_EQ(Build(definition), QStringLiteral("16[!User Entered Data!](11:Typed(12 12))"));
    // The text shows a set only as 12, so its info has to be checked on the node itself: root,
    // group 16, Typed, first set.
    ZDataSummary* set = summary.GetChildAtIndex(0)->GetChildAtIndex(0)->GetChildAtIndex(0);
    EXPECT_NE(set->GetDataInfo(), nullptr);
}

// X and Y are added with the address of the same object, and that makes them share one node of
// type 6. The hidden Y is not lost to the visible-only filter but listed in group 23 below that
// node.
TEST_F(DataSummaryTest, OneNodePerAnalysisObjectWithItsHiddenSources)
{
    struct Ball : ZData::IAnalysisObjectInfo
    {
    } ball;
    repo->AddVideoAnalysisMeasurement(PositionType, "X", "Ball", ZData::IndependentVariableType::Time,
                                      nullptr, &ball);
    ZDataSource* y = Source(repo->AddVideoAnalysisMeasurement(
        PositionType, "Y", "Ball", ZData::IndependentVariableType::Time, nullptr, &ball));
    y->SetVisible(false);

    ZDataSummaryDefinition definition;
    repo->GetStockMeasurementGroupDefinition(definition);
    const QString rendered = Stock();
    EXPECT_TRUE(rendered.contains(QStringLiteral("21(6(11:X 23[!Hidden Sources!](11:Y)))")))
        << rendered.toStdString();
    // With no sensors plugged in, group 21 is the first child of the root, and the object's node
    // is the first below it.
    EXPECT_EQ(summary.GetChildAtIndex(0)->GetChildAtIndex(0)->GetAnalysisObjectInfo(), &ball);
}
