/*
 * Checks how ZDataSet and ZDataSegment read, write, replay, keep preview samples, name themselves
 * and open their storages. A typical case fills a set with times and values that are a fixed
 * multiple of those times, does one operation, and compares the rows read back and the change
 * events raised. Recorders are attached after the filling, so that the events of the filling do
 * not count. Storage subclasses that return errors replace one column where a case needs a
 * failure, to show that the time and value columns keep the same length. The keep tests also
 * depend on order: connect, turn preview intake on, deliver samples, then start keeping.
 */
#include "DataSetTestSupport.h"
#include "EventPump.h"
#include "LentRangeTestSupport.h"
#include "DataSourceTestSupport.h"
#include "ZIntervalCache.h"
#include "ZStringCache.h"

#include <QDomDocument>

using namespace KavriTest;
using ZData::DataError;
using ZData::DataValueChangeAction;
using ZData::NoDataIndex;

namespace
{
// Adds a helper to the shared fixture for the tests that need a set whose storages were swapped
// for shorter ones.
class DataSetTest : public DataSetFixture
{
protected:
    // Four values 0 to 3 in each of a new pair of storages.
    static void ReplaceWithFourValues(ZDataSet& set)
    {
        // Both columns get the same numbers, whereas Fill makes a value ten times its time by
        // default. Row 1 therefore reads 1.0 from these storages and 10.0 from filled ones, which
        // tells the two apart.
        auto* dep = NewCache();
        auto* ind = NewCache();
        for (int i = 0; i < 4; ++i)
        {
            dep->AddData(ZDataValue(double(i)));
            ind->AddData(ZDataValue(double(i)));
        }
        // The dependent storage comes first here, as in AddNewSegment and the ZDataSegment
        // constructor; the ZDataSet constructor takes the independent one first. Swapped arguments
        // would still compile, since both are storages.
        set.ReplaceStorage(dep, ind);
    }
};

// A number storage whose deletions fail, as when its file cannot be written.
class UndeletableCache : public ZDataCache
{
public:
    UndeletableCache() : ZDataCache(false) { Initialize(0); }
    // Both overrides report the error without removing a row, so the row count stays what it was
    // before the failed call.
    Result DeleteDataRange(ZDataIndex, ZDataIndex) override { return ZData::DataError::FileSystemError; }
    Result DeleteDataAtIndex(ZDataIndex) override { return ZData::DataError::FileSystemError; }
};
} // namespace

// ---- Reads ----

TEST_F(DataSetTest, EmptySetAnswers)
{
    // The argument false makes a set without an owner, which matters for text reads and value
    // transforms but not for the answers checked here.
    auto set = MakeTimeSet(false);
    ZDataValue v;
    EXPECT_EQ(set->GetDataSize(), 0u);
    // The set returns a plain number with 0 for success, so the DataError constants are cast
    // before comparing. The codes differ by kind of query: index reads give InvalidIndex,
    // evaluation gives InvalidOperation and the preview read gives ValueNotFound.
    EXPECT_EQ(set->GetDataAtIndex(0, v), unsigned(DataError::InvalidIndex));
    EXPECT_EQ(set->GetCurrentDataValue(v), unsigned(DataError::InvalidIndex));
    // An empty column does not count as sorted, although no two values are out of order.
    EXPECT_FALSE(set->IsDependentDataSortedAscending());
    EXPECT_EQ(set->EvaluateAt(ZDataValue(1.0), v), unsigned(DataError::InvalidOperation));
    EXPECT_EQ(set->GetCurrentPreviewDataValue(v), unsigned(DataError::ValueNotFound));

    // A set built from an owner alone has no segment, while one from MakeTimeSet starts with one
    // empty segment. It also counts as read-only, yet CopyDataSet can fill it.
    ZDataSet opened(&owner);
    EXPECT_EQ(opened.GetSegmentCount(), 0);
    EXPECT_TRUE(opened.IsReadOnly());
}

