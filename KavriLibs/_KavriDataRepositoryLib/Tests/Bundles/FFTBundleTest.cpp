/*
 * Tests the spectrum bundle over runs recorded in a live repository. The fixture plugs in a fake
 * column, records rows as a run, connects a bundle to the latest run and completes the alignment
 * of its source bundle, which produces the first spectrum. Tests then read spectrum rows, or hand
 * source changes straight to the bundle and watch the events it raises. A change computes over the
 * rows before its last index, and N samples give N / 2 - 2 spectrum rows, so 512 samples give 254.
 * A run has to be recorded before a bundle is made on it.
 */
#include "DomUtils.h"
#include "EventPump.h"
#include "IBundleDetail.h"
#include "IDataBundleFFT.h"
#include "IDataBundleOwner.h"
#include "RunningRepositoryFixture.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleFFT.h"
#include "ZDataSet.h"
#include "ZDataStatsEventArgs.h"
#include "ZSensorMeasurement.h"
#include "ZSnapshotMeasurement.h"
#include "SnapshotTestSupport.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <vector>

using namespace KavriTest;
using ZData::DataError;
using SpectrumGroup = ZData::DataParameter::DataGroup;

namespace
{
class FFTSpectrumOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("spectrum view"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// Every spectrum change and statistics report the bundle raises, in order.
class FFTSpectrumLog : public ZEventHandlerHost
{
public:
    // Events raised before the log is built are not in it. Tests create it after MakeSpectrum, so
    // the first spectrum does not disturb their counts.
    explicit FFTSpectrumLog(ZData::IDataBundle& bundle)
    {
        bundle.BundleDataChanged.AddDelegate(MakeDelegate(this, &FFTSpectrumLog::OnChanged));
        bundle.StatisticsChanged.AddDelegate(MakeDelegate(this, &FFTSpectrumLog::OnStatistics));
    }
    // The arguments are copied, so they can be examined after the event has returned.
    void OnChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs& a) { changes.push_back(a); }
    void OnStatistics(ZData::IDataBundle&, ZData::ZDataStatsEventArgs& a) { statistics.push_back(a.info); }

    std::vector<ZData::ZBundleDataChangedEventArgs> changes;
    std::vector<ZStatisticsInfo> statistics;
};

// One counter serves every detail it watches, so a test can wait for a number of deletions
// whatever their order.
class FFTDeletionCount : public ZEventHandlerHost
{
public:
    void Watch(IBundleDetail& detail)
    {
        detail.BundleDeleted.AddDelegate(MakeDelegate(this, &FFTDeletionCount::OnDeleted));
    }
    void OnDeleted(IBundleDetail&) { ++deletions; }
    int deletions = 0;
};

const double kPi = 3.14159265358979323846;

// The measured column of fft_oracle.py: a ramp, a sine off the bin grid and an offset, at 20 Hz.
double OracleRunValue(int i)
{
    // With 512 samples a bin is 20 / 512 = 0.0390625 Hz wide, so 1.3 Hz falls at bin 33.28 and its
    // amplitude spreads over the neighbouring bins.
    return 0.02 * i + 1.5 * std::sin(2 * kPi * 1.3 * 0.05 * i) + 0.25;
}

ZData::ZBundleDataChangedEventArgs SourceChange(unsigned int last, ZData::DataValueChangeAction::Enum change)
{
    // `last` is passed twice, as the last index and as the aligned index; the first index is 0.
    return ZData::ZBundleDataChangedEventArgs(0, last, last, change,
                                              ZData::BundleDataChangeAction::MeasurementDataChanged,
                                              ZData::DataValueChangeAction::Appended, false);
}

class FFTBundleTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        column = Plug(QStringLiteral("Position"), PositionType);
    }
    void TearDown() override
    {
        // The bundle uses the repository, so it is released before the base fixture takes that
        // down.
        fft.reset();
        RunningRepositoryFixture::TearDown();
    }
    // A new run of the column with those (time, value) rows.
    void RecordPoints(const std::vector<ZPointEx<double>>& points,
                      ZData::RecordingMode::Enum mode = ZData::RecordingMode::Continuous)
    {
        // The first run is number 1. RunToken looks the data set up by this number, so it follows
        // each recording.
        ++mRun;
        repo->StartCollectingRunData(SpectrumGroup::Run, mRun, QStringLiteral("Run %1").arg(mRun), mode, 0.0,
                                     false, ZData::MaxTimeValue);
        // The rows must arrive between start and stop to become part of the run.
        column->Deliver(points);
        repo->StopCollectingRunData();
    }
    // The column's samples are step apart.
    void RecordRun(int rows, double step, const std::function<double(int)>& value,
                   ZData::RecordingMode::Enum mode = ZData::RecordingMode::Continuous)
    {
        // The column's interval is set to match the times generated below, where row i is at step
        // * i.
        column->interval = step;
        std::vector<ZPointEx<double>> points;
        for (int i = 0; i < rows; ++i)
            points.push_back({step * i, value(i)});
        RecordPoints(points, mode);
    }
    // The latest run.
    ZDataToken RunToken() const
    {
        // Needs a recorded run, because the data set found under `mRun` is used at once.
        const auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(column));
        return repo->GetDataToken(column->GetEUID(),
                                  measurement->GetDataSet(SpectrumGroup::Run, mRun)->GetDataSetID());
    }
    // A spectrum bundle on the latest run, its source aligned: one data change with the run's last index.
    ZDataBundleFFT& MakeSpectrum()
    {
        fft = std::make_unique<ZDataBundleFFT>(repo, &owner);
        // Input 1 takes the measured column; input 0 is the frequency axis, which the bundle fills
        // itself.
        EXPECT_EQ(fft->ConnectInputToData(1, RunToken()), DataError::NoError);
        // Completing the alignment here makes the first spectrum available on return, so callers
        // can read rows without pumping events.
        fft->GetSourceBundle()->CompleteAlignment();
        return *fft;
    }
    // Back to the counters of a new bundle (no rows counted, threshold 16) over the aligned rows.
    void RestartCounting()
    {
        // The deletion empties the spectrum and its row counters, and the reset brings the
        // threshold back. The rows in the source bundle stay, so later changes can compute over
        // them again.
        auto deleted = SourceChange(0, ZData::DataValueChangeAction::Deleted);
        fft->OnBundleDataChanged(*fft->GetSourceBundle(), deleted);
        fft->ResetBufferCounters();
    }
    // Calls the bundle's handler directly, so a test picks the end of the data without recording
    // more. `last` is exclusive for the transform: Change(9) uses rows 0 to 8.
    void Change(unsigned int last)
    {
        auto args = SourceChange(last, ZData::DataValueChangeAction::Appended);
        fft->OnBundleDataChanged(*fft->GetSourceBundle(), args);
    }
    // A failed read is reported with its row but does not stop the test; the value returned then
    // means nothing.
    double Amplitude(unsigned int row) const
    {
        ZDataValue x;
        ZDataValue y;
        EXPECT_EQ(fft->GetDataPoint(row, x, y), DataError::NoError) << "row " << row;
        return y.GetValue();
    }
    double Frequency(unsigned int row) const
    {
        ZDataValue x;
        ZDataValue y;
        EXPECT_EQ(fft->GetDataPoint(row, x, y), DataError::NoError) << "row " << row;
        return x.GetValue();
    }

    // Declared before `fft`, so the owner outlives the bundle that points to it.
    FFTSpectrumOwner owner;
    FakeMeasurement* column = nullptr;
    std::unique_ptr<ZDataBundleFFT> fft;
    unsigned int mRun = 0;
};
} // namespace

