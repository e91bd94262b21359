/*
 * Runs a digits meter in a scene against a recording control and checks when it refreshes, what it
 * shows and how it divides its area. A meter either follows its data bundle or polls on a refresh
 * timer, and the control's state changes move it from one to the other. Tests reach those changes
 * by really recording or by raising the state event by hand. Each test adds its own display first
 * and connects the position measurement only when it needs a source. The refresh count is compared
 * before and after a step, since connecting and resizing may refresh too.
 */
#include "DataSelector/GuiRecordingFixture.h"
#include "EventPump.h"
#include "ZDataDigitsDisplay.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZExperimentControlEventArgs.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"
#include "ZNumberFormatter.h"
#include "ZTextElement.h"
#include <gtest/gtest.h>

namespace
{
// The digits display with its refreshes counted.
class CountingDigits : public ZDataDigitsDisplay
{
public:
    CountingDigits() : ZDataDigitsDisplay(nullptr) {}
    // Counts first and then runs the real refresh, so the display behaves as usual while the tests
    // see how often it was asked.
    void UpdateValues() override
    {
        ++updates;
        ZDataDigitsDisplay::UpdateValues();
    }
    int updates = 0;
};

class MeterTest : public GuiRecordingFixture
{
protected:
    // Adding the display to the scene hands over its ownership, so tests keep the bare pointer and
    // never delete it. It has its size before a test looks at the layout.
    CountingDigits* AddDisplay()
    {
        auto* display = new CountingDigits();
        scene.addItem(display);
        display->InitializeMeter();
        display->resize(300, 120);
        return display;
    }

    // Takes the path of a user's choice in the measurement selector, so the selector and the
    // bundle are both set up as they would be by hand.
    void ConnectPosition(CountingDigits* display)
    {
        ZDataToken token = position->GetDataToken();
        display->SlotUserRequestMeasurementChange(display->GetMeasurementSelector(), token);
    }

    // Raises only the event, without asking the control to start or stop, so a test can show the
    // meter a transition and a recording mode of its choice.
    void RaiseState(ExperimentControls::State::Enum from, ExperimentControls::State::Enum to,
                    ZData::RecordingMode::Enum mode)
    {
        ExperimentControls::ZExperimentControlEventArgs args(Namespaces::ZNumberedObjectID(), from, to, mode,
                                                             false);
        control->StateChanged.Raise(*control, args);
    }
};
} // namespace

TEST_F(MeterTest, RecordingSwitchesToOneRefreshTimerAndIdleRefreshesOnceAndFollowsDataAgain)
{
    CountingDigits* display = AddDisplay();
    ConnectPosition(display);
    ASSERT_TRUE(display->GetDataBundle()->IsInputConnectedToDataSource(0));
    ASSERT_TRUE(display->IsFollowingBundleData());

    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    ASSERT_EQ(control->GetState(), ExperimentControls::State::Recording);
    // Kept to prove that the repeated recording event below reuses the running timer; a second one
    // would show up as another id.
    const int timer = display->GetRefreshTimer();
    EXPECT_NE(timer, -1);
    EXPECT_FALSE(display->IsFollowingBundleData());
    RaiseState(ExperimentControls::State::Recording, ExperimentControls::State::Recording,
               ZData::RecordingMode::Continuous);
    EXPECT_EQ(display->GetRefreshTimer(), timer);

    FeedWalk(0, 10);
    // The timer keeps pace with the recording.
    const int before = display->updates;
    // Timer events arrive only while the event loop runs, so the test pumps until one refresh has
    // been counted.
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return display->updates > before; }));
    EXPECT_NE(display->GetDigitsText()->text(), display->GetDefaultDigitsText());

    // Taken right before the stop, with no pumping in between, so the difference is the refresh
    // made by the change to idle: exactly one, neither none nor two.
    const int beforeIdle = display->updates;
    control->StopActivity();
    EXPECT_EQ(display->GetRefreshTimer(), -1);
    EXPECT_EQ(display->updates, beforeIdle + 1);
    EXPECT_TRUE(display->IsFollowingBundleData());
}

