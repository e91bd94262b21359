#include "VorlanManagerTestDouble.h"
#include "ZExperimentSettings.h"
#include "ZSensorSettings.h"
#include <gtest/gtest.h>
#include <memory>

using namespace ExperimentControls;

namespace
{
class SensorSettingsTestSensor : public KavriTest::FakeSensor
{
public:
    Vorlan::SensorCollection GetSensorsWithAssociatedSampleRates() const override { return partners; }
    double GetDefaultSamplePeriod() const override { return defaultPeriod; }
    double GetSlowestSamplePeriod() override { return slowest; }
    double GetFastestSamplePeriod(bool, bool) override { return fastest; }

    Vorlan::SensorCollection partners;
    double defaultPeriod = 1.0;
    double slowest = 2.0;
    double fastest = 0.01;
};

QString RateText(double value, ZData::UnitType::Enum unit)
{
    return SamplingRate(value, unit).toString();
}

TEST(ZSensorSettingsTest, StartsAtTheDefaultPeriodAndAcceptsTheRungsBetweenTheSensorsLimits)
{
    ZExperimentSettings::Initialize();
    SensorSettingsTestSensor sensor;
    ZSensorSettings oneSecond{3, &sensor};
    EXPECT_EQ(oneSecond.GetSamplingRate().toString(), RateText(1.0, ZData::UnitType::Hertz));
    const QList<SamplingRate> valid = oneSecond.GetValidSamplingRates();
    ASSERT_EQ(valid.size(), 10);
    EXPECT_EQ(valid.first().toString(), RateText(2.0, ZData::UnitType::Seconds));
    EXPECT_EQ(valid.last().toString(), RateText(100.0, ZData::UnitType::Hertz));

    sensor.defaultPeriod = 0.05;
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
    second.euid = ExperimentUID::FromString(QStringLiteral("{5e5e5e5e-0000-0000-0000-000000000002}"));
    first.partners = {&second};
    hardware.sensors = {&first, &second};

    ZSensorSettings own{1, &first};
    auto partner = std::make_unique<ZSensorSettings>(1, &second);
    own.AddRelatedSensor(partner.get());
    ASSERT_EQ(own.GetRelatedSensors().size(), 1);
    ASSERT_EQ(partner->GetRelatedSensors().size(), 1);

    partner->SetSamplingRate(SamplingRate(50.0, ZData::UnitType::Hertz), false);
    EXPECT_EQ(own.GetSamplingRate().toString(), RateText(50.0, ZData::UnitType::Hertz));

    partner.reset();
    EXPECT_TRUE(own.GetRelatedSensors().isEmpty());
    own.SetSamplingRate(SamplingRate(10.0, ZData::UnitType::Hertz), false);
    EXPECT_EQ(own.GetSamplingRate().toString(), RateText(10.0, ZData::UnitType::Hertz));
}

TEST(ZSensorSettingsTest, TruncatingCutsToTheSlowestOrFastestPeriodAndAlwaysSucceeds)
{
    SensorSettingsTestSensor sensor;
    ZSensorSettings settings{1, &sensor};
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
} // namespace
