#include "AdapterTestSupport.h"
#include "EventPump.h"
#include "IDataBundle2D.h"
#include "IDataBundleOwner.h"
#include "IDataInfo.h"
#include "IIndependentMeasurement.h"
#include "RunningRepositoryFixture.h"
#include "ZAdapterOffset.h"
#include "ZDataBundle2D.h"
#include "ZDataInput.h"
#include "ZDataSet.h"
#include "ZSelectionManager.h"
#include "ZSelectionScope.h"
#include "ZSensorMeasurement.h"

#include <gtest/gtest.h>

using namespace KavriTest;
using ZData::DataError;
using PointGroup = ZData::DataParameter::DataGroup;

namespace
{
class XYBundleOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("graph"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// Keeps the result of the last selection update the scope reports.
class XYSelectionResultLog : public ZEventHandlerHost
{
public:
    explicit XYSelectionResultLog(ZSelectionScope& scope)
    {
        scope.SelectionUpdated.AddDelegate(MakeDelegate(this, &XYSelectionResultLog::OnUpdated));
    }
    void OnUpdated(ZSelectionScope&, ZData::ZSelectionUpdatedEventArgs& args)
    {
        result = args.Result;
        selection = args.Selection;
        ++updates;
    }
    ZSelectionResult result;
    ZSelection selection;
    int updates = 0;
};

class XYBundleTest : public RunningRepositoryFixture
{
protected:
    void TearDown() override
    {
        bundle.reset();
        RunningRepositoryFixture::TearDown();
    }
    // A run of the position sensor with values 0, 10, 20, ... at 0.05 s steps.
    void RecordPositionRun(unsigned int run, int rows)
    {
        repo->StartCollectingRunData(PointGroup::Run, run, QStringLiteral("Run %1").arg(run),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        std::vector<ZPointEx<double>> points;
        for (int i = 0; i < rows; ++i)
            points.push_back({0.05 * i, 10.0 * i});
        position->Deliver(points);
        repo->StopCollectingRunData();
    }
    ExperimentUID RunSet(unsigned int run) const
    {
        const auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(position));
        return measurement->GetDataSet(PointGroup::Run, run)->GetDataSetID();
    }
    // x time, y position, all rows aligned.
    ZDataBundle2D& MakeTimeGraph()
    {
        bundle = std::make_unique<ZDataBundle2D>(repo, &owner);
        bundle->ConnectInputToData(1, repo->GetDataToken(position->GetEUID(), RunSet(1)));
        EXPECT_EQ(bundle->ConnectToNaturalIndependent(), 0u);
        bundle->CompleteAlignment();
        return *bundle;
    }

    XYBundleOwner owner;
    FakeMeasurement* position = nullptr;
    std::unique_ptr<ZDataBundle2D> bundle;
};

// A link that refuses every appended value.
class XYRefusingLink : public TestLink
{
public:
    XYRefusingLink() : TestLink(500, ZData::DataAdapterType::ConditionTester) {}
    unsigned int AppendDataValue(const ZDataValue&, const ZDataValue&) override
    {
        return DataError::DataIsReadOnly;
    }
    unsigned int AppendDataRange(QVector<ZDataValue>&, QVector<ZDataValue>&) override
    {
        return DataError::DataIsReadOnly;
    }
};
} // namespace

TEST_F(XYBundleTest, ANewBundleHasTwoFixedUnconnectedInputsAndTheGraphDefaults)
{
    ZDataBundle2D b(repo, &owner);
    ZData::IDataBundle2D& xy = b;
    EXPECT_EQ(xy.GetNumberOfInputs(), 2u);
    EXPECT_EQ(xy.GetBundleType(), ZData::BundleType::TwoD);
    EXPECT_EQ(xy.GetAlignmentMode(), ZData::ZAlignmentMode::Time_Interpolated);
    EXPECT_EQ(xy.GetPreviewWindowSize(), 25u);
    EXPECT_TRUE(xy.GetUsePreviewData());
    EXPECT_EQ(xy.GetGenericTokenMode(), 3u);
    EXPECT_FALSE(xy.IsInputConnectedToDataSource(0));
    EXPECT_FALSE(xy.IsInputConnectedToDataSource(1));

    EXPECT_EQ(xy.AddDataInput(repo->GetTimeDataToken()), 0xFFFFFFFFu);
    xy.RemoveDataInput(0);
    xy.BeginBatchAdd();
    xy.EndBatchAdd();
    EXPECT_EQ(xy.GetNumberOfInputs(), 2u);
    EXPECT_EQ(b.GetXInput(), b.GetInput(0));
    EXPECT_EQ(b.GetYInput(), b.GetInput(1));
    EXPECT_FALSE(xy.IsInputConnectedToDataSource(0));

    // No rows: the current point is read at row 0xFFFFFFFF and fails as the inputs do.
    ZDataValue x;
    ZDataValue y;
    EXPECT_NE(xy.GetCurrentDataPoint(x, y), DataError::NoError);
    EXPECT_EQ(xy.GetCurrentPreviewPoint(x, y), DataError::ValueNotFound);
}

TEST_F(XYBundleTest, TheEmptyInputJoinsTheNaturalIndependentOfTheOtherOnlyWhenExactlyOneIsConnected)
{
    position = Plug(QStringLiteral("Position"), PositionType);
    RecordPositionRun(1, 4);
    RecordPositionRun(2, 4);
    ZDataBundle2D b(repo, &owner);
    EXPECT_EQ(b.ConnectToNaturalIndependent(), 0xFFFFFFFFu) << "neither connected";

    ASSERT_EQ(b.ConnectInputToData(1, repo->GetDataToken(position->GetEUID(), RunSet(1))),
              DataError::NoError);
    EXPECT_EQ(b.ConnectToNaturalIndependent(), 0u);
    ZData::IDataSource* x = b.GetXInput()->GetDataSource();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetDataSourceType(), ZData::DataSourceType::TimeMeasurement);
    EXPECT_NE(dynamic_cast<ZData::IIndependentMeasurement*>(x), nullptr);
    ASSERT_NE(b.GetXInput()->GetDataInfo(), nullptr);
    EXPECT_EQ(b.GetXInput()->GetDataInfo()->GetDataSetID(), RunSet(1)) << "x follows y's run, not the latest";

