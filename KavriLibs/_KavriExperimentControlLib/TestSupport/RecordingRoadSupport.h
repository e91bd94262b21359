#pragma once
#include "DigitalLoggerTestSupport.h"
#include "ExperimentControlTestSupport.h"
#include "FakeVantixDevice.h"
#include "RepositoryRunFixture.h"
#include "SensorTestSupport.h"
#include "VantixDriver.h"
#include "VantixInterface.h"
#include "ZSensorMeasurement.h"
#include "ICondition.h"
#include "IExperimentSettings.h"
#include "Namespace.h"
#include "ZDataSet.h"
#include "ZExperimentSettings.h"
#include "ZNamespaceFactory.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// The walk a motion sensor sees on the record road and the experiment control that records it, shared
// by the road's tests on every carrier and by the game's tests.
namespace RecordingRoad
{
constexpr double kRoadPeriod = 0.05;
constexpr int kRoadLoggerProduct = 3;
constexpr int kRoadMotionSensor = 1130;

// Where the walker stands (metres) at a time (seconds) of the sensor's clock.
using Walk = std::function<double(double)>;

// 0.5 m to 2.5 m over 10 s.
inline double RoadWalk(double seconds)
{
    return 0.5 + 2.0 * seconds / 10.0;
}

// The walk's echo `index` as whole microseconds of echo time.
inline int RoadEchoAt(int index, const Walk& walk = RoadWalk)
{
    return int(std::lround(walk(index * kRoadPeriod) * 1e6 / 343.0));
}

// The position the sensor reports for echo `index`: half the round trip, corrected for the motion
// until the next echo (the sensor's own correction at periods below 0.5 s).
inline double RoadPositionAt(int index, double speedOfSound, const Walk& walk = RoadWalk)
{
    const double t0 = 2.0 * RoadEchoAt(index, walk) / 1e6;
    const double t1 = 2.0 * RoadEchoAt(index + 1, walk) / 1e6;
    return (1.0 - (t1 - t0) / (2.0 * kRoadPeriod + t1 - t0)) * 0.5 * t0 * speedOfSound;
}

inline QByteArray RoadInt32(int value)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// One stream block of a port: its header, then the port's records.
inline QByteArray RoadStreamBlock(int port, const QByteArray& data)
{
    QByteArray block;
    block.append(char(0xC3))
        .append(char(port))
        .append(char(data.size() & 0xFF))
        .append(char(data.size() >> 8));
    return block + data;
}

// One stream block of port 0 with the walk's echoes from `first` on.
inline QByteArray RoadWalkBlock(int first, int count, const Walk& walk = RoadWalk)
{
    QByteArray data;
    for (int i = first; i < first + count; ++i)
        data += RoadInt32(RoadEchoAt(i, walk));
    return RoadStreamBlock(0, data);
}

// The column holds `count` values `expected(i)`, one period apart from 0.
inline void ExpectRoadColumn(ZDataSet& column, unsigned int count, const std::function<double(int)>& expected)
{
    ASSERT_EQ(column.GetDataSizeFullAccess(), count);
    for (unsigned int i = 0; i < count; ++i)
    {
        ZDataValue x;
        ZDataValue y;
        ASSERT_EQ(column.GetIndependentValueAtIndexFullAccess(i, x), 0u);
        ASSERT_EQ(column.GetDataAtIndexFullAccess(i, y), 0u);
        EXPECT_NEAR(x.GetValue(), kRoadPeriod * i, 1e-9) << i;
        EXPECT_NEAR(y.GetValue(), expected(int(i)), 1e-9) << i;
    }
}

// The column holds `count` positions of the walk from echo `first` on.
inline void ExpectRoadWalk(ZDataSet& column, unsigned int count, int first, double speedOfSound,
                           const Walk& walk = RoadWalk)
{
    ExpectRoadColumn(column, count, [&](int i) { return RoadPositionAt(i + first, speedOfSound, walk); });
}

// Arms a start or stop condition on a source's seconds, on the rising edge.
inline void RoadArm(Conditions::ICondition& condition, const ExperimentUID& source, double threshold,
                    double offset)
{
    ASSERT_EQ(condition.SetDataSource(source), ExperimentControls::Error::Ok);
    condition.SetBehavior(ZData::TriggerMode::PositiveEdge);
    condition.SetValueThreshold(ZPhysicalQuantity(threshold, ZData::UnitType::Seconds));
    condition.SetValueOffset(ZPhysicalQuantity(offset, ZData::UnitType::Seconds));
    condition.SetActive(true);
}

// Names runs "Run #n" as the shipped string table does.
class RoadNameFactory : public Namespaces::ZNamespaceFactory
{
public:
    RoadNameFactory() { mNameFormats.insert(Namespaces::Namespace::Run, QStringLiteral("Run #%1")); }
};

// The recording run control that also writes down where the kept data start and the run stops.
class RoadRunControl : public ExperimentControlTest::RecordingRunControl
{
public:
    void StartKeepingCollectedData(double from, double pre) override
    {
        calls << QStringLiteral("StartKeepingCollectedData(%1, %2)").arg(from).arg(pre);
        RecordingRunControl::StartKeepingCollectedData(from, pre);
    }
    void SetRunStopTime(double stopTime) override
    {
        calls << QStringLiteral("SetRunStopTime(%1)").arg(stopTime);
        RecordingRunControl::SetRunStopTime(stopTime);
    }
};

// Experiment control with its working settings open to the test; it notes how deep ForceIdle nests.
class RoadExperimentControl : public ExperimentControlTest::RecordingExperimentControl
{
public:
    static RoadExperimentControl* Install()
    {
        auto* control = new RoadExperimentControl();
        InstallInstance(std::unique_ptr<ExperimentControls::ZExperimentControl>(control));
        return control;
    }
    ZData::IRepositoryRunControl* RunControl() const override { return &roadRunControl; }
    void ForceIdle() override
    {
        ++depth;
        deepest = std::max(deepest, depth);
        ++forceIdles;
        RecordingExperimentControl::ForceIdle();
        --depth;
    }