// Values and times are lent in pairs of runs of the same rows, across segments whose times are stored or
// computed, cut at the end of the data; each pair is what the two range reads give.
TEST_F(DataSetTest, RowsLentInPairsAreTheRowsOfBothRangeReadsAcrossSegments)
{
    auto set = MakeTimeSet(false);
    Fill(*set, {0.0, 1.0, 2.0});
    // The second segment computes its times from a spacing of 1.0, so the times filled in next
    // have to lie one apart to read back as given.
    set->AddNewSegment(NewCache(), new ZIntervalCache(1.0));
    Fill(*set, {3.0, 4.0, 5.0, 6.0});
    ASSERT_EQ(set->GetSegmentCount(), 2);
    // Rows 0 to 2 lie in the first segment and rows 3 to 6 in the second, so a range crossing from
    // row 2 to row 3 changes both the segment and the way times are held.
    ASSERT_EQ(set->GetDataSize(), 7u);

    const struct
    {
        unsigned int first;
        unsigned int count;
        // The rows expected after cutting at the end, the smaller of count and 7 - first: 100 rows
        // asked for from row 2 give 7 - 2 = 5.
        unsigned int lent;
    } cases[] = {{0, 7, 7}, {1, 4, 4}, {2, 100, 5}, {3, 2, 2}, {6, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rows " << c.first << " +" << c.count);
        // Sized to the expected rows exactly, so the callback below must check its bounds before
        // it writes.
        QVector<ZDataValue> values(int(c.lent));
        QVector<ZDataValue> times(int(c.lent));
        unsigned int next = 0;
        bool inOrder = true;
        const auto copy = [&](unsigned int offset, const ZDataValueRun& v, const ZDataValueRun& t)
        {
            // Offsets count from the first row asked for, not from row 0 of the set. A run must
            // begin where the last one ended, have as many times as values and stay inside the
            // expected rows. Once this turns false it stays false, and the loop then writes
            // nothing beyond the vectors.
            inOrder = inOrder && offset == next && v.count == t.count && offset + v.count <= c.lent;
            for (unsigned int k = 0; inOrder && k < v.count; ++k)
            {
                values[int(offset + k)] = v.At(k);
                times[int(offset + k)] = t.At(k);
            }
            // Moved on even after a bad run; the total is compared with the expected rows at the
            // end, which catches a range that was lent in order but stopped early.
            next = offset + v.count;
        };
        ASSERT_TRUE(set->LendRowRange(c.first, c.count, copy));
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(next, c.lent);
        QVector<ZDataValue> read;
        // The count goes in as the rows wanted and comes back as the rows read, so it has to be
        // set again before the second read.
        unsigned int count = c.count;
        ASSERT_EQ(set->GetDataRangeAtIndex(c.first, count, read), 0u);
        ExpectSameValues(values, read);
        count = c.count;
        ASSERT_EQ(set->GetIndependentDataRangeAtIndex(c.first, count, read), 0u);
        ExpectSameValues(times, read);
    }
    const auto none = [](unsigned int, const ZDataValueRun&, const ZDataValueRun&) {};
    // Row 7 is one past the last row. Lending nothing is reported as false, both for a start past
    // the end and for a count of zero, unlike the range read, which accepts a zero count.
    EXPECT_FALSE(set->LendRowRange(7, 1, none));
    EXPECT_FALSE(set->LendRowRange(0, 0, none));
}

TEST_F(DataSetTest, ReadsAcrossSegmentsAndPastTheEnd)
{
    auto set = MakeTimeSet(false);
    Fill(*set, {0.0, 1.0, 2.0});
    set->AddNewSegment(NewCache(), NewCache());
    Fill(*set, {3.0, 4.0});
    ASSERT_EQ(set->GetSegmentCount(), 2);
    // The first segment holds three rows, so the second starts at row 3 of the set.
    EXPECT_EQ(set->GetSegment(1)->GetFirstIndex(), 3u);

    QVector<ZDataValue> values;
    // Ten rows asked for from row 1 of five are cut to rows 1 to 4, with the values 10 to 40, and
    // the call still succeeds.
    unsigned int count = 10;
    ASSERT_EQ(set->GetDataRangeAtIndex(1, count, values), 0u);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[0].GetValue(), 10.0);
    EXPECT_EQ(values[3].GetValue(), 40.0);
    // Rows 2 and 3 lie in different segments, so the second time read, 3.0, comes from the start
    // of the second one.
    count = 2;
    ASSERT_EQ(set->GetIndependentDataRangeAtIndex(2, count, values), 0u);
    EXPECT_EQ(values[1].GetValue(), 3.0);
    // Row 5 is one past the end and is refused as soon as one row is wanted from it.
    count = 1;
    EXPECT_EQ(set->GetDataRangeAtIndex(5, count, values), unsigned(DataError::InvalidIndex));
    // A count of zero succeeds even from row 9, past the end, and it empties the vector that still
    // held the rows of the read before.
    count = 0;
    EXPECT_EQ(set->GetDataRangeAtIndex(9, count, values), 0u);
    EXPECT_TRUE(values.isEmpty());

    unsigned int index = 0;
    ZDataValue v;
    ASSERT_EQ(set->GetDataByIndependentVar(ZDataValue(4.0), index, v), 0u);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(v.GetValue(), 40.0);
    // 2.5 lies between two stored times. The exact lookup does not round, and it resets the index
    // to NoDataIndex instead of leaving the 4 found before.
    EXPECT_EQ(set->GetDataByIndependentVar(ZDataValue(2.5), index, v), unsigned(DataError::ValueNotFound));
    EXPECT_EQ(index, NoDataIndex);
    EXPECT_EQ(set->GetIndexOfIndependentData(ZDataValue(3.0)), 3u);
    // The first flag picks the side, whatever the distance. For 1.4 false gives row 1 at time 1.0
    // and true gives row 2 at time 2.0, although 1.0 is closer.
    EXPECT_EQ(set->GetIndexOfNearestIndependentValue(ZDataValue(1.4), false, true), 1u);
    EXPECT_EQ(set->GetIndexOfNearestIndependentValue(ZDataValue(1.4), true, true), 2u);
    // Gives the last row whose time is not above the one asked for: 3.7 falls back to row 3 at
    // 3.0, and -1.0 lies before the first time and has no such row.
    EXPECT_EQ(set->GetMaxIndexOfAnyTime(ZDataValue(3.7)), 3u);
    EXPECT_EQ(set->GetMaxIndexOfAnyTime(ZDataValue(-1.0)), NoDataIndex);
    ASSERT_EQ(set->GetCurrentDataValue(v), 0u);
    EXPECT_EQ(v.GetValue(), 40.0);
    EXPECT_TRUE(set->IsDependentDataSortedAscending());

    // Without an owner a number has no text form.
    ZStringValue text;
    // The missing formatter is not an error: the read succeeds and leaves the text empty.
    EXPECT_EQ(set->GetDataAtIndex(0, text), 0u);
    EXPECT_TRUE(text.GetString().isEmpty());
    // With no owner to transform it, the value comes back as it went in.
    ZDataValue untouched(3.0);
    set->TransformAttributeValueOut(untouched);
    EXPECT_EQ(untouched.GetValue(), 3.0);
}

TEST_F(DataSetTest, TextReadUsesTheOwnersFormatter)
{
    auto set = MakeTimeSet();
    Fill(*set, {0.5});
    ZStringValue text;
    // The counterpart of the ownerless read: the same call now gives a text. Its wording belongs
    // to the owner, so the test asks just that it is not empty.
    ASSERT_EQ(set->GetDataAtIndex(0, text), 0u);
    EXPECT_FALSE(text.GetString().isEmpty());
}

