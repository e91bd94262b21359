/*
 * Checks selections from the bottom up: the range rules of a single selection, its saved form, the
 * key that finds a set, and then how a set reports changes and marks rows. The fixture puts one
 * set into a scope and attaches a log to the scope's four events, so a test acts on the set and
 * reads the consequences from the log. Selections made by the helper share one column, and
 * internal ones stand beside user ones to show where the two are treated differently. The last
 * test compares row marking with a plain row-by-row calculation.
 */
#include "ZDataIdentifiers.h"
#include "ZSelection.h"
#include "ZSelectionList.h"
#include "ZSelectionScope.h"
#include "ZSelectionSet.h"
#include "ZSelectionSetKey.h"

#include <QDomDocument>
#include <QUuid>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
ExperimentUID SelSetNewID()
{
    return ExperimentUID(QUuid::createUuid());
}

ZDataToken SelSetToken(ZData::UnitType::Enum unit = ZData::UnitType::Enum(0))
{
    // The two IDs are made once and kept, so tokens from separate calls name the same column and
    // differ at most in their unit.
    static const ExperimentUID source = SelSetNewID();
    static const ExperimentUID set = SelSetNewID();
    return ZDataToken(source, set, ZData::DataSourceType::SensorMeasurement, unit);
}

// The events a scope raised, in order, with the selections they carried.
class SelSetEventLog : public ZEventHandlerHost
{
public:
    explicit SelSetEventLog(ZSelectionScope& scope)
    {
        scope.SelectionAdded.AddDelegate(MakeDelegate(this, &SelSetEventLog::OnAdded));
        scope.SelectionUpdated.AddDelegate(MakeDelegate(this, &SelSetEventLog::OnUpdated));
        scope.SelectionActivationChanged.AddDelegate(MakeDelegate(this, &SelSetEventLog::OnActivation));
        scope.SelectionDeleted.AddDelegate(MakeDelegate(this, &SelSetEventLog::OnDeleted));
    }
    void OnAdded(ZSelectionScope&, ZData::ZSelectionEventArgs& a) { Log("added", a); }
    void OnUpdated(ZSelectionScope&, ZData::ZSelectionUpdatedEventArgs& a) { Log("updated", a); }
    void OnActivation(ZSelectionScope&, ZData::ZSelectionEventArgs& a) { Log("activation", a); }
    void OnDeleted(ZSelectionScope&, ZData::ZSelectionEventArgs& a) { Log("deleted", a); }

    std::vector<std::string> names;
    std::vector<ZSelection> selections;
    std::vector<ZSelection> previous;

private:
    // Takes the general argument type so that update events can be logged here too. The three
    // lists grow together, so one index describes one event.
    void Log(const char* name, ZData::ZSelectionEventArgs& a)
    {
        names.push_back(name);
        selections.push_back(a.Selection);
        previous.push_back(a.Previous);
    }
};

// A scope holding one set of the test column, with a log of its events.
class SelSetFixture : public ::testing::Test
{
protected:
    SelSetFixture() : scope(SelSetNewID()), log(scope)
    {
        set = new ZSelectionSet(ZSelectionSetKey(SelSetToken()));
        scope.AddSelectionSet(set);
    }
    ZSelection IndexSelection(unsigned int begin, unsigned int end, bool internal = false)
    {
        ZSelection s(SelSetNewID(), SelSetToken());
        s.SetIndexRange(begin, end);
        s.internal = internal;
        return s;
    }

    // Has to be declared before the log, whose constructor attaches its handlers to this scope.
    ZSelectionScope scope;
    SelSetEventLog log;
    ZSelectionSet* set = nullptr;
    ZSelectionResult result;
};

// A value with exactly this attribute word.
ZDataValue SelSetFlagged(unsigned int attributes, double v)
{
    ZDataValue value(v);
    // The whole attribute word is replaced, including the state, so callers pass a state such as
    // StateReal along with their flags.
    value.SetAttributes(attributes);
    return value;
}
} // namespace

