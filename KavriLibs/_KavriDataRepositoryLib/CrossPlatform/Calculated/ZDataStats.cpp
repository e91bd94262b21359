#include "ZDataStats.h"
#include "DomUtils.h"
#include "IDataInfo.h"
#include "IDataRead.h"
#include <QDomElement>
#include <QVector>
#include <algorithm>
#include <cmath>

namespace
{
// Flag and value attribute of each saved statistic, in order.
const char* const kAttributes[ZDataStats::kSavedCount][2] = {
    {"StatMinValid", "StatMin"},       {"StatMaxValid", "StatMax"},     {"StatMeanValid", "StatMean"},
    {"StatStdDevValid", "StatStdDev"}, {"StatCountValid", "StatCount"}, {"StatModeValid", "StatMode"},
    {"StatAreaValid", "StatArea"}};
constexpr unsigned int kPercentOfCompleteResult = 100;
constexpr ZData::UnitType::Enum kUnit = ZData::UnitType::Unitless;

QList<ZPhysicalQuantity> FreshStatistics()
{
    return ZStatisticsInfo().statistics;
}

// The signed area of the segment from (x0, y0) to (x1, y1); a segment crossing zero adds its two
// triangles with their signs.
double SegmentArea(double y1, double y0, double x1, double x0)
{
    if (!std::isfinite(y1) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(x0))
        return 0.0;
    const double dx = x1 - x0;
    if ((y0 < 0.0) == (y1 < 0.0))
        return dx * (y1 + y0) / 2.0;
    if (dx == 0.0)
        return 0.0;
    const double slope = (y1 - y0) / dx;
    const double crossing = x0 - y0 / slope;
    const double first = std::fabs(y0 / 2.0 * (crossing - x0));
    const double second = std::fabs(y1 / 2.0 * (crossing - x1));
    return y0 < 0.0 ? second - first : first - second;
}

void SetStatistic(QList<ZPhysicalQuantity>& list, int position, double value, bool valid)
{
    ZPhysicalQuantity quantity(value, kUnit);
    quantity.SetValid(valid);
    list[position] = quantity;
}
} // namespace

ZDataStats::ZDataStats() : mCurrent(FreshStatistics()), mLastComplete(mCurrent) {}

ZDataStats::~ZDataStats()
{
    DisconnectAllEvents();
}

void ZDataStats::SetInputs(ZData::IDataRead* dependent, unsigned int inputIndex,
                           ZData::IDataRead* independent)
{
    mDependent = dependent;
    mInputIndex = inputIndex;
    mIndependent = independent;
    if (dependent == nullptr)
        return;
    dependent->DataValuesChanged.AddDelegate(MakeDelegate(this, &ZDataStats::OnDataValuesHaveChanged));
    dependent->FrameEnd.AddDelegate(MakeDelegate(this, &ZDataStats::OnEndFrame));
}

bool ZDataStats::CalculateStatistics(int mode, const QString& name)
{
    if (mDisabled)
        return false;
    if (mode == kContinue)
    {
        RunPass();
        return true;
    }
    if (mode != 0 && mode != kRestart)
        return false;
    if (mDependent != nullptr && mDependent->GetDataInfo() == nullptr && mDependent->GetDataSize() == 0)
        return false;
    mThreadName = name;
    mStopRequested = false;
    Restart();
    return true;
}

void ZDataStats::Restart()
{
    BuildStats();
    mSum = 0.0;
    mSumOfSquares = 0.0;
    mRowsCovered = 0;
    mCount = 0;
    mPreviousX = ZDataValue();
    mPreviousY = ZDataValue();
    mFollowing = true;
    RunPass();
}

void ZDataStats::BuildStats()
{
    if (!mCurrent.isEmpty() && mCurrent[ZStatisticsInfo::FurtherValue].IsValid())
        mLastComplete = mCurrent;
    mCurrent = FreshStatistics();
    mComplete = false;
    mPercentComplete = 0;
}

