/*
 * Exercises the selection manager through its whole life: creating selections in a scope, shifting
 * index ranges when rows are deleted and undoing that, saving and reopening, and lookups from
 * other threads. The fixture starts a fresh manager with one scope, and its helpers add an index
 * range and read the ranges back from the set found by scope and column key. The threaded fixture
 * adds a message queue for the test thread, so that statistics and update workers can run while
 * sets come and go. Because the manager is a single shared instance, a test that restarts it must
 * fetch the instance again.
 */
#include "EventPump.h"
#include "VectorColumnTestSupport.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataStats.h"
#include "ZDataStatsCalculation.h"
#include "ZSelectionAdapter.h"
#include "ZSelectionManager.h"
#include "ZSelectionScope.h"
#include "ZSelectionSet.h"
#include "ZSelectionThread.h"
#include "_ThreadWithMessageQueueQT.h"

#include <QDomDocument>
#include <QThread>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using SelMgrRange = std::pair<unsigned int, unsigned int>;

QString SelMgrText(const QDomElement& element)
{
    QString text;
    QTextStream stream(&text);
    element.save(stream, 1);
    return text;
}

ExperimentUID SelMgrNewID()
{
    return ExperimentUID(QUuid::createUuid());
}

// A started manager with one scope and a token of one column.
class SelMgrFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZSelectionManager::Initialize(nullptr);
        manager = ZSelectionManager::Instance();
        manager->CreateSelectionScope(scopeID);
    }
    // Tests that restart the manager leave a running one behind, which is the one shut down here.
    void TearDown() override { ZSelectionManager::Shutdown(); }

    // Creates an empty selection first, then changes a copy of it and hands the copy back through
    // UpdateSelection; changing the copy alone would leave the set as it was. The bounds are both
    // inclusive.
    ExperimentUID AddIndexRange(unsigned int begin, unsigned int end)
    {
        const ExperimentUID id = manager->CreateSelection(token, scopeID, false);
        ZSelection selection = manager->GetSelection(id);
        selection.SetIndexRange(begin, end);
        ZSelectionResult result;
        manager->UpdateSelection(selection, false, true, result);
        return id;
    }
    // The ordered ranges of the set's index-range selections, in set order.
    std::vector<SelMgrRange> Ranges() const
    {
        std::vector<SelMgrRange> ranges;
        ZSelectionSet* set = manager->GetSelectionSetFromScopeAndSetReference(
            ZScopeAndSetReference(scopeID, ZSelectionSetKey(token)));
        // A set disappears with its last user selection, so a missing set reads as no ranges.
        // Internal selections are listed too as long as the set exists.
        if (set == nullptr)
            return ranges;
        ZSelectionList all;
        set->GetListOfAllSelections(all);
        for (const ZSelection& s : all)
            ranges.emplace_back(s.lowerIndex, s.upperIndex);
        return ranges;
    }

    const ExperimentUID scopeID = SelMgrNewID();
    const ZDataToken token = ZDataToken(SelMgrNewID(), SelMgrNewID(),
                                        ZData::DataSourceType::SensorMeasurement, ZData::UnitType::Enum(0));
    ZSelectionManager* manager = nullptr;
};

// Rows 0, 1, 2, ... read through an input whose selection adapter marks them from the set of a token.
struct SelMgrMarkedColumn
{
    SelMgrMarkedColumn(unsigned int rows, const ExperimentUID& scopeID, const ZDataToken& token)
        : input(nullptr)
    {
        auto* column = new KavriTest::VectorColumn;
        column->Fill(rows, 0.0, 1.0, [](double row) { return row; });
        input.AddUpstreamAdapter(column);
        // The adapter is given the scope ID and the set key, not a set, so it can be built before
        // the set exists and stays in place when the set is deleted and made again.
        input.AddUpstreamAdapter(
            new ZSelectionAdapter(ZScopeAndSetReference(scopeID, ZSelectionSetKey(token))));
    }
    ZDataInput input;
};

// The manager beside the threads that use it: results come back to the test thread's queue.
class SelMgrThreadsFixture : public SelMgrFixture
{
protected:
    void SetUp() override
    {
        SelMgrFixture::SetUp();
        mainQueue.AdoptThread(QThread::currentThread());
    }

