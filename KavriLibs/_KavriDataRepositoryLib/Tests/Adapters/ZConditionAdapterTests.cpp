/*
 * Drives two adapters that watch a column for a condition and report the time of the first row
 * that meets it. Both are fed by announcing row ranges of a prepared clock column. The tester
 * keeps changes from the terminal, while the trigger holds them back until it has been armed and
 * has fired, and then lets them through.
 */
#include "AdapterTestSupport.h"
#include "ConditionTesterAdapter.h"
#include "ConditionTestSupport.h"
#include "SoftTriggerAdapter.h"
#include "VectorColumnTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KavriTest;
using ExperimentControls::Error;

namespace
{
// A time column: 0.5 s rows whose values are their times.
void FillClock(VectorColumn& column, unsigned int rows)
{
    // Row i holds the time and value 0.5 * i, so row 6 is 3.0 and 12 rows end at 5.5.
    column.Fill(rows, 0.0, 0.5, [](double t) { return t; });
}
} // namespace

TEST(ConditionTesterTest, FiresOnceAtTheFirstValueThatPasses)
{
    ThresholdCondition condition(3.0);
    VectorColumn column;
    FillClock(column, 12);
    // Row 6 holds exactly 3.0 and would pass the threshold. Excluding it moves the expected hit to
    // row 7, at 3.5.
    column.ys[6].SetFlag(ZDataValue::ExcludedFlag);
    auto* tester = new ConditionTesterAdapter(condition);
    TestTerminal terminal;
    terminal.AddUpstreamAdapter(tester);
    tester->AddUpstreamAdapter(&column);

    // Deleted rows bring no new values, so the condition must not be tested on them.
    column.Announce(0, 11, ZData::DataValueChangeAction::Deleted);
    EXPECT_TRUE(condition.times.empty());
    condition.active = false;
    column.Announce(0, 11);
    EXPECT_TRUE(condition.times.empty());
    condition.active = true;
    column.Announce(0, 11);
    // Later rows pass as well, but only the first hit is reported.
    EXPECT_EQ(condition.times, std::vector<double>({3.5}));
    EXPECT_TRUE(terminal.copies.empty());
    tester->RemoveAdapter();
    delete tester;
}

TEST(SoftTriggerTest, PassesNothingUntilItTriggers)
{
    ThresholdCondition condition(3.0);
    VectorColumn column;
    FillClock(column, 12);
    auto* trigger = new SoftTriggerAdapter(condition);
    TestTerminal terminal;
    terminal.AddUpstreamAdapter(trigger);
    trigger->AddUpstreamAdapter(&column);

    column.Announce(0, 11);
    EXPECT_TRUE(terminal.copies.empty());
    EXPECT_TRUE(condition.times.empty());

    trigger->Arm(true);
    column.Announce(0, 11);
    // Row 6 is not excluded here, so its value of 3.0 meets the threshold exactly and counts.
    EXPECT_EQ(condition.times, std::vector<double>({3.0}));
    EXPECT_FALSE(trigger->IsArmed());
    EXPECT_EQ(terminal.copies.size(), 1u);
    column.Announce(0, 11);
    // Once fired, the trigger relays later changes though it is no longer armed, and the condition
    // is not reported again.
    EXPECT_EQ(terminal.copies.size(), 2u);
    EXPECT_EQ(condition.times.size(), 1u);

    condition.SetValueThreshold(ZPhysicalQuantity(5.0, ZData::UnitType::Enum(0)));
    trigger->Arm(true);
    // Rows 8 to 11 hold 4.0 to 5.5, so the first to reach 5.0 is row 10. Arming again allows a
    // second report.
    column.Announce(8, 11);
    EXPECT_EQ(condition.times, std::vector<double>({3.0, 5.0}));

    struct DeletionCount : ZEventHandlerHost
    {
        void On(SoftTriggerAdapter& a)
        {
            ++count;
            seen = &a;
        }
        int count = 0;
        SoftTriggerAdapter* seen = nullptr;
    } deletions;
    trigger->SoftTriggerAdapterDeleted.AddDelegate(MakeDelegate(&deletions, &DeletionCount::On));
    trigger->RemoveAdapter();
    // Kept for comparison after the delete; it must not be followed.
    SoftTriggerAdapter* address = trigger;
    delete trigger;
    // Taking the trigger out of the chain and deleting it raise the event once between them.
    EXPECT_EQ(deletions.count, 1);
    EXPECT_EQ(deletions.seen, address);
}
