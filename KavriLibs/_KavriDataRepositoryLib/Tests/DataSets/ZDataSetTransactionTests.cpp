/*
 * Checks the edits a ZDataSet records as transactions, which are recoverable deletions, exclusions
 * and offsets, along with the clearing, deletion and setting of single rows. A recorded edit hands
 * back an id, and reversing takes that id but works from the newest record backwards. Records can
 * also be saved to XML and opened again, or taken out of one set and applied to another, where
 * kept values still come back. The cases compare both columns, the events raised and the
 * transactions left, after success as well as after a failure part way.
 */
#include "DataSetTestSupport.h"
#include "ZDataSetTransactionRecord.h"
#include "ZIndexCache.h"
#include "ZIntervalCache.h"
#include "ZReferenceCache.h"
#include "ZStringCache.h"

#include <QDomDocument>
#include <QFile>

using namespace KavriTest;
using ZData::DataError;
using ZData::DataValueChangeAction;
using ZData::NoDataIndex;

namespace
{
// Adds sets with computed times, and access to the XML in which a set saves its transactions.
class DataSetTransactionTest : public DataSetFixture
{
protected:
    // Makes n rows with times 0 to n - 1 and values ten times as large. The times step by the
    // spacing of the interval storage, 1.0, so they can be computed instead of stored.
    std::unique_ptr<ZDataSet> MakeIntervalSet(int n)
    {
        auto set = std::make_unique<ZDataSet>(
            ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
            ZData::IndependentVariableType::Time, new ZIntervalCache(1.0), NewCache(), &owner);
        std::vector<double> times;
        for (int i = 0; i < n; ++i)
            times.push_back(i);
        Fill(*set, times);
        return set;
    }

    // The set's transactions saved into a new element of document.
    static QDomElement SavedTransactions(ZDataSet& set, QDomDocument& document)
    {
        QDomElement element = document.createElement(QStringLiteral("DataSetTransactions"));
        set.SaveTransactions(element);
        return element;
    }

    // The kept dependent storage of the first saved deletion.
    static QDomElement KeptDependent(const QDomElement& transactions)
    {
        // Goes from the first record to its deletion and on to the value column. The element
        // returned shares its data with the tree, so setting an attribute on it changes what
        // OpenTransactions reads later.
        return transactions.firstChildElement()
            .firstChildElement(QStringLiteral("DeletionTransaction"))
            .firstChildElement(QStringLiteral("DependentStorageElement"));
    }
};

// A number storage that takes no marks, and refuses deletions when asked to, as when its file cannot
// be written.
class RefusingCache : public ZDataCache
{
public:
    RefusingCache() : ZDataCache(false) { Initialize(0); }
    // Off at first, so that a set can be filled and edited normally until a test wants the
    // failure.
    bool refuse = false;
    Result DeleteDataRange(ZDataIndex first, ZDataIndex last) override
    {
        return refuse ? DataError::FileSystemError : ZDataCache::DeleteDataRange(first, last);
    }
    // Refuses marks whatever the flag says, because the flag concerns deletions.
    Result ExcludeDataRange(ZDataIndex, unsigned int, QVector<IncludeExcludeRecoveryRec>&) override
    {
        return DataError::InvalidOperation;
    }
};
} // namespace

// ---- Deletion and recovery ----

TEST_F(DataSetTransactionTest, RecoveringADeletedBlockPutsBackTheSameValues)
{
    auto set = MakeFilledSet(10);
    ChangeRecorder changes(*set);
    ExperimentUID id;
    // The range includes both ends, so five rows go. The last argument asks for a recoverable
    // deletion, which is what gives the caller an id.
    ASSERT_EQ(set->DeleteDataRangeAtIndex(id, 3, 7, true), 0u);
    EXPECT_FALSE(id.IsNull());
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 2, 8, 9}));
    EXPECT_TRUE(set->HasDeletedData());

    // Forgets the events of the deletion, so that the counts below belong to the recovery.
    changes.own.clear();
    changes.read.clear();
    ASSERT_EQ(set->RecoverDeletedDataBlock(id), 0u);
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Dependents(*set), (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    ASSERT_EQ(changes.own.size(), 1u);
    ASSERT_EQ(changes.read.size(), 1u);
    // Recovery looks like an insertion to listeners, over the same rows 3 to 7 that were deleted.
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Inserted);
    EXPECT_EQ(changes.own[0].FirstIndex, 3u);
    EXPECT_EQ(changes.own[0].LastIndex, 7u);
    // This stays true after the recovery, as a note that a deletion once took place, while
    // HasDeletedData tells whether something can still be recovered.
    EXPECT_TRUE(set->DataHasBeenDeleted());
    EXPECT_FALSE(set->HasTransaction());
    EXPECT_FALSE(set->HasDeletedData());
}