TEST_F(FFTBundleTest, ANewBundleIsAnIdleTwoInputSpectrumOverItsOwnSource)
{
    fft = std::make_unique<ZDataBundleFFT>(repo, &owner);
    ZData::IDataBundleFFT& b = *fft;
    EXPECT_EQ(b.GetBundleType(), ZData::BundleType::FFT);
    EXPECT_EQ(b.GetNumberOfInputs(), 2u);
    EXPECT_EQ(b.GetIdealSampleRequired(), 512u);
    EXPECT_EQ(b.GetCurrentSampleRequired(), 16u);
    EXPECT_EQ(b.GetUpdateMode(), 3u);
    EXPECT_TRUE(b.IsBufferFilling());
    EXPECT_FALSE(b.GetAuxiliaryFlag());
    EXPECT_EQ(b.GetCurrentUnitForInput(0), 0x1F00);
    EXPECT_EQ(b.GetSourceTypeOfInput(0), ZData::DataSourceType::Frequency);
    ZDataValue low;
    ZDataValue high;
    bool isDefault = false;
    // The call succeeds even with nothing computed; `isDefault` is what tells a caller that the
    // range does not come from data.
    EXPECT_EQ(b.GetDataRangeForInput(0, low, high, isDefault), DataError::NoError);
    EXPECT_TRUE(isDefault) << "the default range before any spectrum";
    EXPECT_EQ(b.GetAlignedDataSize(), 0u);

    ZData::IDataBundle* source = b.GetSourceBundle();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetBundleType(), ZData::BundleType::TwoD);
    EXPECT_EQ(fft->GetBundleOwnerDescription(), QStringLiteral("ZDataBundleFFT"));
    EXPECT_EQ(b.GetAlignmentMode(), source->GetAlignmentMode());
    ZDataValue y;
    // A spectrum can neither be evaluated at a point nor have its rows deleted, and both requests
    // are refused with an error.
    EXPECT_EQ(b.EvaluateAt(ZDataValue(1.0), y), DataError::InvalidOperation);
    EXPECT_EQ(b.DeleteSelectedData(), DataError::InvalidOperation);

    // The mode starts at 3, so the first step wraps to 0 and four steps come back to 3.
    for (unsigned int expected : {0u, 1u, 2u, 3u})
    {
        b.NextUpdateMode();
        EXPECT_EQ(b.GetUpdateMode(), expected);
    }
    b.SetInformationOnly(true);
    EXPECT_TRUE(b.IsInformationOnly());
}