    mutable RoadRunControl roadRunControl;
    int depth = 0;
    int deepest = 0;
    int forceIdles = 0;
    ExperimentControls::ZExperimentSettings* Working() const { return workingSettings.get(); }
    // Puts settings under its own ID, in place of any there.
    void PutSettings(std::unique_ptr<ExperimentControls::IExperimentSettings> set)
    {
        settings[set->GetID()] = std::move(set);
    }
};
// Experiment control on the real hardware manager with the data logger and its motion sensor on port 0
// (the digital-sensor simulator on the fake bus, polls driven by the test) and the real repository. The
// sensor echoes `walk`.
class RoadFixture : public KavriSensorTest::RepositoryRunFixture<KavriSensorTest::SensorFixture>
{
protected:
    void SetUp() override
    {
        Namespaces::ZNamespaceFactory::FreeInstance();
        Namespaces::ZNamespaceFactory::sInstance = new RoadNameFactory();
        Namespaces::ZNumberedObjectID::Reset();
        RepositoryRunFixture::SetUp();
        ExperimentControlTest::UseThreadlessDigitalSensorDrivers();
        UseShippedCatalogue();
        control = RoadExperimentControl::Install();
        control->Startup();
        settings = control->CreateSettings(1, false);
        ASSERT_EQ(control->SetCurrentSettings(1), ExperimentControls::Error::Ok);
        settings->SetRecordingMode(ZData::RecordingMode::Continuous);
        settings->SetCommonSamplingRate(SamplingRate(kRoadPeriod, ZData::UnitType::Seconds));

        device = std::make_unique<KavriTest::FakeVantixDevice>(bus, kRoadLoggerProduct, 2);
        device->SetSensorPresent(0, true);
        device->SetSensorPresent(1, false);
        device->SetDataSheet(0, RoadInt32(kRoadMotionSensor).left(2));
        Rescan();
        iface = ExperimentControlTest::FindDigitalSensorInterface(*hardware);
        ASSERT_NE(iface, nullptr);
        iface->PollForConnections();
        motion = iface->GetChannels()[0]->GetKavriSensor();
        ASSERT_NE(motion, nullptr);
        ASSERT_EQ(motion->GetSensorID(), kRoadMotionSensor);
        position =
            dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(motion->FindMeasurement(1)->GetEUID()));
        ASSERT_NE(position, nullptr);
    }
    void TearDown() override
    {
        if (control != nullptr)
            control->Shutdown();
        VantixInterface::SetDriverFactory(nullptr);
        RepositoryRunFixture::TearDown();
        Namespaces::ZNumberedObjectID::Reset();
        Namespaces::ZNamespaceFactory::FreeInstance();
    }

    // Hands the device's next walk samples to the manager in one data poll, then gives the event loop
    // the pass that follows a timed poll: lagging streams finish keeping their data there.
    void FeedWalk(int first, int count)
    {
        const QByteArray stream = RoadWalkBlock(first, count, walk);
        iface->GetVantixDriver()->QueueMultichannelData(
            reinterpret_cast<const unsigned char*>(stream.constData()), stream.size());
        hardware->PollForData();
        QCoreApplication::processEvents();
    }

    Walk walk = RoadWalk;
    std::unique_ptr<KavriTest::FakeVantixDevice> device;
    VantixInterface* iface = nullptr;
    KavriSensor* motion = nullptr;
    ZSensorMeasurement* position = nullptr;
    RoadExperimentControl* control = nullptr;
    ExperimentControls::IExperimentSettings* settings = nullptr;
};
} // namespace RecordingRoad