TEST_F(DataSetTransactionTest, UndoIsAStack)
{
    auto set = MakeFilledSet(10);
    ExperimentUID d1, d2;
    ASSERT_EQ(set->DeleteDataRangeAtIndex(d1, 0, 1, true), 0u);
    // Row numbers refer to the eight rows left after the first deletion, so rows 5 and 6 are the
    // times 7 and 8.
    ASSERT_EQ(set->DeleteDataRangeAtIndex(d2, 5, 6, true), 0u);
    ChangeRecorder changes(*set);

    // The older deletion is not on top of the stack. Recovering it first would put rows back at
    // positions that the later deletion has shifted.
    EXPECT_EQ(set->RecoverDeletedDataBlock(d1), unsigned(DataError::TransactionIDNotFound));
    // The id is the newest one, but it belongs to a deletion, so the exclusion call does not find
    // it either.
    EXPECT_EQ(set->ReverseIncludeExcludeTransaction(d2), unsigned(DataError::TransactionIDNotFound));
    EXPECT_EQ(set->GetDataSize(), 6u);
    EXPECT_TRUE(changes.own.empty());

    ASSERT_EQ(set->RecoverDeletedDataBlock(d2), 0u);
    ASSERT_EQ(set->RecoverDeletedDataBlock(d1), 0u);
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(DataSetTransactionTest, RecoveredValuesTakeTheStorageOffsetOnlyOnce)
{
    auto set = MakeFilledSet(5);
    // The values become 100 to 140. The kept copy must not have the offset added again on
    // recovery, or rows 1 and 2 would read 210 and 220.
    ASSERT_EQ(set->_OffsetDependentValues(100.0, true), 0u);
    ExperimentUID id;
    ASSERT_EQ(set->DeleteDataRangeAtIndex(id, 1, 2, true), 0u);
    ASSERT_EQ(set->RecoverDeletedDataBlock(id), 0u);
    EXPECT_EQ(Dependents(*set), (std::vector<double>{100, 110, 120, 130, 140}));
}

TEST_F(DataSetTransactionTest, IntervalColumnStaysIntervalOnlyWhenCutAtAnEnd)
{
    auto set = MakeIntervalSet(10);
    ExperimentUID id;
    // Cutting at the front leaves 5 to 9, still evenly spaced, so the column goes on being
    // computed with a later start.
    ASSERT_EQ(set->DeleteDataRangeAtIndex(id, 0, 4, true), 0u);
    EXPECT_EQ(set->GetSegment(0)->GetIndependentStorage()->GetStorageType(),
              IDataStorage::StorageType::Interval);
    EXPECT_EQ(Independents(*set), (std::vector<double>{5, 6, 7, 8, 9}));
    ASSERT_EQ(set->RecoverDeletedDataBlock(id), 0u);
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // After a cut in the middle the times jump from 2 to 5. No single spacing describes that, so
    // the column becomes stored numbers.
    ASSERT_EQ(set->DeleteDataRangeAtIndex(id, 3, 4, true), 0u);
    EXPECT_EQ(set->GetSegment(0)->GetIndependentStorage()->GetStorageType(),
              IDataStorage::StorageType::Number);
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 2, 5, 6, 7, 8, 9}));
    // The interval column as it was comes back whole.
    ASSERT_EQ(set->RecoverDeletedDataBlock(id), 0u);
    EXPECT_EQ(set->GetSegment(0)->GetIndependentStorage()->GetStorageType(),
              IDataStorage::StorageType::Interval);
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Dependents(*set), (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST_F(DataSetTransactionTest, IndexAndTextColumnsComeBackWithTheirCounts)
{
    auto* texts = new ZStringCache(false);
    texts->Initialize(0);
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                 ZData::IndependentVariableType::RowIndex, new ZIndexCache(), texts, &owner);
    // The time is left empty because a row index column derives it from the position.
    for (const char* t : {"a", "b", "c", "d"})
        ASSERT_EQ(set._AppendDataValue(ZDataValue(), ZStringValue(QString::fromLatin1(t)), true), 0u);
    ExperimentUID id;
    ASSERT_EQ(set.DeleteDataRangeAtIndex(id, 1, 2, true), 0u);
    EXPECT_EQ(set.GetDataSize(), 2u);
    ASSERT_EQ(set.RecoverDeletedDataBlock(id), 0u);
    // The index column has no values to restore, but its count must grow back to 4 together with
    // the texts, or the columns would differ in length.
    EXPECT_EQ(set.GetSegment(0)->GetIndependentStorage()->GetDataSize(), 4u);
    ZStringValue text;
    set.GetDataAtIndex(2, text);
    EXPECT_EQ(text.GetString(), QStringLiteral("c"));
}

