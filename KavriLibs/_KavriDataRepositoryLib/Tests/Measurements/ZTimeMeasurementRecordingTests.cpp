/*
 * Plays a ten-second recording at 20 Hz into a running repository, block by block, and checks that
 * the master time measurement ends up with one entry per sample time.
 */
#include "RunningRepositoryFixture.h"
#include "ZDataConstants.h"
#include "ZDataSet.h"
#include "ZTimeMeasurement.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KavriTest;

using TimeRecordingTest = RunningRepositoryFixture;

TEST_F(TimeRecordingTest, TenSecondsAtTwentyHertzHoldEveryTimeOnce)
{
    FakeMeasurement* hardware = Plug(QStringLiteral("Position"), ZData::GenericMeasurementType::Enum(7));
    hardware->interval = 0.05;
    ZTimeMeasurement* time = repo->GetMasterTimeMeasurement();
    ASSERT_NE(time, nullptr);

    repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run 1"),
                                 ZData::RecordingMode::Continuous, 0.0, false, 10.0);
    // The run ID is read after the start call, and the time set is looked up with it before the
    // first block arrives, so the set must exist while it is still empty.
    const ExperimentUID run = repo->GetRunParameterSetID();
    ZDataSet* times = time->GetDataSet(run);
    ASSERT_NE(times, nullptr);
    EXPECT_TRUE(times->IsCollectingData());

    // One block per second; the samples after the stop time are cut.
    for (int second = 0; second < 10; ++second)
    {
        std::vector<ZPointEx<double>> block;
        for (int i = 0; i < 20; ++i)
        {
            const double t = (second * 20 + i) * 0.05;
            block.push_back({t, t});
        }
        hardware->Deliver(block);
    }
    // The sample at exactly 10.0 s is kept and the one at 10.05 s is dropped, so the 200 samples
    // from 0 to 9.95 s become 201 and index 200 reads 10.0.
    hardware->Deliver({{10.0, 10.0}, {10.05, 10.05}});
    repo->StopCollectingRunData();

    ASSERT_EQ(times->GetDataSizeFullAccess(), 201u);
    for (unsigned int i : {0u, 1u, 100u, 200u})
    {
        ZDataValue t;
        ASSERT_EQ(times->GetIndependentValueAtIndexFullAccess(i, t), 0u);
        EXPECT_NEAR(t.GetValue(), 0.05 * i, 1e-9) << "at " << i;
    }
    EXPECT_FALSE(times->IsCollectingData());
}