TEST(SelectionRange, ADataRangeKeepsTheCallersOrderAndUnsetsTheIndexes)
{
    ZSelection s(SelSetNewID(), SelSetToken());
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.type, unsigned(ZSelection::None));
    EXPECT_TRUE(s.IsEmpty());
    s.SetIndexRange(1, 2);
    // The begin and end keep 5 and 2 as given, while minimum and maximum are ordered to 2 and 5.
    // The index range 1 to 2 set before must not survive, so the four indexes go back to all ones.
    s.SetDataRange(ZDataValue(5.0), ZDataValue(2.0));
    EXPECT_EQ(s.type, unsigned(ZSelection::ValueRange));
    EXPECT_EQ(s.beginValue.GetValue(), 5.0);
    EXPECT_EQ(s.endValue.GetValue(), 2.0);
    EXPECT_EQ(s.minimum.GetValue(), 2.0);
    EXPECT_EQ(s.maximum.GetValue(), 5.0);
    for (unsigned int index : {s.beginIndex, s.endIndex, s.lowerIndex, s.upperIndex})
        EXPECT_EQ(index, 0xFFFFFFFFu);
    EXPECT_TRUE(s.IsDataWithinSelectedDataRange(ZDataValue(3.0)));
    EXPECT_FALSE(s.IsDataWithinSelectedDataRange(ZDataValue()));
}

TEST(SelectionRange, AnUnusableBoundChangesNothing)
{
    // An empty value, a NaN, a value in the imaginary state and one with a further attribute bit
    // set beside the real state.
    const ZDataValue unusable[] = {ZDataValue(), ZDataValue(std::numeric_limits<double>::quiet_NaN()),
                                   SelSetFlagged(ZDataValue::StateImaginary, 1.0),
                                   SelSetFlagged(0x10000000u | ZDataValue::StateReal, 1.0)};
    for (const ZDataValue& bad : unusable)
    {
        ZSelection s(SelSetNewID(), SelSetToken());
        s.SetIndexRange(4, 7);
        // The bad value is tried as the begin and as the end, with a good one on the other side;
        // the index range 4 to 7 has to outlast both calls.
        s.SetDataRange(bad, ZDataValue(2.0));
        s.SetDataRange(ZDataValue(2.0), bad);
        EXPECT_EQ(s.type, unsigned(ZSelection::IndexRange));
        EXPECT_EQ(s.lowerIndex, 4u);
        EXPECT_EQ(s.upperIndex, 7u);
    }
}

TEST(SelectionRange, AnIndexRangeOrdersItsIndexesAndClearsTheReferenceFlag)
{
    ZSelection s(SelSetNewID(), SelSetToken());
    s.referenceIndexes = true;
    s.SetIndexRange(9, 3);
    EXPECT_EQ(s.lowerIndex, 3u);
    EXPECT_EQ(s.upperIndex, 9u);
    EXPECT_FALSE(s.referenceIndexes);
    // The flag is set again by hand to tell the two calls apart: a changed range clears it, while
    // repeating 9 to 3 returns without touching it.
    s.referenceIndexes = true;
    s.SetIndexRange(9, 3);
    EXPECT_TRUE(s.referenceIndexes) << "the same range again changes nothing";

    // An infinite range counts as not empty although its indexes are unset, so unset indexes alone
    // do not mean that nothing is selected.
    s.SetInfiniteRange();
    EXPECT_FALSE(s.IsEmpty());
    EXPECT_EQ(s.lowerIndex, 0xFFFFFFFFu);
    EXPECT_FALSE(s.IsDataWithinSelectedDataRange(ZDataValue(1.0))) << "only value ranges hold values";
}

TEST(SelectionRange, IndexRangesOfDifferentKindsCompareEqual)
{
    ZSelection a(SelSetNewID(), SelSetToken());
    a.SetIndexRange(1, 5);
    ZSelection b = a;
    b.SetIndexRange(2, 8);
    EXPECT_NE(a, b);
    // Two index ranges are compared by their indexes only if their reference flags agree. With the
    // flags different, 1 to 5 and 2 to 8 count as equal, so equality here does not prove that the
    // same rows are selected.
    b.referenceIndexes = true;
    EXPECT_EQ(a, b);
}

