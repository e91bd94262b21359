/*
 * Sorts the values of a one-column source bundle into equal bins and keeps the result as two
 * buffered inputs: input 0 holds the lower edge of a bin and input 1 its count. Source events lead
 * to BinData, which reads the values, settles the bin limits, counts, writes the rows and then has
 * the statistics recalculated. The setters for size, mode, offsets and minimum just record a
 * setting, so RebinData has to follow before the bars show it. mBarsLock guards the shared
 * settings and the rewriting of the bars, and events are raised with the lock released.
 */
#include "ZDataBundleHistogram.h"
#include "DomUtils.h"
#include "IDataBundle1D.h"
#include "IDataStore.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZDataInput.h"
#include "ZDataStatsEventArgs.h"
#include "ZFindNearestPointEventArgs.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSetDeletedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputDataSourceDeletedEventArgs.h"
#include "ZInputDataSourceReplacedEventArgs.h"
#include "ZInputNumberFormatterChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZNearestDataPointHistogram.h"
#include <QDomElement>
#include <QReadLocker>
#include <QWriteLocker>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace ZData;

const char* const ZDataBundleHistogram::kOwnerDescription = "ZDataBundleHistorgram";

namespace
{
// These names are the saved format. If one is changed, the matching value in an existing document
// is no longer found on opening.
const QString kHistogramPropertiesElement = QStringLiteral("BundleHistogramProperties");
const QString kBinWidth = QStringLiteral("BundleHistogramBinWidth");
const QString kMinimumBinValue = QStringLiteral("BundleHistogramMinimumBinValue");
const QString kMaximumBinValue = QStringLiteral("BundleHistogramMaximumBinValue");
const QString kBinMode = QStringLiteral("BundleHistogramBinMode");
const QString kHistogramNormalization = QStringLiteral("BundleHistogramNormalization");
const QString kDoNotBinData = QStringLiteral("BundleHistogramDoNOTBinData");

// A value that takes part in the distribution: not excluded by the user and a finite number (an empty value
// reads as 0, an imaginary one as NaN).
bool Countable(const ZDataValue& value, double& number)
{
    // The number is written before the test, so it may hold NaN or an excluded value when the
    // result is false. Infinite values are refused as well, since a single one would make the bin
    // count infinite.
    number = value.GetRealOrNaN();
    return !value.HasFlag(ZDataValue::ExcludedFlag) && std::isfinite(number);
}

// The bin size is a divisor throughout the binning, so zero, negative sizes, NaN and infinity are
// all refused.
bool UsableSize(double size)
{
    return std::isfinite(size) && size > 0.0;
}
} // namespace

ZDataBundleHistogram::ZDataBundleHistogram(IDataStore* store, IDataBundleOwner* owner)
    : ZDataBundleComputed(store, owner, BundleType::Histogram)
{
    // The rows come from BinData and not from lining up columns, so the base class's alignment and
    // statistics are switched off before any input exists.
    ZDataBundle::PauseAlignment();
    ZDataBundle::DisableBundleStatistics();
    // Without a repository no source is created. The methods that use the source test the pointer
    // first, and SubscribeToSource relies on its callers to have done so.
    if (IRepository* repository = mStore)
        mSource = repository->CreateDataBundle1D(this);
    if (mSource != nullptr)
    {
        SubscribeToSource(true);
        mSource->DisableBundleStatistics(true);
        mSource->SetUsePreviewData(false);
    }
    // The list must be filled before the first BinData, because SetStatValue ignores an index
    // beyond the end and would drop every value written to an empty list.
    BuildStats(mCountStatistics);
    // The order fixes the input numbers, since each index is taken from the list's size before the
    // append. CalculateHistogramStatistics reads the positions from input 0 and the counts from
    // input 1, so swapping the slots would swap the two columns.
    for (ZDataInput** slot : {&mBinPositionInput, &mCountInput})
    {
        ZDataInput* input = CreateInput(unsigned(mInputs.size()));
        mInputs.append(input);
        input->CreateOrClearBufferedStorage(false);
        input->ClearBufferedData();
        *slot = input;
    }
}

