/*
 * Takes ZCalcExpression objects from a hand-built tree through validation to calculated values,
 * against a repository fixture with two position columns. Data functions nested in a larger
 * expression are split off into internal expressions, each behind a hidden calculated column, and
 * the outer expression reads those columns instead. An expression is validated, then given its
 * calculated column; a later commit puts that source in the repository and hands its identifier to
 * the assigned symbol. Tests with recorded runs pump events until the hidden column has caught up.
 * The others cover dependency lists, renaming and rebinding of sources, invalidation, and import
 * repositories that answer for foreign sources.
 */
#include "ASTNode.h"
#include "CalcRepositoryFixture.h"
#include "CalcRowDriver.h"
#include "CalcTestSupport.h"
#include "CalculationExpressionTestDouble.h"
#include "ICalculationExpressionAccess.h"
#include "IImportRepository.h"
#include "ZCalcParser.h"
#include "ZCalcExpression.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcInternalExpression.h"
#include "ZCalcTransformHelper.h"
#include "ZCalcValidator.h"
#include "ZCalculationMeasurement.h"
#include "ZDataMeasurement.h"
#include "ZSmoothOperator.h"
#include "symbol.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

using namespace ZCalcParserLib;
using CalcTest::TreeBuilder;

namespace
{
// The two position columns as the binding knows them, and the position score over them:
// Position Score = inrange(0, 1, (1 - avg(abs(A - B)))) * (1 - avg(abs(A - B))) * 100.
class ExpressionObjectTest : public CalcTest::CalcRepositoryFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the columns whose source identifiers the
        // symbols take are read right after it.
        CalcRepositoryFixture::SetUp();
        a = build.Symbol("[Position 1]", SensorColumnSymbol);
        a->SetDataSourceID(columns[0]->GetDataSourceID());
        b = build.Symbol("[Position 2]", SensorColumnSymbol);
        b->SetDataSourceID(columns[1]->GetDataSourceID());
        score = build.Symbol("Position Score", UndefinedSymbol);
        score->SetDelimiterUse(QuotedName);
    }

    // Builds (1 - avg(abs(a - b))) as a fresh tree on every call. Using it twice therefore puts
    // two separate avg calls into the score, and each gets a hidden column of its own.
    ASTNode* OneMinusDistance()
    {
        ASTNode* distance = build.Call(FuncAbs, {build.Op(Subtract, build.Ref(a), build.Ref(b))});
        return build.Op(Parentheses, build.Op(Subtract, build.Number(1), build.Call(FuncAvg, {distance})));
    }

    // Validated, prepared and given its calculated column, as a scope does when the expression is defined.
    std::unique_ptr<ZCalcExpression> Defined(ASTNode* root)
    {
        auto expression =
            std::make_unique<ZCalcExpression>(ExpressionConfigurationInfo(), root, ExpressionResultInfo());
        // The validator ends with this function, so the returned expression must not depend on it
        // later.
        ZCalcValidator validator;
        expression->ValidateExpression(validator, nullptr, true);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(IsValidExpression(expression->GetResultInfo().validity));
        // The source is created here but not yet committed. Tests that need it in the repository
        // call CommitCalcDataSource themselves.
        EXPECT_TRUE(expression->CreateCalcDataSource(false));
        return expression;
    }

    std::unique_ptr<ZCalcExpression> PositionScore()
    {
        // For a value between 0 and 1 inrange contributes a factor of 1, so a mean distance of 0.2
        // scores 1 * 0.8 * 100 = 80.
        ASTNode* limited = build.Call(FuncInrange, {build.Number(0), build.Number(1), OneMinusDistance()});
        ASTNode* product =
            build.Op(Multiply, build.Op(Multiply, limited, OneMinusDistance()), build.Number(100));
        return Defined(build.Assign(score, product));
    }

    // Waits until the hidden column of the first avg has computed the run, then compares it row by row.
    void ExpectRunningMean(ZCalcExpression& expression, unsigned int run, const std::vector<double>& expected)
    {
        // Internal expression 0 is the avg inside the inrange argument. A column of another kind
        // makes the cast null and ends the check before it is used.
        auto* mean = dynamic_cast<ZDataMeasurement*>(
            repo->GetDataMeasurement(expression.GetInternalExpression(0)->GetDataSourceID()));
        ASSERT_NE(mean, nullptr);
        ZDataSet* set = nullptr;
        ASSERT_TRUE(KavriTest::PumpUntil(
            [&]
            {
                // The set is fetched anew at each poll, since it may not exist at first. Being
                // idle is not enough: a set can rest between two blocks with rows still to come,
                // so the row count has to match as well.
                set = mean->GetDataSet(ZData::DataParameter::DataGroup::Run, run);
                return set && !set->IsUpdatingData() && set->GetDataSize() == expected.size();
            },
            10000))
            << "run " << run;
        for (unsigned int row = 0; row < expected.size(); ++row)
        {
            ZDataValue value;
            ASSERT_EQ(set->GetDataAtIndex(row, value), unsigned(ZData::DataError::NoError)) << row;
            // The tolerance absorbs rounding, as a mean folded in row by row need not equal sum /
            // count to the last bit.
            ASSERT_NEAR(value.GetValue(), expected[row], 1e-9) << "run " << run << ", row " << row;
        }
    }

    TreeBuilder build;
    // SetUp gives a and b the identifiers of columns 0 and 1; score has no source until an
    // expression assigned to it is committed.
    symbol* a = nullptr;
    symbol* b = nullptr;
    symbol* score = nullptr;
};
} // namespace