TEST_F(FFTBundleTest, TheSampleCountFollowsTheVisibleSpanAndTheBinCount)
{
    struct SpanCase
    {
        double maximum;
        // The nearer power of two wins: 2200 is 152 from 2048 but 1896 from 4096, and 439 is 73
        // from 512 but 183 from 256.
        unsigned int count;
    };
    // Target 2200: doubled to 4096, then the nearer 2048. Target 439: halved to 256, then back to 512.
    for (const SpanCase& c : {SpanCase{100.0, 2048u}, SpanCase{500.0, 512u}})
    {
        // Each case gets a new bundle because the search starts from the current count, which is
        // 512 on a new one.
        fft = std::make_unique<ZDataBundleFFT>(repo, &owner);
        fft->SetBinSizeBasedOnXAxis(0.0, c.maximum, ZDataValue(1000.0), false);
        EXPECT_EQ(fft->GetIdealSampleRequired(), c.count) << "span " << c.maximum;
        EXPECT_TRUE(fft->IsBufferFilling());
    }

    struct CountCase
    {
        unsigned int asked;
        bool accepted;
        unsigned int count;
    };
    // An accepted count is rounded down to a power of two, so 1000 gives 512 although 1024 is
    // nearer, and 8 is raised to the minimum of 16. 9000 lies above the maximum and is refused,
    // which leaves the 8192 of the case before.
    for (const CountCase& c : {CountCase{1000u, true, 512u}, CountCase{8u, true, 16u},
                               CountCase{8192u, true, 8192u}, CountCase{9000u, false, 8192u}})
    {
        EXPECT_EQ(fft->SetBinCount(c.asked), c.accepted) << c.asked;
        EXPECT_EQ(fft->GetIdealSampleRequired(), c.count) << c.asked;
    }
    // At the maximum of 8192 and at the minimum of 16 a further step changes nothing.
    fft->IncreaseSampleSize();
    EXPECT_EQ(fft->GetIdealSampleRequired(), 8192u);
    fft->SetBinCount(16);
    fft->DecreaseSampleSize();
    EXPECT_EQ(fft->GetIdealSampleRequired(), 16u);
}

TEST_F(FFTBundleTest, TheLargestSampleCountStaysAPowerOfTwoThatFitsTheWorkBuffer)
{
    fft = std::make_unique<ZDataBundleFFT>(repo, &owner);
    struct MaximumCase
    {
        int asked;
        unsigned int maximum;
        unsigned int count;
    };
    // The cases build on each other in one bundle. 1000 rounds down to 512, 100 to 64, and a
    // negative maximum becomes 16; a count above the new maximum is pulled down to it. In the last
    // case the maximum returns to 8192, but the count only moves from 16 to 32.
    for (const MaximumCase& c :
         {MaximumCase{20000, 8192u, 512u}, MaximumCase{1000, 512u, 512u}, MaximumCase{100, 64u, 64u},
          MaximumCase{-5, 16u, 16u}, MaximumCase{1 << 30, 8192u, 32u}})
    {
        fft->SetMaxPossibleNumberOfSamples(c.asked);
        EXPECT_EQ(fft->GetMaximumSampleCount(), c.maximum) << c.asked;
        EXPECT_EQ(fft->GetIdealSampleRequired(), c.count) << c.asked;
    }
    EXPECT_FALSE(fft->SetBinCount(16384));
    // From 32, eight doublings reach 8192; the remaining four calls must leave it there.
    for (int i = 0; i < 12; ++i)
        fft->IncreaseSampleSize();
    EXPECT_EQ(fft->GetIdealSampleRequired(), 8192u);
}

