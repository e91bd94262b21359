/*
 * Stops a repository while bundles are still alive in it, once with a connected graph and once
 * with histograms. RecordPositionRun supplies the graph with real data: it plugs in a fake sensor,
 * records one run and returns a token for the resulting data set. Each test stops the repository
 * in its own body and then clears the inherited pointer.
 */
#include "EventPump.h"
#include "IDataBundle2D.h"
#include "IDataBundleOwner.h"
#include "RunningRepositoryFixture.h"
#include "ZSensorMeasurement.h"

#include <gtest/gtest.h>

using namespace KavriTest;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
class ShutdownBundleOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("graph"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

class BundleShutdownTest : public RunningRepositoryFixture
{
protected:
    ZDataToken RecordPositionRun()
    {
        FakeMeasurement* position = Plug(QStringLiteral("Position"), PositionType);
        repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Run 1"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        std::vector<ZPointEx<double>> points;
        // Twenty points from 0 to 0.95 with values from 0 to 190; the graph test waits for exactly
        // this number.
        for (int i = 0; i < 20; ++i)
            points.push_back({0.05 * i, 10.0 * i});
        position->Deliver(points);
        repo->StopCollectingRunData();
        const auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(position));
        // ASSERT cannot be used in a function that returns a value, so the check is followed by an
        // explicit return of an empty token.
        EXPECT_NE(measurement, nullptr);
        if (measurement == nullptr)
            return ZDataToken();
        return repo->GetDataToken(position->GetEUID(),
                                  measurement->GetDataSet(RunGroup::Run, 1)->GetDataSetID());
    }

    // As a fixture member, the owner outlives the bundles that were given its address.
    ShutdownBundleOwner owner;
};
} // namespace

TEST_F(BundleShutdownTest, StoppingTheRepositoryWithAConnectedGraphEndsCleanly)
{
    const ZDataToken token = RecordPositionRun();
    ZData::IDataBundle* graph = repo->CreateDataBundle2D(&owner);
    ASSERT_EQ(graph->ConnectInputToData(1, token), 0u);
    dynamic_cast<ZData::IDataBundle2D*>(graph)->ConnectToNaturalIndependent();
    // The aligned data is not counted on straight after connecting, so events are pumped until all
    // 20 rows are there.
    ASSERT_TRUE(PumpUntil([graph] { return graph->GetAlignedDataSize() == 20u; }));

    // The run's sets and the graph's own time column go while the graph still holds both inputs.
    ZData::StopRepository();
    // The inherited pointer would still hold the old address, so it is cleared before anything
    // else can use it.
    repo = nullptr;
    EXPECT_EQ(ZData::Repository(), nullptr);
}

// Each histogram owns a source bundle that the repository also holds as live; with sixteen of them some
// source comes first in the live list whatever the identifiers drawn.
TEST_F(BundleShutdownTest, StoppingTheRepositoryWithLiveHistogramsEndsCleanly)
{
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(repo->CreateDataBundleHistogram(&owner), nullptr);
    // Sixteen histograms and one source bundle for each make 32.
    ASSERT_EQ(repo->GetLiveBundleCount(), 32);

    ZData::StopRepository();
    repo = nullptr;
    EXPECT_EQ(ZData::Repository(), nullptr);
}