TEST_F(ExpressionObjectTest, PositionScoreComputesEachDataFunctionInAHiddenColumn)
{
    std::unique_ptr<ZCalcExpression> expression = PositionScore();
    // The three are the avg inside inrange, the inrange itself and the second avg. The
    // multiplications and the factor 100 stay in the outer expression.
    ASSERT_EQ(expression->GetInternalExpressionCount(), 3);
    // A hidden name is made of the assigned symbol, the function and a lower-case hexadecimal
    // number. The two groups capture the function and the number for the checks after the loop.
    const QRegularExpression pattern(QStringLiteral("^internal_Position Score_(avg|inrange)_([0-9a-f]+)$"));
    QStringList functions;
    QStringList numbers;
    for (int i = 0; i < 3; ++i)
    {
        ZCalcInternalExpression* internal = expression->GetInternalExpression(i);
        ZData::IDataSource* hidden = repo->GetDataSource(internal->GetDataSourceID());
        ASSERT_NE(hidden, nullptr) << i;
        EXPECT_EQ(hidden->GetDataSourceType(), ZData::DataSourceType::Calculation);
        EXPECT_FALSE(hidden->IsVisible());
        EXPECT_TRUE(hidden->IsInternal());
        const QRegularExpressionMatch match = pattern.match(hidden->GetLongName());
        ASSERT_TRUE(match.hasMatch()) << hidden->GetLongName().toStdString();
        functions << match.captured(1);
        numbers << match.captured(2);
        // The hidden column holds the internal expression, which answers for it.
        auto* calculation = dynamic_cast<ZCalculationMeasurement*>(hidden);
        ASSERT_NE(calculation, nullptr);
        EXPECT_EQ(calculation->GetCalculationExpression(), internal);
        // The manager returns the access interface, so the internal expression is cast to that
        // base before the two pointers are compared.
        EXPECT_EQ(ZCalcManager::Instance()->GetCalcExpression(internal->GetDataSourceID()),
                  static_cast<ZCalcParserLib::ICalculationExpressionAccess*>(internal));
        EXPECT_EQ(internal->GetExpressionValidity(), Valid);
    }
    // A function comes after the ones it reads: the first avg feeds inrange and so precedes it.
    EXPECT_EQ(functions, QStringList({"avg", "inrange", "avg"}));
    // A counter of the manager's, never the object's address: documents carry these names.
    const qulonglong first = numbers[0].toULongLong(nullptr, 16);
    // The numbers are parsed to base 16 and follow on in index order, for example 1f, 20, 21.
    EXPECT_EQ(numbers[1].toULongLong(nullptr, 16), first + 1);
    EXPECT_EQ(numbers[2].toULongLong(nullptr, 16), first + 2);

    // The score reads the inrange and the second avg columns; inrange reads the first avg's.
    QList<ZExpressionDataDependencyInfo> reads;
    // The outer expression lists just the hidden columns it reads directly. The position columns
    // do not appear, because they are reached through the avg columns.
    expression->GetExpressionDataDependencies(reads);
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads[0].DataSourceID, expression->GetInternalExpression(1)->GetDataSourceID());
    EXPECT_EQ(reads[1].DataSourceID, expression->GetInternalExpression(2)->GetDataSourceID());
    // Their hidden columns read over time, so each also takes the time as its last, independent input.
    const ExperimentUID time = repo->GetTimeDataToken().GetDataSourceID();
    // The same list is passed again and afterwards holds the new entries alone, so the call
    // replaces the earlier contents instead of adding to them.
    expression->GetInternalExpression(1)->GetExpressionDataDependencies(reads);
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads[0].DataSourceID, expression->GetInternalExpression(0)->GetDataSourceID());
    EXPECT_EQ(reads[1].DataSourceID, time);
    EXPECT_EQ(reads[1].IsIndependent, 1);
    expression->GetInternalExpression(0)->GetExpressionDataDependencies(reads);
    ASSERT_EQ(reads.size(), 3);
    EXPECT_EQ(reads[0].DataSourceID, columns[0]->GetDataSourceID());
    EXPECT_EQ(reads[1].DataSourceID, columns[1]->GetDataSourceID());
    EXPECT_EQ(reads[2].DataSourceID, time);
    EXPECT_EQ(reads[2].IsIndependent, 1);
}

