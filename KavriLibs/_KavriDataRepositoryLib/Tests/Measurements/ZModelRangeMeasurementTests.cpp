/*
 * Tests a measurement that generates a grid of values between two limits, given either as a number
 * of intervals or as a step. The limits are set directly or taken from a bound calculation
 * expression, whose change events may rebuild the grid. The tests compare the whole grid after
 * each action, along with the mode, the set identifier and the events raised.
 */
#include "CalculationExpressionTestDouble.h"
#include "RunningRepositoryFixture.h"
#include "ZDataSet.h"
#include "ZModelRangeMeasurement.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace KavriTest;

namespace
{
// Reads the range's one set from start to end; a range without a set gives an empty vector instead
// of a failure.
std::vector<double> RangeValues(ZModelRangeMeasurement& m)
{
    std::vector<double> values;
    ZData::IDataRead* read = m.GetData(m.GetRangeDataSetID());
    if (read == nullptr)
        return values;
    for (unsigned int i = 0; i < read->GetDataSize(); ++i)
    {
        ZDataValue v;
        read->GetDataAtIndex(i, v);
        values.push_back(v.GetValue());
    }
    return values;
}

// Counts sets added from its construction onwards, so it has to exist before the first
// SetModelRange call.
class ModelRangeAddedCount : public ZEventHandlerHost
{
public:
    explicit ModelRangeAddedCount(ZData::IDataMeasurement& m)
    {
        m.DataSetAdded.AddDelegate(MakeDelegate(this, &ModelRangeAddedCount::OnAdded));
    }
    void OnAdded(ZData::IDataMeasurement&, ZData::ZDataSetAddedEventArgs&) { ++added; }
    int added = 0;
};

class ModelRangeTest : public RunningRepositoryFixture
{
protected:
    void TearDown() override
    {
        // The range was built on the fixture's repository, so it is destroyed before the base
        // class tears that down. The range reference must not be used after this.
        mRange.reset();
        RunningRepositoryFixture::TearDown();
    }

    // Outlives the range bound to it.
    CalculationExpressionTestDouble expression;
    std::unique_ptr<ZModelRangeMeasurement> mRange =
        std::make_unique<ZModelRangeMeasurement>(repo, ExperimentUID(QUuid::createUuid()));
    ZModelRangeMeasurement& range = *mRange;
};
} // namespace

