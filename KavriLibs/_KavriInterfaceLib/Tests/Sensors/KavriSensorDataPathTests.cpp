#include "SensorTestSupport.h"
#include "ZDataSet.h"
#include "ZDataValue.h"
#include "ZModuleInstance.h"
#include "ZSensorMeasurement.h"
#include <QTemporaryDir>
#include <utility>
#include <vector>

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
        ZModuleInstance::SetExperimentStagingPath(QDir(staging.path()));
        ZModuleInstance::CreateStagingSubDirectories();
        ZDataValue::InitializeEnvironment();
    }

    // The (time, value) points of the set's live view, or of its completed buffer, which holds the last
    // finished frame while collection is double-buffered.
    static std::vector<std::pair<double, double>> Stored(const ZDataSet& set, bool completed)
    {
        std::vector<std::pair<double, double>> out;
        const unsigned int size = completed ? set.GetDataSizeCompletedBuffer() : set.GetDataSizeFullAccess();
        for (unsigned int i = 0; i < size; ++i)
        {
            ZDataValue x;
            ZDataValue y;
            EXPECT_EQ(completed ? set.GetIndependentValueAtIndexCompletedBuffer(i, x)
                                : set.GetIndependentValueAtIndexFullAccess(i, x),
                      0u);
            EXPECT_EQ(
                completed ? set.GetDataAtIndexCompletedBuffer(i, y) : set.GetDataAtIndexFullAccess(i, y), 0u);
            out.emplace_back(x.GetValue(), y.GetValue());
        }
        return out;
    }

    static void ExpectPoints(const std::vector<std::pair<double, double>>& points,
                             const std::vector<std::pair<double, double>>& expected)
    {
        ASSERT_EQ(points.size(), expected.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_NEAR(points[i].first, expected[i].first, 1e-9) << i;
            EXPECT_NEAR(points[i].second, expected[i].second, 1e-9) << i;
        }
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
    ZSensorMeasurement column(nullptr, hardwareMeasurement->GetEUID());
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
    ExpectPoints(Stored(*set, false), {{-0.1, 1}, {0.0, 2}, {0.1, 3}});
    EXPECT_TRUE(hardware->IsSampling());
    hardware->PollForData();
    EXPECT_NEAR(bursts.Times().back(), 0.3, 1e-9) << "the first point past the window ends the burst";
    EXPECT_EQ(bursts.burstsDone, 1);
    EXPECT_FALSE(hardware->IsSampling()) << "a one-shot trigger ends sampling after its burst";

    // The finished burst is the completed frame; the live view is the next frame's, emptied.
    const std::vector<std::pair<double, double>> burst{{-0.1, 1}, {0.0, 2}, {0.1, 3}, {0.2, 4}, {0.3, 5}};
    ExpectPoints(Stored(*set, true), burst);
    EXPECT_EQ(set->GetDataSizeFullAccess(), 0u);
    column.StopCollectingData(ZData::MaxTimeValue);
    ExpectPoints(Stored(*set, false), burst);
}