TEST_F(DataSetTest, ReplayLimitHidesAndShowsValues)
{
    auto set = MakeTimeSet();
    std::vector<double> times;
    for (int i = 0; i < 20; ++i)
        times.push_back(i * 0.5);
    // Twenty rows with times 0.0 to 9.5, half a unit apart, so row i has the time i / 2.
    Fill(*set, times);
    FakeReplayControl control;
    set->StartDataReplay(&control);
    ASSERT_TRUE(set->IsReplaying());
    EXPECT_TRUE(set->IsUpdatingData());
    // Attached after the replay has started, so the first event recorded is the one of the first
    // move.
    ChangeRecorder changes(*set);

    control.MoveTo(4.6); // indexes 0..9 stay visible
    EXPECT_EQ(set->GetDataSize(), 10u);
    // Row 9 has time 4.5 and row 10 has time 5.0, so a limit of 4.6 hides rows 10 to 19. Listeners
    // hear of it as a deletion, and IsReplayChange tells them that the rows are hidden rather than
    // gone.
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Deleted);
    EXPECT_EQ(changes.own[0].FirstIndex, 10u);
    EXPECT_EQ(changes.own[0].LastIndex, 19u);
    EXPECT_TRUE(changes.own[0].IsReplayChange);

    ZDataValue v;
    // Row 12 is still stored. The normal read treats it as past the end, while the full access
    // read passes over the replay limit.
    EXPECT_EQ(set->GetDataAtIndex(12, v), unsigned(DataError::InvalidIndex));
    EXPECT_EQ(set->GetDataAtIndexFullAccess(12, v), 0u);
    QVector<ZDataValue> values;
    unsigned int count = 20;
    ASSERT_EQ(set->GetDataRangeAtIndex(0, count, values), 0u);
    EXPECT_EQ(count, 10u);
    // Time 8.0 belongs to the hidden row 16. Searching downwards stops at the last visible row, 9;
    // searching upwards finds no visible row at all.
    EXPECT_EQ(set->GetIndexOfNearestIndependentValue(ZDataValue(8.0), false, true), 9u);
    EXPECT_EQ(set->GetIndexOfNearestIndependentValue(ZDataValue(8.0), true, true), NoDataIndex);

    // A time before the first row hides everything. The event names rows 0 to 9, the ones still
    // visible until now, and not the ten hidden earlier.
    control.MoveTo(-1.0);
    EXPECT_EQ(set->GetDataSize(), 0u);
    EXPECT_EQ(changes.own.back().FirstIndex, 0u);
    EXPECT_EQ(changes.own.back().LastIndex, 9u);

    // From nothing visible to everything visible is one Appended event over all twenty rows.
    control.MoveTo(100.0);
    EXPECT_EQ(set->GetDataSize(), 20u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Appended);
    EXPECT_EQ(changes.own.back().FirstIndex, 0u);
    EXPECT_EQ(changes.own.back().LastIndex, 19u);

    // Hides rows 10 to 19 again, so that stopping has something to bring back and must raise
    // exactly one event for it.
    control.MoveTo(4.6);
    const size_t before = changes.own.size();
    set->StopDataReplay();
    ASSERT_EQ(changes.own.size(), before + 1);
    EXPECT_EQ(changes.own.back().FirstIndex, 10u);
    EXPECT_EQ(changes.own.back().LastIndex, 19u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Appended);
    EXPECT_FALSE(set->IsReplaying());
    EXPECT_EQ(set->GetDataSize(), 20u);
    // The control no longer acts on the set after the stop; without the disconnection this move
    // would hide rows again.
    control.MoveTo(1.0);
    EXPECT_EQ(set->GetDataSize(), 20u);
}

// ---- Writes ----

TEST_F(DataSetTest, AppendsStoreTimesLessTheTimeZero)
{
    auto set = MakeTimeSet();
    // From here on the set takes times as absolute and stores them less 5.0. The appended 10.0 is
    // held as 5.0, and GetAbsoluteDataTime adds the 5.0 back.
    set->SetTimeZeroOffset(5.0);
    ChangeRecorder changes(*set);
    ASSERT_EQ(set->AppendDataValue(ZDataValue(10.0), ZDataValue(1.0)), 0u);
    ZDataValue v;
    ASSERT_EQ(set->GetIndependentValueAtIndex(0, v), 0u);
    EXPECT_EQ(v.GetValue(), 5.0);
    ASSERT_EQ(set->GetAbsoluteDataTime(0, v), 0u);
    EXPECT_EQ(v.GetValue(), 10.0);
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Appended);
}

TEST_F(DataSetTest, InsertsAtTheEndAppendAndElsewhereInsert)
{
    auto set = MakeTimeSet();
    // The last argument is the factor from time to value: 5.0 * 0.2 gives the value 1.0.
    Fill(*set, {5.0}, 0.2);
    ChangeRecorder changes(*set);
    // Index 1 equals the number of rows, so nothing moves and listeners are told of an append
    // rather than an insertion.
    ASSERT_EQ(set->InsertDataAtIndex(1, ZDataValue(6.0), ZDataValue(2.0)), 0u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Appended);
    EXPECT_EQ(changes.own.back().FirstIndex, 1u);
    // Row 0 is taken, so the held rows move up by one and the event says Inserted.
    ASSERT_EQ(set->InsertDataAtIndex(0, ZDataValue(4.0), ZDataValue(0.5)), 0u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Inserted);
    EXPECT_EQ(Dependents(*set), (std::vector<double>{0.5, 1.0, 2.0}));
}

TEST_F(DataSetTest, ModifyingRaisesOnlyWhenAValueChanges)
{
    auto set = MakeTimeSet();
    Fill(*set, {4.0, 5.0, 6.0}, 0.25);
    ChangeRecorder changes(*set);
    // The factor 0.25 gave row 1 the value 5.0 * 0.25 = 1.25, so this writes what is already
    // there. It succeeds without an event.
    ASSERT_EQ(set->ModifyDataAtIndex(1, ZDataValue(5.0), ZDataValue(1.25)), 0u);
    EXPECT_TRUE(changes.own.empty());
    // Same time, new value: a change on one side is enough to raise the event.
    ASSERT_EQ(set->ModifyDataAtIndex(1, ZDataValue(5.0), ZDataValue(1.5)), 0u);
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Modified);
}

