/*
 * Tests how a settings set derives its rates from connected sensors and how rate requests are
 * carried out, refused or announced. Tests plug sensors from a small catalogue and announce them
 * to settings set 1, which is current in a started experiment control. Requests then go either to
 * the set directly or through experiment control, which raises a notice before and after each
 * sensor's change. RateNoticeLog records those notices and can refuse or nest a request from
 * inside one. The control's state is set by hand because it decides whether a request is accepted.
 */
#include "ExperimentControlTestSupport.h"
#include "RepositoryRunFixture.h"
#include "SensorTestSupport.h"
#include "ZExperimentSettings.h"
#include <gtest/gtest.h>

using namespace ExperimentControls;
using ExperimentControlTest::RecordingExperimentControl;

namespace
{
// The sensors differ in what the tests depend on: 5101 defaults to 1 Hz and reaches 100 Hz, 5102
// defaults to 20 Hz, a period of 0.05 s, and reaches 1000 Hz, and 5103 is a photogate timer whose
// rate cannot be changed.
const char* const kRateSensorCatalogue = R"(<Datasheets><Sensors>
  <Sensor ID="5101" Tag="Slow" Name="Slow" DefaultRate="1Hz" MaxRate="100Hz" MaxBurstRate="100Hz">
    <Measurement ID="1" Name="Short" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="5102" Tag="Quick" Name="Quick" DefaultRate="20Hz" MaxRate="1000Hz" MaxBurstRate="1000Hz">
    <Measurement ID="1" Name="Short" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="5103" Tag="Gate" Name="Gate" DefaultRate="10Hz" MaxRate="100Hz" IsPhotogateTimer="1">
    <Measurement ID="1" Name="Short" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
</Sensors></Datasheets>)";

// Experiment control whose state a test may put in place without running the activity behind it.
class RateRequestControl : public RecordingExperimentControl
{
public:
    static RateRequestControl* Install()
    {
        auto* control = new RateRequestControl();
        // Ownership passes to InstallInstance here, so the returned pointer is only borrowed and
        // must not be deleted by the test.
        InstallInstance(std::unique_ptr<ZExperimentControl>(control));
        return control;
    }
    void PutInState(State::Enum requested) { state = requested; }
};

// Experiment control started on the real hardware manager and repository, with settings set 1 current;
// sensors come from catalogue entries and are announced to the set as experiment control forwards them.
class SensorRateHardwareTest : public KavriSensorTest::RepositoryRunFixture<KavriSensorTest::SensorFixture>
{
protected:
    void SetUp() override
    {
        RepositoryRunFixture::SetUp();
        UseCatalogue(QByteArray(kRateSensorCatalogue));
        // The control must be installed before it is started, and set 1 must exist before it can
        // be made current.
        control = RateRequestControl::Install();
        control->Startup();
        settings = static_cast<ZExperimentSettings*>(control->CreateSettings(1, false));
        ASSERT_EQ(control->SetCurrentSettings(1), Error::Ok);
    }
    void TearDown() override
    {
        // The pointer is still null if setup failed before the control was installed. Shutdown
        // comes before the base teardown because the control runs on what the fixture provides.
        if (control != nullptr)
            control->Shutdown();
        RepositoryRunFixture::TearDown();
    }

    KavriSensor* PlugAndAnnounce(int sensorID)
    {
        // Plug hands the interface back through this reference. It is not needed afterwards, as
        // these tests feed no measurements.
        KavriSensorTest::FeedingInterface* iface = nullptr;
        KavriSensor* sensor = Plug(iface, sensorID);
        settings->OnSensorAdded(sensor);
        return sensor;
    }

    RateRequestControl* control = nullptr;
    ZExperimentSettings* settings = nullptr;
};

// Comparing by text makes the unit count too, so 20 Hz and 0.05 s differ here although they are
// the same rate.
QString RateText(const SamplingRate& rate)
{
    return rate.toString();
}

struct OnlySensorCase
{
    const char* name;
    int sensorID;
    SamplingRate common;
};

class SensorRateOnlySensorTest : public SensorRateHardwareTest,
                                 public ::testing::WithParamInterface<OnlySensorCase>
{
};