ZDataBundleHistogram::~ZDataBundleHistogram()
{
    // The delegate is removed before the search object goes, so that no completion can reach a
    // bundle that is being destroyed.
    if (mNearest != nullptr)
    {
        mNearest->NearestPointFound.RemoveDelegate(
            MakeDelegate(this, &ZDataBundleHistogram::OnFindNearestPointComplete));
        mNearest.reset();
    }
    if (mSource != nullptr)
    {
        SubscribeToSource(false);
        // The field is cleared before the release, so anything the release calls back into already
        // finds no source. If BundleHasBeenReleased ran earlier the pointer is null here, and the
        // source is not released twice.
        IDataBundle* source = mSource;
        mSource = nullptr;
        if (IRepository* repository = mStore)
            repository->ReleaseBundleInterface(source);
    }
}

void ZDataBundleHistogram::BundleHasBeenReleased()
{
    ZDataBundle::BundleHasBeenReleased();
    if (mSource == nullptr)
        return;
    // Unsubscribing has to come first, because it reaches the source through mSource, which the
    // next lines clear.
    SubscribeToSource(false);
    IDataBundle* source = mSource;
    mSource = nullptr;
    if (IRepository* repository = mStore)
        repository->ReleaseBundleInterface(source);
}

QString ZDataBundleHistogram::GetBundleOwnerDescription()
{
    return QString::fromLatin1(kOwnerDescription);
}

// ---------------------------------------------------------------------------------------------------------
// Own operations

void ZDataBundleHistogram::SetBinSize(double size)
{
    // Setting the present size again changes nothing, so limits that are already in force survive
    // it.
    if (!UsableSize(size) || size == mBinSize)
        return;
    {
        QWriteLocker lock(&mBarsLock);
        mBinSize = size;
    }
    // The limits were laid out for the old width, so the next BinData chooses both afresh. Until
    // then the old bars remain in place beside the new size.
    mMinimumBinValueSet = false;
    mMaximumBinValueSet = false;
    mBinLayoutValid = false;
}

ZData::IDataBundleHistogram::HistogramBiningMode ZDataBundleHistogram::GetHistogramMode() const
{
    QReadLocker lock(&mBarsLock);
    return mMode;
}

void ZDataBundleHistogram::SetHistogramMode(HistogramBiningMode mode)
{
    QWriteLocker lock(&mBarsLock);
    mMode = mode;
    // Offsets are dropped on every call, even when the mode stays the same. SetOffset therefore
    // has to come after SetHistogramMode, or stacking has nothing to add.
    mOffsets.clear();
}

void ZDataBundleHistogram::SetOffset(const QVector<ZDataValue>& offsets)
{
    QWriteLocker lock(&mBarsLock);
    // BinData expects one entry for each bin, in bin order. With fewer entries than bins it
    // ignores them all and uses the plain counts.
    mOffsets = offsets;
}

void ZDataBundleHistogram::ClearOffset()
{
    QWriteLocker lock(&mBarsLock);
    mOffsets.clear();
}

void ZDataBundleHistogram::SetCompareModeCountAndIndex(unsigned int count, unsigned int index)
{
    QWriteLocker lock(&mBarsLock);
    mCompareCount = count;
    mCompareIndex = index;
}

void ZDataBundleHistogram::SetMinimumBinValue(double value)
{
    {
        QWriteLocker lock(&mBarsLock);
        mMinimumBinValue = value;
    }
    // From now on BinData keeps this minimum unless the data need a lower one. With size 2 and a
    // smallest value of 3 the automatic minimum is 3, so a set minimum of 0 stays but one of 5 is
    // replaced by 3.
    mMinimumBinValueSet = true;
}

void ZDataBundleHistogram::SetNormalizationDivisor(double divisor)
{
    QWriteLocker lock(&mBarsLock);
    mNormalizationDivisor = divisor;
}

bool ZDataBundleHistogram::GetReservedFlag() const
{
    QReadLocker lock(&mBarsLock);
    return mReservedFlag;
}

void ZDataBundleHistogram::SetReservedFlag(bool flag)
{
    QWriteLocker lock(&mBarsLock);
    mReservedFlag = flag;
}

