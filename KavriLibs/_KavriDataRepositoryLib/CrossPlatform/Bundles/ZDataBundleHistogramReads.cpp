/*
 * Turns the stored bins into the points a display asks for, runs the nearest-point search, saves
 * the bins as a snapshot, and forwards questions about the data connection to the source bundle.
 * The numeric range reads share one path: take the read lock, fetch lower edges and counts through
 * ReadBins, then shift the positions and scale the counts according to mode and normalisation.
 * Single points are computed from the bin layout and the counts instead. Search results return
 * through a delegate and are raised again in the histogram's own name. The forwarding methods test
 * for a missing source bundle first and then fall back to a default or to the base class.
 */
#include "IDataSource.h"
#include "IDataStore.h"
#include "ZDataBundleHistogram.h"
#include "ZDataSource.h"
#include "ZUnitConverter.h"
#include "ZFindNearestPointEventArgs.h"
#include "ZNearestDataPointHistogram.h"
#include <QReadLocker>
#include <cmath>
#include <limits>

using namespace ZData;

// ---------------------------------------------------------------------------------------------------------
// Bins in the display modes

double ZDataBundleHistogram::OffsetOf(unsigned int bin) const
{
    // A stored offset that holds no number yields NaN, and so does any sum built on it.
    return bin < unsigned(mOffsets.size()) ? mOffsets.at(int(bin)).GetRealOrNaN() : 0.0;
}

double ZDataBundleHistogram::CompareShift() const
{
    // The bin is split evenly among the compared histograms: with size 1.0, count 4 and index 2
    // the shift is 2 * 0.25 = 0.5. A count of 0 is caught first because the division would
    // otherwise give infinity or NaN.
    return mCompareCount == 0 ? 0.0 : mCompareIndex * (mBinSize / mCompareCount);
}

// Works from the layout fields and the counts, not from the two inputs. The compare shift is not
// applied, so x is the middle of the whole bin in every mode.
DataError::Enum ZDataBundleHistogram::GetDataPoint(unsigned int bin, ZDataValue& x, ZDataValue& y) const
{
    QReadLocker lock(&mBarsLock);
    x = ZDataValue();
    y = ZDataValue();
    if (bin >= mBinCount)
        return DataError::InvalidIndex;
    // With a minimum of 10, size 2 and bin 3 this is 10 + 6 + 1 = 17, the middle of the bin from
    // 16 to 18. It is set before the counts are checked, so a bin without a count returns
    // InvalidIndex with x filled and y empty.
    x = ZDataValue(mMinimumBinValue + bin * mBinSize + mBinSize / 2.0);
    if (bin >= mCounts.size())
        return DataError::InvalidIndex;
    const double count = mCounts[bin];
    // Without normalisation the offset is added whatever the mode. With it, a stacked bar is
    // divided by the divisor set from outside, other modes by this histogram's own number of
    // values, and there the offset plays no part.
    if (!mNormalization)
        y = ZDataValue(count + OffsetOf(bin));
    else if (mMode == Stacked)
        y = ZDataValue((count + OffsetOf(bin)) / mNormalizationDivisor);
    else
        y = ZDataValue(count / mHistogramStatistics.statistics.at(ZStatisticsInfo::Count).GetValue());
    return DataError::NoError;
}

DataError::Enum ZDataBundleHistogram::GetDataPoint(unsigned int bin, ZStringValue& x, ZStringValue& y) const
{
    x = ZStringValue();
    y = ZStringValue();
    if (bin >= mBinCount)
        return DataError::InvalidIndex;
    // Reads the inputs directly, so the text shows the stored position and count without centring,
    // offset or normalisation. If the position cannot be read, the count is not tried and y stays
    // empty.
    const DataError::Enum code = ZDataBundle::GetDataFromInput(0, bin, x);
    return code != DataError::NoError ? code : ZDataBundle::GetDataFromInput(1, bin, y);
}

