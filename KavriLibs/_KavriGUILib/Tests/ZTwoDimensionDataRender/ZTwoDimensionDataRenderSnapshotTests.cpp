#include "IDataBundle2D.h"
#include "IDataBundleOwner.h"
#include "RunningRepositoryFixture.h"
#include "TracePlot.h"
#include "ZSensorMeasurement.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using PointGroup = ZData::DataParameter::DataGroup;

namespace
{
// The owner of a trace's bundle, answering the bundle's question whether it may shift a snapshot back.
class SnapshotBundleOwner : public ZData::IDataBundleOwner
{
public:
    explicit SnapshotBundleOwner(bool allows) : mAllows(allows) {}
    QString GetBundleOwnerDescription() override { return QStringLiteral("snapshot graph"); }
    bool AllowsOffsetAdapter() override { return mAllows; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return false;
    }

private:
    bool mAllows;
};

struct SnapshotShiftCase
{
    const char* name;
    bool ownerAllowsOffset;
    double firstX; // the x value the trace draws its first point at
};

void PrintTo(const SnapshotShiftCase& c, std::ostream* os)
{
    *os << c.name;
}

// A recorded run of a position sensor (0.1 s apart) and a snapshot set of four of its rows that keeps the
// time of the frame it was taken from as its zero offset.
class TraceSnapshotTest : public KavriTest::RunningRepositoryFixture,
                          public ::testing::WithParamInterface<SnapshotShiftCase>
{
protected:
    ExperimentUID RecordAndSnapshot(double zeroOffset)
    {
        position = Plug(QStringLiteral("Position"), KavriTest::PositionType);
        repo->StartCollectingRunData(PointGroup::Run, 1, QStringLiteral("Run 1"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        std::vector<ZPointEx<double>> points;
        for (int i = 0; i < 8; ++i)
            points.push_back({0.1 * i, 1.0 + i});
        position->Deliver(points);
        repo->StopCollectingRunData();

        auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(position));
        ZDataSet* run = measurement->GetDataSet(PointGroup::Run, 1);
        IDataStorage* independent = nullptr;
        IDataStorage* dependent = nullptr;
        EXPECT_EQ(run->_CopyDataStorageRangeAtIndex(2, 4, &independent, &dependent, false), 0u);
        return measurement->AddSpecialDataSet(PointGroup::ScopeSnapshot, 1, ExperimentUID(),
                                              QStringLiteral("frame"), ZData::IndependentVariableType::Time,
                                              true, independent, dependent, zeroOffset);
    }

    KavriTest::FakeMeasurement* position = nullptr;
};
} // namespace

TEST_P(TraceSnapshotTest, ASnapshotTraceOverTimeIsShiftedBackByItsZeroOffsetWhenItsOwnerAllows)
{
    const ExperimentUID snapshot = RecordAndSnapshot(0.2);
    SnapshotBundleOwner owner(GetParam().ownerAllowsOffset);
    auto* bundle = dynamic_cast<ZData::IDataBundle2D*>(repo->CreateDataBundle2D(&owner));
    ASSERT_NE(bundle, nullptr);
    bundle->ConnectInputToData(1, repo->GetDataToken(position->GetEUID(), snapshot));
    ASSERT_EQ(bundle->ConnectToNaturalIndependent(), 0u);
    bundle->CompleteAlignment();
    ASSERT_EQ(bundle->GetAlignedDataSize(), 4u);

    TraceTest::TracePlot plot;
    // The trace hands the bundle back to the repository when it goes.
    plot.renderer =
        std::make_unique<ZTwoDimensionDataRender>(nullptr, bundle, nullptr, nullptr, plot.horizontal,
                                                  plot.vertical, &plot.plotArea, nullptr, false, true);
    plot.renderer->SetActive(true);
    plot.renderer->StartRedrawTimer();
    plot.DrawAll();

    const QVector<QPointF>& drawn = plot.renderer->GetRenderedPoints();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_NEAR(drawn.first().x(), plot.horizontal->ValueToPixel(GetParam().firstX), 0.5);
    EXPECT_NEAR(drawn.first().y(), plot.vertical->ValueToPixel(3.0), 0.5) << "the values stay as recorded";
}

// The rows copied start at 0.2 s, the time of the frame's start.
INSTANTIATE_TEST_SUITE_P(Owners, TraceSnapshotTest,
                         ::testing::Values(SnapshotShiftCase{"OwnerAllowsOffset", true, 0.0},
                                           SnapshotShiftCase{"OwnerRefusesOffset", false, 0.2}),
                         [](const ::testing::TestParamInfo<SnapshotShiftCase>& info)
                         { return info.param.name; });
