/*
 * Records three positions, shows them as a histogram and checks which bar the nearest-point search
 * reports, by its middle or by its top. SetUp adopts the test thread into a message queue, records
 * and connects the column, then adds the log as a listener. A search answers later through an
 * event, so Find posts a request and pumps events until the log has grown. The last test runs
 * searches while the bars change under them, then checks that a fresh search sees the new bars.
 */
#include "EventPump.h"
#include "IDataBundleHistogram.h"
#include "IDataBundleOwner.h"
#include "RunningRepositoryFixture.h"
#include "ThreadWithMessageQueue.h"
#include "ZDataBundleHistogram.h"
#include "ZNearestDataPointHistogram.h"
#include "ZFindNearestPointEventArgs.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace KavriTest;
using HistogramFinderRunGroup = ZData::DataParameter::DataGroup;
using FinderHist = ZData::IDataBundleHistogram;

namespace
{
class HistogramFinderOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("histogram cursor"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

class HistogramFinderLog : public ZEventHandlerHost
{
public:
    // Keeps a copy of the arguments, so a test can read a result after the event is over.
    void On(ZData::IDataBundle&, ZData::ZFindNearestPointEventArgs& args) { results.push_back(args); }
    std::vector<ZData::ZFindNearestPointEventArgs> results;
};

// A histogram of one recorded column, bins of size 1 centred on whole numbers: the values 0.2, 2.1 and 2.3
// give counts 1, 0 and 2 with their bars' middles at x 0, 1 and 2.
class HistogramFinderTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        // Plug and repo come from the base fixture, so its set-up has to run first.
        RunningRepositoryFixture::SetUp();
        mainQueue.AdoptThread(QThread::currentThread());
        FakeMeasurement* column = Plug(QStringLiteral("Position"), PositionType);
        // The second number of each pair is the value that gets binned.
        std::vector<ZPointEx<double>> points = {{0.0, 0.2}, {0.01, 2.1}, {0.02, 2.3}};
        repo->StartCollectingRunData(HistogramFinderRunGroup::Run, 1, QStringLiteral("Run 1"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        column->Deliver(points);
        repo->StopCollectingRunData();
        histogram = dynamic_cast<FinderHist*>(repo->CreateDataBundleHistogram(&owner));
        ASSERT_NE(histogram, nullptr);
        ZDataToken token;
        token.SetDataSourceID(column->GetEUID());
        ASSERT_EQ(histogram->ConnectInputToData(0, token), ZData::DataError::NoError);
        // The size counts bars, not recorded points: 0.2 to 2.3 spans the bars at 0, 1 and 2, and
        // the empty one is included.
        ASSERT_EQ(histogram->GetAlignedDataSize(), 3u);
        histogram->FindNearestPointComplete.AddDelegate(MakeDelegate(&log, &HistogramFinderLog::On));
    }
    void TearDown() override
    {
        // The histogram goes back while repo and owner still exist; the base fixture is torn down
        // after it.
        repo->ReleaseBundleInterface(histogram);
        repo->DoGarbageCollection();
        RunningRepositoryFixture::TearDown();
    }
    ZData::ZFindNearestPointEventArgs Find(double x, double y)
    {
        // The count is taken before the request, so a result left from an earlier search can't
        // pass for this one's. If none arrives in time the test fails, and a default event is
        // returned because back() needs a non-empty vector.
        const size_t before = log.results.size();
        histogram->StartFindNearestDataPoint(x, y, 1.0, 1.0, false);
        EXPECT_TRUE(PumpUntil([&] { return log.results.size() > before; }, 10000));
        return log.results.size() > before ? log.results.back() : ZData::ZFindNearestPointEventArgs();
    }

    ThreadWithMessageQueue mainQueue;
    HistogramFinderOwner owner;
    FinderHist* histogram = nullptr;
    HistogramFinderLog log;
};
} // namespace

TEST_F(HistogramFinderTest, TheNearestBarsMiddleIsReportedFound)
{
    const ZData::ZFindNearestPointEventArgs r = Find(1.8, 1.5);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.index, 2u);
    EXPECT_EQ(r.x, 2.0);
    EXPECT_EQ(r.y, 2.0);
    EXPECT_EQ(r.foundY, 2.0);
    // Bars at x 0 and 1 lie to the left of the found one, yet a histogram result is expected to
    // leave both neighbour flags false.
    EXPECT_FALSE(r.hasSmallerX);
    EXPECT_FALSE(r.hasLargerX);
    EXPECT_FALSE(r.requestFlag);
}

