/*
 * Checks how a ZDataAssociation passes a measurement's events on to its container: which data sets
 * it listens to, what it filters out and when it falls silent. A test adds runs to a TimedColumn,
 * attaches the association with SetMeasurement and then changes the column or its sets. The
 * container turns the callbacks into texts, so comparing the whole log checks their order and also
 * that nothing extra arrived. Runs added before SetMeasurement leave no "Added" entry, so moving
 * that call changes the expected logs.
 */
#include "TimeColumnTestSupport.h"
#include "ZDataAssociation.h"

#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
// Records each call of the association as a short text naming the set's run.
class RecordingContainer : public ZDataAssociationContainer
{
public:
    void NotifyBaseUnitChanged(ZDataAssociation&, ZData::ZUnitChangedEventArgs&) override
    {
        log << "BaseUnit";
    }
    void NotifyDefaultUnitChanged(ZDataAssociation&, ZData::ZUnitChangedEventArgs&) override
    {
        log << "DefaultUnit";
    }
    void NotifyDataSetAdded(ZDataAssociation&, ZData::ZDataSetAddedEventArgs& a) override
    {
        log << QString("Added %1").arg(a.GetDataGroupNumber());
    }
    void NotifyDataSetDeleted(ZDataAssociation&, ZData::ZDataSetDeletedEventArgs& a) override
    {
        // The number is read through the set itself, so the set must still exist while this
        // callback runs.
        log << QString("Deleted %1").arg(a.GetDataSet()->GetDataGroupNumber());
    }
    void NotifyDataSetUndeleted(ZDataAssociation&, ZData::ZDataSetUndeletedEventArgs&) override
    {
        log << "Undeleted";
    }
    void NotifyDataSetReplaced(ZDataAssociation&, ZData::ZDataSetAddedEventArgs& a) override
    {
        log << QString("Replaced %1").arg(a.GetDataGroupNumber());
    }
    void NotifyDataSetsTrackRunsChanged(ZDataAssociation&,
                                        ZData::ZDataSetsTrackRunsChangedEventArgs&) override
    {
        log << "TrackRuns";
    }
    void NotifyDataSourceDeleted(ZDataAssociation&, ZData::ZDataSourceDeletedEventArgs&) override
    {
        log << "SourceDeleted";
    }
    void NotifyDataSourceUndeleted(ZDataAssociation&, ZData::ZDataSourceUndeletedEventArgs&) override
    {
        log << "SourceUndeleted";
    }
    void NotifyDataChanged(ZDataAssociation&, ZDataSet& s, ZData::ZDataChangedEventArgs&) override
    {
        log << QString("Changed %1").arg(s.GetDataGroupNumber());
    }
    void NotifyDataSetCleared(ZDataAssociation&, ZDataSet& s, ZData::ZDataChangedEventArgs&) override
    {
        log << QString("Cleared %1").arg(s.GetDataGroupNumber());
    }
    void NotifyFrameStarted(ZDataAssociation&, ZDataSet& s) override
    {
        log << QString("FrameStarted %1").arg(s.GetDataGroupNumber());
    }
    void NotifyFrameEnded(ZDataAssociation&, ZDataSet& s) override
    {
        log << QString("FrameEnded %1").arg(s.GetDataGroupNumber());
    }

    QStringList log;
};

class ZDataAssociationTest : public TimeColumnFixture
{
protected:
    // The associations are locals of the test bodies and are given this container's address; as a
    // fixture member it outlives them.
    RecordingContainer container;
    TimedColumn column{&repository};
};
} // namespace

TEST_F(ZDataAssociationTest, FollowingAllSetsConnectsExistingAndAddedSets)
{
    ZDataSet* run1 = column.AddRun(1, 0.1);
    ZDataAssociation association(&container);
    association.SetMeasurement(&column);
    // Run 1 was there before the association was attached and run 2 comes after. Only run 2 is
    // announced, yet both report their changes.
    ZDataSet* run2 = column.AddRun(2, 0.1);
    TimedColumn::Append(run1, {0.0});
    TimedColumn::Append(run2, {0.0});
    // Clearing arrives as "Cleared 2" and does not add a second "Changed 2".
    run2->ClearAllData();
    EXPECT_EQ(container.log, QStringList({"Added 2", "Changed 1", "Changed 2", "Cleared 2"}));
}

TEST_F(ZDataAssociationTest, SpecificSetFiltersItsEventsButHearsEveryRemoval)
{
    ZDataSet* run1 = column.AddRun(1, 0.1);
    ZDataSet* run2 = column.AddRun(2, 0.1);
    ZDataAssociation association(&container);
    association.SetMeasurement(&column);
    association.SetSpecificDataSetID(run2->GetDataSetID());
    TimedColumn::Append(run1, {0.0});
    TimedColumn::Append(run2, {0.0});
    run1->StartDataFrame();
    run2->StartDataFrame();
    // Both frames are open here. The answer turns true once run 2 ends its frame, although run 1's
    // frame stays open, so only the chosen set counts.
    EXPECT_FALSE(association.IsFrameCompleted());
    run2->EndDataFrame();
    EXPECT_TRUE(association.IsFrameCompleted());
    // Run 1's value and frame events were filtered out, but its removal still reaches the
    // container.
    column.DeleteDataSetFromList(run1->GetDataSetID(), true);
    EXPECT_EQ(container.log, QStringList({"Changed 2", "FrameStarted 2", "FrameEnded 2", "Deleted 1"}));
    EXPECT_EQ(association.GetSpecificDataSet(), run2);
}

