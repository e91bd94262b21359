/*
 * Exercises the edits a bundle makes on the columns its inputs read: deleting rows by batches,
 * excluding and including rows, and reversing either kind of edit. The tests build a column whose
 * values equal their row numbers, connect one or more bundle inputs to it, run an edit and then
 * read the column back, so surviving values name the original rows. Several inputs may share one
 * data set, so ranges given through different inputs have to be merged before anything is removed.
 * A deletion leaves a group of transaction records that the reversal consumes, and a subclass of
 * the bundle logs the selection hooks called along the way.
 */
#include "ColumnInputTestSupport.h"
#include "StartedRepository.h"
#include "VorlanManagerTestDouble.h"
#include "ZDataBundle.h"
#include "ZDataRepository.h"
#include "ZDataToken.h"
#include "ZSelectionManager.h"
#include "ZSelectionSet.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace KavriTest;
using ZData::DataError;
using ZData::ZInputBatchInfo;

namespace
{
using Range = std::pair<unsigned int, unsigned int>;

// Records the rows each deletion removed and which selection records its undo asked back.
class DeletionWatchingBundle : public ZDataBundle
{
public:
    explicit DeletionWatchingBundle(ZData::IDataStore* store) : ZDataBundle(store, nullptr) {}

    std::vector<Range> deleted;
    std::vector<ExperimentUID> adjustments;
    std::vector<ExperimentUID> recovered;

protected:
    // Called for each merged range in the order the ranges are deleted, so `deleted` shows both
    // the merging and the order. The fresh id written to adjustmentID is the one the bundle hands
    // back when the same deletion is undone.
    void AdjustSelectionsForDeletion(ExperimentUID& adjustmentID, const ZDataToken&, unsigned int begin,
                                     unsigned int end) override
    {
        deleted.emplace_back(begin, end);
        adjustmentID = ExperimentUID(QUuid::createUuid());
        adjustments.push_back(adjustmentID);
    }
    // Receives the id made by the deletion hook, which lets a test compare `recovered` with
    // `adjustments` instead of inspecting real selections.
    void RecoverSelectionsForUndeletion(const ExperimentUID& adjustmentID) override
    {
        recovered.push_back(adjustmentID);
    }
};

// A column the bundles treat as the run's time.
class TimeTypedMeasurement : public TestMeasurement
{
public:
    using TestMeasurement::TestMeasurement;
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::TimeMeasurement;
    }
};

// Columns in a started repository (which compares the tokens) with the selection manager up.
class BundleEditUndoTest : public StartedColumnFixture
{
protected:
    // The base fixture has to run first because the selection manager is initialized with its
    // store; TearDown goes the opposite way, so the manager is shut down while that store is still
    // there.
    void SetUp() override
    {
        StartedColumnFixture::SetUp();
        ZSelectionManager::Initialize(inputOwner.store);
    }
    void TearDown() override
    {
        ZSelectionManager::Shutdown();
        StartedColumnFixture::TearDown();
    }

    // Bundle inputs 0 .. count-1 all read the column.
    static void ReadColumn(ZDataBundle& bundle, ZDataInput* column, unsigned int count)
    {
        // The bundle must have no inputs yet, since each new input is expected to get the number
        // i. A failing ASSERT leaves this helper but not the calling test, which then goes on with
        // fewer inputs.
        for (unsigned int i = 0; i < count; ++i)
        {
            ASSERT_EQ(bundle.AddDataInput(ZDataToken()), i);
            bundle.GetInput(i)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(),
                                              false);
        }
    }

    // Row i holds the value i, so after a deletion the remaining values tell which original rows
    // were kept.
    static std::vector<double> Sequence(int n)
    {
        std::vector<double> values;
        for (int i = 0; i < n; ++i)
            values.push_back(i);
        return values;
    }

    static std::vector<double> Values(ZDataInput* input)
    {
        std::vector<double> values;
        for (unsigned int i = 0; i < input->GetDataSize(); ++i)
        {
            ZDataValue v;
            input->GetDataAtIndex(i, v);
            values.push_back(v.GetValue());
        }
        return values;
    }

    // Both ends are inclusive: Batch(0, 0, 5) covers six rows.
    static ZInputBatchInfo Batch(unsigned int input, unsigned int begin, unsigned int end)
    {
        ZInputBatchInfo batch;
        batch.inputNumber = input;
        batch.beginIndex = begin;
        batch.endIndex = end;
        return batch;
    }
};
} // namespace