// Gives the bare count: mode, offsets and normalisation have no influence on y.
DataError::Enum ZDataBundleHistogram::GetNonAdjustedDataPoint(unsigned int bin, ZDataValue& x,
                                                              ZDataValue& y) const
{
    QReadLocker lock(&mBarsLock);
    x = ZDataValue();
    y = ZDataValue();
    if (bin >= mBinCount)
        return DataError::InvalidIndex;
    x = ZDataValue(bin * mBinSize + mMinimumBinValue + 1.0);
    if (bin >= mCounts.size())
        return DataError::InvalidIndex;
    y = ZDataValue(double(mCounts[bin]));
    return DataError::NoError;
}

DataError::Enum ZDataBundleHistogram::GetCurrentDataPoint(ZDataValue& x, ZDataValue& y) const
{
    // With no bins the subtraction wraps to the largest unsigned value, which GetDataPoint rejects
    // with InvalidIndex, leaving both values empty.
    return GetDataPoint(mBinCount - 1, x, y);
}

// Takes no lock itself; the callers here already hold the read lock. The second read gets count as
// the first one left it. When only the second read fails, the positions are already filled, which
// is why callers look at both the code and the positions.
DataError::Enum ZDataBundleHistogram::ReadBins(unsigned int start, unsigned int& count,
                                               QVector<ZDataValue>& positions,
                                               QVector<ZDataValue>& counts) const
{
    if (start >= mBinCount)
        return DataError::InvalidIndex;
    const DataError::Enum code = ZDataBundle::GetDataRangeAtIndexFromInput(0, start, count, positions);
    if (code != DataError::NoError)
        return code;
    return ZDataBundle::GetDataRangeAtIndexFromInput(1, start, count, counts);
}

DataError::Enum ZDataBundleHistogram::GetDataPointRangeAtIndex(unsigned int start, unsigned int& count,
                                                               QVector<ZDataValue>& xs,
                                                               QVector<ZDataValue>& ys) const
{
    QReadLocker lock(&mBarsLock);
    xs.clear();
    ys.clear();
    QVector<ZDataValue> positions;
    const DataError::Enum code = ReadBins(start, count, positions, ys);
    // Gives up only if no positions arrived. After a partial failure the positions are still
    // delivered, and the error code is returned at the end.
    if (positions.isEmpty() && code != DataError::NoError)
        return code;
    // Positions are lower edges here, moved only in compare mode: edges 10 and 12 with size 2, two
    // histograms and index 1 become 11 and 13.
    const double shift = mMode == Compare ? CompareShift() : 0.0;
    xs.reserve(positions.size());
    for (const ZDataValue& position : positions)
        xs.append(ZDataValue(position.GetRealOrNaN() + shift));
    // Outside stacked mode, counts that are not normalised go out as read, without offsets.
    if (mMode != Stacked && !mNormalization)
        return code;
    const double total = mHistogramStatistics.statistics.at(ZStatisticsInfo::Count).GetValue();
    for (int i = 0; i < ys.size(); ++i)
    {
        // The loop index is relative to the requested run, while offsets are indexed by absolute
        // bin, so start must be added.
        const unsigned int bin = start + unsigned(i);
        const double c = ys.at(i).GetRealOrNaN();
        // A stacked count of 3 with offset 5 gives 8, or 0.4 when normalised with a divisor of 20.
        // In the other modes a count of 3 out of 12 values gives 0.25.
        if (mMode == Stacked)
            ys[i] =
                ZDataValue(mNormalization ? (c + OffsetOf(bin)) / mNormalizationDivisor : c + OffsetOf(bin));
        else
            ys[i] = ZDataValue(c / total);
    }
    return code;
}

DataError::Enum ZDataBundleHistogram::GetDataPointRangeAtIndexForHistogramStackedMode(
    unsigned int start, unsigned int& count, QVector<ZDataValue>& xs, QVector<ZDataValue>& ys) const
{
    QReadLocker lock(&mBarsLock);
    xs.clear();
    ys.clear();
    const DataError::Enum code = ReadBins(start, count, xs, ys);
    // Adds offsets without looking at the mode or at normalisation; the positions stay unshifted
    // lower edges.
    for (int i = 0; i < ys.size(); ++i)
        ys[i] = ZDataValue(ys.at(i).GetRealOrNaN() + OffsetOf(start + unsigned(i)));
    return code;
}