TEST_F(ExpressionObjectTest, ADataFunctionAloneRunsInsideItsExpression)
{
    // With avg as the root there is nothing around it to split off. The expression carries the
    // transform itself and reads the position column directly, without the extra time input that
    // the hidden columns take.
    std::unique_ptr<ZCalcExpression> expression = Defined(build.Call(FuncAvg, {build.Ref(a)}));
    EXPECT_EQ(expression->GetInternalExpressionCount(), 0);
    EXPECT_NE(expression->GetTransformHelper(), nullptr);
    QList<ZExpressionDataDependencyInfo> reads;
    expression->GetExpressionDataDependencies(reads);
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].DataSourceID, a->GetDataSourceID());
}

TEST_F(ExpressionObjectTest, ASmoothingSpanTheOperatorCannotFitIsRefusedNotShortened)
{
    // Defined() cannot be used here because it expects a valid result. Adding 2 keeps the parity
    // of the largest span, so an odd maximum stays odd and the refusal comes from the size alone.
    auto expression = std::make_unique<ZCalcExpression>(
        ExpressionConfigurationInfo(),
        build.Call(FuncSmooth, {build.Number(ZSmoothOperator::kMaxSpan + 2), build.Ref(a)}),
        ExpressionResultInfo());
    ZCalcValidator validator;
    EXPECT_FALSE(expression->ValidateExpression(validator, nullptr, true));
    EXPECT_EQ(expression->GetResultInfo().validity, OddIntegerExpected);
    // A refused call must leave no transform behind, or rows could still be smoothed with some
    // other span.
    EXPECT_EQ(expression->GetTransformCount(), 0);
    // A calculation thread that asks anyway ends its work order at the first row.
    CalcTest::VectorBundle bundle({CalcTest::Values({1, 2, 3})});
    ZDataPoint2D point;
    EXPECT_EQ(expression->OnEvaluate(ExperimentUID(), 0, &bundle, true, point),
              ZCalcBaseExpression::NoEvaluator);
}

TEST_F(ExpressionObjectTest, DrivenRowByRowTheScoreFollowsTheRunningMeanOfTheDistance)
{
    // The distances are 0.2, 0.4 and 0.6, their running means 0.2, 0.3 and 0.4. The scores follow
    // as (1 - mean) * 100, that is 80, 70 and 60, with inrange giving 1 throughout.
    const ExperimentUID run = Record(1, QStringLiteral("Run 1"), {1.0, 1.0, 1.0}, {0.8, 1.4, 0.4});
    std::unique_ptr<ZCalcExpression> expression = PositionScore();
    ASSERT_EQ(expression->GetInternalExpressionCount(), 3);

    QMap<ExperimentUID, QVector<ZDataValue>> data;
    // The data is keyed by source identifier, so each expression's bundle can be put together from
    // the dependencies it reports.
    data.insert(columns[0]->GetDataSourceID(), ColumnValues(0, 1));
    data.insert(columns[1]->GetDataSourceID(), ColumnValues(1, 1));
    // The hidden columns read over time, so their bundles also carry the run's time.
    data.insert(repo->GetTimeDataToken().GetDataSourceID(),
                {ZDataValue(0.0), ZDataValue(0.1), ZDataValue(0.2)});
    const CalcTest::DrivenColumn scores = CalcTest::DriveWithHiddenColumns(*expression, run, data, 3);
    ASSERT_EQ(scores.points.size(), 3);
    EXPECT_NEAR(scores.points[0].y.GetValue(), 80.0, 1e-9);
    EXPECT_NEAR(scores.points[1].y.GetValue(), 70.0, 1e-9);
    EXPECT_NEAR(scores.points[2].y.GetValue(), 60.0, 1e-9);

    const auto bundle = CalcTest::BundleFor(*expression, data);
    ZDataPoint2D point;
    // OnEvaluate has codes of its own: 4 for input that is missing or too short, 3 for an
    // expression without an evaluator. The default-constructed expression reports 3 although its
    // bundle is usable.
    EXPECT_EQ(expression->OnEvaluate(run, 3, bundle.get(), true, point), 4) << "past the aligned rows";
    EXPECT_EQ(expression->OnEvaluate(run, 0, nullptr, true, point), 4) << "without a bundle";
    EXPECT_EQ(ZCalcExpression().OnEvaluate(run, 0, bundle.get(), true, point), 3) << "without an evaluator";
}