    EXPECT_EQ(b.ConnectToNaturalIndependent(), 0xFFFFFFFFu) << "both connected";
    EXPECT_EQ(b.GetXInput()->GetDataSource(), x);
}

TEST_F(XYBundleTest, PointsPairTheAlignedRowsAndARangeIsCutToTheRowsThereAre)
{
    position = Plug(QStringLiteral("Position"), PositionType);
    RecordPositionRun(1, 100);
    ZDataBundle2D& b = MakeTimeGraph();
    ASSERT_EQ(b.GetAlignedDataSize(), 100u);
    EXPECT_EQ(b.GetAlignedNonPreviewDataSize(), 100u);

    ZDataValue x;
    ZDataValue y;
    ASSERT_EQ(b.GetDataPoint(1, x, y), DataError::NoError);
    const double step = x.GetValue();
    EXPECT_GT(step, 0.0);
    EXPECT_EQ(b.GetDataPoint(3, x, y), DataError::NoError);
    EXPECT_DOUBLE_EQ(x.GetValue(), 3 * step);
    EXPECT_DOUBLE_EQ(y.GetValue(), 30.0);
    EXPECT_EQ(b.GetCurrentDataPoint(x, y), DataError::NoError);
    EXPECT_DOUBLE_EQ(y.GetValue(), 990.0);

    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
    unsigned int count = 10;
    EXPECT_EQ(b.GetDataPointRangeAtIndex(95, count, xs, ys), DataError::NoError);
    EXPECT_EQ(count, 5u);
    ASSERT_EQ(xs.size(), 5);
    ASSERT_EQ(ys.size(), 5);
    EXPECT_DOUBLE_EQ(xs.last().GetValue(), 99 * step);
    EXPECT_DOUBLE_EQ(ys.first().GetValue(), 950.0);
    count = 10;
    EXPECT_EQ(b.GetDataPointRangeAtIndex(100, count, xs, ys), DataError::InvalidIndex);

    // The x read's failure wins; a y failure alone is reported as such.
    b.DisconnectInputFromData(0);
    const DataError::Enum xOnly = b.GetDataPoint(3, x, y);
    EXPECT_NE(xOnly, DataError::NoError);
    EXPECT_EQ(y.GetValue(), 30.0) << "the y read is made all the same";
    ZDataBundle2D yMissing(repo, &owner);
    yMissing.ConnectInputToData(0, repo->GetDataToken(position->GetEUID(), RunSet(1)));
    EXPECT_EQ(yMissing.GetDataPoint(3, x, y), xOnly);
    EXPECT_DOUBLE_EQ(x.GetValue(), 30.0);
}