unsigned int ZDataBundleHistogram::GetAlignedDataSize() const
{
    QReadLocker lock(&mBarsLock);
    return mBinCount;
}

void ZDataBundleHistogram::RebinData()
{
    // Handlers of the bin limit events run in the middle of BinData. One that asks for a rebinning
    // is turned away here, which prevents a nested run from rewriting the bars.
    if (!mBinning)
        BinData();
}

void ZDataBundleHistogram::SetNormalization(bool normalize)
{
    {
        QWriteLocker lock(&mBarsLock);
        mNormalization = normalize;
    }
    // The counts stay as they are, and listeners are told to read again. The lock is already
    // released because a handler may call GetAlignedDataSize, and a QReadWriteLock cannot be taken
    // for reading by the thread that holds it for writing.
    ZBundleDataChangedEventArgs args(0, mBinCount - 1, GetAligner().GetLastAlignedIndex(),
                                     DataValueChangeAction::Appended, BundleDataChangeAction::UserRequested,
                                     DataValueChangeAction::Modified, false);
    RaiseBundleDataChangedEvent(args);
}

// ---------------------------------------------------------------------------------------------------------
// Binning

double ZDataBundleHistogram::DetermineMinimumBinValue(double value, double size)
{
    // Bins are centred on multiples of the size, so the edges lie half a size away from them. With
    // size 1 a value of 0.2 falls in the bin around zero, which starts at -0.5.
    const double half = size / 2.0;
    if (-half < value && value < half)
        return -half;
    // With size 1 a value of 2.7 gives floor(3.2) - 0.5 = 2.5, the edge just below it. A value
    // lying on an edge, such as 0.5, gets that edge.
    if (value > 0.0)
        return std::floor((value + half) / size) * size - half;
    // This mirrors the positive case: -1.2 gives floor(-1.7) + 0.5 = -1.5, again the edge at or
    // below the value.
    return std::floor((value - half) / size) * size + half;
}

bool ZDataBundleHistogram::FindMinAndMaxValues(const QVector<ZDataValue>& values, double& minimum,
                                               double& maximum)
{
    // Both start at the opposite extreme so that the first countable value replaces them. When
    // none is found they keep these extremes, and a caller must ignore them after a false result.
    minimum = std::numeric_limits<double>::max();
    maximum = -std::numeric_limits<double>::max();
    bool any = false;
    for (const ZDataValue& value : values)
    {
        double number = 0.0;
        if (!Countable(value, number))
            continue;
        any = true;
        minimum = std::min(minimum, number);
        maximum = std::max(maximum, number);
    }
    return any;
}

void ZDataBundleHistogram::ClearBins()
{
    // The lock is taken here, so a caller must not hold it. The bin limits and their flags are
    // left alone and still apply when data return.
    QWriteLocker lock(&mBarsLock);
    mBinPositionInput->ClearBufferedData();
    mCountInput->ClearBufferedData();
    mCounts.clear();
    mBinCount = 0;
}

void ZDataBundleHistogram::RaiseBinLimit(ZEvent<IDataBundle&, double&>& event, double value)
{
    // The event passes a double by reference, but it refers to this method's own copy. A handler
    // that writes to it does not alter the bundle's limit.
    mAnnouncingBinLimit = true;
    if (event.HasDelegates())
        event.Raise(*this, value);
    mAnnouncingBinLimit = false;
}