TEST_F(FFTBundleTest, TheFirstChangeTransformsTheZeroFilledRowsBeforeItsLastIndex)
{
    // The run is longer than the changes need: Change(9) and Change(10) pick their own ends within
    // its 20 rows.
    RecordRun(20, 0.05, OracleRunValue);
    MakeSpectrum();
    // MakeSpectrum has already computed once, so the counters are set back to make the next change
    // count as the first.
    RestartCounting();
    FFTSpectrumLog log(*fft);

    Change(9);
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(fft->GetAlignedDataSize(), 254u);
    EXPECT_EQ(log.changes[0].GetFirstIndex(), 0u);
    EXPECT_EQ(log.changes[0].GetLastIndex(), 253u) << "the last row written";
    EXPECT_EQ(log.changes[0].GetAlignedIndex(), 253u);
    // The spectrum grew from no rows to 254, so its rows are reported as appended. The second
    // change below finds 254 rows already there.
    EXPECT_EQ(log.changes[0].GetChange(), ZData::DataValueChangeAction::Appended);
    ASSERT_EQ(log.statistics.size(), 1u);
    EXPECT_TRUE(log.statistics[0].complete);
    EXPECT_EQ(log.statistics[0].inputIndex, 254) << "the rows written";
    EXPECT_NEAR(fft->GetSamplingFrequency(), 20.0, 1e-9);

    // fft_oracle.py: rows 0..8 zero-filled to 512 samples.
    struct RowCase
    {
        unsigned int row;
        // Row r lies at (r + 0.5) * 20 / 512 Hz: row 0 at 0.01953125, and row 39 at 39.5 *
        // 0.0390625 = 1.54296875.
        double frequency;
        double amplitude;
    };
    for (const RowCase& c :
         {RowCase{0, 0.01953125, 0.0394058371380579}, RowCase{1, 0.05859375, 0.0393733392795583},
          RowCase{4, 0.17578125, 0.0391464169706559}, RowCase{39, 1.54296875, 0.0246993228848857},
          RowCase{253, 9.90234375, 0.000286663395837778}})
    {
        EXPECT_NEAR(Frequency(c.row), c.frequency, 1e-12) << c.row;
        EXPECT_NEAR(Amplitude(c.row), c.amplitude, 1e-12) << c.row;
    }
    ZDataValue x;
    ZDataValue y;
    // 253 is the last row, so 254 is the first index refused.
    EXPECT_EQ(fft->GetDataPoint(254, x, y), DataError::InvalidIndex);

    Change(10);
    ASSERT_EQ(log.changes.size(), 2u);
    EXPECT_EQ(log.changes[1].GetChange(), ZData::DataValueChangeAction::Modified) << "same row count";
}

TEST_F(FFTBundleTest, TheNewestRowsMatchTheNumpySpectrumAndASineOnABinShowsItsAmplitude)
{
    RecordRun(600, 0.05, OracleRunValue);
    MakeSpectrum();
    // The last index, 599, is exclusive. The newest 512 rows before it begin at 599 - 512 = 87.
    ASSERT_EQ(fft->GetLastBuffPos(), 599u);
    ASSERT_EQ(fft->GetAlignedDataSize(), 254u);
    // fft_oracle.py: rows 87..598.
    struct RowCase
    {
        unsigned int row;
        double amplitude;
    };
    for (const RowCase& c :
         {RowCase{0, 3.25953758566081}, RowCase{32, 1.3155466713784}, RowCase{33, 0.522101368498519},
          RowCase{34, 0.235534538153064}, RowCase{99, 0.0355145345496413}})
        EXPECT_NEAR(Amplitude(c.row), c.amplitude, 1e-10) << c.row;
    // The ramp and its jump at the window's ends put the most amplitude in the lowest bin, so the
    // peak is row 0.
    EXPECT_NEAR(fft->GetPeakAmplitude(), 3.25953758566081, 1e-10);
    fft.reset();

    // 37 whole cycles fit into 512 samples, so the sine falls on bin 37 alone wherever the window
    // starts. Row r holds bin r + 1, which puts it in row 36.
    const unsigned int k0 = 37;
    RecordRun(600, 0.05, [](int i) { return 3.0 * std::sin(2 * kPi * 37 * i / 512.0); });
    MakeSpectrum();
    const double binWidth = 20.0 / 512;
    EXPECT_NEAR(fft->GetBundleRegularInterval(), binWidth, 1e-12);
    EXPECT_NEAR(Frequency(k0 - 1), (k0 - 0.5) * binWidth, 1e-12);
    EXPECT_NEAR(Amplitude(k0 - 1), 3.0, 1e-9);
    EXPECT_NEAR(Amplitude(k0), 0.0, 1e-9);
    ZDataValue x;
    ZDataValue y;
    // The look-up is given 36.5 bin widths: 512 * f / 20 = 36.5, truncated to row 36.
    ASSERT_EQ(fft->GetDataAtFrequency(k0 * binWidth - 0.5 * binWidth, x, y), DataError::NoError);
    EXPECT_NEAR(y.GetValue(), 3.0, 1e-9) << "row trunc(N f / fs) holds the bin above it";

    // Normalizing divides by the peak, 3 / 3 = 1, and applies to the spectrum already computed,
    // without a new change.
    fft->SetNormalization(true);
    EXPECT_NEAR(Amplitude(k0 - 1), 1.0, 1e-12);
    ZDataValue low;
    ZDataValue high;
    bool isDefault = false;
    // The amplitude range now follows the normalized data, so its upper end is exactly 1 and it is
    // not marked as default.
    EXPECT_EQ(fft->GetDataRangeForInput(1, low, high, isDefault), DataError::NoError);
    EXPECT_FALSE(isDefault);
    EXPECT_EQ(high.GetValue(), 1.0);
}