// The hidden column of the first avg follows a run while it is recorded: its calculation thread folds
// rows into the running mean while this thread aligns the next block and plans its work orders.
TEST_F(ExpressionObjectTest, AHiddenColumnFollowsARunWhileItIsRecorded)
{
    // The expression is defined before recording starts, so its hidden column has to pick up the
    // blocks as they arrive.
    std::unique_ptr<ZCalcExpression> expression = PositionScore();
    ASSERT_EQ(expression->GetInternalExpressionCount(), 3);

    constexpr int kBlocks = 8;
    constexpr int kBlockRows = 200;
    repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run 1"),
                                 ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
    std::vector<double> expected;
    double sum = 0;
    for (int block = 0; block < kBlocks; ++block)
    {
        std::vector<ZPointEx<double>> first;
        std::vector<ZPointEx<double>> second;
        for (int i = 0; i < kBlockRows; ++i)
        {
            // The row number runs on across blocks, which keeps the sample times rising by 0.01
            // without a restart. The distance cycles through 0 to 0.006; row 8, for instance, has
            // 8 % 7 = 1 and so 0.001.
            const int row = block * kBlockRows + i;
            const double distance = 0.001 * (row % 7);
            first.push_back({0.01 * row, 1.0});
            second.push_back({0.01 * row, 1.0 + distance});
            sum += distance;
            // The expected value is the mean of the distances up to and including this row: 0,
            // then 0.0005, then 0.001.
            expected.push_back(sum / (row + 1));
        }
        // Both sensors deliver the same sample times, so their rows pair up one to one. With
        // shifted times the distances would be taken between other pairs and the expected means
        // would not hold.
        hardware[0].Deliver(first);
        hardware[1].Deliver(second);
        // Pumping between the blocks lets events through while the recording is still open.
        // Without it the blocks could pile up and be calculated in one go at the end.
        KavriTest::PumpFor(5);
    }
    repo->StopCollectingRunData();
    // The recording is stopped first, so the wait is for a final count of 8 * 200 = 1600 rows.
    ExpectRunningMean(*expression, 1, expected);
}

// Runs recorded before the expression is defined are computed each on a calculation thread of its own.
TEST_F(ExpressionObjectTest, AHiddenColumnComputesEveryRecordedRun)
{
    // More rows than one evaluation block, so the two threads take turns inside an order.
    constexpr int kRows = 10000;
    std::vector<double> first(kRows, 1.0);
    std::vector<double> second[2];
    std::vector<double> expected[2];
    for (int run = 0; run < 2; ++run)
    {
        // The sum starts at zero for each run, so a running mean carried over from the other run
        // would be caught.
        double sum = 0;
        for (int row = 0; row < kRows; ++row)
        {
            // The second run is shifted by one step: its first distance is 0.001 where the first
            // run has 0. The early means differ, and swapped runs would show.
            const double distance = 0.001 * ((row + run) % 5);
            second[run].push_back(1.0 + distance);
            sum += distance;
            expected[run].push_back(sum / (row + 1));
        }
        // Run numbers start at 1 while the arrays are indexed from 0.
        Record(unsigned(run + 1), QStringLiteral("Run %1").arg(run + 1), first, second[run]);
    }
    std::unique_ptr<ZCalcExpression> expression = PositionScore();
    ASSERT_EQ(expression->GetInternalExpressionCount(), 3);
    for (int run = 0; run < 2; ++run)
        ExpectRunningMean(*expression, unsigned(run + 1), expected[run]);
}