void ZDataBundleHistogram::BinData()
{
    // With binning switched off the existing bars and statistics stay untouched, and no statistics
    // event is raised.
    if (mDoNotBinData)
        return;
    // Clearing first means that a missing or empty source ends in cleared bars and not in a count
    // of old values. The dynamic_cast yields null for a null source, so that case needs no test of
    // its own.
    mSourceValues.clear();
    if (auto* reader = dynamic_cast<IDataBundle1D*>(mSource))
    {
        unsigned int count = reader->GetDataSize();
        if (count > 0)
            reader->GetDataPointRangeAtIndex(0, count, mSourceValues);
    }
    mBinning = true;
    int largest = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    if (!FindMinAndMaxValues(mSourceValues, minimum, maximum))
    {
        ClearBins();
    }
    else
    {
        mMinimumDataValue = minimum;
        mMaximumDataValue = maximum;
        mAutomaticMinimumBinValue = DetermineMinimumBinValue(minimum, mBinSize);
        mBinLayoutValid = true;
        // The minimum moves down when the data need it but does not move up when they shrink,
        // which keeps the bars from shifting as values come and go. The field is written under the
        // lock, and the event follows after its release.
        if (!mMinimumBinValueSet || mAutomaticMinimumBinValue < mMinimumBinValue)
        {
            {
                QWriteLocker lock(&mBarsLock);
                mMinimumBinValue = mAutomaticMinimumBinValue;
            }
            mMinimumBinValueSet = true;
            RaiseBinLimit(MinimumBinValueChanged, mMinimumBinValue);
        }
        // The maximum likewise just grows here. Its event has to wait, because the outer edge
        // depends on the bin count, which is worked out further down.
        bool maximumRaised = false;
        if (!mMaximumBinValueSet || mMaximumBinValue < maximum)
        {
            mMaximumBinValue = maximum;
            mMaximumBinValueSet = true;
            maximumRaised = true;
        }
        // The recorded data range is made to include zero: values from 5 to 9 give 0 as the
        // minimum. The bins are unaffected, since they were laid out from the local minimum.
        if (mMinimumDataValue > 0.0)
            mMinimumDataValue = 0.0;
        // The bin that holds the maximum exists even when the maximum lies on an edge.
        const double bins = std::floor((mMaximumBinValue - mMinimumBinValue) / mBinSize) + 1.0;
        // With size 1, a minimum of -0.5 and a maximum of 2.5 there are floor(3) + 1 = 4 bins. The
        // range is checked while the number is still a double, because converting one that is too
        // large to unsigned is undefined. The negated form also sends NaN to the clearing branch.
        if (!(bins >= 1.0 && bins <= double(kMaxBinCount)))
        {
            ClearBins();
        }
        else
        {
            {
                QWriteLocker lock(&mBarsLock);
                mBinCount = unsigned(bins);
            }
            if (maximumRaised)
            {
                // The outer edge is the end of the last bin, not the largest value: 4 bins of size
                // 1 from -0.5 end at 3.5. The event itself carries the maximum value.
                mMaximumBinEdge = mBinSize * mBinCount + mMinimumBinValue;
                RaiseBinLimit(MaximumBinValueChanged, mMaximumBinValue);
            }
            // Held until both columns are complete, so a reader that takes the lock does not meet
            // half the bars. Handlers must therefore not be called inside this block.
            QWriteLocker lock(&mBarsLock);
            mBinPositionInput->ClearBufferedData();
            mCountInput->ClearBufferedData();
            mCounts.assign(mBinCount, 0);
            for (const ZDataValue& value : mSourceValues)
            {
                double number = 0.0;
                if (!Countable(value, number))
                    continue;
                // With size 1 and a minimum of -0.5 the value 2.7 gives 3.2 and lands in bin 3,
                // which runs from 2.5 to 3.5. If rounding puts a value a hair below the first
                // edge, truncation still yields bin 0. The check that follows keeps the index
                // inside the array.
                const double bin = std::trunc((number - mMinimumBinValue) / mBinSize);
                if (bin >= 0.0 && bin < double(mCounts.size()))
                    ++mCounts[size_t(bin)];
            }
            // The length test keeps the offset lookup below within range.
            const bool stacked = mMode == Stacked && mOffsets.size() >= int(mCounts.size());
            for (unsigned int k = 0; k < mBinCount; ++k)
            {
                // The offset counts towards the tallest bar but not towards the stored row. A
                // count of 4 on an offset of 3 makes a height of 7, while the input still receives
                // 4.
                const int height =
                    stacked ? mCounts[k] + int(mOffsets.at(int(k)).GetRealOrNaN()) : mCounts[k];
                largest = std::max(largest, height);
                mCountInput->AddBufferedData(ZDataValue(double(mCounts[k])));
                // Multiplying from the bin number keeps rounding errors from adding up over many
                // bins, as repeated addition would let them.
                mBinPositionInput->AddBufferedData(ZDataValue(k * mBinSize + mMinimumBinValue));
            }
            // Both inputs are flushed before CalculateHistogramStatistics reads their rows back.
            mCountInput->FlushCache();
            mBinPositionInput->FlushCache();
        }
    }
    // Reached with or without bins, so cleared bars report a maximum of 0 and not the height of
    // the previous ones.
    SetStatValue(mCountStatistics, ZStatisticsInfo::Minimum, 0.0);
    SetStatValue(mCountStatistics, ZStatisticsInfo::Maximum, double(largest));
    // Lowered before the statistics are raised, so a listener to that event may call RebinData
    // without being turned away.
    mBinning = false;
    CalculateHistogramStatistics();
}