TEST_F(FFTBundleTest, UpdateModeZeroComputesAsTheThresholdDoublesThenAfterEveryNRows)
{
    // 1600 rows leave room for the filling phase, which ends at 512, and two full blocks of 512
    // after it.
    RecordRun(1600, 0.05, [](int i) { return std::sin(0.3 * i); });
    MakeSpectrum();
    RestartCounting();
    ASSERT_TRUE(fft->IsBufferFilling());
    ASSERT_EQ(fft->GetCurrentSampleRequired(), 16u);
    // One step from the initial mode 3 wraps to mode 0.
    fft->NextUpdateMode();
    ASSERT_EQ(fft->GetUpdateMode(), 0u);
    FFTSpectrumLog log(*fft);

    std::vector<unsigned int> computedAt;
    unsigned int filledAt = 0;
    // The last index grows by ten, as if rows arrived in small batches, so a threshold is usually
    // passed by a few rows rather than met.
    for (unsigned int last = 9; last < 1600; last += 10)
    {
        const size_t before = log.changes.size();
        Change(last);
        if (log.changes.size() > before)
            computedAt.push_back(last);
        // Remembers just the first change at which the buffer was full.
        if (filledAt == 0 && !fft->IsBufferFilling())
            filledAt = last;
    }
    // The thresholds 16, 32, 64, 128, 256 and 512 are first reached at 19, 39, 69, 129, 259 and
    // 519. After that 512 more rows are needed each time: 519 + 512 = 1031 is reached at 1039, and
    // 1039 + 512 = 1551 at 1559.
    EXPECT_EQ(computedAt, (std::vector<unsigned int>{19, 39, 69, 129, 259, 519, 1039, 1559}));
    EXPECT_EQ(filledAt, 519u);
}

TEST_F(FFTBundleTest, ADeletionInTheSourceEmptiesTheSpectrumAndPassesTheChangeOn)
{
    RecordRun(100, 0.05, OracleRunValue);
    MakeSpectrum();
    ASSERT_EQ(fft->GetAlignedDataSize(), 254u);
    FFTSpectrumLog log(*fft);
    // First, last and aligned index are all different, so a mix-up while passing them on would
    // show.
    auto deleted = ZData::ZBundleDataChangedEventArgs(3, 42, 2, ZData::DataValueChangeAction::Deleted,
                                                      ZData::BundleDataChangeAction::MeasurementDataChanged,
                                                      ZData::DataValueChangeAction::Deleted, false);
    fft->OnBundleDataChanged(*fft->GetSourceBundle(), deleted);
    EXPECT_EQ(fft->GetAlignedDataSize(), 0u);
    EXPECT_EQ(fft->GetLastBuffPos(), 0u);
    EXPECT_EQ(fft->GetBuffPosSize(), 0u);
    // The one event is the source's change passed on with its own indices, even though they do not
    // describe spectrum rows.
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(log.changes[0].GetFirstIndex(), 3u);
    EXPECT_EQ(log.changes[0].GetLastIndex(), 42u);
    EXPECT_EQ(log.changes[0].GetAlignedIndex(), 2u);
}

TEST_F(FFTBundleTest, NormalizingASilentSignalLeavesItsAmplitudesAtZero)
{
    // All amplitudes and the peak are zero here, so dividing by the peak would turn every row into
    // NaN. The exact comparisons below fail on NaN.
    RecordRun(100, 0.05, [](int) { return 0.0; });
    MakeSpectrum();
    fft->SetNormalization(true);
    ASSERT_EQ(fft->GetAlignedDataSize(), 254u);
    EXPECT_EQ(fft->GetPeakAmplitude(), 0.0);
    for (unsigned int row : {0u, 100u, 253u})
        EXPECT_EQ(Amplitude(row), 0.0) << row;
}

TEST_F(FFTBundleTest, EqualTimesKeepThePreviousSpectrum)
{
    // Rows 48 and 49 share a time: a change ending after them has no sampling frequency.
    std::vector<ZPointEx<double>> points;
    // Times stop growing at row 48, so rows 48 and 49 are both at 2.4.
    for (int i = 0; i < 50; ++i)
        points.push_back({0.05 * std::min(i, 48), std::sin(0.5 * i)});
    // The points go through RecordPoints with the regular flag off, since RecordRun would space
    // them evenly.
    column->regular = false;
    RecordPoints(points);
    MakeSpectrum();
    RestartCounting();
    FFTSpectrumLog log(*fft);
    // Uses rows 0 to 29, which are evenly spaced, and so leaves a valid spectrum to compare with.
    Change(30);
    ASSERT_EQ(log.changes.size(), 1u);
    const double before = Amplitude(10);

    ZDataValue t48;
    ZDataValue t49;
    ZDataValue v;
    auto* source = dynamic_cast<ZData::IDataBundle2D*>(fft->GetSourceBundle());
    // Confirms that the equal times survived recording and alignment; otherwise the last change
    // would not exercise the case.
    ASSERT_EQ(source->GetDataPoint(48, t48, v), DataError::NoError);
    ASSERT_EQ(source->GetDataPoint(49, t49, v), DataError::NoError);
    ASSERT_EQ(t48.GetValue(), t49.GetValue());
    Change(50);
    EXPECT_EQ(log.changes.size(), 1u) << "rows 0..49 read, but rows 48 and 49 are no time step apart";
    // The change that yields no frequency leaves the earlier 20 Hz and the amplitudes in place and
    // raises no event.
    EXPECT_NEAR(fft->GetSamplingFrequency(), 20.0, 1e-9);
    EXPECT_EQ(Amplitude(10), before);
}