TEST_F(DataSetTransactionTest, FailedRecoveryTakesBackTheFirstSideAndKeepsTheRecord)
{
    auto set = MakeFilledSet(5);
    ExperimentUID id;
    ASSERT_EQ(set->DeleteDataRangeAtIndex(id, 1, 2, true), 0u);
    // Kept texts are not carried by the document: that side reads back with nothing kept.
    QDomDocument document;
    QDomElement element = SavedTransactions(*set, document);
    // Declares the kept values to be of the text type, so that this side has nothing to give back
    // while the times still do.
    KeptDependent(element).setAttribute(QStringLiteral("StorageType"), QStringLiteral("7"));
    ZDataSetTransactionRecord original;
    // Takes the records out of the set, which leaves room for the altered ones opened below.
    set->AcquireDataSetTransactionRecord(original);
    MoveToFreshStagingFolder(QStringLiteral("second"));
    set->OpenTransactions(element);
    ChangeRecorder changes(*set);

    // The value side fails, so times that were already put back have to be removed again. Both
    // columns must have three rows afterwards.
    EXPECT_EQ(set->RecoverDeletedDataBlock(id), unsigned(DataError::InvalidOperation));
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 3, 4}));
    EXPECT_EQ(Dependents(*set), (std::vector<double>{0, 30, 40}));
    // The record is still there after the failure, so the deletion stays on the stack.
    EXPECT_TRUE(set->HasDeletedData());
    EXPECT_TRUE(changes.own.empty());
}

TEST_F(DataSetTransactionTest, AKeptCopyCutShortRefusesRecoveryAndLeavesTheSetAsItWas)
{
    auto set = MakeFilledSet(10);
    ExperimentUID id;
    ASSERT_EQ(set->DeleteDataRangeAtIndex(id, 3, 7, true), 0u);
    QDomDocument document;
    // The saved element names the file that holds the kept values, which the test needs in order
    // to shorten it.
    const QString dependent =
        KeptDependent(SavedTransactions(*set, document)).attribute(QStringLiteral("FileName"));
    // Read through its mapping, the lost records would come back as zeros, or fault past the last page.
    ASSERT_TRUE(QFile::resize(StagingFile(dependent), 12));
    ChangeRecorder changes(*set);

    // The shortened file has to be noticed before its values are used. Neither column changes, and
    // the record stays.
    EXPECT_EQ(set->RecoverDeletedDataBlock(id), unsigned(DataError::FileSystemError));
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 2, 8, 9}));
    EXPECT_EQ(Dependents(*set), (std::vector<double>{0, 10, 20, 80, 90}));
    EXPECT_TRUE(set->HasDeletedData());
    EXPECT_TRUE(changes.own.empty());
}

TEST_F(DataSetTransactionTest, RecoverableDeletionRefusesStoragesItCannotKeep)
{
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                 ZData::IndependentVariableType::Time, NewCache(), NewCache(), &owner);
    Fill(set, {0, 1, 2});
    auto* reference = new ZReferenceCache(nullptr);
    set.GetSegment(0)->ReplaceIndependentStorage(reference);
    reference->Initialize(0);
    // Gives the replaced time column the same three rows as the value column.
    for (int i = 0; i < 3; ++i)
        reference->AddData(ZDataValue(double(i)));
    ExperimentUID id;
    // A reference storage cannot be kept for recovery. The refusal comes before the first row is
    // removed, so no row and no record changes.
    EXPECT_EQ(set.DeleteDataRangeAtIndex(id, 0, 1, true), unsigned(DataError::InvalidOperation));
    EXPECT_EQ(set.GetDataSize(), 3u);
    EXPECT_FALSE(set.HasTransaction());
}