// ---------------------------------------------------------------------------------------------------------
// Statistics

void ZDataBundleHistogram::BuildStats(QList<ZPhysicalQuantity>& list)
{
    // Taking the list from a default record gives it the length and order that the ZStatisticsInfo
    // indexes expect.
    list = ZStatisticsInfo().statistics;
}

void ZDataBundleHistogram::SetStatValue(QList<ZPhysicalQuantity>& list, int index, double value)
{
    if (index < 0 || index >= list.size())
        return;
    ZPhysicalQuantity quantity(value, UnitType::Unitless);
    quantity.SetValid(true);
    list[index] = quantity;
}

void ZDataBundleHistogram::CalculateHistogramStatistics()
{
    ZStatisticsInfo record;
    const unsigned int n = std::min(mBinPositionInput->GetDataSize(), mCountInput->GetDataSize());
    double total = 0.0;
    double top = 0.0;
    int modalBins = 0;
    QVector<ZDataValue> positions;
    QVector<ZDataValue> counts;
    // The step is the number of pairs received, so a block shorter than requested is handled.
    // Stopping at zero pairs prevents an endless loop.
    for (unsigned int start = 0; start < n;)
    {
        unsigned int positionCount = std::min(kStatisticsBlock, n - start);
        unsigned int countCount = positionCount;
        if (ZDataBundle::GetDataRangeAtIndexFromInput(0, start, positionCount, positions) !=
                DataError::NoError ||
            ZDataBundle::GetDataRangeAtIndexFromInput(1, start, countCount, counts) != DataError::NoError)
            break;
        const int pairs = std::min({int(positionCount), int(countCount), positions.size(), counts.size()});
        if (pairs == 0)
            break;
        for (int i = 0; i < pairs; ++i)
        {
            if (!positions.at(i).IsValidNumber() || !counts.at(i).IsValidNumber())
                continue;
            const double count = counts.at(i).GetValue();
            // Positions are lower edges, so half a bin is added and the mode is reported at the
            // middle of its bar: an edge of 2.5 with size 1 gives 3.
            const double centre = positions.at(i).GetValue() + mBinSize / 2.0;
            total += count;
            // Ties are all kept: counts of 2, 5, 5 and 1 give two modes. Empty leading bins match
            // the initial top of 0 and are listed at first, but the first taller bar replaces the
            // whole list.
            if (count > top)
            {
                top = count;
                record.modeValues = {centre};
                modalBins = 1;
            }
            else if (count == top)
            {
                record.modeValues.append(centre);
                ++modalBins;
            }
        }
        start += unsigned(pairs);
    }

    double values = 0.0;
    double sum = 0.0;
    double squares = 0.0;
    // Mean, root mean square and deviation come from the values themselves, so the bin width does
    // not affect them. The count and the mode come from the bars.
    for (const ZDataValue& value : mSourceValues)
    {
        double number = 0.0;
        if (!Countable(value, number))
            continue;
        values += 1.0;
        sum += number;
        squares += number * number;
    }
    SetStatValue(record.statistics, ZStatisticsInfo::Count, total);
    SetStatValue(record.statistics, ZStatisticsInfo::Mode, modalBins);
    // SetStatValue marks whatever it writes as valid, so this has to come after it to withdraw a
    // mode of zero bins.
    record.statistics[ZStatisticsInfo::Mode].SetValid(modalBins != 0);
    if (values > 0.0)
    {
        SetStatValue(record.statistics, ZStatisticsInfo::Mean, sum / values);
        SetStatValue(record.statistics, ZStatisticsInfo::RootMeanSquare, std::sqrt(squares / values));
        // This is the sum of squared distances from the mean. For 1, 2 and 3 it is 14 - 36 / 3 =
        // 2, and dividing by n - 1 = 2 gives a deviation of 1. Rounding can push it slightly below
        // zero, hence the test before the square root. Equal values leave the deviation invalid.
        const double spread = squares - sum * sum / values;
        if (values >= 2.0 && spread > 0.0)
            SetStatValue(record.statistics, ZStatisticsInfo::StandardDeviation,
                         std::sqrt(spread / (values - 1.0)));
    }
    // Entries that could not be worked out get a plain 0 marked invalid, so a reader must check
    // validity before using the number.
    for (int entry :
         {ZStatisticsInfo::Mean, ZStatisticsInfo::RootMeanSquare, ZStatisticsInfo::StandardDeviation})
    {
        if (!record.statistics.at(entry).IsValid())
        {
            record.statistics[entry] = ZPhysicalQuantity(0.0, UnitType::Unitless);
            record.statistics[entry].SetValid(false);
        }
    }
    record.complete = true;
    {
        QWriteLocker lock(&mBarsLock);
        mHistogramStatistics = record;
    }

    // The event carries its own copy of the record and is raised after the lock is released, so
    // handlers can query the bundle.
    ZDataStatsEventArgs args;
    args.info = record;
    RaiseStatisticsChanged(args);
}