TEST_F(XYBundleTest, AnInputLendsTheValuesAReadGivesAndOnlyRowsItHolds)
{
    position = Plug(QStringLiteral("Position"), PositionType);
    RecordPositionRun(1, 100);
    ZDataBundle2D& b = MakeTimeGraph();
    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
    unsigned int count = 5;
    ASSERT_EQ(b.GetDataPointRangeAtIndex(95, count, xs, ys), DataError::NoError);
    for (unsigned int input : {0u, 1u})
    {
        SCOPED_TRACE(input == 0 ? "x" : "y");
        const QVector<ZDataValue>& read = input == 0 ? xs : ys;
        std::vector<double> lent(5, -1.0);
        const auto take = [&](unsigned int offset, const ZDataValueRun& run)
        {
            for (unsigned int k = 0; k < run.count; ++k)
                lent[offset + k] = run.At(k).GetValue();
        };
        ASSERT_TRUE(b.LendPointRangeOfInput(input, 95, 5, take));
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(lent[size_t(k)], read[k].GetValue()) << "row " << 95 + k;
        int visits = 0;
        const auto visit = [&](unsigned int, const ZDataValueRun&) { ++visits; };
        EXPECT_FALSE(b.LendPointRangeOfInput(input, 95, 6, visit));
        EXPECT_FALSE(b.LendPointRangeOfInput(input, 100, 1, visit));
        EXPECT_FALSE(b.LendPointRangeOfInput(input, 0, 0, visit));
        EXPECT_FALSE(b.LendPointRangeOfInput(input + 2, 0, 1, visit));
        EXPECT_EQ(visits, 0);
    }
}

TEST_F(XYBundleTest, AnIndexSelectionReportsTheValuesAtItsStartStopAndMiddleRows)
{
    position = Plug(QStringLiteral("Position"), PositionType);
    RecordPositionRun(1, 30);
    ZDataBundle2D& b = MakeTimeGraph();
    b.SetAlignmentMode(ZData::ZAlignmentMode::Index);
    b.CompleteAlignment();
    const ExperimentUID scopeID(QUuid::createUuid());
    ZSelectionManager* manager = ZSelectionManager::Instance();
    manager->CreateSelectionScope(scopeID);
    XYSelectionResultLog log(*manager->GetSelectionScope(scopeID));
    const ZDataToken column = b.GetDataTokenForInput(1);

    const struct
    {
        unsigned int begin;
        unsigned int end;
        unsigned int mid;
    } cases[] = {{10, 15, 12}, {15, 10, 12}, {7, 7, 7}};
    for (const auto& c : cases)
    {
        ZSelection selection = manager->GetSelection(manager->CreateSelection(column, scopeID, false));
        selection.SetIndexRange(c.begin, c.end);
        const int before = log.updates;
        b.UpdateSelection(1, selection, true);
        ASSERT_EQ(log.updates, before + 1) << c.begin;
        EXPECT_EQ(log.result.count, 1u);
        EXPECT_EQ(log.result.midpointIndex, c.mid) << c.begin << "-" << c.end;
        EXPECT_EQ(log.result.firstIndex, std::min(c.begin, c.end));
        EXPECT_DOUBLE_EQ(log.result.midpointY.GetValue(), 10.0 * c.mid);
        EXPECT_DOUBLE_EQ(log.result.midpointX.GetValue() * std::min(c.begin, c.end),
                         log.result.firstX.GetValue() * c.mid);
        EXPECT_DOUBLE_EQ(log.result.lastY.GetValue(), 10.0 * std::max(c.begin, c.end));
    }

    // A row beyond the data empties the selection instead of failing.
    ZSelection beyond = manager->GetSelection(manager->CreateSelection(column, scopeID, false));
    beyond.SetIndexRange(25, 40);
    b.UpdateSelection(1, beyond, true);
    EXPECT_TRUE(beyond.IsEmpty());
}

