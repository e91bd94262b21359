/*
 * Tests how one sensor's settings choose, limit, share, save and step a sampling rate. A fake
 * sensor with adjustable limits stands in for the hardware and notes what is written to it, so the
 * rate asked for can be told from the rate kept. The first tests build settings directly on that
 * sensor. The fixture near the end instead places an entry in the current settings set of a
 * started experiment control, hands hardware events to that set, and checks both the entry and the
 * change events raised. Periods are in seconds, so a faster rate is a smaller number.
 */
#include "ExperimentControlTestSupport.h"
#include "SamplingRateOrder.h"
#include "SensorEventArgs.h"
#include "VorlanManagerTestDouble.h"
#include "ZExperimentSettings.h"
#include "ZSensorSettings.h"
#include <QDomDocument>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

using namespace ExperimentControls;

namespace
{
// A sensor whose answers are plain public fields, so a test can change a limit or capability
// halfway through and see how existing settings react.
class SensorSettingsTestSensor : public KavriTest::FakeSensor
{
public:
    Vorlan::SensorCollection GetSensorsWithAssociatedSampleRates() const override { return partners; }
    double GetDefaultSamplePeriod() const override { return defaultPeriod; }
    double GetSlowestSamplePeriod() override { return slowest; }
    double GetFastestSamplePeriod(bool, bool) override { return fastest; }
    bool SupportsZeroOnStart() override { return zeroable; }
    void ZeroSensor() override { ++zeroed; }
    bool CanChangeSampleRate() const override { return changeable; }
    // The hardware keeps the period on a 0.002 s grid.
    bool SetSamplePeriod(double period) override
    {
        // The requested period is noted before rounding, while `current` holds what the grid
        // allows. 0.033 s is 16.5 steps of 0.002 s, which rounds to 17 steps, so 0.034 s is kept.
        written.push_back(period);
        current = std::round(period / 0.002) * 0.002;
        return false;
    }
    double GetSamplePeriod(bool) override { return current; }