ZStatisticsInfo ZDataBundleHistogram::GetStatistics(unsigned int input) const
{
    ZStatisticsInfo record;
    if (input > 1)
        return record;
    record.complete = true;
    record.notFinal = false;
    if (input == 0)
    {
        // Only the entries that describe the distribution are copied for input 0. The others keep
        // the defaults of a new record.
        record.modeValues = mHistogramStatistics.modeValues;
        for (int entry : {ZStatisticsInfo::Mean, ZStatisticsInfo::StandardDeviation, ZStatisticsInfo::Count,
                          ZStatisticsInfo::Mode, ZStatisticsInfo::RootMeanSquare})
            record.statistics[entry] = mHistogramStatistics.statistics.at(entry);
        return record;
    }
    record.statistics = mCountStatistics;
    // Normalization is applied to the copy being returned, so switching it needs no rebinning. A
    // tallest bar of 5 among 20 values reads 0.25. When stacked, the tallest bar includes offsets
    // that this bundle's own count does not cover, so the caller's divisor is used instead.
    if (mNormalization)
    {
        const double largest = mCountStatistics.at(ZStatisticsInfo::Maximum).GetValue();
        const double divisor = mMode == Stacked
                                   ? mNormalizationDivisor
                                   : mHistogramStatistics.statistics.at(ZStatisticsInfo::Count).GetValue();
        SetStatValue(record.statistics, ZStatisticsInfo::Maximum, largest / divisor);
    }
    return record;
}

bool ZDataBundleHistogram::GetStatistics(unsigned int input, ZStatisticsInfo& statistics) const
{
    statistics = GetStatistics(input);
    // The result says whether the input number exists, not whether there are any data behind it.
    return input <= 1;
}

// ---------------------------------------------------------------------------------------------------------
// Source bundle and its events

DataError::Enum ZDataBundleHistogram::ConnectInputToData(unsigned int, const ZDataToken& token)
{
    // The requested input number is ignored, because the source has a single column. Binning
    // follows even when connecting fails, so the bars match whatever the source now holds, and
    // without a source they are cleared.
    const DataError::Enum result =
        mSource != nullptr ? mSource->ConnectInputToData(0, token) : DataError::NoDataConnection;
    BinData();
    return result;
}