    // A value range over a column of its own in the scope.
    ZSelection ValueRange(double begin, double end)
    {
        // New IDs give this selection a set of its own, so deleting the set of the fixture's token
        // does not take it away.
        const ZDataToken column(SelMgrNewID(), SelMgrNewID(), ZData::DataSourceType::SensorMeasurement,
                                ZData::UnitType::Enum(0));
        ZSelection selection = manager->GetSelection(manager->CreateSelection(column, scopeID, false));
        selection.SetDataRange(ZDataValue(begin), ZDataValue(end));
        ZSelectionResult none;
        manager->UpdateSelection(selection, false, false, none);
        return selection;
    }

    _ThreadWithMessageQueueQT mainQueue;
};
} // namespace

TEST_F(SelMgrFixture, SelectionsNeedAScopeAndSilentOnesAreFoundOnlyThroughTheirSet)
{
    EXPECT_EQ(manager->CreateSelection(token, SelMgrNewID(), false), ZData::NullSelectionID);
    int added = 0;
    struct Counter : ZEventHandlerHost
    {
        int* count;
        void On(ZSelectionScope&, ZData::ZSelectionEventArgs&) { ++*count; }
    } counter;
    counter.count = &added;
    manager->GetSelectionScope(scopeID)->SelectionAdded.AddDelegate(MakeDelegate(&counter, &Counter::On));

    // A silent selection gets a valid ID, yet looking up its set by that ID finds nothing and the
    // scope raises no added event.
    const ExperimentUID silent = manager->CreateSelection(token, scopeID, true);
    EXPECT_FALSE(silent.IsNull());
    EXPECT_EQ(manager->GetSelectionSet(silent), nullptr);
    EXPECT_EQ(added, 0);
    const ExperimentUID loud = manager->CreateSelection(token, scopeID, false);
    EXPECT_NE(manager->GetSelectionSet(loud), nullptr);
    EXPECT_EQ(manager->GetSelectionScopeIDFromSelectionID(loud), scopeID);
    EXPECT_EQ(added, 1);
}

TEST_F(SelMgrFixture, DeletingTheLastUserSelectionDeletesTheSet)
{
    const ExperimentUID id = AddIndexRange(1, 4);
    ZSelectionSet* set = manager->GetSelectionSet(id);
    ZSelection run(SelMgrNewID(), token);
    // The internal run has no parent here, so it does not belong to the user selection being
    // deleted. It must still not keep the set alive.
    run.internal = true;
    run.SetIndexRange(2, 3);
    set->AddSelection(run, false);
    manager->DeleteSelection(id);
    EXPECT_EQ(manager->GetSelectionSet(id), nullptr);
    EXPECT_TRUE(Ranges().empty());
}

TEST_F(SelMgrFixture, DeletedRowsShiftOrCutIndexRangesAndUndoRestoresThem)
{
    struct Case
    {
        SelMgrRange before;
        bool kept;
        SelMgrRange after;
    };
    // Rows 20 to 30 go, 11 in total. A range that begins before them and reaches into them is cut
    // at 19, even if it continues beyond. 40 to 50 moves down by 11 to 29 to 39. 25 to 50 loses
    // its head, so it starts at old row 31, now 20, and ends at 39. 22 to 28 vanishes, and 5 to 15
    // lies wholly before the gap.
    const Case cases[] = {{{10, 50}, true, {10, 19}},
                          {{40, 50}, true, {29, 39}},
                          {{25, 50}, true, {20, 39}},
                          {{22, 28}, false, {}},
                          {{5, 15}, true, {5, 15}}};
    for (const Case& c : cases)
        AddIndexRange(c.before.first, c.before.second);
    ExperimentUID undoID;
    manager->AdjustSelectionsForDataDeletion(undoID, token, scopeID, 20, 30);
    EXPECT_FALSE(undoID.IsNull());
    std::vector<SelMgrRange> expected;
    for (const Case& c : cases)
        if (c.kept)
            expected.push_back(c.after);
    EXPECT_EQ(Ranges(), expected);

    manager->RecoverSelectionsForDataUndeletion(undoID);
    // Undo has to bring back the same ranges, but not in the order they were added, so both lists
    // are sorted before comparing.
    std::vector<SelMgrRange> restored = Ranges();
    std::sort(restored.begin(), restored.end());
    std::vector<SelMgrRange> original;
    for (const Case& c : cases)
        original.push_back(c.before);
    std::sort(original.begin(), original.end());
    EXPECT_EQ(restored, original);
    // Undo uses up its record, so none may remain.
    EXPECT_EQ(manager->GetNumberOfDeletionRecords(), 0);
}