    Vorlan::SensorCollection partners;
    double defaultPeriod = 1.0;
    // The slowest limit is the larger number because these are periods: the defaults span 2 s per
    // sample to 0.01 s, which is 100 Hz.
    double slowest = 2.0;
    double fastest = 0.01;
    bool zeroable = true;
    bool changeable = true;
    int zeroed = 0;
    double current = 1.0;
    std::vector<double> written;
};

// Expected texts go through the same `toString` as the actual rates, so the tests do not depend on
// how a rate is worded.
QString RateText(double value, ZData::UnitType::Enum unit)
{
    return SamplingRate(value, unit).toString();
}

TEST(ZSensorSettingsTest, StartsAtTheDefaultPeriodAndAcceptsTheRungsBetweenTheSensorsLimits)
{
    ZExperimentSettings::Initialize();
    SensorSettingsTestSensor sensor;
    ZSensorSettings oneSecond{3, &sensor};
    // The default period of 1.0 s is expected as the equal rate of 1 Hz.
    EXPECT_EQ(oneSecond.GetSamplingRate().toString(), RateText(1.0, ZData::UnitType::Hertz));
    const QList<SamplingRate> valid = oneSecond.GetValidSamplingRates();
    // The list runs from slowest to fastest and includes both limits, 2 s at the front and 100 Hz
    // at the back. Other tests rely on this order when they take `first()` or `last()`.
    ASSERT_EQ(valid.size(), 10);
    EXPECT_EQ(valid.first().toString(), RateText(2.0, ZData::UnitType::Seconds));
    EXPECT_EQ(valid.last().toString(), RateText(100.0, ZData::UnitType::Hertz));

    sensor.defaultPeriod = 0.05;
    // A slowest period of 0 means no lower bound, so the list then begins at the 24 hour rung
    // instead of being empty.
    sensor.slowest = 0.0;
    ZSensorSettings unbounded{3, &sensor};
    EXPECT_EQ(unbounded.GetSamplingRate().toString(), RateText(0.05, ZData::UnitType::Seconds));
    EXPECT_EQ(unbounded.GetValidSamplingRates().first().toString(), RateText(24.0, ZData::UnitType::Hours));
}

TEST(ZSensorSettingsTest, RelatedSettingsShareARateAndForgetADestroyedPartner)
{
    ZExperimentSettings::Initialize();
    KavriTest::VorlanManagerTestDouble hardware;
    SensorSettingsTestSensor first;
    SensorSettingsTestSensor second;
    // The partner needs an identity of its own, since settings are looked up by the sensor's
    // identifier.
    second.euid = ExperimentUID::FromString(QStringLiteral("{5e5e5e5e-0000-0000-0000-000000000002}"));
    first.partners = {&second};
    hardware.sensors = {&first, &second};

    ZSensorSettings own{1, &first};
    auto partner = std::make_unique<ZSensorSettings>(1, &second);
    // One call links both sides: each entry then lists the other, although only `first` names a
    // partner sensor.
    own.AddRelatedSensor(partner.get());
    ASSERT_EQ(own.GetRelatedSensors().size(), 1);
    ASSERT_EQ(partner->GetRelatedSensors().size(), 1);

    // Setting the rate on the partner has to reach `own`, which was not touched directly.
    partner->SetSamplingRate(SamplingRate(50.0, ZData::UnitType::Hertz), false);
    EXPECT_EQ(own.GetSamplingRate().toString(), RateText(50.0, ZData::UnitType::Hertz));

    // Destroying the partner must take it out of `own`'s list. Otherwise the next rate change
    // would be passed on through a dangling pointer.
    partner.reset();
    EXPECT_TRUE(own.GetRelatedSensors().isEmpty());
    own.SetSamplingRate(SamplingRate(10.0, ZData::UnitType::Hertz), false);
    EXPECT_EQ(own.GetSamplingRate().toString(), RateText(10.0, ZData::UnitType::Hertz));
}

// The result is true whether or not the rate was cut, so a caller has to compare the rate itself
// to learn if it changed.
TEST(ZSensorSettingsTest, TruncatingCutsToTheSlowestOrFastestPeriodAndAlwaysSucceeds)
{
    SensorSettingsTestSensor sensor;
    ZSensorSettings settings{1, &sensor};
    // 10 s is slower than the 2 s limit and becomes 2 s. Below, 1 kHz is 0.001 s, faster than the
    // 0.01 s limit, and becomes 0.01 s. 20 Hz is 0.05 s, lies between them and stays as it was.
    SamplingRate slow(10.0, ZData::UnitType::Seconds);
    EXPECT_TRUE(settings.TruncateSamplingRate(slow));
    EXPECT_EQ(slow.toString(), RateText(2.0, ZData::UnitType::Seconds));
    SamplingRate fast(1.0, ZData::UnitType::KiloHertz);
    EXPECT_TRUE(settings.TruncateSamplingRate(fast));
    EXPECT_EQ(fast.toString(), RateText(0.01, ZData::UnitType::Seconds));
    SamplingRate inside(20.0, ZData::UnitType::Hertz);
    EXPECT_TRUE(settings.TruncateSamplingRate(inside));
    EXPECT_EQ(inside.toString(), RateText(20.0, ZData::UnitType::Hertz));
}

TEST(ZSensorSettingsTest, ZeroingAndWritingThroughReachOnlyASensorTheHardwareKnows)
{
    ZExperimentSettings::Initialize();
    KavriTest::VorlanManagerTestDouble hardware;
    SensorSettingsTestSensor sensor;
    ZSensorSettings settings{1, &sensor};

    // The hardware double lists no sensors yet, so zeroing is refused although the sensor itself
    // supports it.
    EXPECT_FALSE(settings.GetCanZeroSensor());
    settings.ZeroSensor();
    // The entry still takes the rate, cut from 10 s to the 2 s limit, but nothing is written to a
    // sensor that the hardware does not list.
    settings.InternalSetSamplingRate(SamplingRate(10.0, ZData::UnitType::Seconds), true);
    EXPECT_EQ(settings.GetSamplingRate().toString(), RateText(2.0, ZData::UnitType::Seconds));
    EXPECT_EQ(sensor.zeroed, 0);
    EXPECT_TRUE(sensor.written.empty());

    hardware.sensors = {&sensor};
    // Being listed is not enough either: the sensor must also support zeroing, and `ZeroSensor`
    // does nothing when it does not.
    sensor.zeroable = false;
    EXPECT_FALSE(settings.GetCanZeroSensor());
    settings.ZeroSensor();
    EXPECT_EQ(sensor.zeroed, 0);
    sensor.zeroable = true;
    EXPECT_TRUE(settings.GetCanZeroSensor());
    settings.ZeroSensor();
    EXPECT_EQ(sensor.zeroed, 1);

    // Truncated to the fastest period, written, and read back as the hardware keeps it.
    settings.InternalSetSamplingRate(SamplingRate(1.0, ZData::UnitType::KiloHertz), true);
    EXPECT_EQ(sensor.written, std::vector<double>({0.01}));
    settings.InternalSetSamplingRate(SamplingRate(0.033, ZData::UnitType::Seconds), true);
    // The sensor is asked for 0.033 s exactly, but the entry ends up with the 0.034 s read back
    // from it, so the settings show the period really in use.
    EXPECT_DOUBLE_EQ(sensor.written.back(), 0.033);
    EXPECT_NEAR(settings.GetSamplingRate().toSeconds().GetRealOrNaN(), 0.034, 1e-12);
    // With false as the second argument the entry changes without a write, so the count stays at
    // the two earlier writes.
    settings.InternalSetSamplingRate(SamplingRate(20.0, ZData::UnitType::Hertz), false);
    EXPECT_EQ(sensor.written.size(), 2u);
    EXPECT_EQ(settings.GetSamplingRate().toString(), RateText(20.0, ZData::UnitType::Hertz));
}

TEST(ZSensorSettingsTest, SavesItsRatesAndSensorAndReadsThemBack)
{
    ZExperimentSettings::Initialize();
    SensorSettingsTestSensor sensor;
    ZSensorSettings saved{1, &sensor};
    saved.SetSamplingRate(SamplingRate(0.05, ZData::UnitType::Seconds), false);
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("SensorSettings"));
    saved.Save(element);
    // The rate is saved as a bare number and the unit as its numeric code, 256 for seconds.
    EXPECT_EQ(element.attribute(QStringLiteral("SamplingRate")), QStringLiteral("0.05"));
    EXPECT_EQ(element.attribute(QStringLiteral("Units")), QStringLiteral("256"));
    // With no separate true rate held, the file gets 0 with unit -1.
    EXPECT_EQ(element.attribute(QStringLiteral("TrueSamplingRate")), QStringLiteral("0"));
    EXPECT_EQ(element.attribute(QStringLiteral("TrueUnits")), QStringLiteral("-1"));
    EXPECT_EQ(ExperimentUID::FromString(element.attribute(QStringLiteral("SensorUid"))), sensor.euid);