TEST_P(SensorRateOnlySensorTest, TheOnlySensorSetsTheCommonRateToItsDefaultAndBecomesActiveAndTarget)
{
    KavriSensor* sensor = PlugAndAnnounce(GetParam().sensorID);

    EXPECT_EQ(RateText(settings->GetCommonSamplingRate()), RateText(GetParam().common));
    EXPECT_EQ(settings->GetActiveSensor(), static_cast<Vorlan::ISensorInfo*>(sensor));
    EXPECT_EQ(settings->GetTargetSensor(), sensor->GetEUID());
    EXPECT_FALSE(settings->GetUseCommonSamplingRate());
    EXPECT_EQ(settings->GetSensorSettings().mSettings.size(), 1);
}

// The catalogue gives both defaults in hertz, but the set reports them differently: a period of
// one second reads as 1 Hz, while 0.05 s stays a period. The test names come from the case names,
// which must therefore be valid in a gtest name.
INSTANTIATE_TEST_SUITE_P(
    Defaults, SensorRateOnlySensorTest,
    ::testing::Values(OnlySensorCase{"OneSecondIsOneHertz", 5101, {1.0, ZData::UnitType::Hertz}},
                      OnlySensorCase{"TwentyHertzStaysAPeriod", 5102, {0.05, ZData::UnitType::Seconds}}),
    [](const ::testing::TestParamInfo<OnlySensorCase>& info) { return std::string(info.param.name); });

TEST_F(SensorRateHardwareTest,
       RemovingTheLastConnectedSensorReturnsToTheCommonRateAndReAddingBringsItsSettingsBack)
{
    KavriSensor* sensor = PlugAndAnnounce(5102);
    // Kept so that the entry can be compared by address once the sensor is back.
    ISensorSettings* entry = settings->GetActiveSensorSettings();
    ASSERT_NE(entry, nullptr);

    // The hardware drops the sensor before the set is told, so no sensor is connected any more
    // when the set reacts.
    ASSERT_TRUE(hardware->RemoveSensor(sensor, true, nullptr));
    settings->OnSensorRemoved(sensor);

    EXPECT_TRUE(settings->GetUseCommonSamplingRate());
    EXPECT_EQ(settings->GetActiveSensor(), nullptr);
    EXPECT_TRUE(settings->GetSensorSettings().mSettings.isEmpty());

    settings->OnSensorAdded(sensor);
    // The very same object must return. The set therefore has to hold on to a removed sensor's
    // settings, even though they no longer show in its map.
    EXPECT_EQ(settings->GetSensorSettings().Find(sensor->GetEUID()), entry);
}

// Counts a settings set's notices that its sensor settings changed.
class SensorSettingsNoticeCounter : public ZEventHandlerHost
{
public:
    explicit SensorSettingsNoticeCounter(IExperimentSettings& set)
    {
        set.SensorSettingsChanged.AddDelegate(MakeDelegate(this, &SensorSettingsNoticeCounter::On));
    }
    void On(IExperimentSettings&, const ZExperimentSettingsEventArgs&) { ++count; }
    int count = 0;
};

TEST_F(SensorRateHardwareTest, ASensorThatCannotChangeItsRateGetsNoSettingsButIsStillAnnounced)
{
    SensorSettingsNoticeCounter notices{*settings};
    KavriSensor* gate = PlugAndAnnounce(5103);
    ASSERT_FALSE(gate->CanChangeSampleRate());

    // Find answers null for such a sensor although it is connected, so callers have to expect
    // that. The notice is still raised once.
    EXPECT_EQ(settings->GetSensorSettings().Find(gate->GetEUID()), nullptr);
    EXPECT_EQ(notices.count, 1);
}

TEST_F(SensorRateHardwareTest, WhenExactlyOneSensorIsLeftOnItBecomesTheActiveSensor)
{
    KavriSensor* slow = PlugAndAnnounce(5101);
    KavriSensor* quick = PlugAndAnnounce(5102);
    ASSERT_EQ(settings->GetSensorSettings().mSettings.size(), 2);

    // The sensor is switched off before the set hears of it, which leaves the quick one as the
    // only sensor still on when the set picks its active sensor.
    slow->SetSensorTurnedOn(false);
    settings->OnSensorTurnedOnOrOff(slow, false);

    EXPECT_EQ(settings->GetActiveSensor(), static_cast<Vorlan::ISensorInfo*>(quick));
    EXPECT_FALSE(settings->GetUseCommonSamplingRate());
}