TEST_F(FFTBundleTest, SavingAndOpeningKeepsTheSamplingFrequencyTheAxisUnitAndTheColumn)
{
    // A step of 0.08 gives 1 / 0.08 = 12.5 Hz, which differs from the default of 10, so a restored
    // value cannot be mistaken for the default.
    RecordRun(100, 0.08, OracleRunValue);
    MakeSpectrum();
    ASSERT_NEAR(fft->GetSamplingFrequency(), 12.5, 1e-9);
    fft->SetUnitForInput(0, ZData::UnitType::MegaHertz);
    QDomDocument document;
    QDomElement saved = document.createElement(QStringLiteral("Bundle"));
    document.appendChild(saved);
    fft->Save(saved);
    const QDomElement properties = saved.firstChildElement(QStringLiteral("BundleFFTProperties"));
    ASSERT_FALSE(properties.isNull());
    // Pins the order of the first ten attributes in the saved element; attributes after them are
    // not checked here.
    EXPECT_EQ(DomUtils::AttributeOrder(properties).mid(0, 10),
              (QStringList{"BundleFFTNormalization", "BundleFFTIdealSampleRequired",
                           "BundleFFTCurrentSampleRequired", "BundleFFTBuffPosSize", "BundleFFTLastBuffPos",
                           "BundleFFTMinimumXAxis", "BundleFFTMaximumXAxis", "BundleFFTSamplingFrequency",
                           "BundleFFTMaximumSampleSize", "BundleFFTIndependentAxisUnitType"}));

    ZDataBundleFFT opened(repo, &owner);
    opened.Open(saved);
    // Compared exactly, so the saved text has to carry the full precision of the number.
    EXPECT_EQ(opened.GetSamplingFrequency(), fft->GetSamplingFrequency()) << "12.5 Hz";
    EXPECT_EQ(opened.GetCurrentUnitForInput(0), ZData::UnitType::MegaHertz);
    EXPECT_EQ(opened.GetUnitDivisor(), 1e6);
    EXPECT_EQ(opened.GetDataTokenForInput(1).GetDataSourceID(), column->GetEUID());
    // The column is connected again, but the saved buffer position does not bring a computed
    // spectrum with it: counting starts from zero.
    EXPECT_EQ(opened.GetBuffPosSize(), 0u);

    // An element without spectrum properties must open too and leave the defaults, 512 samples and
    // 10 Hz.
    ZDataBundleFFT bare(repo, &owner);
    QDomElement plain = document.createElement(QStringLiteral("Bundle"));
    bare.Open(plain);
    EXPECT_EQ(bare.GetIdealSampleRequired(), 512u);
    EXPECT_EQ(bare.GetSamplingFrequency(), 10.0);
}

TEST_F(FFTBundleTest, OpeningBoundsTheSampleCountsReadFromTheDocument)
{
    struct OpenCase
    {
        const char* count;
        const char* maximum;
        const char* threshold;
        unsigned int expectedCount;
        unsigned int expectedMaximum;
        unsigned int expectedThreshold;
    };
    // A count that is unusable falls back to 512 and an unusable maximum to 8192. The threshold is
    // held between 16 and the maximum: 99999 becomes 512 and 4 becomes 16. In the last case all
    // three values are valid and are kept.
    const OpenCase cases[] = {
        {"32768", "32768", "16", 512u, 8192u, 16u}, // past the work buffer
        {"", "8192", "16", 512u, 8192u, 16u},       // unreadable
        {"300", "8192", "16", 512u, 8192u, 16u},    // not a power of two
        {"1024", "512", "99999", 512u, 512u, 512u}, // above the saved maximum
        {"8", "abc", "4", 512u, 8192u, 16u},        // below the minimum
        {"64", "128", "32", 64u, 128u, 32u},
    };
    RecordRun(100, 0.05, OracleRunValue);
    for (const OpenCase& c : cases)
    {
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("Bundle"));
        // A temporary bundle saves itself to give a complete element, so each case differs from a
        // real document only in the attributes overwritten next.
        ZDataBundleFFT(repo, &owner).Save(element);
        QDomElement properties = element.firstChildElement(QStringLiteral("BundleFFTProperties"));
        properties.setAttribute(QStringLiteral("BundleFFTIdealSampleRequired"), QString::fromLatin1(c.count));
        properties.setAttribute(QStringLiteral("BundleFFTMaximumSampleSize"), QString::fromLatin1(c.maximum));
        properties.setAttribute(QStringLiteral("BundleFFTCurrentSampleRequired"),
                                QString::fromLatin1(c.threshold));
        properties.setAttribute(QStringLiteral("BundleFFTSamplingFrequency"), QStringLiteral("nan"));

        fft = std::make_unique<ZDataBundleFFT>(repo, &owner);
        fft->Open(element);
        EXPECT_EQ(fft->GetIdealSampleRequired(), c.expectedCount) << c.count;
        EXPECT_EQ(fft->GetMaximumSampleCount(), c.expectedMaximum) << c.count;
        EXPECT_EQ(fft->GetCurrentSampleRequired(), c.expectedThreshold) << c.count;
        EXPECT_EQ(fft->GetSamplingFrequency(), 10.0) << "an unreadable frequency keeps the default";

        // A computation over the opened counts stays inside the work buffer.
        ASSERT_EQ(fft->ConnectInputToData(1, RunToken()), DataError::NoError);
        // The alignment starts a computation with the opened counts, giving 512 / 2 - 2 = 254 rows
        // or 64 / 2 - 2 = 30.
        fft->GetSourceBundle()->CompleteAlignment();
        EXPECT_EQ(fft->GetAlignedDataSize(), c.expectedCount / 2 - 2) << c.count;
    }
}

