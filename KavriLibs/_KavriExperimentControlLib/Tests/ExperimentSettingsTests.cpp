#include "IExperimentControl.h"
#include "Namespace.h"
#include "ZExperimentSettings.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <limits>

using namespace ExperimentControls;

namespace
{
constexpr double kSettingsNoPosition = std::numeric_limits<double>::infinity();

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
    EXPECT_EQ(target.GetPlaybackRunPositions(),
              (QMap<unsigned int, double>{{4, kSettingsNoPosition}, {6, kSettingsNoPosition}, {9, 7.0}}));
    EXPECT_EQ(target.GetID(), 2u);
    EXPECT_EQ(target.GetAssociatedID(), 12u);
    EXPECT_EQ(target.GetToolMode(), ToolMode::Calibrate);
    EXPECT_EQ(target.GetPlaybackSpeed(), -2);
}

TEST(ExperimentSettingsTest, PlaybackPositionOutsidePlaybackIsInfinityWithoutAStoredTime)
{
    ZExperimentSettings set(1);
    EXPECT_EQ(set.GetPlaybackPosition(3), kSettingsNoPosition);

    set.SetPlaybackPosition(3, 4.25);
    EXPECT_EQ(set.GetPlaybackPosition(3), 4.25);
    set.SetPlaybackPosition(3, kSettingsNoPosition);
    EXPECT_EQ(set.GetPlaybackPosition(3), kSettingsNoPosition);

    set.SetPlaybackPosition(3, 1.0);
    set.ClearPlaybackPosition(3);
    EXPECT_TRUE(set.GetPlaybackRunPositions().isEmpty());
}

TEST(ExperimentSettingsTest, CurrentRunFillsOnlyAnEmptyPlaybackRunOfANumberedSet)
{
    ZExperimentSettings numbered(1);
    ZExperimentSettings working;
    IExperimentControl* control = ExperimentControl();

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
    struct Counter : ZEventHandlerHost
    {
        int* raised;
        void On(IExperimentSettings&, const ZRunEventArgs&) { ++*raised; }
    } counter;
    counter.raised = &raised;
    set.PlaybackRunChanged.AddDelegate(MakeDelegate(&counter, &Counter::On));
    IExperimentControl* control = ExperimentControl();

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

    set.SetRecordingMode(ZData::RecordingMode::Continuous);
    set.SetToolMode(ToolMode::Record);
    EXPECT_EQ(counter.count, 0);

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

    EXPECT_EQ(set.toString(), QStringLiteral("EC::Settings ID = 3, Common SR = %1, UseCommon = 0, "
                                             "Recording mode = FastMonitor\n")
                                  .arg(ZExperimentSettings::mDefaultCommonSamplingRate.toString()));
}
} // namespace
