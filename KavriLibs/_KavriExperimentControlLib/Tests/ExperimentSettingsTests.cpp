/*
 * Checks how a ZExperimentSettings set copies another set, keeps playback positions, reacts to run
 * notices and raises its change events. The tests build sets directly, change them through setters
 * or by raising events on the object that ExperimentControl() returns, and read the outcome back
 * through getters or small counting handlers. The clone tests cover plain values first, then
 * sensor settings and conditions, where the copies must belong wholly to the target. The rest deal
 * with playback, run changes, unchanged values and the text form.
 */
#include "IExperimentControl.h"
#include "Namespace.h"
#include "VorlanManagerTestDouble.h"
#include "ZExperimentSettings.h"
#include "ZSensorSettings.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <limits>

using namespace ExperimentControls;

namespace
{
// Infinity marks a run with no stored playback time. It compares equal to itself, so EXPECT_EQ
// works on it, which it would not on NaN.
constexpr double kSettingsNoPosition = std::numeric_limits<double>::infinity();

// Sends five different events to one handler, so a test learns how many notices came but not which
// event raised them. Only the set ID of the latest notice is kept.
class SettingsEventCounter : public ZEventHandlerHost
{
public:
    void Watch(IExperimentSettings& set)
    {
        const auto handler = MakeDelegate(this, &SettingsEventCounter::OnEvent);
        set.RecordingModeChanged.AddDelegate(handler);
        set.RemoteRecordingChanged.AddDelegate(handler);
        set.ToolModeChanged.AddDelegate(handler);
        set.PlaybackSpeedChanged.AddDelegate(handler);
        set.PlaybackRepeatChanged.AddDelegate(handler);
    }
    void OnEvent(IExperimentSettings&, const ZExperimentSettingsEventArgs& args)
    {
        ++count;
        lastID = args.SettingsID;
    }

    int count = 0;
    unsigned int lastID = 0;
};

TEST(ExperimentSettingsTest, CloneCopiesContentButKeepsOwnIdentityAndPlaybackChoices)
{
    ZExperimentSettings source(1);
    source.SetRecordingMode(ZData::RecordingMode::Manual);
    source.SetCommonSamplingRate(SamplingRate(50.0, ZData::UnitType::Hertz));
    source.SetPlaybackRun(Namespaces::ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, 4));
    source.SetPlaybackPosition(4, 2.5);
    source.SetPlaybackPosition(6, 1.0);
    source.SetPlaybackSpeed(3);

    // The target gets its own speed, tool mode and associated ID, and a position for run 4, which
    // the source also has, so that each kept or replaced value can be told apart.
    ZExperimentSettings target(2);
    target.SetPlaybackSpeed(-2);
    target.SetPlaybackPosition(9, 7.0);
    target.SetPlaybackPosition(4, 1.5);
    target.SetToolMode(ToolMode::Calibrate);
    target.SetAssociatedID(12);

    target.Clone(source);

    EXPECT_EQ(target.GetRecordingMode(), ZData::RecordingMode::Manual);
    EXPECT_EQ(target.GetCommonSamplingRate().toString(),
              SamplingRate(50.0, ZData::UnitType::Hertz).toString());
    EXPECT_EQ(target.GetPlaybackRun().GetValue(), 4u);
    // The target takes over the source's run numbers but not their times. Run 4 is in both and its
    // 1.5 becomes infinity, run 6 arrives as infinity instead of 1.0, and run 9, which the source
    // lacks, keeps 7.0.
    EXPECT_EQ(target.GetPlaybackRunPositions(),
              (QMap<unsigned int, double>{{4, kSettingsNoPosition}, {6, kSettingsNoPosition}, {9, 7.0}}));
    EXPECT_EQ(target.GetID(), 2u);
    EXPECT_EQ(target.GetAssociatedID(), 12u);
    EXPECT_EQ(target.GetToolMode(), ToolMode::Calibrate);
    EXPECT_EQ(target.GetPlaybackSpeed(), -2);
}

// A sensor whose rate goes with the sensors it names.
class CloneTestSensor : public KavriTest::FakeSensor
{
public:
    Vorlan::SensorCollection GetSensorsWithAssociatedSampleRates() const override { return partners; }
    double GetDefaultSamplePeriod() const override { return 0.1; }
    double GetSlowestSamplePeriod() override { return 1.0; }
    double GetFastestSamplePeriod(bool, bool) override { return 0.01; }
    Vorlan::SensorCollection partners;
};

// Puts an entry straight into the set's map without announcing a sensor. The entry carries the
// set's own ID, which is how a copy is later told from its source.
void PutSensorSettings(ZExperimentSettings& set, Vorlan::ISensor* sensor)
{
    auto& collection = const_cast<SensorSettingsCollection&>(set.GetSensorSettings());
    collection.mSettings.insert(sensor->GetEUID(), new ZSensorSettings(set.GetID(), sensor));
}