TEST_F(BundleEditUndoTest, BatchRangesOfOneDataSetMergeAndGoHighestFirst)
{
    // Ranges that share rows become one: 0..10 and 5..15 give 0..15, in whichever order they come.
    // Neighbours such as 0..5 and 6..10 share no row and stay two deletions. Input 7 does not
    // exist in a bundle of two inputs, so its batch is dropped and the rest of the list is still
    // carried out.
    const struct Case
    {
        const char* name;
        std::vector<ZInputBatchInfo> batches;
        // Inclusive ranges in the order they are to be deleted, highest first, because removing
        // high rows leaves the indexes of the lower ranges valid.
        std::vector<Range> deleted;
    } cases[] = {
        {"separate ranges of two inputs",
         {Batch(0, 0, 5), Batch(0, 20, 25), Batch(1, 10, 12)},
         {{20, 25}, {10, 12}, {0, 5}}},
        {"overlapping", {Batch(0, 0, 10), Batch(1, 5, 15)}, {{0, 15}}},
        {"overlapping, higher given first", {Batch(1, 5, 15), Batch(0, 0, 10)}, {{0, 15}}},
        {"touching stay apart", {Batch(0, 0, 5), Batch(1, 6, 10)}, {{6, 10}, {0, 5}}},
        {"a wide range swallows two", {Batch(0, 2, 3), Batch(0, 8, 9), Batch(1, 0, 20)}, {{0, 20}}},
        {"an unknown input is skipped", {Batch(7, 0, 5), Batch(0, 1, 1)}, {{1, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own column of 30 rows and its own bundle, so no case depends on the
        // undo of the one before it.
        ZDataInput* column = AddColumn(Sequence(30));
        DeletionWatchingBundle bundle{inputOwner.store};
        ReadColumn(bundle, column, 2);
        const QList<ZInputBatchInfo> batches(c.batches.begin(), c.batches.end());
        EXPECT_EQ(bundle.DeleteData(batches), DataError::NoError);
        EXPECT_EQ(bundle.deleted, c.deleted);
        ASSERT_NE(bundle.GetLastDeleteGroup(), nullptr);
        // One record is kept per merged range, not per batch: the case where a wide range swallows
        // two has three batches and one record.
        EXPECT_EQ(bundle.GetLastDeleteGroup()->records.size(), int(c.deleted.size()));
        unsigned int removed = 0;
        // The ends are inclusive, hence the + 1. The first case removes 6 + 3 + 6 = 15 rows and
        // leaves 15.
        for (const Range& r : c.deleted)
            removed += r.second - r.first + 1;
        EXPECT_EQ(column->GetDataSize(), 30u - removed);

        // One reversal brings back all ranges of the group in their old places and uses the group
        // up, so no last group remains.
        EXPECT_EQ(bundle.ReverseLastDeleteData(), DataError::NoError);
        EXPECT_EQ(Values(column), Sequence(30));
        EXPECT_EQ(bundle.GetLastDeleteGroup(), nullptr);
    }
}

TEST_F(BundleEditUndoTest, DeletingRangesOfTwoInputsKeepsTheRowsBetween)
{
    ZDataInput* column = AddColumn(Sequence(30));
    DeletionWatchingBundle bundle{inputOwner.store};
    ReadColumn(bundle, column, 2);
    // Were 0..5 removed first, the later rows would move down by six and 10..12 would hit the
    // values 16, 17 and 18. Going from the highest range down removes exactly the rows that were
    // named.
    EXPECT_EQ(bundle.DeleteData({Batch(0, 0, 5), Batch(0, 20, 25), Batch(1, 10, 12)}), DataError::NoError);
    EXPECT_EQ(Values(column), (std::vector<double>{6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 26, 27, 28, 29}));
}

TEST_F(BundleEditUndoTest, TheSelectionOfAnInputIsDeletedThroughABatch)
{
    ZDataInput* column = AddColumn(Sequence(30));
    DeletionWatchingBundle bundle{inputOwner.store};
    ReadColumn(bundle, column, 2);
    // Without a selection scope no selection can be made and the returned id is empty; the same
    // range is accepted once a scope is set.
    EXPECT_TRUE(bundle.AddSelection(0, 10, 12).IsEmpty());
    bundle.SetSelectionScope(ExperimentUID(QUuid::createUuid()));
    EXPECT_FALSE(bundle.AddSelection(1, 10, 12).IsEmpty());
    bundle.CheckForSelection(*bundle.GetInput(1));
    EXPECT_TRUE(bundle.AnyInputHasSelections());
    EXPECT_EQ(bundle.GetNumberOfSelections(1), 1u);
    EXPECT_TRUE(bundle.IsInputUsingSelections(1));
    // Row 11 lies inside the selected 10..12 and row 13 just outside. Input 2 does not exist, and
    // asking about it answers false.
    EXPECT_TRUE(bundle.IsDataManuallySelected(1, 11));
    EXPECT_FALSE(bundle.IsDataManuallySelected(1, 13));
    EXPECT_FALSE(bundle.IsDataManuallySelected(2, 11));

    QList<ZInputBatchInfo> batches;
    // The selection becomes a single batch 10..12, which then takes the ordinary deletion path:
    // three of the 30 rows go and 27 remain.
    bundle.PrepareBatchInfoListToDeleteSelectedDataForInput(bundle.GetInput(1), batches, false);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(bundle.DeleteData(batches), DataError::NoError);
    EXPECT_EQ(bundle.deleted, (std::vector<Range>{{10, 12}}));
    EXPECT_EQ(column->GetDataSize(), 27u);
}

TEST_F(BundleEditUndoTest, SelectionsComeBackOnlyWhereTheirRowsCameBack)
{
    ZDataInput* column = AddColumn(Sequence(10));
    DeletionWatchingBundle bundle{inputOwner.store};
    ReadColumn(bundle, column, 1);

    ASSERT_EQ(bundle.DeleteData({Batch(0, 2, 3)}), DataError::NoError);
    ASSERT_EQ(bundle.ReverseLastDeleteData(), DataError::NoError);
    // The undo has to ask for exactly the ids that the deletion hook gave out.
    EXPECT_EQ(bundle.recovered, bundle.adjustments);

    // The rows come back by another way first: the bundle's own recovery then fails.
    ASSERT_EQ(bundle.DeleteData({Batch(0, 5, 6)}), DataError::NoError);
    // The id is copied out before the reversal, since that drops the group and its records with
    // it.
    const ExperimentUID transaction = bundle.GetLastDeleteGroup()->records.first().transactionID;
    ASSERT_EQ(column->RecoverDeletedDataBlock(transaction), DataError::NoError);
    // The transaction has already been recovered through the column, yet the reversal still
    // reports no error. It must not ask for the selections a second time, so `recovered` keeps the
    // one entry from the first undo.
    EXPECT_EQ(bundle.ReverseLastDeleteData(), DataError::NoError);
    EXPECT_EQ(bundle.recovered.size(), 1u);
    EXPECT_EQ(Values(column), Sequence(10));
}

TEST_F(BundleEditUndoTest, AFreshBundleHasNothingToReverse)
{
    DeletionWatchingBundle bundle{inputOwner.store};
    // The two reversals answer differently when there is nothing to undo: the include/exclude one
    // reports a missing transaction, the deletion one counts as success.
    EXPECT_EQ(bundle.ReverseLastIncludeExcludeTransaction(), DataError::TransactionIDNotFound);
    EXPECT_EQ(bundle.ReverseLastDeleteData(), DataError::NoError);

    // An empty batch list still leaves a group, one without records. Callers therefore cannot take
    // a non-null group as proof that rows were removed, and it needs a reversal to go away.
    EXPECT_EQ(bundle.DeleteData({}), DataError::NoError);
    ASSERT_NE(bundle.GetLastDeleteGroup(), nullptr);
    EXPECT_TRUE(bundle.GetLastDeleteGroup()->records.isEmpty());
    EXPECT_EQ(bundle.ReverseLastDeleteData(), DataError::NoError);
    EXPECT_EQ(bundle.GetLastDeleteGroup(), nullptr);
}

TEST_F(BundleEditUndoTest, ExclusionAndInclusionReverseOneGroupAtATime)
{
    ZDataInput* column = AddColumn(Sequence(10));
    DeletionWatchingBundle bundle{inputOwner.store};
    ReadColumn(bundle, column, 1);
    ZDataInput& input = *bundle.GetInput(0);

    QVector<ZDataBundle::DataSetTransactionReversalRec> records;
    // Excluding rows fills the caller's records but does not make the edit reversible by itself;
    // that takes the PushIncludeExcludeGroup call below. This lets a caller gather several
    // exclusions into one undo step.
    ASSERT_EQ(bundle.ExcludeDataForInput(input, 2, 4, records), DataError::NoError);
    ASSERT_EQ(records.size(), 1);
    bundle.PushIncludeExcludeGroup(records);
    EXPECT_TRUE(bundle.InputHasExcludedData(0));
    // Rows 2..4 are excluded. The range 4..6 touches them at row 4, while 5..9 misses them, and
    // 2..4 has no row left that is not excluded.
    EXPECT_TRUE(bundle.HasExcludedDataInRangeForInput(0, 4, 6));
    EXPECT_FALSE(bundle.HasExcludedDataInRangeForInput(0, 5, 9));
    EXPECT_FALSE(bundle.HasNonExcludedDataInRangeForInput(0, 2, 4));
    EXPECT_FALSE(bundle.InputHasExcludedData(1));

    // Including everything records its own group, so it can be undone without a push by the
    // caller.
    EXPECT_EQ(bundle.IncludeAllData(), DataError::NoError);
    EXPECT_FALSE(bundle.AnyInputHasExcludedData());

    // Groups are undone last first: this step takes back the inclusion and rows 2..4 are excluded
    // again, the next takes back the exclusion, and a third finds no group.
    EXPECT_EQ(bundle.ReverseLastIncludeExcludeTransaction(), DataError::NoError);
    EXPECT_TRUE(bundle.HasExcludedDataInRangeForInput(0, 2, 2));
    EXPECT_EQ(bundle.ReverseLastIncludeExcludeTransaction(), DataError::NoError);
    EXPECT_FALSE(bundle.AnyInputHasExcludedData());
    EXPECT_EQ(bundle.ReverseLastIncludeExcludeTransaction(), DataError::TransactionIDNotFound);
}

TEST_F(BundleEditUndoTest, SelectedRowsOfADataColumnAreExcludedButATimeColumnIsLeftAlone)
{
    ZDataInput* column = AddColumn(Sequence(10));
    DeletionWatchingBundle bundle{inputOwner.store};
    ReadColumn(bundle, column, 1);
    bundle.SetSelectionScope(ExperimentUID(QUuid::createUuid()));
    bundle.AddSelection(0, 3, 5);
    bundle.CheckForSelection(*bundle.GetInput(0));

    QVector<ZDataBundle::DataSetTransactionReversalRec> records;
    EXPECT_EQ(bundle.ExcludeSelectedDataForInput(*bundle.GetInput(0), records), DataError::NoError);
    EXPECT_EQ(records.size(), 1);
    EXPECT_TRUE(bundle.HasExcludedDataInRangeForInput(0, 3, 3));
    EXPECT_FALSE(bundle.HasNonExcludedDataInRangeForInput(0, 3, 5));
    // The selection itself is marked as covering excluded rows, so the flag has to follow an
    // exclusion made through the selection.
    EXPECT_TRUE(bundle.GetSelectionList(0).front().containsExcludedData);

    TimeTypedMeasurement clock{inputOwner.store};
    auto* set = new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run,
                             false, ZData::IndependentVariableType::Time, NewCache(), NewCache(), &clock);
    // All three rows carry the excluded flag, so an ordinary column would yield a batch for them;
    // the empty list further down comes from the column being a time column.
    for (double t : {0.0, 1.0, 2.0})
        set->_AppendDataValue(ZDataValue(t), Excluded(t), true);
    clock.AddDataSetToList(set);
    DeletionWatchingBundle timeBundle{inputOwner.store};
    ASSERT_EQ(timeBundle.AddDataInput(ZDataToken()), 0u);
    ZDataInput& timeInput = *timeBundle.GetInput(0);
    timeInput.ConnectToData(&clock, set->GetDataSetID(), false);
    records.clear();
    EXPECT_EQ(timeBundle.ExcludeSelectedDataForInput(timeInput, records), DataError::NoError);
    EXPECT_TRUE(records.isEmpty());
    QList<ZInputBatchInfo> batches;
    timeBundle.PrepareBatchInfoListToDeleteExcludedDataForInput(&timeInput, batches);
    EXPECT_TRUE(batches.isEmpty());
    // The input lets go of the column while `clock` and its data set still exist.
    timeInput.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(BundleEditUndoTest, AnExcludedRunAcrossTheReadingBlockIsOneRange)
{
    // Everything is placed relative to the block size, so the runs keep straddling the block's end
    // if that constant changes.
    const unsigned int block = ZDataBundle::kExcludedScanBlock;
    std::vector<ZDataValue> values;
    for (unsigned int i = 0; i < block + 10; ++i)
    {
        // Three runs: rows 3..4 inside the first block, ten rows from block - 5 to block + 4
        // across the boundary, and the very last row, which has no normal row after it to close
        // the run.
        const bool excluded = (i >= 3 && i <= 4) || (i >= block - 5 && i <= block + 4) || i == block + 9;
        values.push_back(excluded ? Excluded(i) : ZDataValue(double(i)));
    }
    ZDataInput* column = AddFlaggedColumn(values);
    DeletionWatchingBundle bundle{inputOwner.store};
    ReadColumn(bundle, column, 1);

    QList<ZInputBatchInfo> batches;
    bundle.PrepareBatchInfoListToDeleteExcludedDataForInput(bundle.GetInput(0), batches);
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(Range(batches[0].beginIndex, batches[0].endIndex), Range(3, 4));
    // A scan that closed its run at the end of a block would split this one at block - 1 and
    // return four batches.
    EXPECT_EQ(Range(batches[1].beginIndex, batches[1].endIndex), Range(block - 5, block + 4));
    EXPECT_EQ(Range(batches[2].beginIndex, batches[2].endIndex), Range(block + 9, block + 9));
    EXPECT_TRUE(batches[1].readIndexes);

    EXPECT_EQ(bundle.DeleteData(batches), DataError::NoError);
    // The runs hold 2 + 10 + 1 = 13 rows, so block - 3 rows stay.
    EXPECT_EQ(column->GetDataSize(), block + 10 - 13);
}

TEST_F(BundleEditUndoTest, CombinedIndexesWidenOnlyIndexRanges)
{
    ZSelection current;
    current.type = ZSelection::IndexRange;
    // Given backwards on purpose: the result is ordered, so 8..4 counts as 4..8 and joined with
    // 6..12 gives 4..12.
    current.SetIndexRange(8, 4);
    ZSelection previous;
    previous.type = ZSelection::IndexRange;
    previous.SetIndexRange(6, 12);
    unsigned int begin = 0;
    unsigned int end = 0;
    ZDataBundle::GetCombinedOrderedIndexes(begin, end, current, previous);
    EXPECT_EQ(Range(begin, end), Range(4, 12));
    // A default selection is not an index range and adds nothing, which leaves the current 4..8.
    ZDataBundle::GetCombinedOrderedIndexes(begin, end, current, ZSelection());
    EXPECT_EQ(Range(begin, end), Range(4, 8));

    ZSelection values;
    values.type = ZSelection::ValueRange;
    values.SetDataRange(ZDataValue(1.0), ZDataValue(2.0));
    // When the current selection is a value range, both outputs are overwritten with 0xFFFFFFFF,
    // even though the previous one has usable indexes. Callers have to check for that before using
    // them as rows.
    ZDataBundle::GetCombinedOrderedIndexes(begin, end, values, previous);
    EXPECT_EQ(Range(begin, end), Range(0xFFFFFFFFu, 0xFFFFFFFFu));
}