TEST_F(SelMgrFixture, TwoDeletionsUndoInReverseOrder)
{
    AddIndexRange(10, 50);
    ExperimentUID first;
    ExperimentUID second;
    // Deleting 40 to 45 cuts 10 to 50 down to 10 to 39, and deleting the five rows 0 to 4 then
    // moves that to 5 to 34. The second deletion was expressed in the numbering left by the first,
    // so it has to be undone first.
    manager->AdjustSelectionsForDataDeletion(first, token, scopeID, 40, 45);
    manager->AdjustSelectionsForDataDeletion(second, token, scopeID, 0, 4);
    EXPECT_EQ(Ranges(), (std::vector<SelMgrRange>{{5, 34}}));
    manager->RecoverSelectionsForDataUndeletion(second);
    EXPECT_EQ(Ranges(), (std::vector<SelMgrRange>{{10, 39}}));
    manager->RecoverSelectionsForDataUndeletion(first);
    EXPECT_EQ(Ranges(), (std::vector<SelMgrRange>{{10, 50}}));
}

TEST_F(SelMgrFixture, InvalidDeletionBoundsGiveANullUndoIDAndNoRecord)
{
    AddIndexRange(10, 50);
    // One pair is reversed, and the other two have the all-ones index that stands for an unset
    // one, first as the begin and then as the end.
    const SelMgrRange bounds[] = {{30, 20}, {0xFFFFFFFFu, 5}, {5, 0xFFFFFFFFu}};
    for (const SelMgrRange& b : bounds)
    {
        // Starting from a real ID shows that the call itself clears it, rather than leaving the
        // caller's value alone.
        ExperimentUID undoID = SelMgrNewID();
        manager->AdjustSelectionsForDataDeletion(undoID, token, scopeID, b.first, b.second);
        EXPECT_TRUE(undoID.IsNull());
    }
    ExperimentUID undoID = SelMgrNewID();
    manager->AdjustSelectionsForDataDeletion(undoID, token, SelMgrNewID(), 1, 2);
    EXPECT_TRUE(undoID.IsNull()) << "no such scope";
    EXPECT_EQ(manager->GetNumberOfDeletionRecords(), 0);
    EXPECT_EQ(Ranges(), (std::vector<SelMgrRange>{{10, 50}}));
}

TEST_F(SelMgrFixture, AReopenedDocumentFindsUserSelectionsByIDButNotInternalOnes)
{
    const ExperimentUID user = AddIndexRange(3, 9);
    ZSelection run(SelMgrNewID(), token);
    run.internal = true;
    // The run is tied to the user selection and put straight into its set, as the result of a
    // region would be.
    run.parentSelectionID = user;
    run.SetIndexRange(4, 5);
    manager->GetSelectionSet(user)->AddSelection(run, false);
    // A second scope without selections is written as well, hence the two scope elements expected
    // below.
    manager->CreateSelectionScope(SelMgrNewID());

    QDomDocument document;
    QDomElement saved = document.createElement("SelectionManager");
    manager->Save(saved);
    EXPECT_EQ(saved.elementsByTagName("SelectionScope").size(), 2);
    const QString text = SelMgrText(saved);

    ZSelectionManager::Shutdown();
    ZSelectionManager::Initialize(nullptr);
    // Ranges() reads through this member, so it must point to the new instance before it is used
    // again.
    manager = ZSelectionManager::Instance();
    QDomDocument reread;
    ASSERT_TRUE(reread.setContent(text));
    QDomElement element = reread.documentElement();
    manager->Open(element);
    ASSERT_NE(manager->GetSelectionSet(user), nullptr);
    EXPECT_EQ(manager->GetSelection(user).upperIndex, 9u);
    EXPECT_TRUE(manager->GetSelection(user).referenceIndexes);
    // The internal run does come back into the set, as the ranges below show, but its ID is not
    // registered for lookup.
    EXPECT_EQ(manager->GetSelectionSet(run.selectionID), nullptr);
    EXPECT_EQ(Ranges(), (std::vector<SelMgrRange>{{3, 9}, {4, 5}}));

    QDomElement again = document.createElement("SelectionManager");
    manager->Save(again);
    EXPECT_EQ(SelMgrText(again), text) << "saving is deterministic";
}