TEST_F(XYBundleTest, PredictionPairsTakePointsTogetherAndGiveThemBackOnUndo)
{
    position = Plug(QStringLiteral("Position"), PositionType);
    FakeMeasurement* force = Plug(QStringLiteral("Force"), ForceType);
    RecordPositionRun(1, 3);
    auto b = std::make_unique<ZDataBundle2D>(repo, &owner);
    b->ConnectInputToData(0, repo->GetDataToken(force->GetEUID(), ZData::NullSetID));
    b->ConnectInputToData(1, repo->GetDataToken(position->GetEUID(), RunSet(1)));
    QVector<ZDataValue> three{ZDataValue(1.0), ZDataValue(2.0), ZDataValue(3.0)};
    QVector<ZDataValue> four{ZDataValue(1.0), ZDataValue(2.0), ZDataValue(3.0), ZDataValue(4.0)};
    QVector<ZDataValue> none;
    EXPECT_EQ(b->AppendPredictionData(three, four), DataError::InvalidValue);
    EXPECT_EQ(b->AppendPredictionData(none, none), DataError::NoError);
    EXPECT_EQ(b->AppendPredictionData(ZDataValue(1.0), ZDataValue(2.0)), DataError::InvalidOperation)
        << "a run is no prediction set";
    EXPECT_EQ(b->GetPredictionAppendUndoCount(), 0);
    EXPECT_EQ(b->ReverseLastPredictionDataAppend(), DataError::NoError);
    EXPECT_EQ(b->ReverseLastPredictionDataSetsDelete(), DataError::NoError);

    b->CreateAndConnectToPredictionDataSets();
    ZData::IDataInfo* xSet = b->GetXInput()->GetDataInfo();
    ZData::IDataInfo* ySet = b->GetYInput()->GetDataInfo();
    ASSERT_NE(xSet, nullptr);
    ASSERT_NE(ySet, nullptr);
    EXPECT_EQ(ySet->GetDataGroup(), PointGroup::Prediction);
    EXPECT_EQ(xSet->GetDataSetID(), ySet->GetDataSetID());
    EXPECT_EQ(ySet->GetName(), QStringLiteral("!Prediction Set #1!"));

    EXPECT_EQ(b->AppendPredictionData(ZDataValue(1.5), ZDataValue(7.0)), DataError::NoError);
    EXPECT_EQ(b->AppendPredictionData(three, three), DataError::NoError);
    EXPECT_EQ(b->GetDataSizeForInput(0), 4u);
    EXPECT_EQ(b->GetDataSizeForInput(1), 4u);
    EXPECT_EQ(b->GetPredictionAppendUndoCount(), 2);
    EXPECT_EQ(b->ReverseLastPredictionDataAppend(), DataError::NoError);
    EXPECT_EQ(b->GetDataSizeForInput(0), 1u);
    EXPECT_EQ(b->GetDataSizeForInput(1), 1u);
    ZDataValue x;
    ZDataValue y;
    EXPECT_EQ(b->GetDataFromInput(1, 0, y), DataError::NoError);
    EXPECT_EQ(y.GetValue(), 7.0);
}