class SensorSettingsChangeCounter : public ZEventHandlerHost
{
public:
    explicit SensorSettingsChangeCounter(IExperimentSettings& set)
    {
        set.SensorSettingsChanged.AddDelegate(MakeDelegate(this, &SensorSettingsChangeCounter::On));
    }
    void On(IExperimentSettings&, const ZExperimentSettingsEventArgs&) { ++count; }
    int count = 0;
};

TEST(ExperimentSettingsTest, CloneGivesTheSetItsOwnRelatedSensorSettingsAndConditionCopies)
{
    KavriTest::VorlanManagerTestDouble hardware;
    CloneTestSensor first;
    CloneTestSensor second;
    // Sensor settings are keyed by EUID, so the second sensor needs one of its own, or both
    // entries would share a key.
    second.euid = ExperimentUID::FromString(QStringLiteral("{5e5e5e5e-0000-0000-0000-000000000002}"));
    first.partners = {&second};
    second.partners = {&first};
    hardware.sensors = {&first, &second};

    ZExperimentSettings source(1);
    PutSensorSettings(source, &first);
    PutSensorSettings(source, &second);
    // Only the first sensor's settings are given 50 Hz. The second's copy is expected to show 50
    // Hz as well, because the two sensors name each other as partners.
    source.GetSensorSettings()
        .Find(first.euid)
        ->SetSamplingRate(SamplingRate(50.0, ZData::UnitType::Hertz), false);
    Conditions::ICondition* start = source.GetStartCondition();
    start->SetActive(true);
    start->SetBehavior(ZData::TriggerMode::PositiveEdge);
    start->SetValueThreshold(ZPhysicalQuantity(3.0, ZData::UnitType::Seconds));
    start->SetValueOffset(ZPhysicalQuantity(3.0, ZData::UnitType::Seconds));
    source.GetStopCondition()->SetValueThreshold(ZPhysicalQuantity(10.0, ZData::UnitType::Seconds));

    ZExperimentSettings target(2);
    // The target already has an entry for the second sensor and is cloned into twice, so the
    // checks below also show that existing entries are replaced and that nothing piles up.
    PutSensorSettings(target, &second);
    target.Clone(source);
    target.Clone(source);

    const SensorSettingsCollection& copies = target.GetSensorSettings();
    // This must stop the test on failure, because the pointers found for both keys are
    // dereferenced right after.
    ASSERT_EQ(copies.mSettings.keys(), (QList<ExperimentUID>{first.euid, second.euid}));
    auto* firstCopy = static_cast<ZSensorSettings*>(copies.Find(first.euid));
    auto* secondCopy = static_cast<ZSensorSettings*>(copies.Find(second.euid));
    EXPECT_NE(firstCopy, source.GetSensorSettings().Find(first.euid));
    EXPECT_EQ(firstCopy->GetSettingsID(), 2u);
    EXPECT_EQ(firstCopy->GetSensorinfo(), &first);
    EXPECT_EQ(secondCopy->GetSamplingRate().toString(),
              SamplingRate(50.0, ZData::UnitType::Hertz).toString());
    // Related sensors must point at the target's own copies. Links carried over unchanged would
    // still lead to the source's entries.
    EXPECT_EQ(firstCopy->GetRelatedSensors().values(), QList<ZSensorSettings*>{secondCopy});
    EXPECT_EQ(secondCopy->GetRelatedSensors().values(), QList<ZSensorSettings*>{firstCopy});

    // The copies report to their own set only.
    SensorSettingsChangeCounter sourceChanges{source};
    SensorSettingsChangeCounter targetChanges{target};
    // The event is raised by hand on the copy. Exactly one notice from the target after two clones
    // shows a single subscription, and none from the source shows that no link back was copied.
    firstCopy->SensorExperimentSettingsChanged.Raise(*firstCopy, ZExperimentSensorSettingsEventArgs());
    EXPECT_EQ(targetChanges.count, 1);
    EXPECT_EQ(sourceChanges.count, 0);

    Conditions::ICondition* startCopy = target.GetStartCondition();
    EXPECT_NE(startCopy, start);
    EXPECT_TRUE(startCopy->GetActive());
    EXPECT_TRUE(startCopy->GetOneShot());
    EXPECT_EQ(startCopy->GetBehavior(), ZData::TriggerMode::PositiveEdge);
    EXPECT_EQ(startCopy->GetValueThreshold().GetRealOrNaN(), 3.0);
    EXPECT_EQ(startCopy->GetValueOffset().GetRealOrNaN(), 3.0);
    // The stop condition was never activated, yet its threshold of 10 is copied all the same.
    EXPECT_FALSE(target.GetStopCondition()->GetActive());
    EXPECT_EQ(target.GetStopCondition()->GetValueThreshold().GetRealOrNaN(), 10.0);
}

