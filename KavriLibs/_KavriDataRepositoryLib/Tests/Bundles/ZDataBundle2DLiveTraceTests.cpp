#include "EventPump.h"
#include "IDataBundle2D.h"
#include "IDataBundleOwner.h"
#include "RunningRepositoryFixture.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundle2D.h"
#include "ZDataSet.h"
#include "ZSensorMeasurement.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
class LiveTraceOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("live trace"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// Records the rows the trace is told about and the alignment mode each report was made in.
class LiveTraceLog : public ZEventHandlerHost
{
public:
    explicit LiveTraceLog(ZDataBundle2D& trace) : mTrace(trace)
    {
        trace.BundleDataChanged.AddDelegate(MakeDelegate(this, &LiveTraceLog::OnChanged));
    }
    void OnChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs& args)
    {
        if (args.GetChange() != ZData::DataValueChangeAction::Appended)
        {
            ++otherChanges;
            return;
        }
        // A plot reports up to its longer input; rows are reported again once the shorter one catches up,
        // so a report may start before the next row but never after it.
        if (args.GetFirstIndex() > nextRow)
            ++gaps;
        nextRow = std::max(nextRow, args.GetLastIndex() + 1);
        if (mTrace.GetCurrentAlignmentMode() != ZData::ZAlignmentMode::Index ||
            args.GetLastIndex() + 1 > mTrace.GetAlignedDataSize())
            ++inconsistent;
        ++appends;
    }

    int appends = 0;
    int gaps = 0;
    int inconsistent = 0;
    int otherChanges = 0;
    unsigned int nextRow = 0;

private:
    ZDataBundle2D& mTrace;
};

class LiveTraceTest : public RunningRepositoryFixture
{
protected:
    void TearDown() override
    {
        if (trace != nullptr)
            repo->ReleaseBundleInterface(trace);
        PumpFor(5);
        RunningRepositoryFixture::TearDown();
    }

    // Outlive the store, which unbinds its sensor measurements when it stops.
    FakeSensor sensor;
    FakeMeasurement hardware;
    LiveTraceOwner owner;
    ZData::IDataBundle2D* trace = nullptr;
};
} // namespace

TEST_F(LiveTraceTest, ATenSecondRunOfATwentyHertzSensorReachesTheTraceRowByRow)
{
    hardware.interval = 0.05;
    ZSensorMeasurement* position = BindSensorMeasurement(hardware, sensor);
    trace = dynamic_cast<ZData::IDataBundle2D*>(repo->CreateDataBundle2D(&owner));
    auto* kind = dynamic_cast<ZDataBundle2D*>(trace);
    ASSERT_NE(kind, nullptr);
    LiveTraceLog log(*kind);

    repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run 1"),
                                 ZData::RecordingMode::Continuous, 0.0, false, 10.0);
    ASSERT_EQ(trace->ConnectInputToData(1, repo->GetDataToken(hardware.GetEUID(), ZData::NullSetID)),
              ZData::DataError::NoError);
    ASSERT_EQ(trace->ConnectToNaturalIndependent(), 0u);
    EXPECT_EQ(trace->GetSourceTypeOfInput(0), ZData::DataSourceType::TimeMeasurement);
    EXPECT_EQ(trace->GetSourceTypeOfInput(1), ZData::DataSourceType::SensorMeasurement);

    // Blocks of a quarter second, as a sensor delivers them, with the loop running in between.
    const int rows = 201;
    for (int first = 0; first < rows; first += 5)
    {
        std::vector<ZPointEx<double>> block;
        for (int i = first; i < std::min(rows, first + 5); ++i)
            block.push_back({0.05 * i, 0.01 * i});
        hardware.Deliver(block);
        PumpFor(2);
    }
    repo->StopCollectingRunData();
    EXPECT_TRUE(PumpUntil([this] { return trace->GetAlignedDataSize() == 201u && trace->IsAligned(); }));

    ASSERT_NE(position->GetDataSet(ZData::DataParameter::DataGroup::Run, 1), nullptr);
    EXPECT_EQ(trace->GetAlignedDataSize(), 201u);
    EXPECT_GT(log.appends, 1) << "rows arrive while the run lasts";
    EXPECT_EQ(log.gaps, 0);
    EXPECT_EQ(log.inconsistent, 0);
    EXPECT_EQ(log.nextRow, 201u);
    ZDataValue x;
    ZDataValue y;
    ASSERT_EQ(trace->GetCurrentDataPoint(x, y), ZData::DataError::NoError);
    EXPECT_NEAR(x.GetValue(), 10.0, 1e-9);
    EXPECT_NEAR(y.GetValue(), 2.0, 1e-9);
}