// Stacked on offsets of 10: middles at y 10.5, 10 and 11, tops at 11, 10 and 12.
TEST_F(HistogramFinderTest, StackedBarsAreFoundByTheirMiddlesAndShownTops)
{
    histogram->SetHistogramMode(FinderHist::Stacked);
    // One offset for each bar. A middle is the offset plus half the count, so the bar with count 2
    // has its middle at 10 + 1 = 11 and its top at 12.
    histogram->SetOffset({ZDataValue(10.0), ZDataValue(10.0), ZDataValue(10.0)});
    // For a middle, eventY is the bare count and foundY the height on the graph; for a top both
    // are the height. In the first case (1, 10) is the empty bar's own middle, which is skipped:
    // bar 0 at (0, 10.5) has squared distance 1.25, bar 2 at (2, 11) has 2, so bar 0 wins.
    struct Case
    {
        const char* name;
        bool secondSeries;
        double x, y;
        unsigned int index;
        double eventY, foundY;
    } const cases[] = {
        {"an empty bar's middle is passed over", false, 1.0, 10.0, 0, 1.0, 10.5},
        {"a middle shows the bar's own count", true, 2.0, 11.1, 2, 2.0, 11.0},
        {"a top shows its height", true, 2.0, 11.9, 2, 12.0, 12.0},
        {"an empty bar's top can be found", true, 1.0, 10.0, 1, 10.0, 10.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // With the flag true the tops compete with the middles: at y 11.1 the middle 11 is nearer
        // than the top 12, at 11.9 the top is.
        histogram->SetReservedFlag(c.secondSeries);
        const ZData::ZFindNearestPointEventArgs r = Find(c.x, c.y);
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.index, c.index);
        EXPECT_EQ(r.y, c.eventY);
        EXPECT_EQ(r.foundY, c.foundY);
        EXPECT_EQ(r.foundX, double(c.index));
    }
}

// The worker reads the bars while this thread rebins them and changes how they are shown; under
// ThreadSanitizer (make tsan) a field the worker reads unguarded is reported. Bins of 0.0001 make
// about 21000 bars, so every search spans several blocks.
TEST_F(HistogramFinderTest, RebinningDuringSearchesLeavesTheFinderWithTheNewBars)
{
    auto* concrete = dynamic_cast<ZDataBundleHistogram*>(histogram);
    ASSERT_NE(concrete, nullptr);
    concrete->GetNearestDataPointObject()->SetBlockPause([] {});
    // The modulo choices repeat after 12 rounds, so 24 rounds run each combination twice, with a
    // new offset and divisor every time.
    for (int round = 0; round < 24; ++round)
    {
        histogram->SetHistogramMode(round % 3 == 0 ? FinderHist::Stacked : FinderHist::Compare);
        histogram->SetReservedFlag(round % 2 == 0);
        histogram->SetCompareModeCountAndIndex(2, unsigned(round % 2));
        histogram->SetOffset(QVector<ZDataValue>(3, ZDataValue(double(round))));
        // The search starts before the bin size changes, so that the rebinning can fall into a
        // running search.
        histogram->StartFindNearestDataPoint(2.0, 2.0, 1.0, 1.0, false);
        histogram->SetBinSize(round % 2 == 0 ? 0.0001 : 0.0002);
        histogram->RebinData();
        // Adding 1 keeps the divisor from being 0 in the first round.
        histogram->SetNormalizationDivisor(double(round + 1));
        histogram->SetNormalization(round % 4 == 0);
        PumpFor(1);
    }
    histogram->StopFindNearestDataPoint();
    // Results already on their way are let in and then cleared; otherwise Find below could take a
    // late one for its own.
    PumpFor(50);
    log.results.clear();

    // The last round leaves offsets of 23 and a divisor of 24 behind. With single mode and no
    // normalization neither may show in the result, so y must be the plain count 2 again.
    histogram->SetHistogramMode(FinderHist::Single);
    histogram->SetNormalization(false);
    histogram->SetBinSize(1.0);
    histogram->RebinData();
    ASSERT_EQ(histogram->GetAlignedDataSize(), 3u);
    const ZData::ZFindNearestPointEventArgs r = Find(1.8, 1.5);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.index, 2u);
    EXPECT_EQ(r.x, 2.0);
    EXPECT_EQ(r.y, 2.0);
}