TEST_F(XYBundleTest, AFailedYAppendTakesTheXValuesBackSoThePairStaysRowForRow)
{
    position = Plug(QStringLiteral("Position"), PositionType);
    FakeMeasurement* force = Plug(QStringLiteral("Force"), ForceType);
    ZDataBundle2D b(repo, &owner);
    b.ConnectInputToData(0, repo->GetDataToken(force->GetEUID(), ZData::NullSetID));
    b.ConnectInputToData(1, repo->GetDataToken(position->GetEUID(), ZData::NullSetID));
    b.CreateAndConnectToPredictionDataSets();
    ASSERT_EQ(b.AppendPredictionData(ZDataValue(1.0), ZDataValue(2.0)), DataError::NoError);
    ASSERT_EQ(b.AddAdapter(1, new XYRefusingLink), DataError::NoError);

    QVector<ZDataValue> xs{ZDataValue(3.0), ZDataValue(4.0)};
    QVector<ZDataValue> ys{ZDataValue(5.0), ZDataValue(6.0)};
    EXPECT_EQ(b.AppendPredictionData(xs, ys), DataError::DataIsReadOnly);
    EXPECT_EQ(b.AppendPredictionData(ZDataValue(3.0), ZDataValue(5.0)), DataError::DataIsReadOnly);
    EXPECT_EQ(b.GetDataSizeForInput(0), 1u);
    EXPECT_EQ(b.GetDataSizeForInput(1), 1u);
    EXPECT_EQ(b.GetPredictionAppendUndoCount(), 1);
}

TEST_F(XYBundleTest, ExcludingTheSelectedRowsOfBothInputsIsOneStepThatReverses)
{
    position = Plug(QStringLiteral("Position"), PositionType);
    RecordPositionRun(1, 30);
    ZDataBundle2D& b = MakeTimeGraph();
    b.SetSelectionScope(ExperimentUID(QUuid::createUuid()));
    EXPECT_TRUE(b.CanDeleteData());
    const ZSelection selected = b.AddSelection(1, 5u, 8u);
    ASSERT_FALSE(selected.selectionID.IsNull());
    EXPECT_EQ(b.DeleteSelectedData(), DataError::NoError) << "no internal selection";
    EXPECT_EQ(b.GetLastDeleteGroup(), nullptr);
    EXPECT_FALSE(b.HasExcludedData());

    EXPECT_EQ(b.ExcludeCurrentSelection(), DataError::NoError);
    ASSERT_NE(b.GetLastIncludeExcludeGroup(), nullptr);
    EXPECT_EQ(b.GetLastIncludeExcludeGroup()->records.size(), 1) << "the time input takes no part";
    EXPECT_TRUE(b.HasExcludedData());
    EXPECT_TRUE(b.CurrentSelectionHasExcludedData());
    ZDataValue value;
    ASSERT_EQ(b.GetDataFromInput(1, 6, value), DataError::NoError);
    EXPECT_NE(value.GetAttributes() & ZDataValue::ExcludedFlag, 0u);
    ASSERT_EQ(b.GetDataFromInput(1, 9, value), DataError::NoError);
    EXPECT_EQ(value.GetAttributes() & ZDataValue::ExcludedFlag, 0u);

    EXPECT_EQ(b.ReverseLastExcludeCurrentSelection(), DataError::NoError);
    EXPECT_FALSE(b.HasExcludedData());
    ASSERT_EQ(b.GetDataFromInput(1, 6, value), DataError::NoError);
    EXPECT_EQ(value.GetAttributes() & ZDataValue::ExcludedFlag, 0u);
}

TEST_F(XYBundleTest, InactiveLinkedSelectionsEmptyBothSetsAndTheCurrentSelection)
{
    position = Plug(QStringLiteral("Position"), PositionType);
    RecordPositionRun(1, 30);
    ZDataBundle2D& b = MakeTimeGraph();
    b.SetSelectionScope(ExperimentUID(QUuid::createUuid()));
    ZDataValue xBegin(0.2);
    ZDataValue xEnd(0.5);
    ZSelection x;
    x.type = ZSelection::ValueRange;
    x.active = true;
    x.dataToken = b.GetDataTokenForInput(0);
    x.SetDataRange(xBegin, xEnd);
    ZSelection y = b.AddSelection(1, 2u, 4u);
    y.type = ZSelection::ValueRange;
    y.SetDataRange(ZDataValue(20.0), ZDataValue(40.0));
    y.active = true;
    b.UpdateSelections(0, x, 1, y, true);
    EXPECT_EQ(x.bundle, static_cast<ZData::IDataBundle*>(&b));
    ASSERT_FALSE(x.selectionID.IsNull());
    const QList<ZSelection> current = b.GetSelectionList(0);
    ASSERT_EQ(current.size(), 1) << "a time x input keeps its range as the current selection";
    EXPECT_EQ(current.first().selectionID, x.selectionID);
    EXPECT_EQ(b.GetNumberOfSelections(1), 1u);

    x.active = false;
    y.active = false;
    b.UpdateSelections(0, x, 1, y, true);
    EXPECT_TRUE(b.GetSelectionList(0).isEmpty());
    EXPECT_EQ(b.GetNumberOfSelections(1), 0u);
}