// ---- Exclusion ----

TEST_F(DataSetTransactionTest, ReversingAnExclusionRestoresExactlyTheMarksItChanged)
{
    auto set = MakeFilledSet(15);
    ExperimentUID earlier;
    // Row 12 is excluded beforehand, by a transaction of its own, so that the next exclusion meets
    // a mark already set.
    ASSERT_EQ(set->ExcludeDataRange(earlier, 12, 12), 0u);
    ChangeRecorder changes(*set);
    ExperimentUID id;
    // The range runs past the last row, 14. It is cut to rows 10 to 14 instead of being refused.
    ASSERT_EQ(set->ExcludeDataRange(id, 10, 20), 0u);
    EXPECT_FALSE(id.IsNull());
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Attribute_Exclusion);
    EXPECT_EQ(changes.own[0].FirstIndex, 10u);
    EXPECT_EQ(changes.own[0].LastIndex, 14u);
    EXPECT_TRUE(set->HasExcludedDataInRange(10, 14));
    EXPECT_FALSE(set->HasNonExcludedDataInRange(10, 14));

    ASSERT_EQ(set->ReverseIncludeExcludeTransaction(id), 0u);
    std::vector<bool> expected(15, false);
    // Reversing clears rows 10, 11, 13 and 14. Row 12 was marked before, so its mark belongs to
    // the earlier transaction and stays.
    expected[12] = true;
    EXPECT_EQ(Excluded(*set), expected);
}

TEST_F(DataSetTransactionTest, ExclusionBoundsAndEmptyInclusions)
{
    auto set = MakeFilledSet(15);
    // Starts with a real id, to show that a refused call resets it to null rather than leaving an
    // id the caller might use.
    ExperimentUID id = ExperimentUID::createUuid();
    EXPECT_EQ(set->ExcludeDataRange(id, 5, 3), unsigned(DataError::InvalidIndex));
    EXPECT_TRUE(id.IsNull());
    // NoDataIndex is refused as an end; it does not mean up to the last row.
    EXPECT_EQ(set->ExcludeDataRange(id, 0, NoDataIndex), unsigned(DataError::InvalidIndex));
    // A start past the end is an error, unlike an end past it, which is cut.
    EXPECT_EQ(set->IncludeDataRange(id, 20, 30), unsigned(DataError::InvalidIndex));

    // Nothing is excluded, so no mark changes, yet a transaction is recorded.
    ASSERT_EQ(set->IncludeDataRange(id, 0, 5), 0u);
    EXPECT_TRUE(set->HasTransaction());
    // There are no marks to put back, so the reversal answers that it found nothing. It removes
    // the empty record all the same.
    EXPECT_EQ(set->ReverseIncludeExcludeTransaction(id), unsigned(DataError::TransactionIDNotFound));
    EXPECT_FALSE(set->HasTransaction());
}

TEST_F(DataSetTransactionTest, MultiSegmentEditsFailingPartWayReportWhatChanged)
{
    auto set = MakeFilledSet(3);
    // Rows 3 and 4 lie in a segment whose value storage refuses marks, while rows 0 to 2 lie in an
    // ordinary one.
    set->AddNewSegment(new RefusingCache(), NewCache());
    Fill(*set, {3, 4});
    ChangeRecorder changes(*set);
    ExperimentUID id;
    // The first segment marks rows 1 and 2 before the second one fails. Those marks stay, without
    // a transaction to undo them, and the event covers just these rows.
    EXPECT_EQ(set->ExcludeDataRange(id, 1, 4), unsigned(DataError::InvalidOperation));
    EXPECT_TRUE(id.IsNull());
    EXPECT_FALSE(set->HasTransaction());
    EXPECT_EQ(Excluded(*set), (std::vector<bool>{false, true, true, false, false}));
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].FirstIndex, 1u);
    EXPECT_EQ(changes.own[0].LastIndex, 2u);

    // Deletion walks from the back: the last segment loses its values before the first one fails.
    auto* refusing = new RefusingCache();
    refusing->refuse = true;
    ZDataSet split(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                   ZData::IndependentVariableType::Time, NewCache(), refusing, &owner);
    Fill(split, {0, 1, 2});
    split.AddNewSegment(NewCache(), NewCache());
    Fill(split, {3, 4});
    ChangeRecorder splitChanges(split);
    // Rows 3 and 4 are gone when the first segment refuses to delete rows 1 and 2. The error is
    // returned, and the event names the rows really lost.
    EXPECT_EQ(split.DeleteDataRangeAtIndex(id, 1, 4, false), unsigned(DataError::FileSystemError));
    EXPECT_EQ(Independents(split), (std::vector<double>{0, 1, 2}));
    ASSERT_EQ(splitChanges.own.size(), 1u);
    EXPECT_EQ(splitChanges.own[0].ChangeAction, DataValueChangeAction::Deleted);
    EXPECT_EQ(splitChanges.own[0].FirstIndex, 3u);
    EXPECT_EQ(splitChanges.own[0].LastIndex, 4u);
    EXPECT_TRUE(split.DataHasBeenDeleted());
}

