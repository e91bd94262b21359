/*
 * Checks how an experiment control creates, selects, deletes and restores its numbered settings
 * sets. The tests call the control of the fixture directly and read its current and previous IDs
 * through the accessors of the derived control. Where notices matter, an event log is attached
 * after the set-up calls, so that it holds only what the tested call raises. ID 0 stands for no
 * current set, and the control then answers with the shared default set instead of null.
 */
#include "ExperimentControlTestSupport.h"
#include "ZExperimentControl.h"
#include "ZExperimentSettings.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

using namespace ExperimentControls;

namespace
{
// A control of its own for each test, so that the collection starts empty.
class CollectionTestControl : public ZExperimentControl
{
public:
    unsigned int Previous() const { return previousSettingsID; }
    unsigned int Current() const { return currentSettingsID; }
};

class CollectionEventLog : public ZEventHandlerHost
{
public:
    explicit CollectionEventLog(IExperimentControl& control) : mControl(control)
    {
        control.CurrentSettingsChanging.AddDelegate(MakeDelegate(this, &CollectionEventLog::OnChanging));
        control.CurrentSettingsChanged.AddDelegate(MakeDelegate(this, &CollectionEventLog::OnChanged));
    }

    void OnChanging(IExperimentControl&, const ZExperimentControlEventArgs& args)
    {
        events << QStringLiteral("Changing");
        // Asks the control in the middle of the notice, which shows whether the switch has already
        // taken effect when Changing is raised.
        currentDuringChanging = mControl.GetCurrentSettings();
        lastArgs = args;
    }
    void OnChanged(IExperimentControl&, const ZExperimentControlEventArgs& args)
    {
        events << QStringLiteral("Changed");
        lastArgs = args;
    }

    QStringList events;
    IExperimentSettings* currentDuringChanging = nullptr;
    // Both handlers overwrite this, so after a complete switch it holds the arguments of Changed.
    ZExperimentControlEventArgs lastArgs;

private:
    IExperimentControl& mControl;
};

class SettingsCollectionTest : public ::testing::Test
{
protected:
    CollectionTestControl control;

    // The ID must be free: CreateSettings returns null for one in use, and the result is
    // dereferenced at once.
    IExperimentSettings* Create(unsigned int id, ZData::RecordingMode::Enum mode)
    {
        IExperimentSettings* set = control.CreateSettings(id, false);
        set->SetRecordingMode(mode);
        return set;
    }
};

TEST_F(SettingsCollectionTest, NewSetCopiesCurrentOnlyWhenAsked)
{
    // Manual differs from the default mode Continuous, so the mode of a new set tells whether it
    // was copied.
    Create(1, ZData::RecordingMode::Manual)->SetCommonSamplingRate(SamplingRate(5.0, ZData::UnitType::Hertz));
    ASSERT_EQ(control.SetCurrentSettings(1), Error::Ok);

    IExperimentSettings* plain = control.CreateSettings(2, false);
    EXPECT_EQ(plain->GetRecordingMode(), ZData::RecordingMode::Continuous);
    EXPECT_EQ(plain->GetCommonSamplingRate().toString(),
              ZExperimentSettings::mDefaultCommonSamplingRate.toString());
    EXPECT_EQ(plain->GetID(), 2u);

    // Frees ID 2 for the second creation, which would otherwise give null.
    control.DeleteSettings(2, false);
    IExperimentSettings* copy = control.CreateSettings(2, true);
    EXPECT_EQ(copy->GetRecordingMode(), ZData::RecordingMode::Manual);
    EXPECT_EQ(copy->GetCommonSamplingRate().toString(), SamplingRate(5.0, ZData::UnitType::Hertz).toString());
    EXPECT_EQ(copy->GetID(), 2u);
    // Creating a set does not select it.
    EXPECT_EQ(control.Current(), 1u);
}

TEST_F(SettingsCollectionTest, WithoutCurrentSetNewSetCopiesPreviousOrDefaults)
{
    // With neither a current nor a previous set the defaults are used, although a copy is asked
    // for.
    IExperimentSettings* first = control.CreateSettings(1, true);
    EXPECT_EQ(first->GetRecordingMode(), ZExperimentSettings::DefaultSettings()->GetRecordingMode());

    first->SetRecordingMode(ZData::RecordingMode::PreStart);
    // Selecting 1 and then 0 makes set 1 the previous one and leaves no current set.
    control.SetCurrentSettings(1);
    control.SetCurrentSettings(0);
    // The flag is false, yet PreStart is copied from set 1: without a current set the flag does
    // not keep the previous one out.
    IExperimentSettings* second = control.CreateSettings(2, false);
    EXPECT_EQ(second->GetRecordingMode(), ZData::RecordingMode::PreStart);
}

TEST_F(SettingsCollectionTest, IdInUseGivesNullAndLeavesBothSetsAlone)
{
    IExperimentSettings* existing = Create(1, ZData::RecordingMode::Manual);
    // The default set is shared and not made anew by this test, so its mode is noted first and
    // compared after the refused call.
    const ZData::RecordingMode::Enum defaultMode = ZExperimentSettings::DefaultSettings()->GetRecordingMode();
    ExperimentControlTest::LogCapture log;

    EXPECT_EQ(control.CreateSettings(1, false), nullptr);

    EXPECT_EQ(control.GetSettings(1), existing);
    EXPECT_EQ(existing->GetRecordingMode(), ZData::RecordingMode::Manual);
    EXPECT_EQ(ZExperimentSettings::DefaultSettings()->GetRecordingMode(), defaultMode);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines.first().contains(QStringLiteral("\"SettingsIdAlreadyExists\"")));
}