void ZDataBundleHistogram::SubscribeToSource(bool subscribe)
{
    // The source must not be null here. One list serves both directions, so a hook added below is
    // also removed when the bundle lets go of its source.
    IDataBundle& s = *mSource;
    auto hook = [subscribe](auto& event, auto delegate)
    {
        if (subscribe)
            event.AddDelegate(delegate);
        else
            event.RemoveDelegate(delegate);
    };
    using H = ZDataBundleHistogram;
    hook(s.BundleDataChanged, MakeDelegate(this, &H::OnSourceBundleDataChanged));
    hook(s.BaseUnitChanged, MakeDelegate(this, &H::OnSourceBaseUnitChanged));
    hook(s.DefaultUnitChanged, MakeDelegate(this, &H::OnSourceDefaultUnitChanged));
    hook(s.InputDataSourceDeleted, MakeDelegate(this, &H::OnSourceDataSourceDeleted));
    hook(s.InputDataSourceRecovered, MakeDelegate(this, &H::OnSourceDataSourceRecovered));
    hook(s.InputTrackedNewDataSet, MakeDelegate(this, &H::OnSourceTrackedNewDataSet));
    hook(s.InputDataSourceChanged, MakeDelegate(this, &H::OnSourceDataSourceChanged));
    hook(s.InputDataSetChanged, MakeDelegate(this, &H::OnSourceDataSetChanged));
    hook(s.InputNumberFormatterChanged, MakeDelegate(this, &H::OnSourceNumberFormatterChanged));
    hook(s.InputDataSourceReplaced, MakeDelegate(this, &H::OnSourceDataSourceReplaced));
    hook(s.InputDataSetDeleted, MakeDelegate(this, &H::OnSourceDataSetDeleted));
    hook(s.InputDataSetRecovered, MakeDelegate(this, &H::OnSourceDataSetRecovered));
    hook(s.BundleDeleted, MakeDelegate(this, &H::OnSourceBundleDeleted));
}

void ZDataBundleHistogram::OnSourceBundleDataChanged(IDataBundle&, ZBundleDataChangedEventArgs& args)
{
    // The bars are rebuilt before the event is passed on, so listeners that read at once get the
    // new ones.
    BinData();
    RaiseBundleDataChangedEvent(args);
}

void ZDataBundleHistogram::OnSourceBaseUnitChanged(IDataBundle&, ZInputUnitChangedEventArgs& args)
{
    // A new base unit changes the numbers themselves, so they are binned again. The relayed event
    // names the position input, because the source's values lie along that axis. A change of the
    // default unit, handled next, is relayed without rebinning.
    BinData();
    ZInputUnitChangedEventArgs relayed(mBinPositionInput->GetInputIndex(), args.GetPreviousUnit(),
                                       args.GetUnit());
    RaiseBaseUnitChangedEvent(relayed);
}

void ZDataBundleHistogram::OnSourceDefaultUnitChanged(IDataBundle&, ZInputUnitChangedEventArgs& args)
{
    ZInputUnitChangedEventArgs relayed(mBinPositionInput->GetInputIndex(), args.GetPreviousUnit(),
                                       args.GetUnit());
    RaiseDefaultUnitChangedEvent(relayed);
}

void ZDataBundleHistogram::OnSourceDataSourceDeleted(IDataBundle&, ZInputDataSourceDeletedEventArgs& args)
{
    RaiseInputDataSourceDeletedEvent(args);
}

void ZDataBundleHistogram::OnSourceDataSourceRecovered(IDataBundle&, ZInputDataSourceChangedEventArgs& args)
{
    RaiseInputDataSourceRecoveredEvent(args);
}

void ZDataBundleHistogram::OnSourceTrackedNewDataSet(IDataBundle&, ZInputDataSetChangedEventArgs& args)
{
    RaiseInputTrackedNewDataSetEvent(args);
}

void ZDataBundleHistogram::OnSourceDataSourceChanged(IDataBundle&, ZInputDataSourceChangedEventArgs& args)
{
    RaiseInputDataSourceChangedEvent(args);
}

void ZDataBundleHistogram::OnSourceDataSetChanged(IDataBundle&, ZInputDataSetChangedEventArgs& args)
{
    // Data set changes are announced for the count input, unlike unit changes, which go out under
    // the position input. The deleted and recovered handlers below renumber their events in the
    // same way.
    ZInputDataSetChangedEventArgs relayed(mCountInput->GetInputIndex(), args.GetDataSetID(),
                                          args.GetDataSet(), args.GetPreviousDataSet());
    RaiseInputDataSetChangedEvent(relayed);
}