TEST_F(SensorRateHardwareTest, WithoutASensorOnTheDefaultIsTwentyHertzAndEveryRungIsValid)
{
    EXPECT_EQ(RateText(ZExperimentSettings::GetDefaultCommonSamplingRate()),
              RateText(SamplingRate(20.0, ZData::UnitType::Hertz)));
    settings->UpdateValidCommonSamplingRates();
    EXPECT_EQ(settings->GetValidCommonSamplingRates().size(), 60);

    PlugAndAnnounce(5101);
    // There is no second call to UpdateValidCommonSamplingRates, so the list must already be up to
    // date once the sensor is announced. It ends with the fastest rate, here 100 Hz.
    const QList<SamplingRate> valid = settings->GetValidCommonSamplingRates();
    ASSERT_FALSE(valid.isEmpty());
    EXPECT_EQ(RateText(valid.last()), RateText(SamplingRate(100.0, ZData::UnitType::Hertz)))
        << "the sensor's fastest rate bounds the list";
}

TEST_F(SensorRateHardwareTest, ApplyingARateInIdleSetsEachSensorAndAnswersThePeriodTaken)
{
    KavriSensor* quick = PlugAndAnnounce(5102);
    Vorlan::SensorCollection group{quick};
    SamplingRate rate{10.0, ZData::UnitType::Hertz};

    // The rate is both input and output: 10 Hz goes in and the sensor's period of 0.1 s comes
    // back. A return of 0 means success.
    EXPECT_EQ(settings->SetSamplingRate(group, rate), 0);

    EXPECT_DOUBLE_EQ(quick->GetSamplePeriod(true), 0.1);
    EXPECT_EQ(RateText(rate), RateText(SamplingRate(0.1, ZData::UnitType::Seconds)));
    EXPECT_EQ(RateText(settings->GetActiveSensorSettings()->GetSamplingRate()), RateText(rate));

    control->PutInState(State::Recording);
    SamplingRate refused{50.0, ZData::UnitType::Hertz};
    // Had this request been applied, the period would have dropped to 0.02 s.
    settings->SetSamplingRate(group, refused);
    EXPECT_DOUBLE_EQ(quick->GetSamplePeriod(true), 0.1) << "rates stay while recording";
}

// Writes down experiment control's rate notices; may refuse or nest a change from the first notice.
class RateNoticeLog : public ZEventHandlerHost
{
public:
    explicit RateNoticeLog(IExperimentControl& control) : mControl(control)
    {
        control.SamplingRateChanging.AddDelegate(MakeDelegate(this, &RateNoticeLog::OnChanging));
        control.SamplingRateChanged.AddDelegate(MakeDelegate(this, &RateNoticeLog::OnChanged));
    }
    void OnChanging(IExperimentControl&, ZSamplingRateEventArgs& args)
    {
        log << QStringLiteral("Changing %1").arg(args.Rate.toString());
        if (cancelFor == args.Sensor)
            args.Cancel = true;
        // The nested request is made while the outer one is still running, and its answer is kept
        // for the test. If it were let through, it would raise this same notice again and never
        // end.
        if (nest)
        {
            SamplingRate again{5.0, ZData::UnitType::Hertz};
            nestedResults << mControl.SetSamplingRate(again, this);
        }
    }
    void OnChanged(IExperimentControl&, ZSamplingRateEventArgs& args)
    {
        log << QStringLiteral("Changed %1").arg(args.Rate.toString());
    }

    QStringList log;
    ExperimentUID cancelFor;
    bool nest = false;
    QList<int> nestedResults;

private:
    IExperimentControl& mControl;
};