TEST_F(SettingsCollectionTest, DeletingCurrentSetFallsBackToDefaultsSilently)
{
    control.CreateSettings(1, false);
    control.SetCurrentSettings(1);
    CollectionEventLog log(control);

    EXPECT_EQ(control.DeleteSettings(1, false), Error::Ok);

    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(control.GetCurrentSettings(), ZExperimentSettings::DefaultSettings());
    // The const reference selects the const overload, which must fall back in the same way.
    EXPECT_EQ(static_cast<const ZExperimentControl&>(control).GetCurrentSettings(),
              ZExperimentSettings::DefaultSettings());
    EXPECT_EQ(control.GetSettings(1), nullptr);
    // Unlike GetSettings, this lookup answers a missing ID with the default set and not with null.
    EXPECT_EQ(control.GetSettingIDs(1), ZExperimentSettings::DefaultSettings());
}

TEST_F(SettingsCollectionTest, DeletingPreviousSetMovesPreviousToHighestLeft)
{
    for (unsigned int id : {1u, 3u, 5u})
        control.CreateSettings(id, false);
    control.SetCurrentSettings(3);
    control.SetCurrentSettings(1);
    ASSERT_EQ(control.Previous(), 3u);

    // Sets 1 and 5 are left, so previous moves from 3 to 5, the highest, and not to the current
    // set 1. Once no set is left it is 0.
    control.DeleteSettings(3, false);
    EXPECT_EQ(control.Previous(), 5u);
    control.DeleteSettings(5, false);
    control.DeleteSettings(1, false);
    EXPECT_EQ(control.Previous(), 0u);
}

TEST_F(SettingsCollectionTest, KeptSetIsRestoredAsTheSameObject)
{
    IExperimentSettings* set = control.CreateSettings(1, false);
    // The flag true keeps the deleted set for RestoreSettings. The same pointer comes back, so the
    // object is neither destroyed nor rebuilt.
    control.DeleteSettings(1, true);
    EXPECT_EQ(control.GetSettings(1), nullptr);

    EXPECT_EQ(control.RestoreSettings(1), Error::Ok);
    EXPECT_EQ(control.GetSettings(1), set);
}

TEST_F(SettingsCollectionTest, SwitchingToNoSetDeactivatesAndRaisesBothEvents)
{
    control.CreateSettings(1, false);
    control.SetCurrentSettings(1);
    CollectionEventLog log(control);

    EXPECT_EQ(control.SetCurrentSettings(0), Error::Ok);

    EXPECT_EQ(log.events, (QStringList{"Changing", "Changed"}));
    // The default set is already reported during Changing, so the current ID is cleared before the
    // first notice goes out.
    EXPECT_EQ(log.currentDuringChanging, ZExperimentSettings::DefaultSettings());
    EXPECT_EQ(control.Previous(), 1u);
    EXPECT_EQ(control.Current(), 0u);
    EXPECT_EQ(log.lastArgs.run, Namespaces::ZNumberedObjectID::Null);
    EXPECT_EQ(log.lastArgs.oldState, ZExperimentControlEventArgs::NoState);
    EXPECT_EQ(log.lastArgs.newState, ZExperimentControlEventArgs::NoState);
}

TEST_F(SettingsCollectionTest, SameOrUnknownIdChangesNothing)
{
    control.CreateSettings(1, false);
    control.SetCurrentSettings(1);
    CollectionEventLog log(control);

    EXPECT_EQ(control.SetCurrentSettings(1), Error::Ok);
    // An unknown ID is an error and the current ID again is a success, but neither raises a
    // notice.
    EXPECT_EQ(control.SetCurrentSettings(7), Error::SettingsIdDoenNotExist);

    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(control.Current(), 1u);
}

TEST_F(SettingsCollectionTest, ChangeOfAnySetWithAnIdIsReraised)
{
    IExperimentSettings* notCurrent = control.CreateSettings(2, false);
    // ID 0 does give a set, but the control does not pass on its changes.
    IExperimentSettings* unnumbered = control.CreateSettings(0, false);
    control.CreateSettings(1, false);
    control.SetCurrentSettings(1);
    CollectionEventLog log(control);

    notCurrent->SetRecordingMode(ZData::RecordingMode::Manual);
    notCurrent->SetCommonSamplingRate(SamplingRate(2.0, ZData::UnitType::Hertz));
    unnumbered->SetRecordingMode(ZData::RecordingMode::Manual);
    // Two changes of set 2 give two notices although set 1 is current; the change of the
    // unnumbered set adds none.
    EXPECT_EQ(log.events, (QStringList{"Changed", "Changed"}));

    // Keeping the set leaves the pointer valid for the next call, while the control stops
    // following it, so the count stays at 2.
    control.DeleteSettings(2, true);
    notCurrent->SetRecordingMode(ZData::RecordingMode::Continuous);
    EXPECT_EQ(log.events.size(), 2);
}
} // namespace