TEST_F(ExpressionObjectTest, CommittingGivesTheAssignedSymbolTheNewSourceAndDestructionRemovesTheSources)
{
    std::unique_ptr<ZCalcExpression> expression = PositionScore();
    EXPECT_TRUE(score->GetDataSourceID().IsNull()) << "the source is not in the store before the commit";
    // The commit puts the source in the repository, names it after the assigned symbol and writes
    // its identifier into that symbol.
    ASSERT_TRUE(expression->CommitCalcDataSource());
    const ExperimentUID id = expression->GetDataSourceID();
    EXPECT_FALSE(id.IsNull());
    EXPECT_EQ(score->GetDataSourceID(), id);
    EXPECT_EQ(repo->GetDataSource(id)->GetLongName(), QStringLiteral("Position Score"));
    EXPECT_EQ(expression->DetermineDataGroup(), ZData::DataParameter::DataGroup::Run);

    QList<ExperimentUID> hidden;
    // The identifiers are copied before the expression is destroyed, because the internal
    // expressions cannot be asked for them afterwards.
    for (int i = 0; i < expression->GetInternalExpressionCount(); ++i)
        hidden << expression->GetInternalExpression(i)->GetDataSourceID();
    expression.reset();
    // The two kinds of source end differently. The expression's own is found neither among the
    // live nor among the deleted sources, while the hidden columns move to the deleted ones.
    EXPECT_EQ(repo->GetDataSource(id), nullptr);
    EXPECT_EQ(repo->GetDeletedDataSource(id), nullptr) << "the expression's own source goes for good";
    for (const ExperimentUID& column : hidden)
    {
        EXPECT_EQ(repo->GetDataSource(column), nullptr);
        EXPECT_NE(repo->GetDeletedDataSource(column), nullptr) << "hidden columns can come back";
    }
}

TEST_F(ExpressionObjectTest, IndependentInputAndTimerMode)
{
    std::unique_ptr<ZCalcExpression> expression = Defined(build.Op(Multiply, build.Ref(a), build.Number(2)));
    expression->CommitCalcDataSource();
    // This identifier is made up and belongs to no source in the repository; the expression merely
    // has to record it as its independent input.
    const ExperimentUID time(QUuid::createUuid());
    expression->IndependentDataDependencyIdentified(1, time, 1);
    QList<ZExpressionDataDependencyInfo> reads;
    expression->GetExpressionDataDependencies(reads);
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads[1].IsIndependent, 1);
    // The last argument is the input index and has to match for the entry to go: 5 leaves the time
    // in place, while 1 removes it further down.
    expression->ClearIndependentDataDependency(1, time, 5);
    EXPECT_EQ(expression->GetIndependentInputIndex(), 1) << "another input removes nothing";

    // An input index tells which vector of the bundle a dependency reads. The indices have to be
    // handed back to the expression before it is evaluated: here y comes from vector 0 and x from
    // vector 1.
    reads[0].InputIndex = 0;
    reads[1].InputIndex = 1;
    expression->DataDependencyInputIndicesReady(reads);
    CalcTest::VectorBundle bundle({CalcTest::Values({3, 4}), CalcTest::Values({10, 20})});
    ZDataPoint2D point;
    // Row 1 gives x = 20 from the time vector and y = 4 * 2 = 8.
    ASSERT_EQ(expression->OnEvaluate(ExperimentUID(), 1, &bundle, false, point), 0);
    EXPECT_EQ(point.x.GetValue(), 20.0);
    EXPECT_EQ(point.y.GetValue(), 8.0);
    // With the flag set, x is the row number 1 + 1 = 2 and the 20 in the time vector is ignored.
    ASSERT_EQ(expression->OnEvaluate(ExperimentUID(), 1, &bundle, true, point), 0);
    EXPECT_EQ(point.x.GetValue(), 2.0) << "timer mode counts rows from 1";

    expression->ClearIndependentDataDependency(1, time, 1);
    expression->GetExpressionDataDependencies(reads);
    EXPECT_EQ(reads.size(), 1);
    // Removing the input takes its entry out of the list and puts the index back to -1, which
    // stands for no independent input.
    EXPECT_EQ(expression->GetIndependentInputIndex(), -1);
}