TEST_F(ZDataAssociationTest, SpecificRunNumberMovesToANewSetOfThatRunOnly)
{
    ZDataSet* old = column.AddRun(3, 0.1);
    ZDataAssociation association(&container);
    association.SetSpecificDataSetID(old->GetDataSetID());
    association.SetSpecificRunNumber(3);
    association.SetMeasurement(&column);

    // Run 4 does not match the wanted number 3, so neither the log nor the chosen identifier
    // changes.
    column.AddRun(4, 0.1);
    EXPECT_TRUE(container.log.isEmpty());
    EXPECT_EQ(association.GetSpecificDataSetID(), old->GetDataSetID());

    // A new set with the wanted number is reported as "Replaced 3" instead of "Added 3" and
    // becomes the chosen set.
    ZDataSet* replacement = column.AddRun(3, 0.1);
    EXPECT_EQ(container.log, QStringList({"Replaced 3"}));
    EXPECT_EQ(association.GetSpecificDataSet(), replacement);
    // The old set still reports value changes, no longer its clearing.
    container.log.clear();
    TimedColumn::Append(old, {0.0});
    old->ClearAllData();
    TimedColumn::Append(replacement, {0.0});
    // Both sets carry run number 3, so the two entries look alike: one from the old set's append,
    // one from the replacement's.
    EXPECT_EQ(container.log, QStringList({"Changed 3", "Changed 3"}));
}

TEST_F(ZDataAssociationTest, PreviewChangesPassOnlyWithForwarding)
{
    ZDataSet* run = column.AddRun(1, 0.1);
    ZDataAssociation association(&container);
    association.SetMeasurement(&column);
    ZData::ZDataChangedEventArgs preview(0, 0, ZData::DataValueChangeAction::Appended, true);
    ZData::ZDataChangedEventArgs edit(0, 0, ZData::DataValueChangeAction::Modified, false);
    run->DataValuesChanged.Raise(*run, preview);
    run->DataValuesChanged.Raise(*run, edit);
    association.SetForwardPreviewChanges(true);
    run->DataValuesChanged.Raise(*run, preview);
    // Three raises give two entries: the first preview is dropped, the edit passes, and the second
    // preview passes because forwarding is on by then.
    EXPECT_EQ(container.log, QStringList({"Changed 1", "Changed 1"}));
}

TEST_F(ZDataAssociationTest, MeasurementIsNeverReplacedAndClearingMakesTheAssociationInert)
{
    TimedColumn other{&repository};
    ZDataSet* run = column.AddRun(1, 0.1);
    other.AddRun(1, 0.1);
    ZDataAssociation association(&container);
    association.SetMeasurement(&column);
    // A second measurement is ignored while one is attached; the first stays in place.
    association.SetMeasurement(&other);
    EXPECT_EQ(association.GetMeasurement(), &column);

    association.SetSpecificDataSetID(run->GetDataSetID());
    // Choosing the same set twice must not connect twice, or the single append below would log
    // "Changed 1" two times.
    association.SetSpecificDataSetID(run->GetDataSetID());
    TimedColumn::Append(run, {0.0});
    EXPECT_EQ(container.log, QStringList({"Changed 1"}));

    // From here lookups give null or an empty list, and neither the append nor the new run adds to
    // the log.
    association.ClearMeasurement();
    EXPECT_EQ(association.GetSpecificDataSet(), nullptr);
    EXPECT_EQ(association.GetDataSet(run->GetDataSetID()), nullptr);
    EXPECT_TRUE(association.GetDataSetIDList(ZData::DataSetFilter::AllSets).isEmpty());
    TimedColumn::Append(run, {0.1});
    column.AddRun(2, 0.1);
    EXPECT_EQ(container.log, QStringList({"Changed 1"}));
}

TEST_F(ZDataAssociationTest, RecoveredSetReconnectsWhenFollowed)
{
    ZDataSet* run = column.AddRun(1, 0.1);
    ZDataAssociation association(&container);
    association.SetMeasurement(&column);
    column.DeleteDataSetFromList(run->GetDataSetID(), true);
    // This append goes to a set that is deleted but kept, and it is not heard. The one "Changed 1"
    // comes from the append after the recovery.
    TimedColumn::Append(run, {0.0});
    column.RecoverDeletedDataSet(run->GetDataSetID());
    TimedColumn::Append(run, {0.1});
    EXPECT_EQ(container.log, QStringList({"Deleted 1", "Undeleted", "Changed 1"}));
}
