/*
 * Tests how ZFrameControl cuts recorded data into frames around a trigger. Linking a bundle puts a
 * frame adapter on its run inputs, setting a trigger puts a soft trigger adapter on one input, and
 * FrameComplete is raised once the adapters have all reached the end of their frame. The fixture
 * records one short run and connects a two-input graph and a one-input bundle to it. Triggers and
 * data changes are then raised by hand, so no live collection is needed.
 */
#include "ConditionTestSupport.h"
#include "EventPump.h"
#include "IBundleDetail.h"
#include "IDataBundleOwner.h"
#include "RunningRepositoryFixture.h"
#include "SoftTriggerAdapter.h"
#include "ZDataBundle2D.h"
#include "ZDataInput.h"
#include "ZFrameAdapter.h"
#include "ZFrameControl.h"
#include "ZSensorMeasurement.h"

#include <gtest/gtest.h>

using namespace KavriTest;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
// An owner with fixed answers: it refuses offset adapters and accepts a replacement of its data
// source.
class FrameBundleOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("frames"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

class FrameCompleteCount : public ZEventHandlerHost
{
public:
    explicit FrameCompleteCount(ZFrameControl& control)
    {
        control.FrameComplete.AddDelegate(MakeDelegate(this, &FrameCompleteCount::On));
    }
    void On(ZFrameControl&) { ++count; }
    int count = 0;
};

// Two graphs (time x, position y) and a one-input bundle of a recorded position run.
class FrameControlTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        control = std::make_unique<ZFrameControl>(repo);
        FakeMeasurement* position = Plug(QStringLiteral("Position"), PositionType);
        repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Run 1"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        // Forty points, 0.05 apart: times run from 0 to 1.95 and positions from 0 to 390. They
        // have to be delivered between the start and the stop of collection to land in Run 1.
        std::vector<ZPointEx<double>> points;
        for (int i = 0; i < 40; ++i)
            points.push_back({0.05 * i, 10.0 * i});
        position->Deliver(points);
        repo->StopCollectingRunData();
        const auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(position));
        ASSERT_NE(measurement, nullptr);
        token = repo->GetDataToken(position->GetEUID(),
                                   measurement->GetDataSet(RunGroup::Run, 1)->GetDataSetID());
        graph = repo->CreateDataBundle2D(&owner);
        // Input 1 is y. ConnectToNaturalIndependent then supplies x from the position's own
        // independent variable, so y has to be connected first.
        ASSERT_EQ(graph->ConnectInputToData(1, token), 0u);
        dynamic_cast<ZData::IDataBundle2D*>(graph)->ConnectToNaturalIndependent();
        single = repo->CreateDataBundle1D(&owner);
        ASSERT_EQ(single->ConnectInputToData(0, token), 0u);
    }
    void TearDown() override
    {
        // The control goes first, while the bundles it is linked to still exist.
        control.reset();
        // The store's shutdown would reconnect inputs of bundles still connected.
        for (ZData::IDataBundle* bundle : {graph, single})
        {
            // SetUp can stop at a failed ASSERT before one or both bundles are made.
            if (bundle == nullptr)
                continue;
            for (unsigned int i = 0; i < bundle->GetNumberOfInputs(); ++i)
                bundle->DisconnectInputFromData(i);
            repo->ReleaseBundleInterface(bundle);
        }
        RunningRepositoryFixture::TearDown();
    }
    // Gives the inner interface of a bundle, through which the tests reach its inputs, burst mode,
    // ID and deletion event.
    IBundleDetail* Detail(ZData::IDataBundle* bundle) const
    {
        return repo->GetIBundleDetailInterface(bundle);
    }

    FrameBundleOwner owner;
    ZDataToken token;
    ZData::IDataBundle* graph = nullptr;
    ZData::IDataBundle* single = nullptr;
    // Outlives the control, which keeps a pointer to it.
    ThresholdCondition condition{100.0};
    std::unique_ptr<ZFrameControl> control;
};
} // namespace

TEST_F(FrameControlTest, ANewControlIsActiveWithTheDefaultFrame)
{
    EXPECT_TRUE(control->IsActive());
    EXPECT_EQ(control->GetPreTrigger(), 0.0);
    EXPECT_EQ(control->GetPostTrigger(), 10.0);
    EXPECT_EQ(control->GetFrameMode(), ZData::FrameMode::Off);
    // The input number reported while no trigger is set; it goes together with a null bundle ID.
    EXPECT_EQ(control->GetTriggerInput(), 0xFFFFFFFFu);
    EXPECT_TRUE(control->GetTriggerBundleID().IsNull());
}

TEST_F(FrameControlTest, LinkingGivesEachRunInputOneFrameAdapterAndUnlinkingTakesThemAway)
{
    control->SetFrameMode(ZData::FrameMode::CompleteFrame);
    control->AddLinkedBundle(graph);
    // Linking the same bundle twice changes nothing: the graph's x and y inputs have one adapter
    // each, two in all.
    control->AddLinkedBundle(graph);
    ASSERT_EQ(control->GetFrameAdapters().size(), 2);
    EXPECT_EQ(Detail(graph)->GetBurstMode(), ZData::FrameMode::CompleteFrame);

    // An input that has a frame adapter already only takes the new size.
    control->SetFrameSize(1.0, 2.0);
    ZFrameControl other(repo);
    other.SetFrameSize(0.5, 3.0);
    other.AddLinkedBundle(graph);
    // The second control finds adapters already on both inputs and creates none, so its own list
    // stays empty.
    EXPECT_TRUE(other.GetFrameAdapters().isEmpty());
    EXPECT_EQ(control->GetFrameAdapters().size(), 2);
    other.RemoveLinkedBundle(graph);
    EXPECT_TRUE(control->GetFrameAdapters().isEmpty()) << "the adapters left the chains with the other link";

    // The first control has lost its adapters but is still linked. Its own unlinking is what ends
    // the link and turns burst mode off.
    control->RemoveLinkedBundle(graph);
    EXPECT_FALSE(control->IsLinked(Detail(graph)->GetBundleID()));
    EXPECT_EQ(Detail(graph)->GetBurstMode(), ZData::FrameMode::Off);
    ZDataInput* y = Detail(graph)->GetInput(1);
    EXPECT_EQ(y->FindDataAdapter(ZData::DataAdapterType::Frame, true), nullptr);
}