TEST_F(SelMgrFixture, AnEmptyManagerSavesAnEmptyElement)
{
    // The fixture's manager already holds a scope, so a new one is started to have nothing to
    // save.
    ZSelectionManager::Shutdown();
    ZSelectionManager::Initialize(nullptr);
    QDomDocument document;
    QDomElement saved = document.createElement("SelectionManager");
    ZSelectionManager::Instance()->Save(saved);
    EXPECT_FALSE(saved.hasChildNodes());
}

// The update thread looks selections up while the GUI thread creates and resets them.
TEST_F(SelMgrFixture, ReferencesStayConsistentWhileAnotherThreadReadsThem)
{
    const ExperimentUID kept = AddIndexRange(1, 2);
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                if (manager->GetSelectionScopeIDFromSelectionID(kept) != scopeID)
                    ++misses;
                // An ID that was never registered sends the reader through the failing lookup as
                // well.
                manager->GetSelectionSet(SelMgrNewID());
            }
        });
    // The same token is used throughout, so the one set keeps growing while the reader looks up a
    // selection in it.
    for (int i = 0; i < 2000; ++i)
        manager->CreateSelection(token, scopeID, false);
    done = true;
    reader.join();
    EXPECT_EQ(misses.load(), 0);
}

// A statistics worker finds the set of its selection while the GUI thread adds sets of new columns to
// the same scope.
TEST_F(SelMgrFixture, ASetIsFoundWhileAnotherThreadAddsSetsToItsScope)
{
    const ExperimentUID kept = AddIndexRange(1, 2);
    ZSelectionSet* keptSet = manager->GetSelectionSet(kept);
    ASSERT_NE(keptSet, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                // Comparing pointers also catches a set that was replaced or moved while others
                // were added to the scope.
                if (manager->GetSelectionSet(kept) != keptSet)
                    ++misses;
            }
        });
    for (int i = 0; i < 500; ++i)
    {
        // A new pair of IDs makes a new column, so each pass adds another set to the scope instead
        // of another selection to an existing one.
        const ZDataToken column(SelMgrNewID(), SelMgrNewID(), ZData::DataSourceType::SensorMeasurement,
                                ZData::UnitType::Enum(0));
        manager->CreateSelection(column, scopeID, false);
    }
    done = true;
    reader.join();
    EXPECT_EQ(misses.load(), 0);
}

// The statistics worker reads a column through the selection adapter of the column's set, and the update
// thread scans a pair of columns read through the same set, while the GUI thread makes the set and deletes
// it again and again.
TEST_F(SelMgrThreadsFixture, SetsAreDeletedWhileTheStatisticsAndUpdateThreadsUseTheScope)
{
    constexpr unsigned int kRows = 60000;
    // Declared before the statistics that read it, so it is destroyed after them.
    SelMgrMarkedColumn column(kRows, scopeID, token);
    ZDataStats stats(4);
    stats.SetInputs(&column.input, 0, nullptr);
    // Both ranges cover rows 10 to 90000 of the columns scanned below, which leaves the update
    // thread a long run to work through.
    const ZSelection x = ValueRange(10.0, 90000.0);
    const ZSelection y = ValueRange(10.0, 90000.0);
    SelMgrMarkedColumn xs(100000, scopeID, token);
    SelMgrMarkedColumn ys(100000, scopeID, token);

    for (int i = 0; i < 200; ++i)
    {
        // The set of the token is made anew in each pass and deleted at the end of it, while the
        // work started in between may still be reading through it.
        const ExperimentUID id = AddIndexRange(10, kRows / 2);
        ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
        manager->UpdateSelections(x, y, &xs.input, &ys.input);
        manager->DeleteSelection(id);
        EXPECT_EQ(manager->GetSelectionSet(id), nullptr);
    }

    // Every row is read whole through the adapter that lost its set so often; results of earlier passes
    // may arrive first.
    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    EXPECT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            // Rows 0 to 59999 count 60000 and have the mean 59999 / 2 = 29999.5, so a skipped or
            // repeated row would show. Checking completion as well keeps partial results from
            // ending the wait.
            const QList<ZPhysicalQuantity>& s = stats.GetCurrentStatistics();
            return stats.IsComplete() && s[ZStatisticsInfo::Count].GetValue() == double(kRows) &&
                   s[ZStatisticsInfo::Mean].GetValue() == (kRows - 1) / 2.0;
        },
        5000));
    // Before the columns it scans go.
    EXPECT_TRUE(manager->GetSelectionSet(y.selectionID)->StopSelectionThread());
}