void ZDataStats::RunPass()
{
    if (mDependent == nullptr)
        return;
    const bool useX = mIndependent != nullptr && mIndependent->GetDataInfo() != nullptr;
    unsigned int rows = mDependent->GetDataSize();
    if (useX)
        rows = std::min(rows, mIndependent->GetDataSize());
    if (rows < mRowsCovered)
        return Restart();
    QList<ZPhysicalQuantity> list = mCurrent;
    QVector<ZDataValue> ys;
    QVector<ZDataValue> xs;
    while (mRowsCovered < rows)
    {
        unsigned int block = std::min(rows - mRowsCovered, kBlockSize);
        if (mDependent->GetDataRangeAtIndex(mRowsCovered, block, ys) != 0 || ys.isEmpty())
            return;
        int length = ys.size();
        if (useX)
        {
            if (mIndependent->GetDataRangeAtIndex(mRowsCovered, block, xs) != 0)
                return;
            length = std::min(length, xs.size());
        }
        for (int i = 0; i < length; ++i)
        {
            const ZDataValue& y = ys[i];
            if (y.HasFlag(ZDataValue::ExcludedFlag) || (!mUsePreview && y.HasFlag(ZDataValue::PreviewFlag)) ||
                !y.IsValidNumber())
                continue;
            const double value = y.GetValue();
            ++mCount;
            if (value < list[ZStatisticsInfo::Minimum].GetValue())
                SetStatistic(list, ZStatisticsInfo::Minimum, value, true);
            if (value > list[ZStatisticsInfo::Maximum].GetValue())
                SetStatistic(list, ZStatisticsInfo::Maximum, value, true);
            mSum += value;
            mSumOfSquares += value * value;
            SetStatistic(list, ZStatisticsInfo::Mean, mSum / mCount, true);
            const double spread = mCount > 1 ? mSumOfSquares - mSum * mSum / mCount : -1.0;
            SetStatistic(list, ZStatisticsInfo::StandardDeviation,
                         spread >= 0.0 ? std::sqrt(spread / (mCount - 1)) : 0.0, spread >= 0.0);
            if (useX)
            {
                const double area = list[ZStatisticsInfo::Area].GetValue() +
                                    (mPreviousY.IsValidNumber() && mPreviousX.IsValidNumber()
                                         ? SegmentArea(value, mPreviousY.GetValue(), xs[i].GetRealOrNaN(),
                                                       mPreviousX.GetValue())
                                         : 0.0);
                SetStatistic(list, ZStatisticsInfo::Area, area, true);
                mPreviousX = xs[i];
                mPreviousY = y;
            }
        }
        mRowsCovered += unsigned(length);
        SetStatistic(list, ZStatisticsInfo::Count, mCount, true);
        if (unsigned(length) < block)
            break;
    }
    SetStatistic(list, ZStatisticsInfo::Count, mCount, true);
    SetStatistic(list, ZStatisticsInfo::FurtherValue, mRowsCovered, true);
    DoStatsComplete(list, true, kPercentOfCompleteResult);
}

void ZDataStats::DoStatsComplete(const QList<ZPhysicalQuantity>& statistics, bool complete,
                                 unsigned int percent)
{
    mCurrent = statistics;
    mComplete = complete;
    mPercentComplete = percent;
    if (mDependent == nullptr)
        return;
    ZData::ZDataStatsEventArgs args;
    args.info.complete = complete;
    args.info.progress = int(percent);
    args.info.statistics = statistics;
    if (statistics[ZStatisticsInfo::Minimum].IsValid() && statistics[ZStatisticsInfo::Maximum].IsValid())
        mDependent->StatsCalculationComplete.Raise(*mDependent, args);
    if (mEmptied)
    {
        mEmptied = false;
        mDependent->StatsCalculationComplete.Raise(*mDependent, args);
    }
    const ZPhysicalQuantity& count = statistics[ZStatisticsInfo::Count];
    if (mStopRequested && count.IsValid() && count.GetValue() == mDependent->GetDataSize())
        mFollowing = false;
}