    // Opens the element on a disconnected sensor while the entry is marked connected. The saved
    // rate comes back, and saving again still writes no true rate.
    sensor.connected = false;
    ZSensorSettings opened{1, &sensor};
    opened.SetIsConnected(true);
    opened.Open(element);
    EXPECT_EQ(opened.GetSamplingRate().toString(), RateText(0.05, ZData::UnitType::Seconds));
    QDomElement again = document.createElement(QStringLiteral("SensorSettings"));
    opened.Save(again);
    EXPECT_EQ(again.attribute(QStringLiteral("TrueUnits")), QStringLiteral("-1"));
}

// One row: the two attribute texts as they stand in the document, then the value and unit code
// expected after reading, then the name of the test case.
struct SensorSettingsOpenCase
{
    const char* rate;
    const char* units;
    double value;
    int unit;
    const char* name;
};

class SensorSettingsOpenTable : public ::testing::TestWithParam<SensorSettingsOpenCase>
{
};

// Document input: whatever the attributes say, the rate read is a finite number with a unit code.
TEST_P(SensorSettingsOpenTable, ReadsABoundedRate)
{
    const SensorSettingsOpenCase& k = GetParam();
    SensorSettingsTestSensor sensor;
    ZSensorSettings settings{1, &sensor};
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("SensorSettings"));
    element.setAttribute(QStringLiteral("SamplingRate"), QString::fromLatin1(k.rate));
    element.setAttribute(QStringLiteral("Units"), QString::fromLatin1(k.units));
    settings.Open(element);
    // NaN compares unequal to everything, so this equality also proves that the rate read is a
    // number.
    EXPECT_EQ(settings.GetSamplingRate().GetRealOrNaN(), k.value);
    EXPECT_EQ(int(settings.GetSamplingRate().GetUnit()), k.unit);
}