TEST_F(ExpressionObjectTest, DependencyRecordsByColumnUnitAndRun)
{
    const ExperimentUID run = Record(1, QStringLiteral("Run 1"), {1.0}, {2.0});
    ZCalcNodeArray nodes;
    // Four of these five reads have a source. The two plain ones share one record, while the read
    // in centimetres and the read bound to run 1 get records of their own, which makes three.
    CalcTest::Tree plain(build.Ref(a));
    CalcTest::Tree again(build.Ref(a));
    CalcTest::Tree inCentimetres(build.Ref(a, TreeBuilder::Qualifier(ZData::UnitType::Centimeters)));
    CalcTest::Tree firstRun(build.Ref(a, TreeBuilder::Qualifier(ZData::UnitType::Meters, 1)));
    CalcTest::Tree unknown(build.Ref(build.Symbol("[Gone]", SensorColumnSymbol)));
    for (ASTNode* node : {plain.get(), again.get(), inCentimetres.get(), firstRun.get(), unknown.get()})
        nodes.AddNode(node);
    QList<ZExpressionDataDependencyInfo> list;
    ZCalcExpressionHelper::ConstructDataDependencyListFromNodes(nodes, list);
    ASSERT_EQ(list.size(), 3);
    // Building the list also writes to the nodes: each listed node learns the position of its
    // record, and its state becomes ReadsDataColumn. Equal reads get the same position.
    EXPECT_EQ(plain->GetMeasurementIndex(), 0u);
    EXPECT_EQ(again->GetMeasurementIndex(), 0u);
    EXPECT_EQ(again->state, ReadsDataColumn);
    EXPECT_EQ(list[1].Unit, ZData::UnitType::Centimeters);
    // The run number 1 in the qualifier has been resolved to the identifier of the recorded run.
    EXPECT_EQ(list[2].DataSetID, run);
    EXPECT_EQ(unknown->state, NotEvaluated) << "a column without source is left out";
}

TEST_F(ExpressionObjectTest, BridgeAnswersForCalculatedSources)
{
    // A null identifier names no source, so there is nothing to remove and the answer is false.
    EXPECT_FALSE(ZCalcExpressionHelper::RemoveCalculationDataSource(ExperimentUID(), true));

    // Info bit 7 asks for a calculated column even without a column read.
    ZData::IDataSource* forced =
        ZCalcExpressionHelper::CreateCalculationDataSource(QStringLiteral("forced"), nullptr, 0x80, 0, true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->GetDataSourceType(), ZData::DataSourceType::Calculation);
    EXPECT_EQ(ZCalcExpressionHelper::GetResultType(forced->GetDataSourceID(), true),
              AssignedDataColumnResult);
    // Without the flag and without a tree the new source counts as a single value, not as a data
    // column.
    ZData::IDataSource* single =
        ZCalcExpressionHelper::CreateCalculationDataSource(QStringLiteral("single"), nullptr, 0, 0, true);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(ZCalcExpressionHelper::GetResultType(single->GetDataSourceID(), false), SingleValueResult);

    // After opening a document a calculated column is bound without restoring its sets and recomputed.
    auto* column = dynamic_cast<ZCalculationMeasurement*>(forced);
    ASSERT_NE(column, nullptr);
    // The column keeps a pointer to this local object. The morphing further down sets that pointer
    // back to null before the object goes out of scope.
    KavriTest::CalculationExpressionTestDouble owner;
    EXPECT_EQ(ZCalcExpressionHelper::ReconnectToDataSource(forced->GetDataSourceID(), &owner, true), forced);
    EXPECT_EQ(column->GetCalculationExpression(), &owner);
    EXPECT_FALSE(column->GetCalculationCalls().lastBindingFirstFlag);
    EXPECT_TRUE(column->GetCalculationCalls().lastBindingSecondFlag);
    EXPECT_EQ(column->GetCalculationCalls().reevaluations, 1);
    EXPECT_TRUE(column->GetCalculationCalls().lastReevaluationAsData);
    // The abort is passed on to the calculated column behind the identifier, which counts it once.
    ZCalcExpressionHelper::AbortExpressionEvaluation(forced->GetDataSourceID());
    EXPECT_EQ(column->GetCalculationCalls().aborts, 1);
    // A sensor column is no calculation, so it cannot be bound to an expression and the answer is
    // null.
    EXPECT_EQ(ZCalcExpressionHelper::ReconnectToDataSource(columns[0]->GetDataSourceID(), &owner, true),
              nullptr);

    // Morphing: the old column hears where the expression went; behaviour 1 keeps it for undo.
    std::unique_ptr<ZCalcExpression> expression = Defined(build.Assign(score, build.Ref(a)));
    expression->CommitCalcDataSource();
    expression->NotifyMorphedDataSource(forced->GetDataSourceID(), 1, true, false);
    EXPECT_EQ(column->GetCalculationCalls().morphings, 1);
    EXPECT_EQ(column->GetCalculationCalls().lastMorphedTo, expression->GetDataSourceID());
    EXPECT_EQ(column->GetCalculationExpression(), nullptr);
    EXPECT_EQ(repo->GetDataSource(expression->GetDataSourceID())->GetLongName(),
              QStringLiteral("Position Score"));
    EXPECT_NE(repo->GetDeletedDataSource(forced->GetDataSourceID()), nullptr);
    expression->NotifyMorphedDataSource(single->GetDataSourceID(), 0, true, false);
    EXPECT_NE(repo->GetDataSource(single->GetDataSourceID()), nullptr) << "behaviour 0 leaves it in place";
}

