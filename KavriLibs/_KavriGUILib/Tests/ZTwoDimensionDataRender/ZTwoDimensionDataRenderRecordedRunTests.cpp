#include "ExactSegments.h"
#include "IDataBundle2D.h"
#include "IDataBundleOwner.h"
#include "RunningRepositoryFixture.h"
#include "TracePlot.h"
#include "VectorPathTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class RecordedRunOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("trace"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return false;
    }
};

// A run of a position sensor recorded into the repository and the repository's bundle of its times and
// values, as a render set connects its trace: the values stay in the run's stored column and the times
// are computed from the run's interval.
class TraceOfARecordedRunTest : public KavriTest::OnEachVectorPath<KavriTest::RunningRepositoryFixture>
{
protected:
    void SetUp() override
    {
        OnEachVectorPath::SetUp();
        if (IsSkipped())
            return;
        KavriTest::FakeMeasurement* position = Plug(QStringLiteral("Position"), KavriTest::PositionType);
        position->interval = 0.0005;
        repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run 1"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        std::vector<ZPointEx<double>> points;
        // 25 rows a pixel column, noisy enough that whether a row is kept depends on the rows kept before.
        for (int i = 0; i < kRows; ++i)
            points.push_back({0.0005 * i, 5.0 + 2.0 * std::sin(i * 1e-3) +
                                              0.4 * std::sin(i * 0.37) * std::sin(i * 0.011)});
        position->Deliver(points);
        repo->StopCollectingRunData();
        ZDataSet* run = dynamic_cast<ZSensorMeasurement*>(Column(position))
                            ->GetDataSet(ZData::DataParameter::DataGroup::Run, 1);
        ASSERT_NE(run, nullptr);
        bundle = dynamic_cast<ZData::IDataBundle2D*>(repo->CreateDataBundle2D(&owner));
        ASSERT_NE(bundle, nullptr);
        bundle->ConnectInputToData(1, repo->GetDataToken(position->GetEUID(), run->GetDataSetID()));
        bundle->ConnectInputToData(0, repo->GetTimeDataToken());
        bundle->CompleteAlignment();
        ASSERT_EQ(bundle->GetAlignedDataSize(), unsigned(kRows));
    }
    static constexpr int kRows = 20000;
    RecordedRunOwner owner;
    ZData::IDataBundle2D* bundle = nullptr;
};

// What a column lends: stored records or computed values, and how many rows.
std::string LentForm(const ZData::IDataBundle2D& bundle, unsigned int input)
{
    std::string form;
    unsigned int rows = 0;
    const auto note = [&](unsigned int, const ZDataValueRun& run)
    {
        form += run.records != nullptr ? "stored " : "computed ";
        rows += run.count;
    };
    if (!bundle.LendPointRangeOfInput(input, 0, bundle.GetAlignedDataSize(), note))
        return "not lent";
    return form + std::to_string(rows);
}

} // namespace

TEST_P(TraceOfARecordedRunTest, ReadWhereItsColumnsKeepItDrawsWhatItsRowsReadIntoListsDraw)
{
    EXPECT_EQ(LentForm(*bundle, 0), "computed " + std::to_string(kRows));
    EXPECT_EQ(LentForm(*bundle, 1), "stored " + std::to_string(kRows));

    // The same rows as the bundle reads them, in a bundle that only reads them into lists.
    TraceTest::TracePlot read;
    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
    unsigned int count = kRows;
    ASSERT_EQ(bundle->GetDataPointRangeAtIndex(0, count, xs, ys), ZData::DataError::NoError);
    read.bundle->xs = xs;
    read.bundle->ys = ys;
    read.bundle->lends = false;

    // The trace hands the bundle back to the repository when it goes.
    TraceTest::TracePlot lent;
    for (TraceTest::TracePlot* plot : {&lent, &read})
    {
        if (plot == &lent)
            plot->Build(bundle);
        else
            plot->Build();
        plot->renderer->SetPassClock([] { return 0.0; });
        plot->renderer->SetPointsPerPass(5000);
        plot->renderer->StartRedrawTimer();
    }
    const QImage lentImage = lent.DrawAll(100);
    const QImage readImage = read.DrawAll(100);
    ASSERT_TRUE(lent.renderer->IsRedrawSuppressed());
    EXPECT_EQ(lent.renderer->GetLastDrawnIndex(), kRows - 1);
    EXPECT_GT(lent.renderer->GetSkippedPointCount(), 1000u);
    EXPECT_EQ(lent.renderer->GetSkippedPointCount(), read.renderer->GetSkippedPointCount());
    TraceTest::ExpectSameSegments(lent.renderer->GetConnectingSegments(),
                                  read.renderer->GetConnectingSegments());
    EXPECT_TRUE(lentImage == readImage);
}

INSTANTIATE_TEST_SUITE_P(Widths, TraceOfARecordedRunTest, KavriTest::VectorPaths(),
                         KavriTest::VectorPathNames);