// ---- Re-application ----

TEST_F(DataSetTransactionTest, RequiredCountOfARecord)
{
    ZDataSetTransactionRecord empty;
    // Even a record without transactions asks for one row, so it is not applied to an empty set.
    EXPECT_EQ(empty.GetRequiredDataSizeToProcess(), 1u);

    auto set = MakeFilledSet(30);
    ExperimentUID id;
    ASSERT_EQ(set->DeleteDataRangeAtIndex(id, 10, 14, true), 0u);
    ASSERT_EQ(set->ExcludeDataRange(id, 3, 20), 0u);
    ZDataSetTransactionRecord record;
    ASSERT_TRUE(set->AcquireDataSetTransactionRecord(record));
    // Acquiring moves the transactions into the record; the set is left without them.
    EXPECT_FALSE(set->HasTransaction());
    // The exclusion reaches row 20, which takes 21 rows after the deletion. The five rows deleted
    // before it are added back, 21 + 5 = 26.
    EXPECT_EQ(record.GetRequiredDataSizeToProcess(), 26u);
}

TEST_F(DataSetTransactionTest, ReappliedDeletionStillRecoversTheOldSetsValues)
{
    auto old = MakeFilledSet(10);
    ExperimentUID id;
    ASSERT_EQ(old->DeleteDataRangeAtIndex(id, 3, 7, true), 0u);
    ZDataSetTransactionRecord record;
    old->AcquireDataSetTransactionRecord(record);
    // The old set is destroyed first, so the values recovered later must live on through the
    // record and not through the set.
    old.reset();

    // The recomputed set has other values; the old set's kept ones come back.
    auto fresh = MakeTimeSet();
    Fill(*fresh, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2.0);
    // The deletion ends at row 7, which takes eight rows, and the record asks for one more than
    // that.
    EXPECT_EQ(record.GetRequiredDataSizeToProcess(), 9u);
    ASSERT_TRUE(fresh->ApplyDataSetTransactionRecord(record));
    // The record gives its transactions up to the new set, so it cannot be applied twice.
    EXPECT_TRUE(record.IsEmpty());
    EXPECT_TRUE(fresh->HasTransaction());
    EXPECT_EQ(Independents(*fresh), (std::vector<double>{0, 1, 2, 8, 9}));
    ASSERT_EQ(fresh->RecoverDeletedDataBlock(id), 0u);
    // Rows 3 to 7 come back with the old factor of ten, 30 to 70, between the new set's values,
    // which are twice their times.
    EXPECT_EQ(Dependents(*fresh), (std::vector<double>{0, 2, 4, 30, 40, 50, 60, 70, 16, 18}));
}

TEST_F(DataSetTransactionTest, ReapplyingReplaysExclusionsAndOffsetsWithoutNewRecords)
{
    auto old = MakeFilledSet(4);
    ExperimentUID id;
    ASSERT_EQ(old->ExcludeDataRange(id, 1, 2), 0u);
    ASSERT_EQ(old->_OffsetDependentValues(5.0, false), 0u);
    ZDataSetTransactionRecord record;
    old->AcquireDataSetTransactionRecord(record);

    auto fresh = MakeFilledSet(4);
    fresh->ApplyDataSetTransactionRecord(record);
    // Two came over in the record. Replaying them must not record them again, which would make
    // four.
    EXPECT_EQ(fresh->GetTransactions().size(), 2);
    EXPECT_EQ(Excluded(*fresh), (std::vector<bool>{false, true, true, false}));
    // The offset is applied once to the new set's own values: 0, 10, 20 and 30 become 5, 15, 25
    // and 35.
    EXPECT_EQ(Dependents(*fresh), (std::vector<double>{5, 15, 25, 35}));
}