TEST_F(ModelRangeTest, CountAndStepFormsGiveTheirGridAndKeepOneSet)
{
    ModelRangeAddedCount events(range);
    // The type of the last argument selects the form: the integer 5 means five intervals and so
    // six points, whereas 5.0 would mean a step of 5.
    range.SetModelRange(0.0, 10.0, 5);
    EXPECT_EQ(RangeValues(range), (std::vector<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_FALSE(range.IsStepMode());
    const ExperimentUID id = range.GetRangeDataSetID();

    range.SetModelRange(0.0, 1.0, 0.25);
    EXPECT_EQ(RangeValues(range), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_TRUE(range.IsStepMode());
    EXPECT_EQ(range.GetRangeDataSetID(), id);
    EXPECT_EQ(range.GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 1u);
    // The second call refilled the existing set, so its identifier stayed the same and no further
    // set was announced.
    EXPECT_EQ(events.added, 1);
    EXPECT_EQ(range.GetDataGroup(), ZData::DataParameter::DataGroup::Measurement);
}

TEST_F(ModelRangeTest, BindingAnExpressionTakesItsRangeAndHint)
{
    EXPECT_TRUE(range.IsDiscreteData());
    expression.rangeStart = 1.0;
    expression.rangeEnd = 3.0;
    expression.rangeCount = 4;
    expression.hintPrecision = 3;
    int set = 0;
    struct Counter : ZEventHandlerHost
    {
        int* count;
        void OnSet(ZData::ICommonCalculationSource&) { ++*count; }
        // Adding 10 here and 1 in OnSet lets one total tell the events apart: 11 is one of each.
        void OnRange(ZData::IModelRangeMeasurement&) { *count += 10; }
    } counter;
    counter.count = &set;
    range.CalculationExpressionSet.AddDelegate(MakeDelegate(&counter, &Counter::OnSet));
    range.ModelRangeExpressionSet.AddDelegate(MakeDelegate(&counter, &Counter::OnRange));

    range.SetCalculationExpression(&expression, false, false);
    // Four intervals over 1 to 3 give a step of 2 / 4 = 0.5 and five points.
    EXPECT_EQ(RangeValues(range), (std::vector<double>{1, 1.5, 2, 2.5, 3}));
    EXPECT_EQ(range.GetNumberFormatter().GetFixedPrecision(), 3);
    EXPECT_EQ(set, 11);
    EXPECT_TRUE(range.IsDiscreteData());

    // The discrete flag follows the expression at once, but the values wait for UpdateModelRange,
    // which leaves a continuous range with just its end value.
    expression.rangeContinuous = true;
    EXPECT_FALSE(range.IsDiscreteData());
    range.UpdateModelRange();
    EXPECT_EQ(RangeValues(range), (std::vector<double>{3}));
}

TEST_F(ModelRangeTest, AConfigurationChangeRebuildsOnlyWhenTheKindOfRangeChanges)
{
    expression.rangeByStep = true;
    expression.rangeEnd = 1.0;
    expression.rangeStep = 0.5;
    range.SetCalculationExpression(&expression, false, false);
    ASSERT_EQ(RangeValues(range), (std::vector<double>{0, 0.5, 1}));

    // Another step waits for the calculator.
    expression.rangeStep = 0.25;
    // The range is still given by step, so the three old points stay, although a step of 0.25
    // would make five.
    expression.RaiseChanged(ZExpressionChangedEventArgs::ConfigurationChanged);
    EXPECT_EQ(RangeValues(range).size(), 3u);

    expression.rangeByStep = false;
    expression.rangeCount = 4;
    // The kind of range now differs, but this sort of change does not trigger a rebuild; the
    // configuration change after it does.
    expression.RaiseChanged(ZExpressionChangedEventArgs::AssignedSymbolChanged);
    EXPECT_TRUE(range.IsStepMode());
    expression.RaiseChanged(ZExpressionChangedEventArgs::ConfigurationChanged);
    EXPECT_FALSE(range.IsStepMode());
    EXPECT_EQ(RangeValues(range), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
}

TEST_F(ModelRangeTest, AnUnboundRangeIgnoresUpdates)
{
    range.UpdateModelRange();
    EXPECT_FALSE(range.HasModelRange());
    // An expression that is not a model range is still bound, but produces no set.
    expression.isModelRange = false;
    range.SetCalculationExpression(&expression, false, false);
    EXPECT_FALSE(range.HasModelRange());
    EXPECT_EQ(range.GetCalculationExpression(), &expression);
}

TEST_F(ModelRangeTest, AnOpenedRangeShowsTheStandInRangeUntilBound)
{
    range.SetModelRange(0.0, 1.0, 4);
    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    range.Save(e);
    ASSERT_FALSE(e.firstChildElement("DataSetAttributes").isNull());
    EXPECT_EQ(e.attribute("DataGroup"), "7");

    ZModelRangeMeasurement opened{repo, ExperimentUID(QUuid::createUuid())};
    e.removeAttribute("DataGroup");
    opened.Open(e);
    EXPECT_EQ(opened.GetRangeDataSetID(), range.GetRangeDataSetID());
    // The set identifier comes from the document but the saved grid of 0 to 1 does not: until an
    // expression is bound, the values are 0 to 10 in steps of 1.
    EXPECT_EQ(RangeValues(opened), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(opened.IsStepMode());
    EXPECT_EQ(opened.GetDataGroup(), ZData::DataParameter::DataGroup::Measurement);

    // Without this element there is no set to restore, so the opened range stays empty.
    e.removeChild(e.firstChildElement("DataSetAttributes"));
    ZModelRangeMeasurement bare{repo, ExperimentUID(QUuid::createUuid())};
    bare.Open(e);
    EXPECT_FALSE(bare.HasModelRange());
}