TEST_F(ExpressionObjectTest, AnOpenedExpressionsSourceIsTheOneCarryingItsSymbolsName)
{
    // Makes a calculated column with the given name and returns its identifier. Two of the columns
    // below share the name Position Score, so that a tie can be tested.
    const auto named = [](const char* name)
    {
        return ZCalcExpressionHelper::CreateCalculationDataSource(QString::fromUtf8(name), nullptr, 0x80, 0,
                                                                  true)
            ->GetDataSourceID();
    };
    const ExperimentUID scoreColumn = named("Position Score");
    const ExperimentUID otherScore = named("Position Score");
    const ExperimentUID stale = named("Velocity Score");
    const ExperimentUID unknown(QUuid::createUuid());
    // The expected number tells whose identifier wins: 1 the element's, 2 the symbol's, 0 neither.
    // The element is preferred if its source carries the symbol's name. With stale and scoreColumn
    // the element's source is called Velocity Score, so the symbol's identifier is taken and the
    // answer is 2.
    const struct
    {
        ExperimentUID element;
        ExperimentUID symbol;
        int expected;
    } cases[] = {
        {scoreColumn, stale, 1},      {stale, scoreColumn, 2}, {unknown, scoreColumn, 2},
        {scoreColumn, otherScore, 1}, {stale, unknown, 0},     {unknown, stale, 0},
    };
    for (const auto& c : cases)
    {
        // The identifier is set for every case, so no case depends on what the one before left in
        // the symbol.
        score->SetDataSourceID(c.symbol);
        EXPECT_EQ(ZCalcExpressionHelper::ReconcileExpressionSymbolDataSourceID(c.element, score), c.expected)
            << c.expected;
    }
    // Without a symbol there is no name to compare with, so even an existing source gives 0.
    EXPECT_EQ(ZCalcExpressionHelper::ReconcileExpressionSymbolDataSourceID(scoreColumn, nullptr), 0);
}

TEST_F(ExpressionObjectTest, RefreshRebuildsTheHiddenColumnsUnderNewNames)
{
    std::unique_ptr<ZCalcExpression> expression = PositionScore();
    expression->CommitCalcDataSource();
    // The names are copied first, because the refresh replaces the columns that carry them.
    QStringList before;
    for (int i = 0; i < expression->GetInternalExpressionCount(); ++i)
        before << repo->GetDataSource(expression->GetInternalExpression(i)->GetDataSourceID())->GetLongName();
    expression->RefreshExpression(nullptr);
    ASSERT_EQ(expression->GetInternalExpressionCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // The internal expressions are looked up again after the refresh. Pointers or identifiers
        // taken before it would refer to the replaced ones.
        ZData::IDataSource* hidden =
            repo->GetDataSource(expression->GetInternalExpression(i)->GetDataSourceID());
        ASSERT_NE(hidden, nullptr);
        EXPECT_FALSE(before.contains(hidden->GetLongName())) << hidden->GetLongName().toStdString();
    }
    EXPECT_EQ(expression->GetResultInfo().validity, Valid);
}

TEST_F(ExpressionObjectTest, InvalidationAndTheAngleUnit)
{
    std::unique_ptr<ZCalcExpression> expression = Defined(build.Op(Multiply, build.Ref(a), build.Number(2)));
    bool recalc = false;
    // This flag starts as true so that the test can see the call clear it.
    bool valueChanged = true;
    ExpressionConfigurationInfo degrees;
    degrees.usesDegrees = 1;
    // The tree is a * 2 and holds no angle, so a change of the angle unit cannot alter its values.
    // The new setting is stored all the same.
    EXPECT_FALSE(expression->SetConfiguration(degrees, false, recalc, valueChanged))
        << "no angle in the tree";
    EXPECT_FALSE(recalc);
    EXPECT_FALSE(valueChanged);
    EXPECT_TRUE(expression->GetConfigInfo().usesDegrees);

    // A measurement removed from the repository: its references fall back to their names.
    a->SetScope(DataSourceScope);
    expression->InvalidateExpression(a, false);
    EXPECT_EQ(expression->GetResultInfo().validity, UnknownMeasurement);
    // The root is the multiplication, and its left operand is the reference to the removed column.
    const ASTNode* reference = expression->GetRootNode()->left.node;
    // The link to the symbol is dropped and the name is kept as text in the node, so the tree no
    // longer points at a symbol that may go away but can still say what it referred to.
    EXPECT_EQ(reference->left.sym, nullptr);
    EXPECT_STREQ(reference->right.text, "[Position 1]");
    EXPECT_EQ(reference->state, EvaluationError);
}