// Yields the points a search should aim at: horizontally the middle of the bar as drawn,
// vertically a height on the bar chosen by top, which is only read here.
DataError::Enum ZDataBundleHistogram::GetDataPointRangeAtIndexForHistogramNearestPoint(
    unsigned int start, unsigned int& count, QVector<ZDataValue>& xs, QVector<ZDataValue>& ys,
    bool& top) const
{
    QReadLocker lock(&mBarsLock);
    xs.clear();
    ys.clear();
    QVector<ZDataValue> positions;
    const DataError::Enum code = ReadBins(start, count, positions, ys);
    if (positions.isEmpty() && code != DataError::NoError)
        return code;
    // Half a bin moves the lower edge to the middle of a full-width bar.
    double shift = mBinSize / 2.0;
    if (mMode == Compare)
    {
        // A compared bar covers only its share of the bin. With size 2, count 4 and index 1 the
        // width is 0.5 and the shift 0.5 + 0.25 = 0.75, so an edge at 10 gives 10.75.
        const double width = mCompareCount == 0 ? 0.0 : mBinSize / mCompareCount;
        shift = mCompareIndex * width + width / 2.0;
    }
    xs.reserve(positions.size());
    // An empty position is kept as NaN rather than dropped, so that xs and ys still match index by
    // index.
    for (const ZDataValue& position : positions)
        xs.append(ZDataValue(position.IsEmpty() ? std::numeric_limits<double>::quiet_NaN()
                                                : position.GetRealOrNaN() + shift));
    if (mMode != Stacked && !mNormalization)
        return code;
    const double total = mHistogramStatistics.statistics.at(ZStatisticsInfo::Count).GetValue();
    for (int i = 0; i < ys.size(); ++i)
    {
        const double c = ys.at(i).GetRealOrNaN();
        const double o = OffsetOf(start + unsigned(i));
        double y = 0.0;
        if (mMode != Stacked)
            y = (c + o) / total;
        else
            y = (top ? c + o : c / 2.0 + o) / (mNormalization ? mNormalizationDivisor : 1.0);
        ys[i] = ZDataValue(y);
    }
    return code;
}

// ---------------------------------------------------------------------------------------------------------
// Nearest point and snapshots

ZNearestDataPointHistogram* ZDataBundleHistogram::GetNearestDataPointObject()
{
    // The delegate is attached only at creation, so repeated searches do not deliver a result more
    // than once. The histogram keeps ownership of the returned pointer.
    if (mNearest == nullptr)
    {
        mNearest = std::make_unique<ZNearestDataPointHistogram>();
        mNearest->NearestPointFound.AddDelegate(
            MakeDelegate(this, &ZDataBundleHistogram::OnFindNearestPointComplete));
    }
    return mNearest.get();
}

void ZDataBundleHistogram::StartFindNearestDataPoint(double x, double y, double xWeight, double yWeight,
                                                     bool flag)
{
    ZNearestDataPointHistogram* finder = GetNearestDataPointObject();
    // The bundle must be set before the search starts, since the search reads its bars from it.
    finder->SetBundle(this);
    finder->StartFindNearestDataPoint(x, y, xWeight, yWeight, flag);
}

void ZDataBundleHistogram::StopFindNearestDataPoint()
{
    GetNearestDataPointObject()->StopFindNearestDatapoint();
}

void ZDataBundleHistogram::OnFindNearestPointComplete(IDataBundle&, ZFindNearestPointEventArgs& args)
{
    // The original sender is dropped and the histogram passed instead, so listeners see the bundle
    // they subscribed to.
    if (FindNearestPointComplete.HasDelegates())
        FindNearestPointComplete.Raise(*this, args);
}

