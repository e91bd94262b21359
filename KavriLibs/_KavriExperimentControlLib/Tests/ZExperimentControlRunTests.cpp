/*
 * Exercises the run handling of a started experiment control: creating, deleting, recycling,
 * restoring, renaming and replaying runs. The fixture swaps in its own name factory before the
 * control starts, so default run names are predictable. A log subscribes to the run events and
 * turns them into short texts, which the tests compare with an expected sequence next to the run
 * IDs and the calls noted by the run control. The log is attached after the runs a test starts
 * from exist, so the expected lists hold just the events of the step under test.
 */
#include "ExperimentControlTestSupport.h"
#include "IDataParameterControl.h"
#include "IExperimentSettings.h"
#include "Namespace.h"
#include "ZDataIdentifiers.h"
#include "ZNamespaceFactory.h"
#include "ZNumberedObjectID.h"
#include "ZRunEventArgs.h"

#include <gtest/gtest.h>

namespace
{
using ExperimentControls::Error;
using ExperimentControls::IExperimentControl;
using ExperimentControls::ZRunEventArgs;

// Names runs as the program does: "Run #n", and "No Run" for the null run and unreadable names.
class RunTestNameFactory : public Namespaces::ZNamespaceFactory
{
public:
    RunTestNameFactory() { mNameFormats.insert(Namespaces::Namespace::Run, QStringLiteral("Run #%1")); }
    // Overriding only the QString overload would hide this one by name in C++, so it is declared
    // here as well and handed on to the base class.
    QString GetDefaultName(const Namespaces::ZNumberedObjectID& id) const override
    {
        return ZNamespaceFactory::GetDefaultName(id);
    }
    QString GetDefaultName(const QString&) const override { return QStringLiteral("No Run"); }
    QString GetNullObjectName(const QString&) const override { return QStringLiteral("No Run"); }
};

// The run events of experiment control, in order.
class RunEventLog : public ZEventHandlerHost
{
public:
    // Events raised before construction are not in the log, so the place where a test creates it
    // decides what the expected list must contain.
    explicit RunEventLog(IExperimentControl& control)
    {
        control.RunCreated.AddDelegate(MakeDelegate(this, &RunEventLog::OnCreated));
        control.RunDeleted.AddDelegate(MakeDelegate(this, &RunEventLog::OnDeleted));
        control.RunRecycled.AddDelegate(MakeDelegate(this, &RunEventLog::OnRecycled));
        control.RunRestored.AddDelegate(MakeDelegate(this, &RunEventLog::OnRestored));
        control.RunNameChanged.AddDelegate(MakeDelegate(this, &RunEventLog::OnNameChanged));
        control.CurrentRunChanged.AddDelegate(MakeDelegate(this, &RunEventLog::OnCurrentChanged));
    }
    void OnCreated(IExperimentControl&, const ZRunEventArgs& a) { Add("Created", a); }
    void OnDeleted(IExperimentControl&, const ZRunEventArgs& a) { Add("Deleted", a); }
    void OnRecycled(IExperimentControl&, const ZRunEventArgs& a) { Add("Recycled", a); }
    void OnRestored(IExperimentControl&, const ZRunEventArgs& a) { Add("Restored", a); }
    void OnNameChanged(IExperimentControl&, const ZRunEventArgs& a) { Add("NameChanged", a); }
    void OnCurrentChanged(IExperimentControl&, const ZRunEventArgs& a) { Add("Current", a); }