// A rate that is not a number, is NaN, overflows a double or is negative reads as 0 and keeps its
// unit. An empty unit falls back to 256, a unit in words reads as 0, and one too large for an int
// reads as -1; in these cases the rate is kept.
INSTANTIATE_TEST_SUITE_P(Attributes, SensorSettingsOpenTable,
                         ::testing::Values(SensorSettingsOpenCase{"20", "7936", 20.0, 7936, "RateAndUnit"},
                                           SensorSettingsOpenCase{"0.5", "", 0.5, 256, "NoUnit"},
                                           SensorSettingsOpenCase{"0", "-1", 0.0, -1, "ZeroRate"},
                                           SensorSettingsOpenCase{"fast", "256", 0.0, 256, "RateNotANumber"},
                                           SensorSettingsOpenCase{"nan", "256", 0.0, 256, "RateNaN"},
                                           SensorSettingsOpenCase{"1e999", "256", 0.0, 256, "RateOverflows"},
                                           SensorSettingsOpenCase{"-3", "256", 0.0, 256, "NegativeRate"},
                                           SensorSettingsOpenCase{"1", "hertz", 1.0, 0, "UnitNotANumber"},
                                           SensorSettingsOpenCase{"1", "99999999999", 1.0, -1,
                                                                  "UnitBeyondTheIntegers"}),
                         [](const ::testing::TestParamInfo<SensorSettingsOpenCase>& info)
                         { return std::string(info.param.name); });

// Puts one entry for the fake sensor into the current settings set and collects the set
// identifiers carried by its change events.
class SensorRateFollowingFixture : public ExperimentControlTest::StartedExperimentControlFixture,
                                   public ZEventHandlerHost
{
protected:
    void SetUp() override
    {
        StartedExperimentControlFixture::SetUp();
        current = dynamic_cast<ZExperimentSettings*>(control->GetCurrentSettings());
        ASSERT_NE(current, nullptr);
        // 0.05 s equals the entry's 20 Hz, so sensor and entry agree before a test changes one of
        // them.
        sensor.current = 0.05;
        entry = new ZSensorSettings(current->GetID(), &sensor);
        entry->SetSamplingRate(SamplingRate(20.0, ZData::UnitType::Hertz), false);
        Entries(*current).insert(sensor.GetEUID(), entry);
        // Subscribed after the entry is prepared, so `changes` holds just what the test itself
        // causes.
        current->SensorSettingsChanged.AddDelegate(
            MakeDelegate(this, &SensorRateFollowingFixture::OnChanged));
    }
    void TearDown() override
    {
        // The delegate comes off before the base teardown, while the settings set is still there
        // to be reached.
        current->SensorSettingsChanged.RemoveDelegate(
            MakeDelegate(this, &SensorRateFollowingFixture::OnChanged));
        StartedExperimentControlFixture::TearDown();
    }
    static QMap<ExperimentUID, ISensorSettings*>& Entries(ZExperimentSettings& settings)
    {
        // The collection is handed out as const, so the cast is needed to insert entries directly,
        // without the set creating them from listed sensors.
        return const_cast<SensorSettingsCollection&>(settings.GetSensorSettings()).mSettings;
    }
    void OnChanged(IExperimentSettings&, const ZExperimentSettingsEventArgs& args)
    {
        changes.push_back(args.SettingsID);
    }

    SensorSettingsTestSensor sensor;
    ZExperimentSettings* current = nullptr;
    ZSensorSettings* entry = nullptr;
    std::vector<unsigned int> changes;
};

TEST_F(SensorRateFollowingFixture, TheCurrentSetTakesTheHardwaresRateInItsOwnUnit)
{
    // The sensor reports 0.1 s. The entry is kept in hertz, so it must become 10 Hz rather than
    // 0.1 s.
    sensor.current = 0.1;
    Vorlan::SensorEventArgs args{&sensor};
    current->OnSensorSampleRateChanged(*hardware, args);
    EXPECT_EQ(entry->GetSamplingRate().GetUnit(), ZData::UnitType::Hertz);
    EXPECT_NEAR(entry->GetSamplingRate().GetRealOrNaN(), 10.0, 1e-9);
    EXPECT_EQ(changes, std::vector<unsigned int>({current->GetID()}));

    // Another set ignores it.
    ZExperimentSettings other{current->GetID() + 100};
    auto* otherEntry = new ZSensorSettings(other.GetID(), &sensor);
    otherEntry->SetSamplingRate(SamplingRate(20.0, ZData::UnitType::Hertz), false);
    Entries(other).insert(sensor.GetEUID(), otherEntry);
    // Following the sensor would turn this entry into 2 Hz. It stays at 20 Hz because `other` is
    // not the current set.
    sensor.current = 0.5;
    other.OnSensorSampleRateChanged(*hardware, args);
    EXPECT_EQ(otherEntry->GetSamplingRate().toString(), RateText(20.0, ZData::UnitType::Hertz));
}