DataError::Enum ZDataBundleHistogram::SnapshotData(ExperimentUID& set, unsigned int run, const QString& name)
{
    // Cleared first, so that the early return below leaves a null set ID with the caller.
    set = NullSetID;
    // The result is also null when the source exists but is not a ZDataSource; a snapshot is
    // refused in that case too.
    ZDataSource* source =
        mSource != nullptr ? dynamic_cast<ZDataSource*>(mSource->GetDataSourceAccess(0)) : nullptr;
    if (source == nullptr || mBinPositionInput == nullptr || mCountInput == nullptr)
        return DataError::NoDataConnection;
    // The bins are read in the unit shown; they are stored as centres in the source's base unit.
    ZUnitConverter positions;
    positions.SetInUnit(source->GetBaseUnit());
    positions.SetOutUnit(mSource->GetCurrentUnitForInput(0));
    // The counts are passed ahead of the positions, the reverse of their input numbers.
    return SaveSnapshotData(set, MeasurementSnapshotType::Histogram, run, name, *source, mBinSize / 2.0,
                            *mCountInput, *mBinPositionInput, nullptr, &positions);
}

// ---------------------------------------------------------------------------------------------------------
// Inherited operations answered by the source bundle or not at all

DataError::Enum ZDataBundleHistogram::SetDataAtIndexForInput(unsigned int, unsigned int, const ZDataValue&,
                                                             const ZDataValue&)
{
    // Bins are derived from the source column, so writing to them is refused for every input.
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleHistogram::SetDataAtIndexForInput(unsigned int, unsigned int, const ZDataValue&,
                                                             const ZStringValue&)
{
    return DataError::InvalidOperation;
}

ZAlignmentMode::Enum ZDataBundleHistogram::GetAlignmentMode() const
{
    return ZAlignmentMode::Undefined;
}

DataError::Enum ZDataBundleHistogram::DisconnectInputFromData(unsigned int input)
{
    return mSource != nullptr ? mSource->DisconnectInputFromData(input) : DataError::InputIndexInvalid;
}

bool ZDataBundleHistogram::IsInputConnectedToDataSource(unsigned int input) const
{
    // SourceInput comes first because it also rules out a null source bundle before the call.
    // Inputs above 1 answer false.
    return SourceInput(input) && mSource->IsInputConnectedToDataSource(0);
}

bool ZDataBundleHistogram::IsInputConnectedToData(unsigned int input) const
{
    return SourceInput(input) && mSource->IsInputConnectedToData(0);
}

ZDataToken ZDataBundleHistogram::GetDataTokenForInput(unsigned int input) const
{
    return SourceInput(input) ? mSource->GetDataTokenForInput(0) : ZDataToken();
}

ZDataToken ZDataBundleHistogram::GetDataTokenForInput(unsigned int input, bool withDataSet) const
{
    return SourceInput(input) ? mSource->GetDataTokenForInput(0, withDataSet) : ZDataToken();
}

ZDataToken ZDataBundleHistogram::GetPersistableDataTokenForInput(unsigned int input) const
{
    return SourceInput(input) ? mSource->GetPersistableDataTokenForInput(0) : ZDataToken();
}

ZDataToken ZDataBundleHistogram::GetGeneralDataTokenForInput(unsigned int input) const
{
    // Unlike the other token queries, this one answers for input 0 only; input 1 gets a default
    // token.
    return input == 0 && mSource != nullptr ? mSource->GetGeneralDataTokenForInput(0) : ZDataToken();
}

IDataMeasurement* ZDataBundleHistogram::GetDataMeasurementAccess(unsigned int input) const
{
    return SourceInput(input) ? mSource->GetDataMeasurementAccess(0) : nullptr;
}

IDataSource* ZDataBundleHistogram::GetDataSourceAccess(unsigned int input) const
{
    return SourceInput(input) ? mSource->GetDataSourceAccess(0) : nullptr;
}

ISensorMeasurement* ZDataBundleHistogram::GetSensorMeasurementAccess(unsigned int input) const
{
    return input == 0 && mSource != nullptr ? mSource->GetSensorMeasurementAccess(0) : nullptr;
}

IDataInfo* ZDataBundleHistogram::GetInputDataInfo(unsigned int input) const
{
    return input == 1 && mSource != nullptr ? mSource->GetInputDataInfo(0) : nullptr;
}

DataSourceType::Enum ZDataBundleHistogram::GetSourceTypeOfInput(unsigned int input) const
{
    if (input == 0 && mSource != nullptr)
        return mSource->GetSourceTypeOfInput(0);
    // The counts have no source of their own, so a fixed type is reported for them while a source
    // bundle exists. Without one, both inputs get the base class's answer.
    if (input == 1 && mSource != nullptr)
        return DataSourceType::ClockTimer;
    return ZDataBundleSeam::GetSourceTypeOfInput(input);
}

void ZDataBundleHistogram::SetUnitForInput(unsigned int input, UnitType::Enum unit)
{
    // Only the positions have a unit to change; a request for the counts is silently ignored.
    if (input == 0 && mSource != nullptr)
        mSource->SetUnitForInput(0, unit);
}

UnitType::Enum ZDataBundleHistogram::GetCurrentUnitForInput(unsigned int input) const
{
    return input == 0 && mSource != nullptr ? mSource->GetCurrentUnitForInput(0) : UnitType::Seconds;
}

UnitType::Enum ZDataBundleHistogram::GetCurrentUnitForInput(unsigned int input, QString& unitName) const
{
    // Without a source bundle unitName keeps whatever the caller put in it.
    return mSource != nullptr ? mSource->GetCurrentUnitForInput(input, unitName) : UnitType::None;
}

void ZDataBundleHistogram::LockInputDataSetTracking(unsigned int)
{
    // The input number is ignored because the source bundle has just one input, so locking either
    // input locks the same column.
    if (mSource != nullptr)
        mSource->LockInputDataSetTracking(0);
}

void ZDataBundleHistogram::UnlockInputDataSetTracking(unsigned int)
{
    if (mSource != nullptr)
        mSource->UnlockInputDataSetTracking(0);
}

void ZDataBundleHistogram::SetLockAllInputs(bool lock)
{
    if (mSource != nullptr)
        mSource->SetLockAllInputs(lock);
}

void ZDataBundleHistogram::SetFrameMode(FrameMode::Enum mode)
{
    // The mode is kept by the source bundle alone; one set while there is none is lost, and
    // GetFrameMode then reports Off.
    if (mSource != nullptr)
        mSource->SetFrameMode(mode);
}

FrameMode::Enum ZDataBundleHistogram::GetFrameMode() const
{
    return mSource != nullptr ? mSource->GetFrameMode() : FrameMode::Off;
}

void ZDataBundleHistogram::SetNumberFormatterForInput(unsigned int input, const ZNumberFormatter& formatter)
{
    // Without a source bundle, input 0 is also handled by the base class. The getters and the
    // reset below choose by the same condition, so the value is read from where it was written.
    if (input == 0 && mSource != nullptr)
        mSource->SetNumberFormatterForInput(0, formatter);
    else
        ZDataBundleSeam::SetNumberFormatterForInput(input, formatter);
}

ZNumberFormatter ZDataBundleHistogram::GetCurrentNumberFormatterForInput(unsigned int input) const
{
    return input == 0 && mSource != nullptr ? mSource->GetCurrentNumberFormatterForInput(0)
                                            : ZDataBundleSeam::GetCurrentNumberFormatterForInput(input);
}

ZNumberFormatter ZDataBundleHistogram::GetDefaultNumberFormatterForInput(unsigned int input) const
{
    return input == 0 && mSource != nullptr ? mSource->GetDefaultNumberFormatterForInput(0)
                                            : ZDataBundleSeam::GetDefaultNumberFormatterForInput(input);
}

void ZDataBundleHistogram::SetDefaultNumberFormatterForInput(unsigned int input)
{
    if (input == 0 && mSource != nullptr)
        mSource->SetDefaultNumberFormatterForInput(0);
    else
        ZDataBundleSeam::SetDefaultNumberFormatterForInput(input);
}

bool ZDataBundleHistogram::IsInputUsingDefaultFormatter(unsigned int input) const
{
    return SourceInput(input) ? mSource->IsInputUsingDefaultFormatter(0)
                              : ZDataBundleSeam::IsInputUsingDefaultFormatter(input);
}