TEST_F(XYBundleTest, ASnapshotOfATimeGraphCopiesOnlyTheYRowsUnderANewSet)
{
    position = Plug(QStringLiteral("Position"), PositionType);
    RecordPositionRun(1, 12);
    ZDataBundle2D& b = MakeTimeGraph();
    ExperimentUID snapshot = RunSet(1);
    EXPECT_EQ(b.SnapshotData(snapshot, 3, QStringLiteral("%1 snapshot %2")), DataError::NoError);
    ASSERT_FALSE(snapshot.IsNull());
    EXPECT_NE(snapshot, RunSet(1));
    const auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(position));
    ZDataSet* copy = measurement->GetDataSet(snapshot);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDataGroup(), PointGroup::ScopeSnapshot);
    EXPECT_EQ(copy->GetDataSize(), 12u);
    EXPECT_TRUE(copy->GetName().startsWith(QStringLiteral("Run 1 snapshot ")));

    ExperimentUID none;
    EXPECT_EQ(b.CreateSnapshotDataSet(none, 0, QStringLiteral("x"), PointGroup::ScopeSnapshot, 1),
              DataError::InvalidOperation)
        << "time is never copied";
    EXPECT_EQ(b.CreateSnapshotDataSet(none, 2, QStringLiteral("x"), PointGroup::ScopeSnapshot, 1),
              DataError::NoDataConnection);
}

namespace
{
class XYOffsetAllowingOwner : public XYBundleOwner
{
public:
    bool AllowsOffsetAdapter() override { return true; }
};
} // namespace

TEST_F(XYBundleTest, ASnapshotSetKeepsItsZeroOffsetAndAGraphOfItIsShiftedBack)
{
    position = Plug(QStringLiteral("Position"), PositionType);
    RecordPositionRun(1, 6);
    auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(position));
    ZDataSet* run = measurement->GetDataSet(RunSet(1));
    IDataStorage* independent = nullptr;
    IDataStorage* dependent = nullptr;
    ASSERT_EQ(run->_CopyDataStorageRangeAtIndex(2, 4, &independent, &dependent, false), 0u);
    const ExperimentUID copyID = measurement->AddSpecialDataSet(
        PointGroup::ScopeSnapshot, 7, ExperimentUID(), QStringLiteral("framed"),
        ZData::IndependentVariableType::Time, true, independent, dependent, 0.1);
    ZDataSet* copy = measurement->GetDataSet(copyID);
    ASSERT_NE(copy, nullptr);
    EXPECT_DOUBLE_EQ(copy->GetZeroOffsetValue(), 0.1);

    // A graph of the copy over time takes the frame's start back off x.
    XYOffsetAllowingOwner graph;
    ZDataBundle2D b(repo, &graph);
    b.ConnectInputToData(1, repo->GetDataToken(position->GetEUID(), copyID));
    b.ConnectToNaturalIndependent();
    auto* shift = dynamic_cast<ZAdapterOffset*>(
        b.GetXInput()->FindDataAdapter(ZData::DataAdapterType::BundleOffset, true));
    ASSERT_NE(shift, nullptr);
    EXPECT_DOUBLE_EQ(shift->GetOffset(), -0.1);

    // The aligned rows read through it: the first copied row was taken at 0.2 s.
    b.CompleteAlignment();
    ZDataValue x;
    ZDataValue y;
    ASSERT_EQ(b.GetDataPoint(0, x, y), DataError::NoError);
    EXPECT_NEAR(x.GetValue(), 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(y.GetValue(), 20.0);
}