// ---- Offsets ----

TEST_F(DataSetTransactionTest, IndependentOffsetIsAddedToEveryReadOnce)
{
    auto set = MakeFilledSet(4);
    ChangeRecorder changes(*set);
    ASSERT_EQ(set->_OffsetIndependentValues(2.5, false), 0u);
    EXPECT_EQ(Independents(*set), (std::vector<double>{2.5, 3.5, 4.5, 5.5}));
    EXPECT_TRUE(set->HasOffsetTransaction());
    EXPECT_EQ(set->GetTransactions().size(), 1);
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Modified);
    EXPECT_EQ(changes.own[0].FirstIndex, 0u);
    EXPECT_EQ(changes.own[0].LastIndex, 3u);
    EXPECT_FALSE(changes.own[0].IsDependentOnly);

    // The offset is the whole shift from the stored values, not a step added to the last one.
    // Asking for 2.5 again changes nothing, so there is neither a new record nor an event.
    ASSERT_EQ(set->_OffsetIndependentValues(2.5, false), 0u);
    EXPECT_EQ(set->GetTransactions().size(), 1);
    EXPECT_EQ(changes.own.size(), 1u);

    ASSERT_EQ(set->_OffsetDependentValues(1.0, false), 0u);
    EXPECT_TRUE(changes.own.back().IsDependentOnly);
    EXPECT_DOUBLE_EQ(set->GetCurrentDependentValueOffset(), 1.0);
}

TEST_F(DataSetTransactionTest, TextColumnCannotBeOffset)
{
    auto* texts = new ZStringCache(false);
    texts->Initialize(0);
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                 ZData::IndependentVariableType::Time, NewCache(), texts, &owner);
    // Texts cannot be shifted, so the call is refused before it records a transaction.
    EXPECT_EQ(set._OffsetDependentValues(1.0, false), unsigned(DataError::InvalidOperation));
    EXPECT_FALSE(set.HasTransaction());
}

TEST_F(DataSetTransactionTest, IntervalColumnOffsetsDoNotAddUp)
{
    auto set = MakeIntervalSet(3);
    ASSERT_EQ(set->_OffsetIndependentValues(1.0, false), 0u);
    // Replaces the 1.0 given before, so the times start at 2.5 and not at 3.5.
    ASSERT_EQ(set->_OffsetIndependentValues(2.5, false), 0u);
    EXPECT_EQ(Independents(*set), (std::vector<double>{2.5, 3.5, 4.5}));
    EXPECT_DOUBLE_EQ(set->GetCurrentIndependentValueOffset(), 2.5);

    // The document keeps one start: the recorded one with the offset.
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("IndependentStorageElement"));
    set->GetSegment(0)->GetIndependentStorage()->Save(element);
    EXPECT_EQ(element.attribute(QStringLiteral("IntervalCacheStartValue")), QStringLiteral("2.5"));

    // An offset of zero brings the original times back, since the recorded start itself was not
    // lost.
    ASSERT_EQ(set->_OffsetIndependentValues(0.0, false), 0u);
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 2}));
}

// ---- Clearing and single deletion ----

TEST_F(DataSetTransactionTest, ClearingARangeWorksInBoundedCalls)
{
    auto set = MakeTimeSet();
    QVector<ZDataValue> x, y;
    for (int i = 0; i < 250000; ++i)
    {
        x.append(ZDataValue(double(i)));
        y.append(ZDataValue(double(i) + 1.0));
    }
    ASSERT_EQ(set->_AppendDataRange(x, y, true), 0u);
    ChangeRecorder changes(*set);
    ASSERT_EQ(set->ClearDataRangeAtIndex(0, 249999), 0u);
    EXPECT_EQ(set->GetDataSize(), 0u);
    // Clearing a quarter of a million rows still raises a single event over the whole range,
    // however the work is divided inside.
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Deleted);
    EXPECT_EQ(changes.own[0].LastIndex, 249999u);
    // No row is left, so even row 0 is now out of range.
    EXPECT_EQ(set->ClearDataRangeAtIndex(0, 1), unsigned(DataError::InvalidIndex));
}