TEST(ExperimentSettingsTest, PlaybackPositionOutsidePlaybackIsInfinityWithoutAStoredTime)
{
    ZExperimentSettings set(1);
    EXPECT_EQ(set.GetPlaybackPosition(3), kSettingsNoPosition);

    set.SetPlaybackPosition(3, 4.25);
    EXPECT_EQ(set.GetPlaybackPosition(3), 4.25);
    // Storing infinity reads back just like having no stored time.
    set.SetPlaybackPosition(3, kSettingsNoPosition);
    EXPECT_EQ(set.GetPlaybackPosition(3), kSettingsNoPosition);

    set.SetPlaybackPosition(3, 1.0);
    set.ClearPlaybackPosition(3);
    // Clearing takes the run out of the map. Only the map can show this, since GetPlaybackPosition
    // answers infinity whether the entry is missing or holds infinity.
    EXPECT_TRUE(set.GetPlaybackRunPositions().isEmpty());
}

TEST(ExperimentSettingsTest, CurrentRunFillsOnlyAnEmptyPlaybackRunOfANumberedSet)
{
    ZExperimentSettings numbered(1);
    ZExperimentSettings working;
    IExperimentControl* control = ExperimentControl();

    // The numbered set has no playback run yet, so it takes run 4 and then keeps it when run 5 is
    // announced. The set built without a number stays at 0 through both.
    control->CurrentRunChanged.Raise(*control, ZRunEventArgs(4));
    control->CurrentRunChanged.Raise(*control, ZRunEventArgs(5));

    EXPECT_EQ(numbered.GetPlaybackRun(),
              Namespaces::ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, 4));
    EXPECT_EQ(working.GetPlaybackRun().GetValue(), 0u);
}

TEST(ExperimentSettingsTest, RunChangesOutsideTheHistoryChangeNothing)
{
    ZExperimentSettings set(1);
    set.SetPlaybackRun(Namespaces::ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, 2));
    int raised = 0;
    // A local struct cannot use the test's local variables, so the count is reached through a
    // pointer, which must be set before the handler can run.
    struct Counter : ZEventHandlerHost
    {
        int* raised;
        void On(IExperimentSettings&, const ZRunEventArgs&) { ++*raised; }
    } counter;
    counter.raised = &raised;
    set.PlaybackRunChanged.AddDelegate(MakeDelegate(&counter, &Counter::On));
    IExperimentControl* control = ExperimentControl();

    // Run 2 is the playback run but is not in the history, so neither its deletion nor its return
    // may raise PlaybackRunChanged or alter the set.
    control->RunDeleted.Raise(*control, ZRunEventArgs(2));
    control->RunRestored.Raise(*control, ZRunEventArgs(2));

    EXPECT_EQ(raised, 0);
    EXPECT_EQ(set.GetPlaybackRun().GetValue(), 2u);
    EXPECT_TRUE(set.GetPlaybackRunHistory().isEmpty());
}

TEST(ExperimentSettingsTest, WhichSettersRaiseForAnUnchangedValue)
{
    ZExperimentSettings set(7);
    SettingsEventCounter counter;
    counter.Watch(set);

    // A new set already has these two values, and these setters stay silent when nothing changes.
    set.SetRecordingMode(ZData::RecordingMode::Continuous);
    set.SetToolMode(ToolMode::Record);
    EXPECT_EQ(counter.count, 0);

    // These three also repeat the current values but raise each time, which gives 3. The two real
    // tool mode changes further down bring the count to 5.
    set.SetRemoteRecording(false);
    set.SetPlaybackSpeed(0);
    set.SetPlaybackRepeat(false);
    EXPECT_EQ(counter.count, 3);
    EXPECT_EQ(counter.lastID, 7u);

    set.SetToolMode(ToolMode::Calibrate);
    set.SetToolMode(ToolMode::Record);
    EXPECT_EQ(counter.count, 5);
    EXPECT_FALSE(set.GetSettingsAreActive());
}

TEST(ExperimentSettingsTest, TextNamesIdRateAndRecordingMode)
{
    ZExperimentSettings set(3);
    set.SetRecordingMode(ZData::RecordingMode::FastMonitor);

    // The rate text is taken from the static default, so the expectation follows that default. The
    // closing newline is part of the text.
    EXPECT_EQ(set.toString(), QStringLiteral("EC::Settings ID = 3, Common SR = %1, UseCommon = 0, "
                                             "Recording mode = FastMonitor\n")
                                  .arg(ZExperimentSettings::mDefaultCommonSamplingRate.toString()));
}
} // namespace