TEST_F(SensorRateFollowingFixture, ALowerTopRateMovesTheEntryDownAndAnUnchangeableSensorIsIgnored)
{
    Vorlan::SensorEventArgs args{&sensor};
    // The new top of 0.02 s is 50 Hz. The entry's 20 Hz is still allowed and stays, but the list
    // of valid rates now ends at 50 Hz.
    sensor.fastest = 0.02;
    current->OnSensorMaxSampleRateChanged(*hardware, args);
    EXPECT_EQ(entry->GetSamplingRate().toString(), RateText(20.0, ZData::UnitType::Hertz));
    EXPECT_EQ(entry->GetValidSamplingRates().last().toString(), RateText(50.0, ZData::UnitType::Hertz));

    // A top period of 0.1 s is slower than the entry's 0.05 s, so the entry is moved down to it
    // and now reads in seconds instead of hertz.
    sensor.fastest = 0.1;
    current->OnSensorMaxSampleRateChanged(*hardware, args);
    EXPECT_EQ(entry->GetSamplingRate().toString(), RateText(0.1, ZData::UnitType::Seconds));
    EXPECT_EQ(changes.size(), 2u);

    // A limit of 1 s would force the entry down again, but for a sensor whose rate cannot be
    // changed the event is dropped and no change is raised.
    sensor.changeable = false;
    sensor.fastest = 1.0;
    current->OnSensorMaxSampleRateChanged(*hardware, args);
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(SensorRateFollowingFixture, StepsAlongItsValidRungsThroughItsSettingsSet)
{
    // Stepping goes through a set experiment control keeps.
    ASSERT_NE(control->CreateSettings(1, false), nullptr);
    ASSERT_EQ(control->SetCurrentSettings(1), Error::Ok);
    auto* owner = dynamic_cast<ZExperimentSettings*>(control->GetSettings(1));
    ASSERT_NE(owner, nullptr);
    // The new set cloned the current set's entry; this test's own entry takes its place.
    delete Entries(*owner).take(sensor.GetEUID());
    // The entry carries set number 1, the identifier under which experiment control holds `owner`,
    // so that stepping finds this set.
    entry = new ZSensorSettings(1, &sensor);
    entry->SetSamplingRate(SamplingRate(20.0, ZData::UnitType::Hertz), false);
    Entries(*owner).insert(sensor.GetEUID(), entry);
    hardware->sensors = {&sensor};
    ASSERT_TRUE(entry->CanIncreaseSamplingRate());
    ASSERT_TRUE(entry->CanDecreaseSamplingRate());
    entry->IncreaseSamplingRate();
    EXPECT_TRUE(
        SamplingRateOrder::Slower(SamplingRate(20.0, ZData::UnitType::Hertz), entry->GetSamplingRate()));

    // At the fastest rung an increase must leave the rate alone, while a decrease still moves it
    // one way down.
    entry->SetSamplingRate(entry->GetValidSamplingRates().last(), false);
    EXPECT_FALSE(entry->CanIncreaseSamplingRate());
    const SamplingRate top = entry->GetSamplingRate();
    entry->IncreaseSamplingRate();
    EXPECT_EQ(entry->GetSamplingRate().toString(), top.toString());
    entry->DecreaseSamplingRate();
    EXPECT_TRUE(SamplingRateOrder::Slower(entry->GetSamplingRate(), top));

    // The front of the list is the slowest rung, the mirror case where no decrease is left.
    entry->SetSamplingRate(entry->GetValidSamplingRates().first(), false);
    EXPECT_FALSE(entry->CanDecreaseSamplingRate());
}
} // namespace