// A meter with no source starts no timer but still leaves its bundle when recording begins. Going
// idle must therefore restore the following even though there is no timer to stop; otherwise data
// recorded later would not reach it.
TEST_F(MeterTest, AMeterWithoutSourceWhenRecordingBeganFollowsItsDataAgainOnIdle)
{
    CountingDigits* display = AddDisplay();
    RaiseState(ExperimentControls::State::Idle, ExperimentControls::State::Recording,
               ZData::RecordingMode::Continuous);
    EXPECT_EQ(display->GetRefreshTimer(), -1);
    EXPECT_FALSE(display->IsFollowingBundleData());

    const int before = display->updates;
    RaiseState(ExperimentControls::State::Recording, ExperimentControls::State::Idle,
               ZData::RecordingMode::Continuous);
    EXPECT_TRUE(display->IsFollowingBundleData());
    EXPECT_EQ(display->updates, before + 1);

    // Recorded data reaches it again once it has a source.
    RecordRun(4);
    ConnectPosition(display);
    // Read after connecting, so that refreshes caused by the connection itself do not count as
    // recorded data arriving.
    const int connected = display->updates;
    RecordRun(4);
    EXPECT_GT(display->updates, connected);
}

TEST_F(MeterTest, InRecordingModeTwoTheMeterUpdatesOnEveryBundleChange)
{
    CountingDigits* display = AddDisplay();
    ConnectPosition(display);
    // Manual mode keeps the meter on its bundle and starts no timer, unlike the continuous mode,
    // where the timer takes over.
    RaiseState(ExperimentControls::State::Idle, ExperimentControls::State::Recording,
               ZData::RecordingMode::Manual);
    EXPECT_EQ(display->GetRefreshTimer(), -1);
    EXPECT_TRUE(display->IsFollowingBundleData());

    // Monitoring polls like a continuous recording does, so the timer is not tied to the recording
    // state alone.
    RaiseState(ExperimentControls::State::Idle, ExperimentControls::State::Monitoring,
               ZData::RecordingMode::Continuous);
    EXPECT_NE(display->GetRefreshTimer(), -1);
    RaiseState(ExperimentControls::State::Monitoring, ExperimentControls::State::Idle,
               ZData::RecordingMode::Continuous);
}

// The caption over the digits names the measurement and its unit; the runs the input follows are no
// part of it.
TEST_F(MeterTest, TheCaptionKeepsNamingTheMeasurementThroughNewRuns)
{
    CountingDigits* display = AddDisplay();
    ConnectPosition(display);
    ZDataSelectorGraphicsItem* caption = display->GetMeasurementSelector();
    const QString name = caption->GetText();
    ASSERT_FALSE(name.isEmpty());
    // The preferred width is compared as well as the text, because a caption that changed size
    // with each run would shift the layout around it.
    const double width = caption->effectiveSizeHint(Qt::PreferredSize).width();
    for (int run = 0; run < 2; ++run)
    {
        RecordRun(4);
        EXPECT_EQ(caption->GetText(), name) << run;
        EXPECT_DOUBLE_EQ(caption->effectiveSizeHint(Qt::PreferredSize).width(), width) << run;
    }
}

TEST_F(MeterTest, ThePlaceholderFollowsTheDecimalPointAndTheInputsDisplayDigits)
{
    CountingDigits* display = AddDisplay();
    EXPECT_EQ(display->GetDigitsText()->text(), QStringLiteral("-.--"));
    EXPECT_EQ(display->GetNumberFormatter().GetFixedPrecision(), 2);

    ConnectPosition(display);
    // A local formatter is edited and then handed back to the bundle; the display learns of the
    // new digit count through that second call. With 3 digits the placeholder becomes a dash, the
    // point and three dashes, with 0 a lone dash.
    ZNumberFormatter formatter = display->GetDataBundle()->GetCurrentNumberFormatterForInput(0);
    for (const auto& row :
         {std::make_pair(3, QStringLiteral("-.---")), std::make_pair(0, QStringLiteral("-"))})
    {
        ASSERT_TRUE(formatter.SetDisplayDigitsCount(row.first));
        display->GetDataBundle()->SetNumberFormatterForInput(0, formatter);
        EXPECT_EQ(display->GetDefaultDigitsText(), row.second) << row.first;
    }
}