void ZDataBundleHistogram::OnSourceNumberFormatterChanged(IDataBundle&,
                                                          ZInputNumberFormatterChangedEventArgs& args)
{
    RaiseInputNumberFormatterChangedEvent(args);
}

void ZDataBundleHistogram::OnSourceDataSourceReplaced(IDataBundle&, ZInputDataSourceReplacedEventArgs& args)
{
    RaiseInputDataSourceReplacedEvent(args);
}

void ZDataBundleHistogram::OnSourceDataSetDeleted(IDataBundle&, ZInputDataSetDeletedEventArgs& args)
{
    ZInputDataSetDeletedEventArgs relayed(mCountInput->GetInputIndex(), args.GetDataSetID(),
                                          args.GetDataSet(), args.IsRecoverable());
    RaiseInputDataSetDeletedEvent(relayed);
}

void ZDataBundleHistogram::OnSourceDataSetRecovered(IDataBundle&, ZInputDataSetChangedEventArgs& args)
{
    ZInputDataSetChangedEventArgs relayed(mCountInput->GetInputIndex(), args.GetDataSetID(),
                                          args.GetDataSet(), args.GetPreviousDataSet());
    RaiseInputDataSetRecoveredEvent(relayed);
}

// The source is already going away, so it is neither unsubscribed from nor released here. The null
// pointer makes the destructor skip both steps.
void ZDataBundleHistogram::OnSourceBundleDeleted(IDataBundle&, ZDataBundleDeletedEventArgs&)
{
    // The repository may delete all its bundles in any order.
    mSource = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Persistence: the document is outside input, so every value read is checked

void ZDataBundleHistogram::Save(QDomElement& element)
{
    ZDataBundle::Save(element);
    QDomElement child = element.ownerDocument().createElement(kHistogramPropertiesElement);
    // Seventeen significant digits are enough to read any double back exactly, so the bin edges do
    // not drift over repeated saving and opening.
    DomUtils::SetAttribute(child, kBinWidth, QString::number(mBinSize, 'g', 17));
    DomUtils::SetAttribute(child, kMinimumBinValue, QString::number(mMinimumBinValue, 'g', 17));
    DomUtils::SetAttribute(child, kMaximumBinValue, QString::number(mMaximumBinValue, 'g', 17));
    DomUtils::SetAttribute(child, kBinMode, QString::number(unsigned(mMode)));
    DomUtils::WriteBool(child, kHistogramNormalization, mNormalization);
    DomUtils::WriteBool(child, kDoNotBinData, mDoNotBinData);
    if (mSource != nullptr)
        mSource->Save(child);
    // The source was saved into this child element, which keeps its entries apart from those the
    // base class wrote into the parent. Open looks for them in the same place.
    element.appendChild(child);
}

void ZDataBundleHistogram::Open(QDomElement& element)
{
    ZDataBundle::Open(element);
    QDomElement child = element.firstChildElement(kHistogramPropertiesElement);
    if (!child.isNull())
    {
        bool ok = false;
        // A missing or unreadable width leaves ok false and the present size in force. Text such
        // as "inf" does parse, and SetBinSize then turns it away.
        const double width = child.attribute(kBinWidth).trimmed().toDouble(&ok);
        if (ok)
            SetBinSize(width);
        // This overwrites ok, so the test below concerns the mode alone.
        const unsigned int mode = child.attribute(kBinMode).trimmed().toUInt(&ok);
        bool normalize = false;
        DomUtils::ReadBool(child, kHistogramNormalization, normalize);
        {
            QWriteLocker lock(&mBarsLock);
            // The range is checked before the cast, so a number above Stacked cannot become a
            // mode. A new mode with a higher value would need this limit raised.
            if (ok && mode <= Stacked)
                mMode = HistogramBiningMode(mode);
            mNormalization = normalize;
        }
        DomUtils::ReadBool(child, kDoNotBinData, mDoNotBinData);
        if (mSource != nullptr)
            mSource->Open(child);
    }
    // Runs last, once the settings and the source have been restored, and also when the element
    // was absent. If the document switched binning off, the call returns at once.
    BinData();
}