TEST_F(FrameControlTest, ATriggerSetWhileInactiveWaitsForActivationAndDeactivationForgetsIt)
{
    control->SetActive(false);
    control->AddLinkedBundle(graph);
    // While inactive, the control only remembers the trigger: the input number can be read back,
    // but neither kind of adapter is put on an input.
    control->SetTrigger(graph, 1, condition);
    EXPECT_EQ(control->GetSoftTriggerAdapter(), nullptr);
    EXPECT_TRUE(control->GetFrameAdapters().isEmpty());
    EXPECT_EQ(control->GetTriggerInput(), 1u);

    control->SetActive(true);
    ASSERT_NE(control->GetSoftTriggerAdapter(), nullptr);
    EXPECT_TRUE(control->GetSoftTriggerAdapter()->IsArmed());
    EXPECT_EQ(Detail(graph)->GetInput(1)->FindDataAdapter(ZData::DataAdapterType::SoftTrigger, true),
              control->GetSoftTriggerAdapter());
    EXPECT_EQ(control->GetFrameAdapters().size(), 2);

    // Switching off drops the stored trigger along with the adapters, so switching on again has
    // nothing to restore, and a new SetTrigger call is needed.
    control->SetActive(false);
    control->SetActive(true);
    EXPECT_EQ(control->GetSoftTriggerAdapter(), nullptr);
    EXPECT_TRUE(control->GetFrameAdapters().isEmpty());
    EXPECT_EQ(Detail(graph)->GetInput(1)->FindDataAdapter(ZData::DataAdapterType::SoftTrigger, true),
              nullptr);
    EXPECT_EQ(control->GetTriggerCondition(), nullptr);
}

TEST_F(FrameControlTest, OnlyTheLastFrameEndCompletesTheFrameOnTheNextLoopTurn)
{
    FrameCompleteCount completes(*control);
    control->SetFrameSize(0.0, 0.5);
    control->AddLinkedBundle(graph);
    control->AddLinkedBundle(single);
    control->SetTrigger(graph, 1, condition);
    const QList<ZFrameAdapter*> frames = control->GetFrameAdapters();
    // Two adapters from the graph and one from the single-input bundle.
    ASSERT_EQ(frames.size(), 3);
    SoftTriggerAdapter* trigger = control->GetSoftTriggerAdapter();
    ASSERT_NE(trigger, nullptr);
    // The condition is fired directly at time 0.5, whatever its threshold of 100, and that starts
    // all three frames at once.
    trigger->Arm(false);
    condition.Trigger(0.5);
    for (ZFrameAdapter* frame : frames)
        EXPECT_TRUE(frame->IsCollecting());

    // Rows 0 to 39 reach time 1.95, well past the end of the frame at 0.5 + 0.5 = 1.0, so one such
    // change is enough to finish an adapter's frame.
    ZData::ZDataChangedEventArgs all(0, 39, ZData::DataValueChangeAction::Appended, true);
    frames[0]->OnDataValuesChanged(*frames[0], all);
    frames[1]->OnDataValuesChanged(*frames[1], all);
    // Lets a completion that was queued too early come through before the count is checked.
    PumpFor(20);
    EXPECT_EQ(completes.count, 0);
    EXPECT_FALSE(trigger->IsArmed());
    frames[2]->OnDataValuesChanged(*frames[2], all);
    EXPECT_EQ(completes.count, 0) << "not before the loop turns";
    ASSERT_TRUE(PumpUntil([&] { return completes.count > 0; }));
    // A further stretch of pumping shows that three finished adapters give one event, not one
    // each. The trigger is armed again by then, ready for the next frame.
    PumpFor(20);
    EXPECT_EQ(completes.count, 1);
    EXPECT_TRUE(trigger->IsArmed());
}

TEST_F(FrameControlTest, DeletingTheTriggerBundleResetsTheTriggerAndKeepsTheOthers)
{
    control->AddLinkedBundle(graph);
    control->AddLinkedBundle(single);
    control->SetTrigger(graph, 1, condition);
    const ExperimentUID singleID = Detail(single)->GetBundleID();
    // Only the event is raised; the bundle itself stays alive, so its ID can still be read here
    // and TearDown can release it as usual.
    Detail(graph)->BundleDeleted.Raise(*Detail(graph));
    EXPECT_TRUE(control->GetTriggerBundleID().IsNull());
    EXPECT_EQ(control->GetTriggerInput(), 0xFFFFFFFFu);
    EXPECT_FALSE(control->IsLinked(Detail(graph)->GetBundleID()));
    EXPECT_TRUE(control->IsLinked(singleID));
    // The graph is no longer linked, and removing it again must do no harm.
    control->RemoveLinkedBundle(graph);
    control->RemoveAllLinkedBundles();
}
