/*
 * Follows sensor records from a fake interface through the manager's data poll and the trigger
 * into a stored run data set. A sensor column connected to the hardware measurement collects into
 * the set, while a recorder on the same measurement counts bursts and keeps their times. The
 * column must be connected and collecting before sampling starts, or the first records would have
 * nowhere to go.
 */
#include "SensorTestSupport.h"
#include "ZDataSet.h"
#include "ZDataValue.h"
#include "ZModuleInstance.h"
#include "ZSensorMeasurement.h"
#include <QTemporaryDir>

using namespace KavriSensorTest;

namespace
{
const ExperimentUID kDataPathRunSet =
    ExperimentUID::FromString(QStringLiteral("{cccccccc-0000-0000-0000-000000000024}"));

// A run's data set of the data side, fed by a catalogue sensor through the manager's data poll.
class SensorDataPathTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        ASSERT_TRUE(staging.isValid());
        // Collected data is staged on disk, so the path is pointed at a temporary directory before
        // the subdirectories are created in it.
        ZModuleInstance::SetExperimentStagingPath(QDir(staging.path()));
        ZModuleInstance::CreateStagingSubDirectories();
        ZDataValue::InitializeEnvironment();
    }

    // Reads the independent values by index through the full-access calls; a status of 0 means the
    // value was read.
    static std::vector<double> StoredTimes(const ZDataSet& set)
    {
        std::vector<double> out;
        for (unsigned int i = 0; i < set.GetDataSizeFullAccess(); ++i)
        {
            ZDataValue v;
            EXPECT_EQ(set.GetIndependentValueAtIndexFullAccess(i, v), 0u);
            out.push_back(v.GetValue());
        }
        return out;
    }

    QTemporaryDir staging;
};
} // namespace

TEST_F(SensorDataPathTest, ATriggeredBurstRunsThroughTheDataPollIntoTheRunSet)
{
    UseTestCatalogue();
    FeedingInterface* iface = nullptr;
    KavriSensor* sensor = Plug(iface, 5002);
    KavriMeasurement* hardwareMeasurement = sensor->FindMeasurement(1);
    ZSensorMeasurement column(hardwareMeasurement->GetEUID());
    ASSERT_TRUE(column.ConnectToMeasurement(hardwareMeasurement));
    column.StartCollectingData(kDataPathRunSet, ZData::DataParameter::DataGroup::Run, 1,
                               ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue, true);
    ZDataSet* set = column.GetCollectingDataSet();
    ASSERT_NE(set, nullptr);
    StreamRecorder bursts(hardwareMeasurement);

    // Records from 0.1 s on; the trigger fires at the first one past the 0.2 s before it, and the burst
    // keeps 0.3 s after it.
    hardware->GetTriggerState().SetMode(ZData::TriggerMode::Immediate, hardwareMeasurement, true, 0.0, 0.2,
                                        0.3);
    ASSERT_EQ(hardware->StartSampling(false), 0);
    iface->pending << Records16({1, 2, 3}) << Records16({4, 5, 6, 7});
    hardware->PollForData();
    EXPECT_EQ(bursts.burstsStarted, 1);
    // The first three records, at 0.1, 0.2 and 0.3 s, are stored as -0.1, 0.0 and 0.1: burst time
    // zero is the record at 0.2 s.
    const std::vector<double> times = StoredTimes(*set);
    const std::vector<double> expected{-0.1, 0.0, 0.1};
    ASSERT_EQ(times.size(), expected.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], expected[i], 1e-9) << i;
    EXPECT_TRUE(hardware->IsSampling());
    hardware->PollForData();
    // The second batch reaches 0.7 s, which would be 0.5 in burst time, but the burst ends at 0.3
    // and the remaining records stay out of it.
    EXPECT_NEAR(bursts.Times().back(), 0.3, 1e-9) << "the first point past the window ends the burst";
    EXPECT_EQ(bursts.burstsDone, 1);
    EXPECT_FALSE(hardware->IsSampling()) << "a one-shot trigger ends sampling after its burst";
    column.StopCollectingData(ZData::MaxTimeValue);
}
