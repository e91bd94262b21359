/*
 * Takes a motion sensor from plug detection to stored run data. A feeding interface reports the
 * sensor on its one channel, the repository supplies a column for each of the measurements under
 * test, and prepared echo records are polled into a continuous run. The test then reads the
 * columns back and compares times, positions and velocities with values computed from the sensor's
 * own speed of sound. Order matters: the sensor has to be reported before its measurements can be
 * looked up, and the columns are set collecting before sampling starts.
 */
#include "RepositoryRunFixture.h"
#include "SensorTestSupport.h"
#include "ZDataSet.h"
#include "ZDataValue.h"
#include "ZSensorMeasurement.h"

using namespace KavriSensorTest;

namespace
{
const ExperimentUID kMainRoadRunSet =
    ExperimentUID::FromString(QStringLiteral("{cccccccc-0000-0000-0000-000000000030}"));
constexpr int kMotionSensorID = 1130;

// A device interface with one plug-detect channel on which its connection poll reports a sensor.
class PlugDetectInterface : public FeedingInterface
{
public:
    explicit PlugDetectInterface(IInterfaceHardware* hardware) : FeedingInterface(hardware)
    {
        auto* channel = new KavriInterfaceChannel(this);
        channel->SetPlugDetect(true);
        channel->SetChannelType(Vorlan::ChannelType::VexoDigital);
        AppendChannel(channel);
    }
    void Report(int sensorID)
    {
        // The channel is marked as detected before the handler runs for channel index 0, so the
        // handler finds a channel that already holds a plugged sensor.
        GetChannels()[0]->SetSensorDetected(true);
        bool queried = false;
        OnAutoDetectSensorAdded(0, sensorID, queried, false);
    }
};

// Little-endian 32-bit records, the motion sensor's raw echo counts.
QByteArray MainRoadRecords32(int value, int count)
{
    QByteArray out;
    // The lowest byte goes out first: 5000 is 0x1388, so each record becomes 88 13 00 00.
    for (int i = 0; i < count; ++i)
        for (int shift = 0; shift < 32; shift += 8)
            out.append(static_cast<char>((value >> shift) & 0xFF));
    return out;
}

class HardwareMainRoadTest : public RepositoryRunFixture<SensorFixture>
{
};
} // namespace

TEST_F(HardwareMainRoadTest, AReportedMotionSensorSamplesEchoTimesIntoTheRunAsPositions)
{
    UseShippedCatalogue();
    auto* iface = new PlugDetectInterface(hardware);
    hardware->AddInterface(iface);
    iface->Report(kMotionSensorID);
    KavriSensor* sensor = iface->GetChannels()[0]->GetKavriSensor();
    ASSERT_NE(sensor, nullptr);
    EXPECT_DOUBLE_EQ(sensor->GetSamplePeriod(false), 0.05);
    KavriMeasurement* position = sensor->FindMeasurement(1);
    KavriMeasurement* velocity = sensor->FindMeasurement(2);
    // Read from the sensor rather than written here, so the expected position follows the
    // catalogue's constant.
    const double speedOfSound = sensor->FindMeasurement(100)->GetConstantValue();
    auto* positionColumn = dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(position->GetEUID()));
    auto* velocityColumn = dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(velocity->GetEUID()));
    ASSERT_NE(positionColumn, nullptr) << "the repository made the column";
    ASSERT_NE(velocityColumn, nullptr);

    for (ZSensorMeasurement* column : {positionColumn, velocityColumn})
        column->StartCollectingData(kMainRoadRunSet, ZData::DataParameter::DataGroup::Run, 1,
                                    ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue, true);
    ASSERT_EQ(hardware->StartSampling(false), 0);
    const int raw = 5000;
    // Two equal batches of three records, matched by two polls, so the run also crosses a batch
    // boundary.
    iface->pending << MainRoadRecords32(raw, 3) << MainRoadRecords32(raw, 3);
    hardware->PollForData();
    hardware->PollForData();
    hardware->StopSampling(false, false);

    const double echoMicroseconds = 2.0 * raw;
    // The divisor joins microseconds per second with a halving for the way out and back. A raw
    // count of 5000 is 10000 microseconds, so a speed of 340 would give 1.7.
    const double expected = echoMicroseconds * speedOfSound / 2000000.0;
    ZDataSet* positions = positionColumn->GetCollectingDataSet();
    ZDataSet* velocities = velocityColumn->GetCollectingDataSet();
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(velocities, nullptr);
    // The position trails the records by one sample: six records give five points from 0 s on.
    const unsigned int count = positions->GetDataSizeFullAccess();
    ASSERT_EQ(count, 5u);
    for (unsigned int i = 0; i < count; ++i)
    {
        ZDataValue x;
        ZDataValue y;
        ASSERT_EQ(positions->GetIndependentValueAtIndexFullAccess(i, x), 0u);
        ASSERT_EQ(positions->GetDataAtIndexFullAccess(i, y), 0u);
        EXPECT_NEAR(x.GetValue(), 0.05 * i, 1e-9) << i;
        EXPECT_NEAR(y.GetValue(), expected, 1e-9) << i;
    }
    // A constant distance means zero velocity. At least one point is required, since the loop
    // below would pass on an empty column.
    ASSERT_GE(velocities->GetDataSizeFullAccess(), 1u);
    for (unsigned int i = 0; i < velocities->GetDataSizeFullAccess(); ++i)
    {
        ZDataValue v;
        ASSERT_EQ(velocities->GetDataAtIndexFullAccess(i, v), 0u);
        EXPECT_NEAR(v.GetValue(), 0.0, 1e-9) << i;
    }
}