namespace
{
// A store outside the repository that knows one source and offers one function alias.
class OneSourceImport : public ZCalcParserLib::IImportRepository
{
public:
    bool GetDataSourceType(const ExperimentUID& source, ZData::DataSourceType::Enum& type) override
    {
        // For a foreign source the type is left untouched, so the caller's initial value stays.
        if (source != known)
            return false;
        type = ZData::DataSourceType::UserEnteredMeasurement;
        return true;
    }
    bool GetNumDataSourceSets(const ExperimentUID& source, int& count, bool& tracksRuns) override
    {
        // The outputs are written for an unknown source too; callers have to go by the return
        // value.
        count = 4;
        tracksRuns = true;
        return source == known;
    }
    bool GetFunctionAliases(QList<ZCalcFunctionAlias>& aliases) override
    {
        aliases = {{QStringLiteral("mittel"), FuncAvg, 1031}};
        return true;
    }
    // The remaining queries answer false and leave their outputs as they were.
    bool GetDelayComputation(const ExperimentUID&) override { return false; }
    bool FindMeasurementUnitID(const ExperimentUID&, const QString&, ZData::UnitType::Enum&) override
    {
        return false;
    }
    bool FindMeasurementRunID(const ExperimentUID&, const QString&, ExperimentUID&) override { return false; }
    bool GetDataSetGroupNumberFromID(const ExperimentUID&, const ExperimentUID&,
                                     ZData::DataParameter::DataGroup::Enum&, unsigned int&) override
    {
        return false;
    }
    bool GetDataSetIDFromGroupNumber(const ExperimentUID&, ZData::DataParameter::DataGroup::Enum,
                                     unsigned int, ExperimentUID&) override
    {
        return false;
    }

    // A fresh identifier per object keeps the source distinct from the columns in the repository.
    ExperimentUID known = ExperimentUID(QUuid::createUuid());
};
} // namespace

TEST_F(ExpressionObjectTest, ImportRepositoriesAnswerForSourcesTheRepositoryLacks)
{
    // The manager is given a pointer to this local object, so it has to be unregistered before the
    // test ends.
    OneSourceImport import;
    ZCalcManager* manager = ZCalcManager::Instance();
    ZCalcParser* parser = manager->GetCalcParserObject();
    manager->RegisterImportRepository(&import);
    // Registering the same object again must not add a second entry; otherwise the single removal
    // below would leave one behind.
    manager->RegisterImportRepository(&import);
    EXPECT_EQ(manager->GetImportRepositories().size(), 1);
    // Registration alone makes the alias known to the parser, which maps it to the built-in
    // average.
    symbol* alias = parser->LookupFunction("mittel");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->functionType, FuncAvg);

    ZData::DataSourceType::Enum type = ZData::DataSourceType::Undefined;
    EXPECT_TRUE(ZCalcExpressionHelper::GetDataSourceType(import.known, type));
    EXPECT_EQ(type, ZData::DataSourceType::UserEnteredMeasurement);
    // A column of the repository is still answered correctly while an import is registered,
    // although the import does not know it.
    EXPECT_TRUE(ZCalcExpressionHelper::GetDataSourceType(columns[0]->GetDataSourceID(), type));
    EXPECT_EQ(type, ZData::DataSourceType::SensorMeasurement);
    bool tracksRuns = false;
    EXPECT_EQ(ZCalcExpressionHelper::GetNumDataSourceSets(import.known, tracksRuns), 4);
    EXPECT_TRUE(tracksRuns);

    // One call undoes both registrations. The alias leaves the parser, and the import's source is
    // unknown again.
    manager->UnregisterImportRepository(&import);
    EXPECT_TRUE(manager->GetImportRepositories().isEmpty());
    EXPECT_EQ(parser->LookupFunction("mittel"), nullptr);
    EXPECT_FALSE(ZCalcExpressionHelper::GetDataSourceType(import.known, type));
}