void ZDataStats::OnDataValuesHaveChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args)
{
    switch (args.ChangeAction)
    {
    case ZData::DataValueChangeAction::Attribute_Preview:
        return;
    case ZData::DataValueChangeAction::Appended:
        // The calling thread is the worker: every append of a followed column extends the result.
        if (mFollowing && !mDisabled)
            RunPass();
        return;
    case ZData::DataValueChangeAction::Deleted:
        if (sender.GetDataSize() == 0)
        {
            mEmptied = true;
            BuildStats();
            DoStatsComplete(mCurrent, true, kPercentOfCompleteResult);
        }
        break;
    default:
        break;
    }
    CalculateStatistics(kRestart, mThreadName);
}

void ZDataStats::OnEndFrame(ZData::IDataRead&)
{
    CalculateMinAndMaxInline();
    DoStatsComplete(mCurrent, true, kPercentOfCompleteResult);
}

void ZDataStats::StopCalculatingStatistics()
{
    mStopRequested = true;
    mFollowing = false;
}

bool ZDataStats::IsLive() const
{
    const ZData::IDataInfo* info = mDependent != nullptr ? mDependent->GetDataInfo() : nullptr;
    return info != nullptr && (info->IsCollectingData() || info->IsUpdatingData());
}

void ZDataStats::ReportStatistics(ZStatisticsInfo& info) const
{
    if (mFollowing && IsLive() && !mCurrent.isEmpty() && !mCurrent[ZStatisticsInfo::FurtherValue].IsValid())
    {
        info.statistics = mLastComplete;
        info.complete = true;
        info.progress = int(kPercentOfCompleteResult);
        return;
    }
    info.statistics = mCurrent;
    info.complete = mComplete;
    info.progress = int(mPercentComplete);
}

void ZDataStats::CalculateMinAndMaxInline()
{
    if (mDependent == nullptr)
        return;
    unsigned int count = mDependent->GetDataSize();
    QVector<ZDataValue> values;
    if (mDependent->GetDataRangeAtIndex(0, count, values) != 0 || values.isEmpty())
        return;
    double low = mCurrent[ZStatisticsInfo::Minimum].GetValue();
    double high = mCurrent[ZStatisticsInfo::Maximum].GetValue();
    for (const ZDataValue& value : values)
    {
        const double number = value.GetRealOrNaN();
        if (low > number)
            low = number;
        if (number > high)
            high = number;
    }
    SetStatistic(mCurrent, ZStatisticsInfo::Minimum, low, true);
    SetStatistic(mCurrent, ZStatisticsInfo::Maximum, high, true);
}

void ZDataStats::CalculateStatsInline(QList<ZPhysicalQuantity>& statistics)
{
    CalculateMinAndMaxInline();
    statistics = mCurrent;
}

void ZDataStats::Save(QDomElement& element)
{
    for (int i = 0; i < kSavedCount && i < mCurrent.size(); ++i)
    {
        const ZPhysicalQuantity& quantity = mCurrent[i];
        DomUtils::WriteBool(element, QLatin1String(kAttributes[i][0]), quantity.IsValid());
        DomUtils::SetAttribute(element, QLatin1String(kAttributes[i][1]),
                               QString::number(quantity.GetRealOrNaN(), 'g', 16));
    }
}

void ZDataStats::Open(QDomElement& element)
{
    for (int i = 0; i < kSavedCount; ++i)
    {
        bool valid = false;
        DomUtils::ReadBool(element, QLatin1String(kAttributes[i][0]), valid);
        bool ok = false;
        double value = element.attribute(QLatin1String(kAttributes[i][1])).toDouble(&ok);
        if (!ok)
            value = 0.0;
        ZPhysicalQuantity quantity(value, ZData::UnitType::Unitless);
        quantity.SetValid(valid);
        mCurrent[i] = quantity;
    }
    mComplete = true;
    mPercentComplete = kPercentOfCompleteResult;
}