TEST_F(FFTBundleTest, TheAxisUnitScalesReadFrequenciesButNotTheFrequencyLookUp)
{
    RecordRun(100, 0.05, OracleRunValue);
    MakeSpectrum();
    // Read while the axis is still in hertz: 10.5 * 20 / 512 = 0.41015625.
    const double hertz = Frequency(10);
    fft->SetUnitForInput(0, ZData::UnitType::KiloHertz);
    EXPECT_NEAR(Frequency(10), hertz / 1000.0, 1e-15);
    ZDataValue x;
    ZDataValue y;
    // The look-up takes hertz and returns hertz although the axis now shows kilohertz; 512 *
    // 0.41015625 / 20 = 10.5 truncates to row 10 again.
    ASSERT_EQ(fft->GetDataAtFrequency(hertz, x, y), DataError::NoError);
    EXPECT_NEAR(x.GetValue(), hertz, 1e-12);

    fft->SetUnitForInput(0, ZData::UnitType::Enum(0x1F07));
    // The unit is stored and reported as given even though it has no divisor of its own, so the
    // kilohertz scaling remains in force.
    EXPECT_EQ(fft->GetCurrentUnitForInput(0), 0x1F07);
    EXPECT_NEAR(Frequency(10), hertz / 1000.0, 1e-15) << "an unknown unit keeps the divisor";
    // Frequencies below zero and beyond the last row are refused rather than clamped to the
    // nearest row.
    EXPECT_EQ(fft->GetDataAtFrequency(-1.0, x, y), DataError::InvalidIndex);
    EXPECT_EQ(fft->GetDataAtFrequency(1e9, x, y), DataError::InvalidIndex);
}

TEST_F(FFTBundleTest, ReleasingTheBundleGivesItsSourceBackWithIt)
{
    // This bundle comes from the repository and is returned to it, so it is not put in `fft`,
    // which would delete it.
    ZData::IDataBundle* made = repo->CreateDataBundleFFT(&owner);
    auto* spectrum = dynamic_cast<ZData::IDataBundleFFT*>(made);
    ASSERT_NE(spectrum, nullptr);
    ZData::IDataBundle* source = spectrum->GetSourceBundle();
    ASSERT_NE(repo->GetIBundleDetailInterface(source), nullptr) << "made through the store's factory";
    // Taken after creation, so it includes the spectrum and its source; releasing the one must
    // lower it by two.
    const int live = repo->GetLiveBundleCount();
    FFTDeletionCount deleted;
    // The handlers are attached before the release, while both details can still be reached.
    deleted.Watch(*repo->GetIBundleDetailInterface(made));
    deleted.Watch(*repo->GetIBundleDetailInterface(source));

    repo->ReleaseBundleInterface(made);
    EXPECT_EQ(repo->GetLiveBundleCount(), live - 2);
    // The live count drops at once, but the deletion events arrive while events are pumped.
    EXPECT_TRUE(PumpUntil([&] { return deleted.deletions == 2; }, 500));
}

TEST_F(FFTBundleTest, ASelectionInTheSourceShowsTheSpectrumOfTheSelectedRowsOnly)
{
    RecordRun(300, 0.05, OracleRunValue);
    MakeSpectrum();
    const double unselected = Amplitude(0);
    // The scope is set before a selection is added, since selections are kept within a scope.
    fft->SetSelectionScope(ExperimentUID(QUuid::createUuid()));
    // Both ends are included, so 100 rows are selected and 412 zeros fill the window up to 512.
    ZSelection selection = fft->AddSelection(1, 100u, 199u);
    ASSERT_FALSE(selection.selectionID.IsNull());
    fft->UpdateSelection(1, selection, true);
    // Selection mode is switched on through an event, so the spectrum is not read before the
    // bundle reports it.
    ASSERT_TRUE(PumpUntil([&] { return fft->IsSelectionMode(); }, 500));

    // fft_oracle.py: rows 100..199 followed by 412 zeros.
    struct RowCase
    {
        unsigned int row;
        double amplitude;
    };
    for (const RowCase& c : {RowCase{0, 1.16707194179096}, RowCase{2, 0.690982908351398},
                             RowCase{19, 0.0809829923379886}, RowCase{99, 0.0215597244184987}})
        EXPECT_NEAR(Amplitude(c.row), c.amplitude, 1e-10) << c.row;
    // The selected rows are still 0.05 apart, so the frequency does not change with the selection.
    EXPECT_NEAR(fft->GetSamplingFrequency(), 20.0, 1e-9);

    fft->DeleteSelection(1, selection.selectionID);
    ASSERT_TRUE(PumpUntil([&] { return !fft->IsSelectionMode(); }, 500));
    // Compared exactly: the same rows, 0 to 298, go through the same computation as before the
    // selection.
    EXPECT_EQ(Amplitude(0), unselected) << "the rows before the last change again";
}