    QStringList log;

private:
    void Add(const char* what, const ZRunEventArgs& a)
    {
        // The first arg() fills %1 and the second fills the remaining %2, so Add("Deleted", a)
        // with run 3 gives "Deleted 3".
        log << QStringLiteral("%1 %2").arg(what).arg(a.Run);
    }
};

class RunManagementFixture : public ExperimentControlTest::StartedExperimentControlFixture
{
protected:
    void SetUp() override
    {
        // The factory is a static instance, so the earlier one is freed before the pointer is
        // overwritten. Both steps come before the base SetUp, so that the control already finds
        // the test's names while it starts.
        Namespaces::ZNamespaceFactory::FreeInstance();
        Namespaces::ZNamespaceFactory::sInstance = new RunTestNameFactory();
        Namespaces::ZNumberedObjectID::Reset();
        StartedExperimentControlFixture::SetUp();
    }
    void TearDown() override
    {
        // The control is torn down first, while the name factory still exists; the shared ID state
        // and the factory go after it, so that neither reaches the next test.
        StartedExperimentControlFixture::TearDown();
        Namespaces::ZNumberedObjectID::Reset();
        Namespaces::ZNamespaceFactory::FreeInstance();
    }
    // Returns the live list rather than a copy, so a test can clear it to drop the calls made
    // while it was being arranged.
    QStringList& RunControlCalls() { return control->runControl.calls; }
    // On a fresh document the runs get the numbers 1 to count and the last one stays current:
    // after CreateRuns(5) that is run 5.
    void CreateRuns(int count)
    {
        for (int i = 0; i < count; ++i)
            control->CreateEmptyRun();
    }
};

TEST_F(RunManagementFixture, AnEmptyRunOnAFreshDocumentIsRunOneAndBecomesCurrentFirst)
{
    RunEventLog events(*control);
    // The name event carries the current run, which is still 0 at that moment. Run 1 then becomes
    // current, and its creation is announced last, so a RunCreated handler already finds it as the
    // current run.
    EXPECT_EQ(control->CreateEmptyRun(), 1u);
    // The repository names the new run, which is announced too.
    EXPECT_EQ(events.log, QStringList({"NameChanged 0", "Current 1", "Created 1"}));
    EXPECT_EQ(control->GetCurrentRunID().GetValue(), 1u);
    EXPECT_EQ(control->GetRunIDs(), QList<unsigned int>({1u}));
    EXPECT_EQ(control->GetRunName(1u), "Run #1");
}

TEST_F(RunManagementFixture, DeletingAllRunsGoesFromTheLastToTheFirst)
{
    CreateRuns(3);
    RunEventLog events(*control);
    EXPECT_EQ(control->DeleteAllRuns(false, ZData::DeleteRunReason::Undefined), Error::Ok);
    EXPECT_EQ(events.log, QStringList({"Deleted 3", "Deleted 2", "Deleted 1"}));
    EXPECT_TRUE(control->GetRunIDs().isEmpty());
    // The current run falls back to 0 without a "Current" event in the log above.
    EXPECT_EQ(control->GetCurrentRunID().GetValue(), 0u);
    EXPECT_EQ(control->DeleteLastRun(false, ZData::DeleteRunReason::Undefined), Error::NoRunsExits);
}

TEST_F(RunManagementFixture, DeletingTheCurrentRunMakesTheLastOneCurrentQuietly)
{
    CreateRuns(3);
    // Run 3 is current after three creations, so run 2 is selected to make the deleted run the
    // current one but not the last. The log starts afterwards and misses this selection's own
    // event.
    control->SetCurrentRun(Namespaces::ZNumberedObjectID(Namespaces::Namespace::Run, 2));
    RunEventLog events(*control);
    control->DeleteRun(Namespaces::ZNumberedObjectID(Namespaces::Namespace::Run, 2), false,
                       ZData::DeleteRunReason::Undefined);
    // The current run moves from 2 to 3 with no "Current 3" entry, so a listener that tracks it
    // has to read it again on RunDeleted.
    EXPECT_EQ(events.log, QStringList({"Deleted 2"}));
    EXPECT_EQ(control->GetCurrentRunID().GetValue(), 3u);
}

TEST_F(RunManagementFixture, ARecycledRunComesBackWithItsNumber)
{
    CreateRuns(2);
    // The group ID is fetched while run 1 is still listed, because both the deletion and the
    // restore are addressed by it.
    const ExperimentUID group =
        control->GetUniqueRunGroupID(Namespaces::ZNumberedObjectID(Namespaces::Namespace::Run, 1));
    RunEventLog events(*control);
    control->DeleteRun(group, true, ZData::DeleteRunReason::Undefined);
    EXPECT_EQ(control->GetRunIDs(), QList<unsigned int>({2u}));
    EXPECT_EQ(control->RestoreRun(1, group), Error::Ok);
    // Restoring a run that is already back returns Ok too but announces nothing, hence the single
    // "Restored 1" below.
    EXPECT_EQ(control->RestoreRun(1, group), Error::Ok);
    EXPECT_EQ(events.log, QStringList({"Recycled 1", "Restored 1"}));
    EXPECT_EQ(control->GetRunIDs(), QList<unsigned int>({1u, 2u}));
}

TEST_F(RunManagementFixture, RenamingAnyRunAnnouncesTheCurrentOne)
{
    CreateRuns(5);
    RunEventLog events(*control);
    // The name is written through the run parameter control, not through experiment control, so
    // the event shows the control passing on a change made in the repository.
    ASSERT_EQ(ZData::RunParameterControl()->SetRunParameterValue(2, ZData::DataParameter::RunName, "Second"),
              0);
    // The event carries 5, the current run, although run 2 was renamed; a listener cannot tell
    // from it which name changed.
    EXPECT_EQ(events.log, QStringList({"NameChanged 5"}));
    EXPECT_EQ(control->GetRunName(2u), "Second");
}

TEST_F(RunManagementFixture, TheNullRunAndUnreadableNamesAreNoRun)
{
    EXPECT_EQ(control->GetRunName(0u), "No Run");
    EXPECT_EQ(control->GetRunName(77u), "No Run");
}

TEST_F(RunManagementFixture, AnUpdateKeepsARunGroupAlreadyNoted)
{
    CreateRuns(1);
    // A fresh random ID differs from the group the run really has, so an entry overwritten by the
    // update would show up in the last check.
    const ExperimentUID kept(QUuid::createUuid());
    QMap<unsigned int, ExperimentUID> groups{{1u, kept}};
    RunEventLog events(*control);
    control->UpdateRunList(false, &groups);
    EXPECT_EQ(events.log, QStringList({"Recycled 1"}));
    EXPECT_EQ(groups.value(1u), kept);
}
TEST_F(RunManagementFixture, PlaybackStartsTheReplayOfTheCurrentSetsRun)
{
    ExperimentControls::IExperimentSettings* settings = control->CreateSettings(1, false);
    ASSERT_EQ(control->SetCurrentSettings(1), Error::Ok);
    CreateRuns(2);
    // The set keeps run 1 for playback although run 2 is current by now. The replay call expected
    // below has no 2 in it, so it follows the set and not the current run.
    ASSERT_EQ(settings->GetPlaybackRun().GetValue(), 1u);
    ExperimentControlTest::PowerModeRecorder power;
    ExperimentControlTest::StateNoticeLog notices{*control};
    RunControlCalls().clear();

    ASSERT_TRUE(control->SetState(ExperimentControls::State::Playback));
    EXPECT_EQ(control->GetState(), ExperimentControls::State::Playback);
    EXPECT_EQ(RunControlCalls(), QStringList{"StartDataReplay(1, 1)"});
    EXPECT_EQ(notices.log, QStringList({"Changing 0 3", "Changed 0 3"}));
    EXPECT_EQ(power.modes, std::vector<PowerMode::Enum>{PowerMode::Replaying});
    EXPECT_FALSE(control->IsCollecting());
}

TEST_F(RunManagementFixture, PlaybackWithoutACurrentRunStaysIdle)
{
    control->CreateSettings(1, false);
    control->SetCurrentSettings(1);
    ExperimentControlTest::StateNoticeLog notices{*control};
    ExperimentControlTest::LogCapture capture;
    EXPECT_FALSE(control->SetState(ExperimentControls::State::Playback));
    EXPECT_EQ(control->GetState(), ExperimentControls::State::Idle);
    // Changing names the requested state and Changed the one reached: 0 to 3 was asked for, but
    // the control ended where it began, at 0.
    EXPECT_EQ(notices.log, QStringList({"Changing 0 3", "Changed 0 0"}));
    EXPECT_TRUE(RunControlCalls().filter("StartDataReplay").isEmpty());
    ASSERT_FALSE(capture.lines.isEmpty());
    EXPECT_TRUE(capture.lines.last().contains("\"NoCurrentRun\""));
}

TEST_F(RunManagementFixture, DeletingTheOnlyRunInPlaybackReturnsToIdleInRecordMode)
{
    ExperimentControls::IExperimentSettings* settings = control->CreateSettings(1, false);
    ASSERT_EQ(control->SetCurrentSettings(1), Error::Ok);
    CreateRuns(1);
    // The set starts playback itself.
    settings->SetToolMode(ExperimentControls::ToolMode::Playback);
    ASSERT_EQ(control->GetState(), ExperimentControls::State::Playback);
    ExperimentControlTest::StateNoticeLog notices{*control};
    RunEventLog events(*control);
    ExperimentControlTest::PowerModeRecorder power;
    // Drops the calls made when playback started, so that the list checked below begins with the
    // deletion.
    RunControlCalls().clear();

    EXPECT_EQ(control->DeleteRun(Namespaces::ZNumberedObjectID(Namespaces::Namespace::Run, 1), false,
                                 ZData::DeleteRunReason::Undefined),
              Error::Ok);

    EXPECT_EQ(control->GetState(), ExperimentControls::State::Idle);
    EXPECT_EQ(notices.log, QStringList({"Changing 3 0", "Changed 3 0"}));
    // With no run left to replay, the set leaves Playback for Record and its playback run becomes
    // 0.
    EXPECT_EQ(settings->GetToolMode(), ExperimentControls::ToolMode::Record);
    EXPECT_EQ(settings->GetPlaybackRun().GetValue(), 0u);
    // The replay stops, the run goes, and nothing is replayed again.
    EXPECT_EQ(RunControlCalls(),
              QStringList({"StopDataReplay()", "DeleteDataRun(1, 1, 0, 0)", "StopDataReplay()"}));
    // Only the last entry is compared, so the test leaves open which run events come before the
    // deletion.
    EXPECT_EQ(events.log.last(), "Deleted 1");
    EXPECT_TRUE(control->GetRunIDs().isEmpty());
    EXPECT_EQ(power.modes, std::vector<PowerMode::Enum>{PowerMode::Idle});
}
} // namespace