TEST_F(DataSetTest, RangeModificationsPastTheEndAppendAndDependentOnesSaySo)
{
    auto set = MakeTimeSet();
    Fill(*set, {4.0, 5.0, 6.0}, 0.25);
    ChangeRecorder changes(*set);
    QVector<ZDataValue> x{ZDataValue(7.0), ZDataValue(8.0)};
    QVector<ZDataValue> y{ZDataValue(3.0), ZDataValue(4.0)};
    // Three rows are held, so a write at row 3 overlaps none of them. Both new rows go to the end,
    // and the event is Appended for rows 3 to 4.
    ASSERT_EQ(set->ModifyDataRangeAtIndex(3, x, y), 0u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Appended);
    EXPECT_EQ(changes.own.back().FirstIndex, 3u);
    EXPECT_EQ(changes.own.back().LastIndex, 4u);
    QVector<ZDataValue> y2{ZDataValue(9.0)};
    // Writes row 0 without touching its time, and IsDependentOnly lets listeners skip work that
    // depends on times.
    ASSERT_EQ(set->ModifyDependentDataRangeAtIndex(0, y2), 0u);
    EXPECT_TRUE(changes.own.back().IsDependentOnly);
    EXPECT_EQ(Dependents(*set), (std::vector<double>{9.0, 1.25, 1.5, 3.0, 4.0}));
    // The recorder keeps two lists of events; an operation that raised one kind without the other
    // would make their lengths differ.
    EXPECT_EQ(changes.read.size(), changes.own.size());
}

TEST_F(DataSetTest, TruncatingRangeModificationDropsTheValuesAfterIt)
{
    auto set = MakeTimeSet();
    Fill(*set, {4.0, 5.0, 6.0, 7.0, 8.0});
    ChangeRecorder changes(*set);
    QVector<ZDataValue> x{ZDataValue(4.0)};
    QVector<ZDataValue> y{ZDataValue(0.0)};
    // One row is written at row 0 and the four behind it are dropped by the same call, so the set
    // shrinks from five rows to one.
    ASSERT_EQ(set->_ModifyDataRangeAtIndex(0, x, y, true, false), 0u);
    EXPECT_EQ(set->GetDataSize(), 1u);
    // The event reaches to row 4, the last row before the cut, so that listeners also refresh the
    // rows that are gone.
    EXPECT_EQ(changes.own.back().LastIndex, 4u);
}

TEST_F(DataSetTest, TextSetWritesRaiseTheirActionsAndReadBack)
{
    auto* texts = new ZStringCache(false);
    texts->Initialize(0);
    // This constructor takes the independent storage before the dependent one, the reverse of
    // AddNewSegment, so the texts become the value column.
    ZDataSet set(ExperimentUID::FromString(QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000002}")), 7u,
                 ZData::DataParameter::DataGroup::NoGroup, false, ZData::IndependentVariableType::Time,
                 NewCache(), texts, &owner);
    ChangeRecorder changes(set);
    ASSERT_EQ(set.AppendDataValue(ZDataValue(1.0), ZStringValue(QStringLiteral("a"))), 0u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Appended);
    // One row is held, so index 1 is the end and the text is appended; the next insertion at the
    // same index finds a row there and pushes "c" to row 2.
    ASSERT_EQ(set.InsertDataAtIndex(1, ZDataValue(2.0), ZStringValue(QStringLiteral("c"))), 0u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Appended);
    EXPECT_EQ(changes.own.back().FirstIndex, 1u);
    ASSERT_EQ(set.InsertDataAtIndex(1, ZDataValue(1.5), ZStringValue(QStringLiteral("b"))), 0u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Inserted);

    const size_t before = changes.own.size();
    // Writing the same time and text again raises nothing, as with numbers.
    ASSERT_EQ(set.ModifyDataAtIndex(1, ZDataValue(1.5), ZStringValue(QStringLiteral("b"))), 0u);
    EXPECT_EQ(changes.own.size(), before);
    // Texts are compared with their case, so "B" over "b" is a change.
    ASSERT_EQ(set.ModifyDataAtIndex(1, ZDataValue(1.5), ZStringValue(QStringLiteral("B"))), 0u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Modified);

    QVector<ZStringValue> values;
    // Five rows are asked for and three held, so the count must come back as 3.
    unsigned int count = 5;
    ASSERT_EQ(set.GetDataRangeAtIndex(0, count, values), 0u);
    ASSERT_EQ(count, 3u);
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0].GetString(), QStringLiteral("a"));
    EXPECT_EQ(values[1].GetString(), QStringLiteral("B"));
    EXPECT_EQ(values[2].GetString(), QStringLiteral("c"));
    ZStringValue last;
    ASSERT_EQ(set.GetCurrentDataValue(last), 0u);
    EXPECT_EQ(last.GetString(), QStringLiteral("c"));
}

TEST_F(DataSetTest, ReadOnlySetRefusesPublicEditsOnly)
{
    auto set = MakeTimeSet(true, true);
    // The public writes check the read-only state before storing anything, for one value and for a
    // range alike.
    EXPECT_EQ(set->AppendDataValue(ZDataValue(1.0), ZDataValue(1.0)), unsigned(DataError::DataIsReadOnly));
    QVector<ZDataValue> x{ZDataValue(1.0)};
    EXPECT_EQ(set->AppendDataRange(x, x), unsigned(DataError::DataIsReadOnly));
    // The underscored call with true as its last argument writes in spite of the read-only state.
    // It is the way to fill a set that users may not edit.
    EXPECT_EQ(set->_AppendDataRange(x, x, true), 0u);
    EXPECT_EQ(set->GetDataSize(), 1u);
}