TEST(SelectionRange, FindIndexOfItemGivesTheFirstMatchOrMinusOne)
{
    ZSelectionList list;
    const ExperimentUID id = SelSetNewID();
    EXPECT_EQ(list.FindIndexOfItem(id), -1);
    list.push_back(ZSelection(SelSetNewID(), SelSetToken()));
    list.push_back(ZSelection(id, SelSetToken()));
    // A duplicate ID is placed at position 2 to show that the search stops at position 1.
    list.push_back(ZSelection(id, SelSetToken()));
    EXPECT_EQ(list.FindIndexOfItem(id), 1);
    EXPECT_EQ(list.FindIndexOfItem(SelSetNewID()), -1);
}

TEST(SelectionDocument, UnsetIndexesSaveAsAllOnesAndReopenAsReferenceIndexes)
{
    QDomDocument document;
    QDomElement element = document.createElement("Selection");
    ZSelection s(SelSetNewID(), SelSetToken());
    s.SetDataRange(ZDataValue(1.5), ZDataValue(-2.0));
    s.Save(element);
    // 4294967295 is 0xFFFFFFFF, the unset index written as an unsigned decimal number. It must be
    // read back as unsigned to come out unset again.
    EXPECT_EQ(element.attribute("SelectionBeginIndex"), "4294967295");
    EXPECT_EQ(element.attribute("SelectionEndIndex"), "4294967295");
    EXPECT_EQ(element.attribute("SelectionActive"), "TRUE");

    ZSelection opened;
    opened.Open(element);
    EXPECT_EQ(opened.selectionID, s.selectionID);
    EXPECT_TRUE(ZSelectionSetKey(opened.dataToken) == ZSelectionSetKey(s.dataToken));
    EXPECT_EQ(opened.type, unsigned(ZSelection::ValueRange));
    EXPECT_EQ(opened.minimum.GetValue(), -2.0);
    EXPECT_EQ(opened.lowerIndex, 0xFFFFFFFFu);
    EXPECT_EQ(opened.upperIndex, 0xFFFFFFFFu);
    // Opening sets this flag, and a later SetIndexRange with a different range clears it.
    EXPECT_TRUE(opened.referenceIndexes);
    EXPECT_TRUE(opened.active);
}

TEST(SelectionDocument, MissingFlagsOpenInactiveUserSelectionsAndAnUnknownTypeSelectsNothing)
{
    QDomDocument document;
    QDomElement element = document.createElement("Selection");
    element.setAttribute("SelectionType", "77");
    // Text that is not a number opens as index 0, not as the unset all-ones index.
    element.setAttribute("SelectionBeginIndex", "x");
    ZSelection opened;
    opened.Open(element);
    // A new selection starts out active, but one opened without the attribute does not.
    EXPECT_FALSE(opened.active);
    EXPECT_FALSE(opened.internal);
    EXPECT_EQ(opened.type, unsigned(ZSelection::None));
    EXPECT_EQ(opened.beginIndex, 0u);
}

TEST(SelectionSetKey, TokensDifferingOnlyInUnitFindTheSameSet)
{
    ZSelectionScope scope(SelSetNewID());
    auto* set = new ZSelectionSet(ZSelectionSetKey(SelSetToken(ZData::UnitType::Enum(0))));
    scope.AddSelectionSet(set);
    EXPECT_EQ(scope.GetSelectionSet(ZSelectionSetKey(SelSetToken(ZData::UnitType::Enum(3)))), set);
    // Keys that compare equal must also hash equal, or a hashed lookup could miss the set for a
    // token with another unit.
    EXPECT_EQ(qHash(ZSelectionSetKey(SelSetToken(ZData::UnitType::Enum(3)))),
              qHash(ZSelectionSetKey(SelSetToken())));
}

TEST_F(SelSetFixture, OnlyUserSelectionsAddedWithNotifyAreReported)
{
    // The first is internal and the second is added without notify, so neither reaches the log.
    set->AddSelection(IndexSelection(1, 2, true), true);
    set->AddSelection(IndexSelection(1, 2), false);
    EXPECT_TRUE(log.names.empty());
    ZSelection unknown = IndexSelection(3, 4);
    // Updating a selection the set does not hold adds it, and this is reported as added although
    // notify is off. The count below is 2 because the internal one is left out.
    set->UpdateSelection(unknown, false, false, result);
    ASSERT_EQ(log.names, std::vector<std::string>{"added"});
    EXPECT_EQ(log.selections[0].selectionID, unknown.selectionID);
    EXPECT_EQ(set->GetNumberOfSelectionsInSet(), 2);
}

