#include "ZSmoothAdapter.h"
#include "DomUtils.h"
#include "ZDataError.h"
#include <QDomElement>
#include <algorithm>

using ZData::DataError;

ZSmoothAdapter::ZSmoothAdapter(unsigned int rank) : ZDataAdapter(rank)
{
    mWindow.SetDataSpan(mSpan);
}

ZSmoothAdapter::~ZSmoothAdapter()
{
    DisconnectAllEvents();
    DisconnectFromUpstreamAdapter();
    std::lock_guard<std::mutex> wait(mLock);
}

ZAdapterToken ZSmoothAdapter::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()), QVariant(mSpan));
}

void ZSmoothAdapter::SetAdapterParameter1(const QVariant& value)
{
    bool ok = false;
    const unsigned int span = value.toUInt(&ok);
    if (ok)
        SetSpan(span);
}

void ZSmoothAdapter::SetSpan(unsigned int span)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (span < 2 || (span | 1u) > ZSmoothOperator::kMaxSpan)
        return;
    mSpan = span | 1u;
    mHalfSpan = span / 2;
    mOperator.SetSmoothingSpanAlgorithm(mSpan, ZSmoothOperator::SavitzkyGolay);
    mWindow.SetDataSpan(mSpan);
}

unsigned int ZSmoothAdapter::SmoothLocked(unsigned int index, unsigned int size, ZDataValue& value) const
{
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    if (mOperator.NotifyDataSize(size))
        mWindow.SetDataSpan(mOperator.GetCurrentSpan() | 1u);
    int left = 0;
    int right = 0;
    if (!mOperator.GetNumLeftRightSuggestion(int(index), int(size), left, right))
        return DataError::NoError;
    unsigned int first = index - unsigned(left);
    unsigned int last = index + unsigned(right);
    bool appendable = false;
    if (mWindow.AdjustIndicesForAppend(first, last, appendable) && appendable)
    {
        unsigned int count = last - first + 1;
        const unsigned int code = upstream->GetDataRangeAtIndex(first, count, mFetched);
        if (code != DataError::NoError)
            return code;
        if (!mWindow.AppendDataValues(first, mFetched))
            mWindow.SetDataSpan(mOperator.GetCurrentSpan() | 1u);
    }
    const QVector<ZDataValue>& window = mWindow.GetValues();
    if (window.size() == left + right + 1)
        value = mOperator.Smooth(int(index), left, right, window);
    return DataError::NoError;
}

unsigned int ZSmoothAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    const unsigned int size = upstream != nullptr ? upstream->GetDataSize() : 0;
    if (size <= 2)
        return ZDataAdapter::GetDataAtIndex(index, value);
    std::lock_guard<std::mutex> guard(mLock);
    const unsigned int code = upstream->GetDataAtIndex(index, value);
    if (code != DataError::NoError)
        return code;
    return SmoothLocked(index, size, value);
}

unsigned int ZSmoothAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                 QVector<ZDataValue>& values) const
{
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    const unsigned int size = upstream != nullptr ? upstream->GetDataSize() : 0;
    if (size <= 2)
        return ZDataAdapter::GetDataRangeAtIndex(first, count, values);
    std::lock_guard<std::mutex> guard(mLock);
    unsigned int code = upstream->GetDataRangeAtIndex(first, count, values);
    if (code != DataError::NoError || count == 0)
        return code;
    const unsigned int n = std::min<unsigned int>(count, unsigned(values.size()));
    for (unsigned int k = 0; k < n; ++k)
    {
        ZDataValue smoothed = values[int(k)];
        code = SmoothLocked(first + k, size, smoothed);
        if (code == DataError::NoError)
            values[int(k)] = smoothed;
    }
    return code;
}

unsigned int ZSmoothAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                     ZDataValue& value) const
{
    const unsigned int code = ZDataAdapter::GetDataByIndependentVar(x, index, value);
    if (code != DataError::NoError)
        return code;
    return GetDataAtIndex(index, value);
}

unsigned int ZSmoothAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    const unsigned int size = GetDataSize();
    if (size == 0)
        return DataError::UndefinedResult;
    return GetDataAtIndex(size - 1, value);
}

void ZSmoothAdapter::OnDataValuesChanged(ZData::IDataRead&, ZData::ZDataChangedEventArgs& args)
{
    const unsigned int size = GetDataSize();
    if (size == 0 || !DataValuesChanged.HasDelegates())
        return;
    const unsigned int h = mSpan / 2;
    args.FirstIndex = args.FirstIndex <= h ? 0 : args.FirstIndex - h;
    const unsigned long long end = static_cast<unsigned long long>(args.LastIndex) + h;
    args.LastIndex = static_cast<unsigned int>(std::min<unsigned long long>(end, size - 1ull));
    DataValuesChanged.Raise(*this, args);
}

void ZSmoothAdapter::Save(QDomElement& element)
{
    ZDataAdapter::Save(element);
    DomUtils::SetAttribute(element, "Count", QString::number(mSpan));
}

void ZSmoothAdapter::Open(QDomElement& element)
{
    ZDataAdapter::Open(element);
    if (!element.hasAttribute("Count"))
        return;
    bool ok = false;
    const int count = element.attribute("Count").toInt(&ok);
    if (ok && count > 0)
        SetSpan(unsigned(count));
}