TEST_F(DataSetTest, FailedAppendReportsOverflowOnce)
{
    // Fails on the value side of an append, while the time side is an ordinary storage that could
    // take its row.
    class FullCache : public ZDataCache
    {
    public:
        FullCache() : ZDataCache(false) { Initialize(0); }
        Result AddData(const ZDataValue&) override { return ZData::DataError::StorageBufferOverflow; }
    };
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                 ZData::IndependentVariableType::Time, NewCache(), new FullCache(), &owner);
    EXPECT_EQ(set.AppendDataValue(ZDataValue(1.0), ZDataValue(1.0)),
              unsigned(DataError::StorageBufferOverflow));
    // One failed append must reach the owner as one report, not one per column or per layer that
    // passes the error on.
    EXPECT_EQ(owner.overflowReports, 1);
    // No time may stay behind without its value, or the two columns would be out of step for later
    // rows.
    EXPECT_EQ(set.GetLiveSegment()->GetIndependentStorage()->GetDataSize(), 0u);
}

TEST_F(DataSetTest, ClearingKeepsOneEmptySegmentAndReportsOnlyWhatItCleared)
{
    auto set = MakeTimeSet();
    Fill(*set, {0.0, 1.0});
    set->AddNewSegment(NewCache(), NewCache());
    Fill(*set, {2.0});
    set->AddNewSegment(NewCache(), NewCache());
    Fill(*set, {3.0});
    std::vector<ZData::ZDataChangedEventArgs> cleared;
    // Copies the event arguments out of the handler, so that they can be examined after the event
    // has been raised.
    struct Listener : ZEventHandlerHost
    {
        std::vector<ZData::ZDataChangedEventArgs>* out;
        void On(ZDataSet&, ZData::ZDataChangedEventArgs& a) { out->push_back(a); }
    } listener;
    listener.out = &cleared;
    set->DataSetCleared.AddDelegate(MakeDelegate(&listener, &Listener::On));

    // Four rows lie in three segments: two in the first and one in each of the others.
    set->ClearAllData();
    EXPECT_EQ(set->GetSegmentCount(), 1);
    EXPECT_EQ(set->GetSegment(0)->GetFirstIndex(), 0u);
    // One event covers the rows of the three segments together, 0 to 3, instead of one event per
    // segment.
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].LastIndex, 3u);
    // The set is already empty, so a second clearing must not raise another event.
    set->ClearAllData();
    EXPECT_EQ(cleared.size(), 1u);
}