TEST_F(SelSetFixture, DeactivatingReportsEvenWithoutNotifyAndAfterTheRangeChange)
{
    ZSelection s(SelSetNewID(), SelSetToken());
    s.SetDataRange(ZDataValue(1.0), ZDataValue(2.0));
    set->AddSelection(s, false);

    ZSelection swapped = s;
    // Swapping the bounds leaves the minimum 1 and maximum 2 as they were, so no update is raised
    // even with notify on.
    swapped.SetDataRange(ZDataValue(2.0), ZDataValue(1.0));
    set->UpdateSelection(swapped, false, true, result);
    EXPECT_TRUE(log.names.empty()) << "the same minimum and maximum";

    ZSelection off = swapped;
    off.active = false;
    set->UpdateSelection(off, false, false, result);
    EXPECT_EQ(log.names, std::vector<std::string>{"activation"});

    ZSelection onAndMoved = off;
    onAndMoved.active = true;
    onAndMoved.SetDataRange(ZDataValue(0.0), ZDataValue(9.0));
    set->UpdateSelection(onAndMoved, false, true, result);
    // The first entry is from switching off. The last call changes both the range and the active
    // state, and the range change is reported first.
    EXPECT_EQ(log.names, (std::vector<std::string>{"activation", "updated", "activation"}));
}

TEST_F(SelSetFixture, AfterEmptyingTheSetTheLastUserSelectionIsThePrevious)
{
    ZSelection a = IndexSelection(1, 2);
    ZSelection b = IndexSelection(5, 6);
    set->AddSelection(a, false);
    set->AddSelection(b, false);
    // Added after b but internal, so it must not be taken for the last user selection.
    set->AddSelection(IndexSelection(5, 5, true), false);
    set->DeleteAllSelectionsInSet();
    EXPECT_FALSE(set->AnySelectionsActive());
    set->AddSelection(b, false);
    ZSelection moved = b;
    moved.SetIndexRange(7, 8);
    set->UpdateSelection(moved, false, true, result);
    // The log holds this one event, so emptying the set raised nothing.
    ASSERT_EQ(log.names, std::vector<std::string>{"updated"});
    EXPECT_EQ(log.previous[0].selectionID, b.selectionID);
}

TEST_F(SelSetFixture, RemovingAUserSelectionTakesItsRunsWithOneEvent)
{
    ZSelection user = IndexSelection(0, 9);
    ZSelection run = IndexSelection(2, 3, true);
    // The parent ID is what ties the run to the user selection. The other internal selection has
    // none and therefore stays when the user selection is removed.
    run.parentSelectionID = user.selectionID;
    ZSelection other = IndexSelection(4, 4, true);
    set->AddSelection(user, false);
    set->AddSelection(run, false);
    set->AddSelection(other, false);
    EXPECT_EQ(set->GetNumberOfSelectionsInSet(), 1);
    set->RemoveSelection(user.selectionID);
    EXPECT_EQ(log.names, std::vector<std::string>{"deleted"});
    EXPECT_EQ(set->GetNumberOfSelectionsInSet(), 0) << "only internal ones are left";
    ZSelectionList all;
    set->GetListOfAllSelections(all);
    ASSERT_EQ(all.size(), 1u);
    // Removing an internal selection directly is reported, unlike adding one.
    set->RemoveSelection(other.selectionID);
    EXPECT_EQ(log.names, (std::vector<std::string>{"deleted", "deleted"}));
}