TEST_F(DataSetTransactionTest, ClearingSingleValues)
{
    auto set = MakeFilledSet(4);
    ChangeRecorder changes(*set);
    // A value in the middle is emptied and its row stays, because removing it would move the rows
    // behind it. The event is therefore Modified.
    ASSERT_EQ(set->ClearDataAtIndex(1), 0u);
    ZDataValue v;
    set->GetDataAtIndex(1, v);
    EXPECT_TRUE(v.IsEmpty());
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Modified);

    // The value is empty already, so the call succeeds and raises nothing.
    ASSERT_EQ(set->ClearDataAtIndex(1), 0u);
    EXPECT_EQ(changes.own.size(), 1u);

    // Clearing the last value shortens the column.
    ASSERT_EQ(set->ClearDataAtIndex(3), 0u);
    EXPECT_EQ(set->GetDataSize(), 3u);
    ASSERT_EQ(changes.own.size(), 2u);
    EXPECT_EQ(changes.own[1].ChangeAction, DataValueChangeAction::Deleted);
    EXPECT_EQ(changes.own[1].FirstIndex, 3u);
    EXPECT_EQ(changes.own[1].LastIndex, 3u);

    auto readOnly = MakeTimeSet(true, true);
    // The set is also empty, so row 0 does not exist; the read-only answer comes before the index
    // check.
    EXPECT_EQ(readOnly->ClearDataAtIndex(0), unsigned(DataError::DataIsReadOnly));
    EXPECT_EQ(readOnly->DeleteDataAtIndex(0), unsigned(DataError::DataIsReadOnly));
}

TEST_F(DataSetTransactionTest, ClearingKeepsAComputedTimeColumn)
{
    auto set = MakeIntervalSet(3);
    // A computed time cannot be emptied alone, as it follows from the spacing. The value is
    // cleared and the times stay 0, 1 and 2.
    ASSERT_EQ(set->ClearDataAtIndex(0), 0u);
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 2}));
    ZDataValue v;
    set->GetDataAtIndex(0, v);
    EXPECT_TRUE(v.IsEmpty());
}

TEST_F(DataSetTransactionTest, DeletingOneValueInTheMiddleOfAnIntervalColumn)
{
    auto set = MakeIntervalSet(5);
    ChangeRecorder changes(*set);
    ASSERT_EQ(set->DeleteDataAtIndex(2), 0u);
    // Taking out time 2 breaks the even spacing, so the remaining times can no longer be computed
    // from a start and a step.
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 3, 4}));
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Deleted);
    EXPECT_EQ(changes.own[0].FirstIndex, 2u);
    // Deleting a single row records no transaction, so it cannot be recovered.
    EXPECT_FALSE(set->HasTransaction());
    // Four rows are left, so row 4, the last one before the deletion, is now out of range.
    EXPECT_EQ(set->DeleteDataAtIndex(4), unsigned(DataError::InvalidIndex));
}

// ---- Setting by index ----

TEST_F(DataSetTransactionTest, SettingModifiesHeldValuesAndInsertsOthers)
{
    auto set = MakeFilledSet(3);
    // Row 1 is held and gets overwritten; index 3 in the next call equals the row count, so that
    // row is added at the end.
    ASSERT_EQ(set->SetDataAtIndex(1, ZDataValue(1.0), ZDataValue(-1.0)), 0u);
    ASSERT_EQ(set->SetDataAtIndex(3, ZDataValue(3.0), ZDataValue(-3.0)), 0u);
    EXPECT_EQ(Dependents(*set), (std::vector<double>{0, -1, 20, -3}));

    // Time 2.0 is held at row 2, so its value is replaced. The 2.5 of the next call is not held
    // and goes in between 2 and 3, which keeps the times in order.
    ASSERT_EQ(set->SetDataByOrderedIndependentValue(ZDataValue(2.0), ZDataValue(-2.0)), 0u);
    ASSERT_EQ(set->SetDataByOrderedIndependentValue(ZDataValue(2.5), ZDataValue(-2.5)), 0u);
    EXPECT_EQ(Independents(*set), (std::vector<double>{0, 1, 2, 2.5, 3}));
    EXPECT_EQ(Dependents(*set), (std::vector<double>{0, -1, -2, -2.5, -3}));
}