TEST_F(DataSetTest, ReplacingTheStorageReportsTheOldAndNewRangeModified)
{
    auto set = MakeTimeSet();
    Fill(*set, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ChangeRecorder changes(*set);
    ReplaceWithFourValues(*set);
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Modified);
    EXPECT_EQ(changes.own[0].FirstIndex, 0u);
    // Ten rows became four, and the event covers the larger of the two ranges. Ending it at row 3
    // would leave listeners with stale rows 4 to 9.
    EXPECT_EQ(changes.own[0].LastIndex, 9u);
    EXPECT_EQ(Dependents(*set), (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
}

TEST_F(DataSetTest, CopyTakesTheValuesAndTheAskedForGroupNumber)
{
    auto set = MakeTimeSet();
    Fill(*set, {0, 1, 2, 3});
    // The target has no segment of its own, so the rows read from it below can come from the
    // copying alone.
    ZDataSet copy(&owner);
    copy.CopyDataSet(*set, ExperimentUID::createUuid(), false, true, true);
    EXPECT_EQ(Dependents(copy), (std::vector<double>{0.0, 10.0, 20.0, 30.0}));
    EXPECT_EQ(copy.GetDataGroupNumber(), 7u);
}

TEST_F(DataSetTest, StorageRangeCopiesTakeTheRangeAndRefuseAStartPastTheEnd)
{
    auto set = MakeTimeSet();
    Fill(*set, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // After this the set has four rows with values equal to their times, so a copy that starts at
    // row 1 must begin with 1.0.
    ReplaceWithFourValues(*set);
    IDataStorage* outInd = nullptr;
    IDataStorage* outDep = nullptr;
    ASSERT_EQ(set->_CopyDataStorageRangeAtIndex(1, 2, &outInd, &outDep, false), 0u);
    // The copies are new storages that the caller has to delete, hence the smart pointers around
    // them.
    std::unique_ptr<IDataStorage> a(outInd), b(outDep);
    EXPECT_EQ(outDep->GetDataSize(), 2u);
    ZDataValue v;
    outDep->GetDataAtIndex(0, v);
    EXPECT_EQ(v.GetValue(), 1.0);
    // Row 9 existed before the storage was replaced. It is now past the end, so the check must use
    // the size of the present storages.
    EXPECT_EQ(set->_CopyDataStorageRangeAtIndex(9, 2, &outInd, &outDep, false),
              unsigned(DataError::InvalidIndex));
}

// ---- Preview values and keeping ----

TEST_F(DataSetTest, KeepTaskWaitsForItsSampleThenShiftsAndKeeps)
{
    Vorlan::IDataStreamProvider provider;
    owner.genericType = ZData::GenericMeasurementType::None;
    auto set = MakeTimeSet();
    set->ConnectToProvider(&provider);
    // Samples that arrive from now on are stored as preview rows, which keeping can later accept
    // or drop.
    set->SetPreviewIntake(true);
    Deliver(provider, {{0.5, 1.0}, {1.0, 2.0}});
    ChangeRecorder changes(*set);

    // The first argument becomes the new time zero and the second is the lead kept before it, so
    // rows count from 2.0 - 0.5 = 1.5. The newest sample is at 1.0, so the task has to wait.
    set->StartKeepingAllData(2.0, 0.5); // keeps from 1.5
    EXPECT_TRUE(set->HasKeepTask());
    EXPECT_EQ(set->GetDataSize(), 2u);
    set->SetStopTime(1.0); // deferred until the task completes
    EXPECT_TRUE(changes.own.empty());

    // The first of these samples reaches 1.5, which lets the task finish.
    Deliver(provider, {{1.5, 3.0}, {2.0, 4.0}, {3.5, 5.0}});
    // The task completes through the event loop, so the test has to pump events until it is gone
    // before checking the result.
    ASSERT_TRUE(PumpUntil([&] { return !set->HasKeepTask(); }));

    EXPECT_FALSE(set->IsPreviewIntake());
    // Samples before 1.5 are dropped and the rest shifted by -2.0: 1.5 becomes -0.5 and 2.0
    // becomes 0.0.
    EXPECT_DOUBLE_EQ(set->GetTimeOffset(), -2.0);
    // 3.5 becomes 1.5 once shifted, past the deferred stop time of 1.0.
    EXPECT_EQ(Independents(*set), (std::vector<double>{-0.5, 0.0}));
    EXPECT_EQ(set->GetNonPreviewDataSize(), 2u);
    // Completing the task may raise other events too, so the Modified one is searched for rather
    // than taken from a fixed place.
    const auto modified = std::find_if(changes.own.begin(), changes.own.end(),
                                       [](const ZData::ZDataChangedEventArgs& a)
                                       { return a.ChangeAction == DataValueChangeAction::Modified; });
    ASSERT_NE(modified, changes.own.end());
    EXPECT_TRUE(modified->IsLiveData);
    EXPECT_TRUE(modified->IsSwitchingFromPreStart);
    EXPECT_DOUBLE_EQ(set->GetStopTimeValue(), 1.0);
}

TEST_F(DataSetTest, KeepTaskOnAnEmptySetAnnouncesTheSwitchFromPreStart)
{
    // The owner denies the switch, yet the event below still carries the flag.
    owner.switchingFromPreStart = false;
    auto set = MakeTimeSet();
    ChangeRecorder changes(*set);

    // No sample exists, so the task stays pending. Listeners are told of the switch at once
    // instead of after the first sample.
    set->StartKeepingAllData(1.0, 0.0);

    EXPECT_TRUE(set->HasKeepTask());
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Attribute_Preview);
    // There is no row to name, so the event carries NoDataIndex; listeners must not use it as a
    // row number.
    EXPECT_EQ(changes.own[0].FirstIndex, NoDataIndex);
    EXPECT_TRUE(changes.own[0].IsLiveData);
    EXPECT_TRUE(changes.own[0].IsSwitchingFromPreStart);
}

TEST_F(DataSetTest, DeleteThatCannotStoreItsIntervalsLeavesTheSetAsItWas)
{
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                 ZData::IndependentVariableType::Time, new ZIntervalCache(1.0), new ZIntervalCache(1.0),
                 &owner);
    // With a spacing of 1.0 the end value 2999.0 stands for the rows 0 to 2999, which is 3,000
    // rows in both columns without a stored value.
    ASSERT_EQ(set._SetReceiverIntervalStorageEndValue(ZDataValue(0.0), ZDataValue(2999.0), false, true), 0u);
    ChangeRecorder changes(set);
    ExperimentUID transaction;
    {
        // The stored copy of 3,000 values needs a file larger than this.
        FileSizeLimit limit(1000);
        // Cutting rows 100 to 200 out of the middle leaves a gap that an even spacing cannot
        // express, so both columns need stored copies first. The limit makes storing them fail.
        EXPECT_EQ(set.DeleteDataRangeAtIndex(transaction, 100, 200, false),
                  unsigned(DataError::FileSystemError));
    }
    EXPECT_EQ(owner.overflowReports, 1);
    EXPECT_TRUE(changes.own.empty());
    ASSERT_EQ(set.GetDataSize(), 3000u);
    // Both columns must still be computed ones. Converting one and failing on the other would
    // leave the set half changed.
    EXPECT_EQ(set.GetLiveSegment()->GetIndependentStorage()->GetStorageType(),
              IDataStorage::StorageType::Interval);
    EXPECT_EQ(set.GetLiveSegment()->GetDependentStorage()->GetStorageType(),
              IDataStorage::StorageType::Interval);
    ZDataValue v;
    ASSERT_EQ(set.GetIndependentValueAtIndex(150, v), 0u);
    EXPECT_EQ(v.GetValue(), 150.0);

    // Without the limit the same delete goes through on stored copies.
    ASSERT_EQ(set.DeleteDataRangeAtIndex(transaction, 100, 200, false), 0u);
    // Rows 100 to 200 are 101 rows, and 3,000 - 101 = 2,899. Row 100 now has the time 201.0.
    EXPECT_EQ(set.GetDataSize(), 2899u);
    ASSERT_EQ(set.GetIndependentValueAtIndex(100, v), 0u);
    EXPECT_EQ(v.GetValue(), 201.0);
}

TEST_F(DataSetTest, FailedKeepTaskLeavesTheTimeOriginAlone)
{
    Vorlan::IDataStreamProvider provider;
    // The value column refuses deletions, so dropping the samples before the start of keeping
    // cannot succeed.
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                 ZData::IndependentVariableType::Time, NewCache(), new UndeletableCache(), &owner);
    set.ConnectToProvider(&provider);
    set.SetPreviewIntake(true);
    Deliver(provider, {{0.5, 1.0}, {1.0, 2.0}, {2.0, 3.0}});
    ChangeRecorder changes(set);

    // The sample at 2.0 is already past the start at 1.0, so the task runs at once. It has to drop
    // the sample at 0.5 and fails there.
    set.StartKeepingAllData(1.0, 0.0);

    // The task is given up rather than left waiting. The time offset must still be 0.0, because
    // shifted times over rows that were not dropped would misplace them.
    EXPECT_FALSE(set.HasKeepTask());
    EXPECT_DOUBLE_EQ(set.GetTimeOffset(), 0.0);
    EXPECT_TRUE(set.IsPreviewIntake());
    EXPECT_EQ(set.GetDataSize(), 3u);
    EXPECT_TRUE(changes.own.empty());
}