TEST_F(SelSetFixture, RowTestsSkipValueRangesAndFlaggedValues)
{
    ZSelection values(SelSetNewID(), SelSetToken());
    values.SetDataRange(ZDataValue(0.0), ZDataValue(100.0));
    set->AddSelection(values, false);
    // The row is already marked, which shows whether the check leaves it alone or clears it. The
    // value 5 lies within 0 to 100, but value ranges play no part in these row tests.
    QVector<ZDataValue> row{SelSetFlagged(ZDataValue::SelectedFlag | ZDataValue::StateReal, 5.0)};
    set->CheckDataRangeSelected(0, row);
    EXPECT_NE(row[0].GetAttributes() & ZDataValue::SelectedFlag, 0u) << "a lone value range touches nothing";
    EXPECT_FALSE(set->IsDataSelected(0, ZDataValue(5.0)));

    ZSelection all(SelSetNewID(), SelSetToken());
    all.SetInfiniteRange();
    set->AddSelection(all, false);
    // An infinite range takes in whatever the value is, except for values that carry the excluded
    // flag.
    EXPECT_TRUE(set->IsDataSelected(0, ZDataValue(-1e300)));
    EXPECT_FALSE(
        set->IsDataSelected(0, SelSetFlagged(ZDataValue::ExcludedFlag | ZDataValue::StateReal, 1.0)));

    set->AddSelection(IndexSelection(3, 4), false);
    // The rows start out marked, so the check has to clear as well as set. The first is row 1:
    // rows 3 and 4 keep the mark, and rows 1, 2 and 5 lose it although the infinite range is still
    // in the set. Row 6 is excluded and passes through unchanged.
    QVector<ZDataValue> rows(6, SelSetFlagged(ZDataValue::SelectedFlag | ZDataValue::StateReal, 1.0));
    rows[5] = SelSetFlagged(ZDataValue::SelectedFlag | ZDataValue::ExcludedFlag | ZDataValue::StateReal, 1.0);
    set->CheckDataRangeSelected(1, rows);
    const bool expected[] = {false, false, true, true, false, true};
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ((rows[i].GetAttributes() & ZDataValue::SelectedFlag) != 0, expected[i]) << "row " << i + 1;
    EXPECT_TRUE(set->IsDataIndexSelected(4));
    EXPECT_FALSE(set->IsDataIndexSelected(5));
}

TEST_F(SelSetFixture, AScopeSavesAndReopensItsSetsWithoutEvents)
{
    set->AddSelection(IndexSelection(3, 8), false);
    set->AddSelection(IndexSelection(4, 5, true), false);
    QDomDocument document;
    QDomElement element = document.createElement("SelectionScope");
    scope.Save(element);
    ASSERT_EQ(element.elementsByTagName("SelectionSet").size(), 1);
    EXPECT_EQ(element.elementsByTagName("Selection").size(), 2);

    ZSelectionScope reopened(SelSetNewID());
    SelSetEventLog reopenedLog(reopened);
    reopened.Open(element);
    ZSelectionSet* found = reopened.GetSelectionSet(ZSelectionSetKey(SelSetToken()));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetContainer(), &reopened);
    // Two selections were saved, but the internal one is not counted.
    EXPECT_EQ(found->GetNumberOfSelectionsInSet(), 1);
    // Row 8 is the last of the range 3 to 8, so the upper index is inclusive after reopening too.
    EXPECT_TRUE(found->IsDataIndexSelected(8));
    EXPECT_TRUE(reopenedLog.names.empty());
}

TEST_F(SelSetFixture, MarkingOverlappingAndInactiveRangesMatchesTheRowByRowRule)
{
    // A fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<ZSelection> held;
    for (int k = 0; k < 30; ++k)
    {
        const unsigned int a = random() % 3000;
        const unsigned int b = a + random() % 200;
        // The two draws are independent, so a range may run forwards, backwards or cover a single
        // row. One in three is internal, which must make no difference to marking.
        ZSelection s = IndexSelection(random() % 2 ? a : b, random() % 2 ? b : a, k % 3 == 0);
        s.active = k % 4 != 0;
        set->AddSelection(s, false);
        held.push_back(s);
    }
    // The window covers rows 500 to 2499 while ranges begin anywhere from 0 to 2999, so some can
    // lie outside it or cross its edges.
    const int firstIndex = 500;
    QVector<ZDataValue> rows(2000, ZDataValue(1.0));
    set->CheckDataRangeSelected(firstIndex, rows);
    for (int i = 0; i < rows.size(); ++i)
    {
        const unsigned int row = unsigned(firstIndex + i);
        bool expected = false;
        // The expected mark comes straight from the rule: at least one active range holds the row,
        // both ends included. It is worked out from the ranges actually drawn, so overlaps need no
        // special care.
        for (const ZSelection& s : held)
            expected = expected || (s.active && s.lowerIndex <= row && row <= s.upperIndex);
        ASSERT_EQ((rows[i].GetAttributes() & ZDataValue::SelectedFlag) != 0, expected) << "row " << row;
    }
}