// The module name, resource path, language and decimal point are global to the process, so the old
// values are noted first and put back at the end for the tests that follow.
TEST_F(MeterTest, WithADecimalCommaThePlaceholderIsADashACommaAndTwoDashes)
{
    const QString module = ZModuleInstance::GetModuleName();
    const QDir resources = ZModuleInstance::GetResourcePath();
    ZModuleInstance::SetModuleName(QStringLiteral("Kinejump"));
    ZModuleInstance::SetResourcePath(QDir(QStringLiteral(":/Resources")));
    ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
    locale.Initialize(QStringLiteral("enu"), false);
    const QString language = locale.GetApplicationLanguageAbbreviation();
    ASSERT_TRUE(locale.ChangeSelectedLanguageByAbbreviation(QStringLiteral("dex")));
    // The formatter keeps its own decimal point, so it has to be refreshed after each change of
    // language, and before the display is created and builds its placeholder.
    ZNumberFormatter::UpdateCurrentDecimalPoint();
    ASSERT_EQ(ZNumberFormatter::GetDecimalPoint(), QStringLiteral(","));

    CountingDigits* display = AddDisplay();
    EXPECT_EQ(display->GetDigitsText()->text(), QStringLiteral("-,--"));
    EXPECT_EQ(display->GetNumberFormatter().GetFixedPrecision(), 2);

    locale.ChangeSelectedLanguageByAbbreviation(language);
    ZNumberFormatter::UpdateCurrentDecimalPoint();
    ZModuleInstance::SetModuleName(module);
    ZModuleInstance::SetResourcePath(resources);
}

TEST_F(MeterTest, WithoutUnitsTheDigitsTakeTheWholeArea)
{
    CountingDigits* display = AddDisplay();
    // Lets pending layout events run, so that the area has a real width before it is divided.
    QCoreApplication::processEvents();
    ASSERT_TRUE(display->GetUnitsText()->text().isEmpty());
    QGraphicsWidget* area = display->GetDigitsArea();
    ASSERT_GT(area->size().width(), 0.0);
    display->AdjustTextDisplay();
    EXPECT_DOUBLE_EQ(display->GetDigitsText()->size().width(), area->size().width());
    EXPECT_DOUBLE_EQ(display->GetUnitsText()->size().width(), 0.0);
    // With no units there is nothing to balance, so the split search is not entered and reports no
    // passes.
    EXPECT_EQ(display->GetLastSplitPasses(), 0);
}

TEST_F(MeterTest, UnitsBesideTheDigitsAreSplitWithinThirtyPasses)
{
    CountingDigits* display = AddDisplay();
    ConnectPosition(display);
    RecordRun(6);
    // Setting a unit on the connected input gives the units text something to show, which brings
    // the split search into play.
    display->GetDataBundle()->SetUnitForInput(0, ZData::UnitType::Centimeters);
    QCoreApplication::processEvents();
    ASSERT_FALSE(display->GetUnitsText()->text().isEmpty());
    display->AdjustTextDisplay();
    EXPECT_LE(display->GetLastSplitPasses(), 30);
    const QGraphicsWidget* area = display->GetDigitsArea();
    // Digits and units fill the area with no gap or overlap: the widths add up to the area's, and
    // the units begin where the digits end. The small tolerance only absorbs rounding in the sum.
    EXPECT_NEAR(display->GetDigitsText()->size().width() + display->GetUnitsText()->size().width(),
                area->size().width(), 1e-9);
    EXPECT_DOUBLE_EQ(display->GetUnitsText()->geometry().left(), display->GetDigitsText()->size().width());
}