TEST_F(DataSetTest, KeepCurrentPreviewValueAndPreviewQueries)
{
    Vorlan::IDataStreamProvider provider;
    auto set = MakeTimeSet();
    ZDataValue x(0.0);
    // Nothing has been delivered, so there is no preview value to keep.
    EXPECT_EQ(set->KeepCurrentPreviewValue(0, x), unsigned(DataError::InvalidIndex));
    set->ConnectToProvider(&provider);
    set->SetPreviewIntake(true);
    Deliver(provider, {{0.1, 7.0}, {0.2, 8.0}});
    ZDataValue v;
    ASSERT_EQ(set->GetCurrentPreviewDataValue(v), 0u);
    EXPECT_EQ(v.GetValue(), 8.0);

    ChangeRecorder changes(*set);
    ZDataValue independent(0.0);
    // Set beforehand to show that the call clears the preview flag on the value passed in.
    independent.SetFlag(ZDataValue::PreviewFlag);
    // The two preview rows give way to one kept row at index 0, with the time passed in and the
    // latest value, 8.0.
    ASSERT_EQ(set->KeepCurrentPreviewValue(0, independent), 0u);
    EXPECT_FALSE(independent.HasFlag(ZDataValue::PreviewFlag));
    EXPECT_EQ(Dependents(*set), (std::vector<double>{8.0}));
    EXPECT_EQ(set->GetNonPreviewDataSize(), 1u);
    ASSERT_EQ(changes.own.size(), 1u);
    // Reported as a change of rows 0 to 1, the range held before, although one row is left.
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Modified);
    EXPECT_EQ(changes.own[0].FirstIndex, 0u);
    EXPECT_EQ(changes.own[0].LastIndex, 1u);
    // The last value is kept now: the held preview value answers.
    ASSERT_EQ(set->GetCurrentPreviewDataValue(v), 0u);
    EXPECT_TRUE(v.HasFlag(ZDataValue::PreviewFlag));

    Deliver(provider, {{0.3, 9.0}});
    // One kept row and one preview row are held at this point; just the preview row goes.
    set->DeleteAllPreviewData();
    EXPECT_EQ(set->GetDataSize(), 1u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Deleted);
    Deliver(provider, {{0.4, 9.5}});
    // Turns the preview row into a kept one without removing it, so the count of kept rows goes
    // from 1 to 2.
    set->ClearAllPreviewAttributes();
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Attribute_Preview);
    EXPECT_EQ(set->GetNonPreviewDataSize(), 2u);
}

// ---- Identity ----

TEST_F(DataSetTest, CalibrationRunIsNamedByTheRepository)
{
    // Supplies a calibration name that the test can change between reads of the set's name.
    struct CalibrationNames : KavriTest::NeutralRepository
    {
        const QString& GetCalibrationRunDefaultName() const override { return name; }
        QString name;
    } repository;
    ZDataSet set(ExperimentUID::createUuid(), 3u, ZData::DataParameter::DataGroup::CalibrationRun, false,
                 ZData::IndependentVariableType::Time, NewCache(), NewCache(), &owner);
    set.SetName(QStringLiteral("Own"));
    EXPECT_EQ(set.GetName(), QStringLiteral("Own")) << "a measurement outside any repository";
    // As soon as the owner belongs to a repository, the repository's name replaces the set's own
    // one. The name is looked up on reading, so the later change shows without another SetName.
    owner.store = &repository;
    repository.name = QStringLiteral("!CalibrationRun!");
    EXPECT_EQ(set.GetName(), QStringLiteral("!CalibrationRun!"));
    // The placeholder is filled with the set's group number, 3 in the constructor above.
    repository.name = QStringLiteral("Calibration %1");
    EXPECT_EQ(set.GetName(), QStringLiteral("Calibration 3"));
}

TEST_F(DataSetTest, NameAndSymbolChangesRaiseOnlyWhenTheyChange)
{
    auto set = MakeTimeSet();
    int names = 0;
    int symbols = 0;
    struct Listener : ZEventHandlerHost
    {
        int* n;
        int* s;
        void OnName(ZData::IDataInfo&, ZData::ZDataSetNameChangedEventArgs&) { ++*n; }
        void OnSymbol(ZData::IDataInfo&, ZData::ZDataSymbolChangedEventArgs&) { ++*s; }
    } listener;
    listener.n = &names;
    listener.s = &symbols;
    set->DataSetNameChanged.AddDelegate(MakeDelegate(&listener, &Listener::OnName));
    set->DataSymbolChanged.AddDelegate(MakeDelegate(&listener, &Listener::OnSymbol));

    set->SetName(QStringLiteral("Run A"));
    // The same name again must not raise a second event.
    set->SetName(QStringLiteral("Run A"));
    EXPECT_EQ(names, 1);
    EXPECT_EQ(set->GetName(), QStringLiteral("Run A"));

    ZDataSymbol* symbol = set->GetDataSetSymbol();
    EXPECT_EQ(set->GetDataSetSymbol(), symbol);
    // Passes the set its own symbol back. Nothing differs, so no event follows.
    set->SetDataSetSymbol(*symbol);
    EXPECT_EQ(symbols, 0);
    ZDataSymbol other(ZDataSymbol::Diamond);
    set->SetDataSetSymbol(other);
    EXPECT_EQ(symbols, 1);

    const ZDataToken token = set->GetDataToken();
    EXPECT_EQ(token.GetDataSetID(), set->GetDataSetID());
    EXPECT_TRUE(set->IsSameSet(token));
}

// ---- Segments ----

