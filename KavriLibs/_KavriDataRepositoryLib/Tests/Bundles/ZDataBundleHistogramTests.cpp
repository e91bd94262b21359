/*
 * Tests a bundle that sorts the values of one column into equally wide bins and offers the result
 * as x and y data. The fixture records a run into a fake column, connects the histogram to it and
 * reads the bars back, so recording comes before connecting. Behind the histogram stands a source
 * bundle that reads the column; its change events trigger rebinning, and several questions about
 * inputs are passed on to it. On top of the counts come the drawing modes, normalization, saving
 * and opening, the nearest-point search and snapshots, which store bin centres and counts as new
 * data sets.
 */
#include "IDataBundleHistogram.h"
#include "IDataBundleOwner.h"
#include "RunningRepositoryFixture.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleHistogram.h"
#include "ZDataIdentifiers.h"
#include "ZNearestDataPointHistogram.h"
#include "ZDataSet.h"
#include "ZSnapshotMeasurement.h"
#include "SnapshotTestSupport.h"

#include <QDomDocument>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using namespace KavriTest;
using HistogramRunGroup = ZData::DataParameter::DataGroup;
using Hist = ZData::IDataBundleHistogram;

namespace
{
class HistogramTestOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("histogram test"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// Collects the two histogram events so that tests can count them. Of a data change it keeps the
// last index alone, which tells how many bins the histogram reported.
class HistogramEventLog : public ZEventHandlerHost
{
public:
    void OnChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs& args)
    {
        lastIndexes.push_back(args.GetLastIndex());
    }
    void OnMinimum(ZData::IDataBundle&, double& value) { minimums.push_back(value); }
    std::vector<unsigned int> lastIndexes;
    std::vector<double> minimums;
};

class HistogramBundleTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        column = Plug(QStringLiteral("Position"), PositionType);
        // The same object is held through two pointers: the interface for what callers use, and
        // the concrete class for the source bundle and the finder, which the tests reach through
        // it.
        ZData::IDataBundle* made = repo->CreateDataBundleHistogram(&owner);
        histogram = dynamic_cast<Hist*>(made);
        concrete = dynamic_cast<ZDataBundleHistogram*>(made);
        ASSERT_NE(histogram, nullptr);
        ASSERT_NE(concrete, nullptr);
    }
    void TearDown() override
    {
        // The histogram is given back and collected while the repository is still running; the
        // base TearDown has to come last.
        repo->ReleaseBundleInterface(histogram);
        repo->DoGarbageCollection();
        RunningRepositoryFixture::TearDown();
    }
    // Row i gets the time 0.01 * i. The points have to be delivered between the start and the stop
    // of the collection to end up in the run.
    void Record(const std::vector<double>& values)
    {
        std::vector<ZPointEx<double>> points;
        points.reserve(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            points.push_back({0.01 * double(i), values[i]});
        repo->StartCollectingRunData(HistogramRunGroup::Run, 1, QStringLiteral("Run 1"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        column->Deliver(points);
        repo->StopCollectingRunData();
    }
    ZData::DataError::Enum Connect()
    {
        // The token names the data source and no data set.
        ZDataToken token;
        token.SetDataSourceID(column->GetEUID());
        return histogram->ConnectInputToData(0, token);
    }
    // Bins are ready on return, since connecting the input fills them. Tests that need another bin
    // size or start set it before calling this.
    void Bin(const std::vector<double>& values)
    {
        Record(values);
        ASSERT_EQ(Connect(), ZData::DataError::NoError);
    }
    // The drawn bars from a bin on: x values (first) and heights (second).
    std::pair<std::vector<double>, std::vector<double>> Bars(unsigned int start = 0)
    {
        // Passed by reference as the number of points wanted. It is larger than the bin count of
        // the tests that use it, so the answer ends at the last bin.
        unsigned int count = 1000;
        QVector<ZDataValue> xs;
        QVector<ZDataValue> ys;
        histogram->GetDataPointRangeAtIndex(start, count, xs, ys);
        std::pair<std::vector<double>, std::vector<double>> bars;
        // In the plain mode these x values are the lower edges of the bins, unlike GetDataPoint,
        // which answers their centres.
        for (const ZDataValue& x : xs)
            bars.first.push_back(x.GetValue());
        for (const ZDataValue& y : ys)
            bars.second.push_back(y.GetValue());
        return bars;
    }
    std::vector<double> Xs(unsigned int start = 0) { return Bars(start).first; }
    std::vector<double> Ys(unsigned int start = 0) { return Bars(start).second; }

    FakeMeasurement* column = nullptr;
    HistogramTestOwner owner;
    Hist* histogram = nullptr;
    ZDataBundleHistogram* concrete = nullptr;
};
} // namespace

TEST_F(HistogramBundleTest, ValuesFallIntoBinsCentredOnWholeMultiplesOfTheSize)
{
    // With the default size of 1 the bins are centred on 0, 1 and so on. The first reaches from
    // -0.5 to 0.5 and holds 0.2, the second from 0.5 to 1.5 and holds 0.7 and 1.4, which gives the
    // heights 1 and 2.
    Bin({0.2, 0.7, 1.4});

    EXPECT_EQ(histogram->GetBundleType(), ZData::BundleType::Histogram);
    EXPECT_EQ(histogram->GetMinimumBinValue(), -0.5);
    // The maximum is the largest value of the data, not the upper edge of the last bin, which
    // would be 1.5.
    EXPECT_EQ(histogram->GetMaximumBinValue(), 1.4);
    EXPECT_EQ(histogram->GetAlignedDataSize(), 2u);
    EXPECT_EQ(Xs(), (std::vector<double>{-0.5, 0.5}));
    EXPECT_EQ(Ys(), (std::vector<double>{1.0, 2.0}));
    ZDataValue x;
    ZDataValue y;
    ASSERT_EQ(histogram->GetDataPoint(1, x, y), ZData::DataError::NoError);
    EXPECT_EQ(x.GetValue(), 1.0);
    EXPECT_EQ(y.GetValue(), 2.0);
    // One past the last bin is refused, and x is emptied so that no value of the earlier call is
    // left in it.
    EXPECT_EQ(histogram->GetDataPoint(2, x, y), ZData::DataError::InvalidIndex);
    EXPECT_TRUE(x.IsEmpty());

    ZStatisticsInfo stats;
    ASSERT_TRUE(histogram->GetStatistics(0, stats));
    // The mode is the centre of the tallest bin, whereas count and mean come from the values
    // themselves: (0.2 + 0.7 + 1.4) / 3.
    EXPECT_EQ(stats.modeValues, (QList<double>{1.0}));
    EXPECT_EQ(stats.statistics.at(ZStatisticsInfo::Mode).GetValue(), 1.0);
    EXPECT_EQ(stats.statistics.at(ZStatisticsInfo::Count).GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(stats.statistics.at(ZStatisticsInfo::Mean).GetValue(), 2.3 / 3.0);
    // Input 1 stands for the counts, so its maximum is the tallest bar. There is no input 2.
    ASSERT_TRUE(histogram->GetStatistics(1, stats));
    EXPECT_EQ(stats.statistics.at(ZStatisticsInfo::Maximum).GetValue(), 2.0);
    EXPECT_FALSE(histogram->GetStatistics(2, stats));
}

TEST_F(HistogramBundleTest, TheAutomaticMinimumBinIsTheLowerEdgeOfTheBinHoldingTheMinimum)
{
    struct Row
    {
        double minimum;
        double size;
        double lowerEdge;
    };
    // A value on an edge belongs to the bin above it: 1.5 with size 1 starts the bin centred on 2.
    // For 3.1 with size 2 the centres are 0, 2, 4, and the bin around 4 begins at 3. The edges are
    // exact in binary, which is why plain equality works here.
    for (const Row& row : {Row{0.2, 1.0, -0.5}, Row{1.5, 1.0, 1.5}, Row{-1.2, 1.0, -1.5},
                           Row{-0.5, 1.0, -0.5}, Row{3.1, 2.0, 3.0}, Row{0.0, 0.25, -0.125}})
        EXPECT_EQ(ZDataBundleHistogram::DetermineMinimumBinValue(row.minimum, row.size), row.lowerEdge)
            << row.minimum << " " << row.size;
}

TEST_F(HistogramBundleTest, AMaximumOnABinEdgeIsCountedInABinOfItsOwn)
{
    // The bins start at -0.5, so 2.5 is exactly the edge after three of them. It opens a fourth
    // bin from 2.5 to 3.5; with three bins alone the maximum would be lost from the counts.
    Bin({-0.2, 2.5});
    EXPECT_EQ(histogram->GetMinimumBinValue(), -0.5);
    EXPECT_EQ(Ys(), (std::vector<double>{1.0, 0.0, 0.0, 1.0}));
    ZStatisticsInfo stats;
    histogram->GetStatistics(0, stats);
    EXPECT_EQ(stats.statistics.at(ZStatisticsInfo::Count).GetValue(), 2.0);
}

TEST_F(HistogramBundleTest, NaNInfiniteImaginaryAndExcludedValuesAreNotCounted)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The imaginary 9.0 and the excluded -9.0 lie outside the range of the valid values, so
    // letting either through would change the minimum or maximum found.
    QVector<ZDataValue> values{ZDataValue(0.5),
                               ZDataValue(nan),
                               ZDataValue(inf),
                               ZDataValue::MakeRaw(ZDataValue::StateImaginary, 9.0),
                               ZDataValue::MakeRaw(ZDataValue::StateReal | ZDataValue::ExcludedFlag, -9.0),
                               ZDataValue(2.0)};
    double minimum = 0.0;
    double maximum = 0.0;
    ASSERT_TRUE(ZDataBundleHistogram::FindMinAndMaxValues(values, minimum, maximum));
    EXPECT_EQ(minimum, 0.5);
    EXPECT_EQ(maximum, 2.0);
    // With no countable value at all the search returns false, and the caller must not use the two
    // outputs.
    EXPECT_FALSE(ZDataBundleHistogram::FindMinAndMaxValues({ZDataValue(nan)}, minimum, maximum));

    // Just 0.5 and 2.0 count. As 0.5 is an edge, the bins start there, and the mean is (0.5 + 2.0)
    // / 2 = 1.25.
    Bin({0.5, nan, 2.0, -inf});
    EXPECT_EQ(Xs(), (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(Ys(), (std::vector<double>{1.0, 1.0}));
    ZStatisticsInfo stats;
    histogram->GetStatistics(0, stats);
    EXPECT_EQ(stats.statistics.at(ZStatisticsInfo::Mean).GetValue(), 1.25);
}

TEST_F(HistogramBundleTest, ABinSizeThatIsNotPositiveIsRefusedAndTheBinCountIsBounded)
{
    for (double size :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        // A refused size leaves the one in force, here the default of 1. NaN needs its own care in
        // such a check because comparisons with it are false.
        histogram->SetBinSize(size);
        EXPECT_EQ(histogram->GetBinSize(), 1.0) << size;
    }
    Bin({0.0, 1.0});
    ASSERT_EQ(histogram->GetAlignedDataSize(), 2u);

    // A size that would need more bins than the bound bins nothing rather than allocate them.
    histogram->SetBinSize(1e-9);
    // The data spans 0 to 1, so a size of 1e-9 would ask for about a billion bins.
    histogram->RebinData();
    EXPECT_EQ(histogram->GetAlignedDataSize(), 0u);
    EXPECT_EQ(Ys(), std::vector<double>{});
    histogram->SetBinSize(1e-5);
    histogram->RebinData();
    // This size is within the bound: 100000 steps from 0 to 1, plus one because both end values
    // have a bin centred on them.
    EXPECT_EQ(histogram->GetAlignedDataSize(), 100001u);
}

TEST_F(HistogramBundleTest, ABinWidthOrModeReadFromADocumentIsCheckedBeforeUse)
{
    Bin({0.2, 0.7, 1.4});
    struct Row
    {
        const char* width;
        const char* mode;
        double size;
        Hist::HistogramBiningMode expectedMode;
    };
    // Widths that are zero, negative, not a number or not numeric at all leave the size at 1, and
    // modes outside the known ones end up as Single. The last row shows that valid text is taken
    // over, with mode 2 read as Stacked.
    for (const Row& row : {Row{"0", "7", 1.0, Hist::Single}, Row{"-2", "-1", 1.0, Hist::Single},
                           Row{"abc", "x", 1.0, Hist::Single}, Row{"nan", "", 1.0, Hist::Single},
                           Row{"0.5", "2", 0.5, Hist::Stacked}})
    {
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("Bundle"));
        QDomElement child = document.createElement(QStringLiteral("BundleHistogramProperties"));
        child.setAttribute(QStringLiteral("BundleHistogramBinWidth"), QString::fromLatin1(row.width));
        child.setAttribute(QStringLiteral("BundleHistogramBinMode"), QString::fromLatin1(row.mode));
        element.appendChild(child);
        // Both settings are put back before each Open, so a value accepted in one row cannot pass
        // for the result of the next.
        histogram->SetBinSize(1.0);
        histogram->SetHistogramMode(Hist::Single);
        histogram->Open(element);
        EXPECT_EQ(histogram->GetBinSize(), row.size) << row.width;
        EXPECT_EQ(histogram->GetHistogramMode(), row.expectedMode) << row.mode;
    }
}

TEST_F(HistogramBundleTest, SavedPropertiesAndSourceComeBackOnOpen)
{
    Bin({0.2, 0.7, 1.4});
    histogram->SetBinSize(0.5);
    histogram->SetHistogramMode(Hist::Compare);
    histogram->SetNormalization(true);
    histogram->SetDoNotBinData(true);
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Bundle"));
    histogram->Save(element);
    // The settings go into a child element of the one passed in, and the connected input is saved
    // beneath that child rather than beside it.
    QDomElement child = element.firstChildElement(QStringLiteral("BundleHistogramProperties"));
    ASSERT_FALSE(child.isNull());
    EXPECT_EQ(child.attribute(QStringLiteral("BundleHistogramBinWidth")), QStringLiteral("0.5"));
    EXPECT_EQ(child.attribute(QStringLiteral("BundleHistogramNormalization")), QStringLiteral("TRUE"));
    EXPECT_FALSE(child.firstChildElement(QStringLiteral("BundleInput")).isNull());

    ZData::IDataBundle* made = repo->CreateDataBundleHistogram(&owner);
    auto* opened = dynamic_cast<Hist*>(made);
    ASSERT_NE(opened, nullptr);
    // Opened in a second histogram, so nothing can be left over from the one that was saved. The
    // source is restored along with the settings, without a call to Connect.
    opened->Open(element);
    EXPECT_EQ(opened->GetBinSize(), 0.5);
    EXPECT_EQ(opened->GetHistogramMode(), Hist::Compare);
    EXPECT_TRUE(opened->GetNormalization());
    EXPECT_TRUE(opened->GetDoNotBinData());
    EXPECT_TRUE(opened->IsInputConnectedToDataSource(0));

    // Without the normalization attribute it is off; without the do-not-bin one it stays.
    child.removeAttribute(QStringLiteral("BundleHistogramNormalization"));
    child.removeAttribute(QStringLiteral("BundleHistogramDoNOTBinData"));
    // Switched off by hand first, since a missing attribute leaves this setting as it is.
    opened->SetDoNotBinData(false);
    opened->Open(element);
    EXPECT_FALSE(opened->GetNormalization());
    EXPECT_FALSE(opened->GetDoNotBinData());
    // With size 0.5 the bins start at -0.25 and the fourth, from 1.25 to 1.75, holds 1.4.
    EXPECT_EQ(opened->GetAlignedDataSize(), 4u);
    // The fixture releases its own histogram alone, so this second one is given back here.
    repo->ReleaseBundleInterface(made);
}

TEST_F(HistogramBundleTest, PositionsOfTheCentreAndOfTheNonAdjustedPoint)
{
    histogram->SetBinSize(2.0);
    histogram->SetMinimumBinValue(-1.0);
    Bin({0.5, 6.5});
    ZDataValue x;
    ZDataValue y;
    // Bins of size 2 from -1 put bin 3 at 5 to 7. Its centre is 6, and it holds 6.5, hence the
    // height of 1.
    ASSERT_EQ(histogram->GetDataPoint(3, x, y), ZData::DataError::NoError);
    EXPECT_EQ(x.GetValue(), 6.0);
    ASSERT_EQ(histogram->GetNonAdjustedDataPoint(3, x, y), ZData::DataError::NoError);
    EXPECT_EQ(x.GetValue(), 6.0);
    EXPECT_EQ(y.GetValue(), 1.0);

    histogram->SetBinSize(0.5);
    histogram->SetMinimumBinValue(-0.25);
    // A new size or start set by hand takes effect on the bins through this call.
    histogram->RebinData();
    histogram->GetDataPoint(3, x, y);
    // Bin 3 now begins at -0.25 + 3 * 0.5 = 1.25, so its centre is 1.5. The non-adjusted x is the
    // lower edge plus 1.0, giving 2.25; with the size of 2 above, edge plus 1.0 and centre were
    // both 6.
    EXPECT_EQ(x.GetValue(), 1.5);
    histogram->GetNonAdjustedDataPoint(3, x, y);
    EXPECT_EQ(x.GetValue(), 2.25);
}

TEST_F(HistogramBundleTest, CompareModeShiftsTheBarsAndTheNearestPointReadAimsAtTheirMiddle)
{
    histogram->SetBinSize(1.5);
    Bin({0.0, 1.5, 3.0});
    histogram->SetHistogramMode(Hist::Compare);
    // Three histograms share each bin, so a bar is 1.5 / 3 = 0.5 wide, and index 2 moves it two
    // bar widths, 1.0, to the right of the edge.
    histogram->SetCompareModeCountAndIndex(3, 2);
    EXPECT_EQ(Xs(), (std::vector<double>{-0.75 + 1.0, 0.75 + 1.0, 2.25 + 1.0}));

    unsigned int count = 10;
    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
    bool top = true;
    ASSERT_EQ(histogram->GetDataPointRangeAtIndexForHistogramNearestPoint(1, count, xs, ys, top),
              ZData::DataError::NoError);
    ASSERT_EQ(xs.size(), 2);
    // The nearest-point read adds half a bar width, 0.25, to the shift of 1.0, so the search
    // measures its distance to the middle of the bar instead of its left side. Reading began at
    // bin 1, whose edge is 0.75.
    EXPECT_EQ(xs.at(0).GetValue(), 0.75 + 1.25);
    // The data has three bins, so a start at 3 is past the end. The vectors must be emptied, as
    // they still hold the answer of the previous call.
    EXPECT_EQ(histogram->GetDataPointRangeAtIndex(3, count, xs, ys), ZData::DataError::InvalidIndex);
    EXPECT_TRUE(xs.isEmpty());
    EXPECT_TRUE(ys.isEmpty());
}

TEST_F(HistogramBundleTest, NormalisedCountsAreShareOfTheTotalAndStackedOnesStandOnTheirOffsets)
{
    // Ten values fall into the bin around 0 and thirty into the one around 1, so the shares are 10
    // / 40 and 30 / 40.
    std::vector<double> values(10, 0.0);
    values.insert(values.end(), 30, 1.0);
    Bin(values);
    // Outside the stacked mode these offsets do not raise the bars: the heights below stay at the
    // plain shares.
    histogram->SetOffset({ZDataValue(5.0), ZDataValue(6.0)});
    histogram->SetNormalization(true);
    ZDataValue x;
    ZDataValue y;
    histogram->GetDataPoint(0, x, y);
    EXPECT_EQ(y.GetValue(), 0.25);
    EXPECT_EQ(Ys(), (std::vector<double>{0.25, 0.75}));
    unsigned int count = 10;
    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
    bool top = true;
    histogram->GetDataPointRangeAtIndexForHistogramNearestPoint(0, count, xs, ys, top);
    // The nearest-point read does add the offset, before dividing by the total: (10 + 5) / 40.
    EXPECT_EQ(ys.at(0).GetValue(), 15.0 / 40.0);

    // Stacked, offsets shorter than the bins: the bins beyond them read their plain count; a range from
    // bin 1 applies bin 1's offset.
    histogram->SetHistogramMode(Hist::Stacked);
    histogram->SetOffset({ZDataValue(5.0)});
    histogram->SetNormalization(false);
    // Bin 0 stands on its offset, 10 + 5 = 15. Bin 1 has none and keeps its 30.
    EXPECT_EQ(Ys(), (std::vector<double>{15.0, 30.0}));
    histogram->SetOffset({ZDataValue(5.0), ZDataValue(6.0)});
    // Offsets are looked up by bin number, not by position in the answer: bin 1 gives 30 + 6 = 36.
    EXPECT_EQ(Ys(1), (std::vector<double>{36.0}));
    // A divisor set by hand takes the place of the total of 40, and the offset is divided with the
    // count: 15 / 4 and 36 / 4.
    histogram->SetNormalizationDivisor(4.0);
    histogram->SetNormalization(true);
    EXPECT_EQ(Ys(), (std::vector<double>{15.0 / 4.0, 9.0}));
}

TEST_F(HistogramBundleTest, ASourceChangeRebinsAndIsRelayedUnlessBinningIsOff)
{
    Bin({0.2, 0.7});
    HistogramEventLog log;
    histogram->BundleDataChanged.AddDelegate(MakeDelegate(&log, &HistogramEventLog::OnChanged));
    histogram->MinimumBinValueChanged.AddDelegate(MakeDelegate(&log, &HistogramEventLog::OnMinimum));

    ZData::IDataBundle* source = concrete->GetSourceBundle();
    ASSERT_NE(source, nullptr);
    // Built by hand and raised on the source bundle, which imitates a change of the column without
    // recording anything.
    ZData::ZBundleDataChangedEventArgs change(0, 1, 1, ZData::DataValueChangeAction::Appended,
                                              ZData::BundleDataChangeAction::MeasurementDataChanged,
                                              ZData::DataValueChangeAction::Appended, false);
    histogram->SetBinSize(0.5);
    histogram->SetDoNotBinData(true);
    source->BundleDataChanged.Raise(*source, change);
    EXPECT_EQ(log.lastIndexes.size(), 1u);
    // The size is already 0.5, but with binning off the old bins stay.
    EXPECT_EQ(histogram->GetAlignedDataSize(), 2u);

    histogram->SetDoNotBinData(false);
    source->BundleDataChanged.Raise(*source, change);
    // Once binning is on again, the same event recomputes the start for size 0.5. One entry in the
    // log also shows that no new minimum was announced while binning was off.
    EXPECT_EQ(log.minimums, std::vector<double>{-0.25});
    EXPECT_EQ(histogram->GetAlignedDataSize(), 2u);
    EXPECT_EQ(Xs(), (std::vector<double>{-0.25, 0.25}));

    // Normalization raises even without a change, and with no bins the last row is none.
    histogram->SetNormalization(false);
    // Two bins, so the last index is 1.
    EXPECT_EQ(log.lastIndexes.back(), 1u);
    Hist* empty = dynamic_cast<Hist*>(repo->CreateDataBundleHistogram(&owner));
    HistogramEventLog emptyLog;
    empty->BundleDataChanged.AddDelegate(MakeDelegate(&emptyLog, &HistogramEventLog::OnChanged));
    empty->SetNormalization(false);
    // With no bins there is no last index, and 0xFFFFFFFF stands for that; it is also what 0 - 1
    // wraps to in a 32-bit unsigned number. Handlers have to test for it before using it as a row.
    EXPECT_EQ(emptyLog.lastIndexes, std::vector<unsigned int>{0xFFFFFFFFu});
    repo->ReleaseBundleInterface(empty);
}

TEST_F(HistogramBundleTest, TheNearestPointFinderIsMadeOnceAndSearchesTheHistogram)
{
    ZNearestDataPointHistogram* finder = concrete->GetNearestDataPointObject();
    // The finder is kept after the first request, so a search started through the histogram uses
    // the same object the test holds.
    EXPECT_EQ(concrete->GetNearestDataPointObject(), finder);
    histogram->StartFindNearestDataPoint(1.0, 2.0, 1.0, 1.0, false);
    EXPECT_EQ(finder->GetBundle(), static_cast<ZData::IDataBundle2D*>(histogram));
    // Stopping sets the worker's stop flag but keeps the worker, so it can still be examined here.
    histogram->StopFindNearestDataPoint();
    ASSERT_NE(finder->GetWorker(), nullptr);
    EXPECT_TRUE(finder->GetWorker()->GetStop());

    ExperimentUID set;
    // No data has been connected in this test, and a snapshot reports that instead of creating
    // empty data sets.
    EXPECT_EQ(histogram->SnapshotData(set, 1, QStringLiteral("Run %1")), ZData::DataError::NoDataConnection);
}

TEST_F(HistogramBundleTest, QuestionsAboutTheColumnAreAnsweredByTheSourceBundle)
{
    Bin({1.0, 2.0});
    ZData::IDataBundle* source = concrete->GetSourceBundle();
    EXPECT_EQ(histogram->GetNumberOfInputs(), 2u);
    // The numbers do not match up one to one: the histogram has two inputs, and what it answers
    // for its input 1 here is the source bundle's input 0. Units, further down, go from input 0 to
    // input 0.
    EXPECT_EQ(histogram->GetDataSourceAccess(1), source->GetDataSourceAccess(0));
    EXPECT_NE(histogram->GetDataSourceAccess(0), nullptr);
    EXPECT_EQ(histogram->GetDataSourceAccess(2), nullptr);
    EXPECT_EQ(histogram->GetGeneralDataTokenForInput(1).GetDataSourceID(), ZData::NullDataSourceID);
    EXPECT_EQ(histogram->GetInputDataInfo(1), source->GetInputDataInfo(0));
    EXPECT_EQ(histogram->GetInputDataInfo(0), nullptr);
    EXPECT_EQ(histogram->GetCurrentUnitForInput(0), source->GetCurrentUnitForInput(0));
    // A bar stands for many rows, and the histogram refuses both this exclusion and the evaluation
    // at an x value.
    EXPECT_EQ(histogram->ExcludeCurrentSelection(), ZData::DataError::InvalidOperation);
    ZDataValue y;
    EXPECT_EQ(histogram->EvaluateAt(ZDataValue(1.0), y), ZData::DataError::InvalidOperation);
    EXPECT_EQ(owner.GetBundleOwnerDescription(), QStringLiteral("histogram test"));
    EXPECT_EQ(concrete->GetBundleOwnerDescription(), QStringLiteral("ZDataBundleHistorgram"));

    // A histogram still live when the repository stops goes with its source in either order.
    repo->CreateDataBundleHistogram(&owner);
}

// Bins shown in centimetres of a column kept in metres: the snapshot stores their centres in metres.
TEST_F(HistogramBundleTest, SnapshotsKeepBinCentresInTheBaseUnitAsRunsOfOnePair)
{
    ASSERT_TRUE(LoadSnapshotLengthUnits());
    // The units are global, so a destructor resets them; it also runs when a failing ASSERT leaves
    // the test early.
    struct ResetHistogramUnits
    {
        ~ResetHistogramUnits() { ZUnitManager::Reset(); }
    } resetUnits;
    const auto meters = SnapshotMeters;
    const auto centimeters = SnapshotCentimeters;
    ZDataSource* source = Column(column);
    // The base unit is set before recording, so the values that follow are stored as metres.
    source->_SetGenericTypeAndBaseUnit(PositionType, meters, true, false, false);
    Bin({0.002, 0.007, 0.014});
    histogram->SetUnitForInput(0, centimeters);
    // Raising a change on the source bundle makes the histogram bin again, now with the values in
    // the unit or the size just set.
    const auto rebin = [&]
    {
        ZData::IDataBundle* shown = concrete->GetSourceBundle();
        ZData::ZBundleDataChangedEventArgs change(0, 2, 2, ZData::DataValueChangeAction::Appended,
                                                  ZData::BundleDataChangeAction::MeasurementDataChanged,
                                                  ZData::DataValueChangeAction::Appended, false);
        shown->BundleDataChanged.Raise(*shown, change);
    };
    rebin();
    // In centimetres the values are 0.2, 0.7 and 1.4, so the bins are those of the plain test. In
    // metres, all three would share one bin.
    ASSERT_EQ(Xs(), (std::vector<double>{-0.5, 0.5}));

    // The argument picks the kind of related column: 0 for the bins and 1 for the counts.
    const auto related = [&](int column)
    {
        return source->GetRelatedDataSourceIDs(static_cast<ZDataRelationshipType::Enum>(0),
                                               static_cast<ZRelatedDataSourceType::Enum>(column));
    };
    const auto values = [](ZDataSet* set) { return StoredColumn(set, false); };
    const int before = repo->GetDataSourceList().size();
    ExperimentUID first;
    // The first argument receives the id of the new run, which both columns share. The number 2
    // replaces %1 in the name.
    ASSERT_EQ(histogram->SnapshotData(first, 2, QStringLiteral("Histogram %1")), ZData::DataError::NoError);
    EXPECT_NE(first, ZData::NullSetID);
    EXPECT_EQ(repo->GetDataSourceList().size(), before + 2);
    ASSERT_EQ(related(0).size(), 1);
    ASSERT_EQ(related(1).size(), 1);
    auto* bins = dynamic_cast<ZSnapshotMeasurement*>(repo->GetActualDataMeasurement(related(0)[0]));
    auto* counts = dynamic_cast<ZSnapshotMeasurement*>(repo->GetActualDataMeasurement(related(1)[0]));
    ASSERT_NE(bins, nullptr);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(bins->GetLongName(), QStringLiteral("!Position Bins!"));
    EXPECT_EQ(counts->GetLongName(), QStringLiteral("!Position Counts!"));
    EXPECT_EQ(bins->GetBaseUnit(), meters);
    ASSERT_NE(bins->GetDataSet(first), nullptr);
    EXPECT_EQ(bins->GetDataSet(first)->GetName(), QStringLiteral("Histogram 2"));
    const std::vector<double> centres = values(bins->GetDataSet(first));
    ASSERT_EQ(centres.size(), 2u);
    // The centres 0 and 1 cm are stored as 0 and 0.01 m. The conversion can round, so a small
    // tolerance is allowed.
    EXPECT_NEAR(centres[0], 0.0, 1e-15);
    EXPECT_NEAR(centres[1], 0.01, 1e-15);
    EXPECT_EQ(values(counts->GetDataSet(first)), (std::vector<double>{1.0, 2.0}));

    histogram->SetBinSize(2.0);
    rebin();
    ExperimentUID second;
    ASSERT_EQ(histogram->SnapshotData(second, 3, QStringLiteral("Histogram %1")), ZData::DataError::NoError);
    EXPECT_NE(second, first);
    // The second snapshot adds a run to the pair of columns made by the first instead of creating
    // another pair.
    EXPECT_EQ(repo->GetDataSourceList().size(), before + 2);
    EXPECT_EQ(related(0).size(), 1);
    // With bins 2 cm wide the first holds 0.2 and 0.7 and the second holds 1.4. The second centre
    // is 2 cm, stored as 0.02 m.
    EXPECT_EQ(values(counts->GetDataSet(second)), (std::vector<double>{2.0, 1.0}));
    const std::vector<double> wide = values(bins->GetDataSet(second));
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_NEAR(wide[0], 0.0, 1e-15);
    EXPECT_NEAR(wide[1], 0.02, 1e-15);
    // The earlier run must keep its own counts, although it lives in the same column.
    EXPECT_EQ(values(counts->GetDataSet(first)), (std::vector<double>{1.0, 2.0}));
}

// Expected counts from histogram_oracle.py (numpy.histogram over the same edges).
TEST_F(HistogramBundleTest, ARandomColumnMatchesNumpyOnTheSameEdges)
{
    std::vector<double> values;
    values.reserve(100000);
    // A fixed start and 32-bit unsigned arithmetic, which wraps by definition, produce the same
    // numbers on every platform. A library distribution could differ between implementations and
    // break the expected counts.
    uint32_t state = 12345;
    for (int i = 0; i < 100000; ++i)
    {
        double total = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            state = 1664525u * state + 1013904223u;
            total += double(state) / 4294967296.0;
        }
        // The sum of three numbers from 0 up to 1 is centred and stretched, so the values lie
        // between -6 and 6 and crowd around 0.
        values.push_back((total - 1.5) * 4.0);
    }
    histogram->SetBinSize(0.25);
    Bin(values);
    // There are 48 bins of 0.25 from -5.875, so the last one begins at 5.875. A change to the
    // generator, the number of values or the bin size makes this table invalid.
    const std::vector<double> expected{19,   45,   100,  202,  327,  470,  610,  776,  979,  1253, 1510, 1784,
                                       2021, 2344, 2823, 3204, 3528, 3851, 4155, 4252, 4454, 4534, 4609, 4603,
                                       4684, 4588, 4451, 4244, 4106, 3855, 3404, 3058, 2674, 2390, 2158, 1796,
                                       1470, 1204, 1043, 754,  577,  432,  277,  193,  134,  37,   15,   3};
    EXPECT_EQ(histogram->GetMinimumBinValue(), -5.875);
    EXPECT_EQ(Ys(), expected);
}