TEST_F(SensorRateHardwareTest, ARateChangeWhileMonitoringIsAnnouncedBeforeAndAfter)
{
    KavriSensor* quick = PlugAndAnnounce(5102);
    control->PutInState(State::Monitoring);
    RateNoticeLog notices{*control};
    SamplingRate rate{10.0, ZData::UnitType::Hertz};
    // Only the address of this variable is used, to stand for whoever asks for the change.
    int sender = 0;

    EXPECT_EQ(control->SetSamplingRate(rate, &sender), Error::Ok);

    // The sensor's period is read back after the change, so the second notice is held against the
    // rate really in effect. The first notice already carries 0.1 s rather than the 10 Hz asked
    // for.
    const QString taken = SamplingRate(quick->GetSamplePeriod(true), ZData::UnitType::Seconds).toString();
    EXPECT_EQ(notices.log,
              (QStringList{
                  QStringLiteral("Changing %1").arg(SamplingRate(0.1, ZData::UnitType::Seconds).toString()),
                  QStringLiteral("Changed %1").arg(taken)}));
    SamplingRate last;
    // A default-constructed ID names no particular sensor, and the answer is the rate that was
    // just taken.
    control->GetLastSamplingRate(ExperimentUID(), last);
    EXPECT_EQ(last.toString(), taken);
}

TEST_F(SensorRateHardwareTest, RateChangesAreIgnoredWhileCollectingOrReplayingAndAllowedAfterwards)
{
    KavriSensor* quick = PlugAndAnnounce(5102);
    RateNoticeLog notices{*control};
    for (State::Enum busy : {State::Waiting, State::Recording, State::Playback})
    {
        control->PutInState(busy);
        SamplingRate rate{10.0, ZData::UnitType::Hertz};
        EXPECT_EQ(control->SetSamplingRate(rate, &notices), Error::Ignored) << busy;
    }
    // The refusal comes before any notice, so handlers never hear of these requests, and the
    // sensor keeps its default of 0.05 s.
    EXPECT_TRUE(notices.log.isEmpty());
    EXPECT_DOUBLE_EQ(quick->GetSamplePeriod(true), 0.05);

    // The same request succeeds once the state is Idle, which shows that only the state stood in
    // its way.
    control->PutInState(State::Idle);
    SamplingRate rate{10.0, ZData::UnitType::Hertz};
    EXPECT_EQ(control->SetSamplingRate(rate, &notices), Error::Ok);
    EXPECT_DOUBLE_EQ(quick->GetSamplePeriod(true), 0.1);
}

TEST_F(SensorRateHardwareTest, AHandlerThatRefusesTheChangeGetsNoSecondNoticeAndTheSensorKeepsItsRate)
{
    KavriSensor* quick = PlugAndAnnounce(5102);
    RateNoticeLog notices{*control};
    notices.cancelFor = quick->GetEUID();
    SamplingRate rate{10.0, ZData::UnitType::Hertz};

    EXPECT_EQ(control->SetSamplingRate(rate, &notices), Error::Ignored);

    // The single entry is the notice before the change. After a refusal there is no Changed
    // notice, as nothing was changed.
    EXPECT_EQ(notices.log.size(), 1);
    EXPECT_TRUE(notices.log.first().startsWith(QStringLiteral("Changing")));
    EXPECT_DOUBLE_EQ(quick->GetSamplePeriod(true), 0.05);
}

TEST_F(SensorRateHardwareTest, AChangeAskedForFromWithinAChangeIsRefused)
{
    PlugAndAnnounce(5102);
    RateNoticeLog notices{*control};
    notices.nest = true;
    SamplingRate rate{10.0, ZData::UnitType::Hertz};

    EXPECT_EQ(control->SetSamplingRate(rate, &notices), Error::Ok);

    // One sensor means one Changing notice and so one nested request. It gets NotSupported, while
    // the outer request still ends with Ok.
    EXPECT_EQ(notices.nestedResults, QList<int>{Error::NotSupported});
}

TEST_F(SensorRateHardwareTest, ARefusedSensorIsReportedAfterTheOthersAreChanged)
{
    KavriSensor* slow = PlugAndAnnounce(5101);
    KavriSensor* quick = PlugAndAnnounce(5102);
    RateNoticeLog notices{*control};
    notices.cancelFor = slow->GetEUID();
    SamplingRate rate{10.0, ZData::UnitType::Hertz};

    // Ignored does not mean that nothing happened: the slow sensor stays at 1 s, but the quick one
    // goes from 0.05 s to 0.1 s. One refusal is enough to decide the answer for the whole request.
    EXPECT_EQ(control->SetSamplingRate(rate, &notices), Error::Ignored);

    EXPECT_DOUBLE_EQ(slow->GetSamplePeriod(true), 1.0);
    EXPECT_DOUBLE_EQ(quick->GetSamplePeriod(true), 0.1) << "the sensor after the refused one still changes";
}
} // namespace