TEST_F(DataSetTest, SegmentOpensStorageByType)
{
    QDomDocument doc;
    struct Case
    {
        const char* type;
        const char* cacheType;
        int expected;
        bool succeeded;
    };
    // Type 0 opens as numbers unless the cache type -1 turns it into text, and type 7 opens as
    // text. Types 6 and 42 cannot be opened: the segment then has a number storage to work with
    // but reports the failure.
    const Case cases[] = {{"0", nullptr, IDataStorage::StorageType::Number, true},
                          {"0", "-1", IDataStorage::StorageType::Text, true},
                          {"7", nullptr, IDataStorage::StorageType::Text, true},
                          {"6", nullptr, IDataStorage::StorageType::Number, false},
                          {"42", nullptr, IDataStorage::StorageType::Number, false}};
    for (const Case& c : cases)
    {
        QDomElement segmentElement = doc.createElement(QStringLiteral("DataSegmentElement"));
        QDomElement dep = doc.createElement(QStringLiteral("DependentStorageElement"));
        dep.setAttribute(QStringLiteral("StorageType"), QString::fromLatin1(c.type));
        // Written just when the case has one, since a missing attribute and an empty one need not
        // read the same.
        if (c.cacheType)
            dep.setAttribute(QStringLiteral("DataCacheStorageType"), QString::fromLatin1(c.cacheType));
        segmentElement.appendChild(dep);
        ZDataSegment segment(NewCache(), NewCache(), nullptr);
        segment.Open(segmentElement);
        ASSERT_NE(segment.GetDependentStorage(), nullptr) << c.type;
        EXPECT_EQ(segment.GetDependentStorage()->GetStorageType(), c.expected) << c.type;
        EXPECT_EQ(segment.LastOpenSucceeded(), c.succeeded) << c.type;
        // The element describes no independent storage, and the segment must still have one
        // afterwards.
        EXPECT_NE(segment.GetIndependentStorage(), nullptr);
    }
}

TEST_F(DataSetTest, SegmentUndoesTheDependentSideWhenTheIndependentSideFails)
{
    // Refuses new rows by insertion and by appending, so both ways of adding a row fail on the
    // time side.
    class RefusingCache : public ZDataCache
    {
    public:
        RefusingCache() : ZDataCache(false) { Initialize(0); }
        Result InsertDataAtIndex(ZDataIndex, const ZDataValue&) override
        {
            return ZData::DataError::FileSystemError;
        }
        Result AddData(const ZDataValue&) override { return ZData::DataError::FileSystemError; }
    };
    // The pointer is kept so that the value column can be examined after the failed writes.
    auto* dependent = NewCache();
    ZDataSegment segment(dependent, new RefusingCache(), nullptr);
    segment.SetFirstIndex(0);
    // An empty segment has no last row; the answer is NoDataIndex rather than the row before its
    // first one.
    EXPECT_EQ(segment.GetEndIndex(), NoDataIndex);
    ZDataValue v;
    // Segment calls return their result type, which compares with DataError directly, without the
    // cast that the set's numbers need.
    EXPECT_EQ(segment.GetDataAtIndex(0, v), DataError::InvalidIndex);
    // The value column could take its value, but without a time the row must not stay, so the
    // column ends up empty again.
    EXPECT_EQ(segment.AppendDataValue(ZDataValue(1.0), ZDataValue(2.0)), DataError::FileSystemError);
    EXPECT_EQ(dependent->GetDataSize(), 0u);
    // The index lies beyond the empty segment. The storage's own error comes back, and neither the
    // value nor filler rows up to index 3 remain.
    EXPECT_EQ(segment.InsertDataAtIndex(3, ZDataValue(1.0), ZDataValue(2.0)), DataError::FileSystemError);
    EXPECT_EQ(dependent->GetDataSize(), 0u);
}

TEST_F(DataSetTest, SegmentKeepsNoRowOfARangeWriteAtTheEndThatFailed)
{
    // A storage that takes the rows and then reports its file unwritten, as a text storage on a full disk.
    class HalfWritingCache : public ZDataCache
    {
    public:
        HalfWritingCache() : ZDataCache(false) { Initialize(0); }
        Result InsertDataRangeAtIndex(ZDataIndex index, QVector<ZDataValue>& values) override
        {
            // The base class really stores the rows before the error is returned. The segment
            // therefore cannot take an error to mean that nothing was written.
            ZDataCache::InsertDataRangeAtIndex(index, values);
            return DataError::FileSystemError;
        }
        Result ModifyDataRangeAtIndex(ZDataIndex first, QVector<ZDataValue>& values) override
        {
            ZDataCache::ModifyDataRangeAtIndex(first, values);
            return DataError::FileSystemError;
        }
    };
    using Write =
        ZDataSegment::Result (ZDataSegment::*)(unsigned int, QVector<ZDataValue>&, QVector<ZDataValue>&);
    // Both methods have the same signature, so one loop runs them through member pointers.
    const std::pair<const char*, Write> writes[] = {{"insert", &ZDataSegment::InsertDataRangeAtIndex},
                                                    {"modify", &ZDataSegment::ModifyDataRangeAtIndex}};
    for (const auto& [name, write] : writes)
    {
        auto* dependent = new HalfWritingCache();
        ZDataSegment segment(dependent, NewCache(), nullptr);
        segment.SetFirstIndex(0);
        // Appending is not overridden in the storage, so this first row goes in normally and has
        // to survive the failure.
        ASSERT_EQ(segment.AppendDataValue(ZDataValue(0.0), ZDataValue(1.0)), DataError::NoError);
        QVector<ZDataValue> times{ZDataValue(1.0), ZDataValue(2.0)};
        QVector<ZDataValue> values{ZDataValue(3.0), ZDataValue(4.0)};
        // One row is held, so index 1 is the end and both methods add two rows there. After the
        // error both columns must be back to one row.
        EXPECT_EQ((segment.*write)(1, times, values), DataError::FileSystemError) << name;
        EXPECT_EQ(dependent->GetDataSize(), 1u) << name;
        EXPECT_EQ(segment.GetIndependentStorage()->GetDataSize(), 1u) << name;
    }
}