TEST_F(FFTBundleTest, ASnapshotKeepsTheSpectrumAndAfterAFastMonitorRunTheNewestRowsBehindIt)
{
    fft = std::make_unique<ZDataBundleFFT>(repo, &owner);
    ExperimentUID set;
    // With no column connected the snapshot fails and leaves the null set identifier in the output
    // argument.
    EXPECT_EQ(fft->SnapshotData(set, 1, QStringLiteral("FFT %1")), DataError::NoDataConnection);
    EXPECT_EQ(set, ZData::NullSetID);

    ZDataSource* source = Column(column);
    // Kind 0 gives the frequency columns and kind 1 the amplitude columns that snapshots have
    // created for this source.
    const auto related = [&](int kind)
    {
        return source->GetRelatedDataSourceIDs(static_cast<ZDataRelationshipType::Enum>(0),
                                               static_cast<ZRelatedDataSourceType::Enum>(kind));
    };
    const auto values = StoredColumn;
    // Reads whatever `fft` shows at the time of the call, so it has to be called before the bundle
    // is reset or changed.
    const auto spectrum = [&](bool frequencies)
    {
        std::vector<double> out;
        for (unsigned int row = 0; row < fft->GetAlignedDataSize(); ++row)
            out.push_back(frequencies ? Frequency(row) : Amplitude(row));
        return out;
    };
    auto* run = dynamic_cast<ZSensorMeasurement*>(Column(column));

    RecordRun(600, 0.05, OracleRunValue);
    MakeSpectrum();
    // The number 4 replaces %1 in the name, which gives the data set called FFT 4.
    ASSERT_EQ(fft->SnapshotData(set, 4, QStringLiteral("FFT %1")), DataError::NoError);
    ASSERT_EQ(related(0).size(), 1);
    auto* frequency = dynamic_cast<ZSnapshotMeasurement*>(repo->GetActualDataMeasurement(related(0)[0]));
    auto* amplitude = dynamic_cast<ZSnapshotMeasurement*>(repo->GetActualDataMeasurement(related(1)[0]));
    ASSERT_NE(frequency, nullptr);
    ASSERT_NE(amplitude, nullptr);
    EXPECT_EQ(frequency->GetLongName(), QStringLiteral("!Position Frequency!"));
    EXPECT_EQ(amplitude->GetLongName(), QStringLiteral("!FFT Position!"));
    EXPECT_EQ(frequency->GetMeasurementSnapshotType(), ZData::MeasurementSnapshotType::FFT);
    // The stored columns must equal the rows read from the bundle exactly, both frequencies and
    // amplitudes.
    EXPECT_EQ(values(frequency->GetDataSet(set), false), spectrum(true));
    EXPECT_EQ(values(amplitude->GetDataSet(set), false), spectrum(false));
    EXPECT_EQ(amplitude->GetDataSet(set)->GetName(), QStringLiteral("FFT 4"));
    EXPECT_EQ(run->GetDataSet(set), nullptr) << "a continuous run keeps only the spectrum";
    fft.reset();

    RecordRun(600, 0.05, OracleRunValue, ZData::RecordingMode::FastMonitor);
    MakeSpectrum();
    // Lowers the sample count from 512 to 256, which also sets how many measured rows the snapshot
    // keeps.
    fft->SetMaxPossibleNumberOfSamples(256);
    ASSERT_EQ(fft->SnapshotData(set, 5, QStringLiteral("FFT %1")), DataError::NoError);
    EXPECT_EQ(related(0).size(), 1) << "later spectra are runs of the same pair";
    // `amplitude` still points to the measurement from the first snapshot; the second spectrum is
    // another data set in it.
    EXPECT_EQ(values(amplitude->GetDataSet(set), false), spectrum(false));
    ZDataSet* rows = run->GetDataSet(set);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->GetDataGroup(), SpectrumGroup::FFTSnapshot);
    EXPECT_EQ(rows->GetName(), QStringLiteral("FFT 5"));
    const std::vector<double> times = values(rows, true);
    ASSERT_EQ(times.size(), 256u);
    // The newest 256 of 600 rows begin at row 600 - 256 = 344. Row 599 is among them, although the
    // transform itself stops before the last index.
    EXPECT_NEAR(times.front(), 0.05 * 344, 1e-9);
    EXPECT_NEAR(values(rows, false).back(), OracleRunValue(599), 1e-12);
}
