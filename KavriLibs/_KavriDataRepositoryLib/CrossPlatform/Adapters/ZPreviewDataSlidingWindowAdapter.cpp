/*
 * Shows the kept rows followed by the newest stretch of upstream preview rows, so that a long
 * preview scrolls instead of growing. Update derives a window end and a skip from the upstream
 * counts, and the reads use them to turn a shown row into an upstream row. Values and x values
 * share this mapping, which keeps the pairs together. Update must therefore run after each change
 * to the settings, the link or the upstream data, and before a change is passed on to listeners.
 */
#include "ZPreviewDataSlidingWindowAdapter.h"
#include "ZDataError.h"
#include <algorithm>

using ZData::DataError;

namespace
{
// A kept row that holds a preview value reads as empty.
template <typename Value> void EmptyPreview(Value& value)
{
    // Assigning a default value clears the attributes along with the content, so the result no
    // longer carries the preview flag.
    if ((value.GetAttributes() & ZDataValue::PreviewFlag) != 0)
        value = Value();
}
} // namespace

ZPreviewDataSlidingWindowAdapter::ZPreviewDataSlidingWindowAdapter(unsigned int keptCount,
                                                                   unsigned int windowSize)
    : ZDataAdapter(kRank), mKeptCount(keptCount), mWindowSize(windowSize)
{
    Update();
}

ZDataAdapter* ZPreviewDataSlidingWindowAdapter::CopyAdapter()
{
    auto* copy = new ZPreviewDataSlidingWindowAdapter(mKeptCount, mWindowSize);
    copy->SetRank(GetRank());
    // The copy's constructor ran Update before it had an upstream adapter, so the three derived
    // counts are overwritten with those of the original.
    copy->mRecordedCount = mRecordedCount;
    copy->mWindowEnd = mWindowEnd;
    copy->mSkip = mSkip;
    return copy;
}

ZAdapterToken ZPreviewDataSlidingWindowAdapter::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()), QVariant(mKeptCount),
                         QVariant(mWindowSize));
}

void ZPreviewDataSlidingWindowAdapter::SetAdapterParameter1(const QVariant& value)
{
    // The setter skips the recalculation if the count is unchanged.
    SetNumberOfKeptValues(value.toUInt());
}

void ZPreviewDataSlidingWindowAdapter::SetAdapterParameter2(const QVariant& value)
{
    mWindowSize = value.toUInt();
    Update();
}

void ZPreviewDataSlidingWindowAdapter::SetNumberOfKeptValues(unsigned int count)
{
    if (count == mKeptCount)
        return;
    mKeptCount = count;
    Update();
}

QString ZPreviewDataSlidingWindowAdapter::GetDiagramDescription() const
{
    return QStringLiteral("PreviewSlidingWindow\nOffset=%1,size=%2").arg(mSkip).arg(mWindowEnd);
}

void ZPreviewDataSlidingWindowAdapter::Update()
{
    // Example: 100 rows in all, 10 of them recorded, and a window of 20 give a window end of 30
    // and a skip of 70. With 10 kept rows, shown rows 10 to 29 are then upstream rows 80 to 99.
    // With only 25 rows in all the skip is 0, because the test keeps the unsigned subtraction from
    // wrapping.
    unsigned int total = 0;
    unsigned int recorded = 0;
    GetPreviewDataInfo(total, recorded);
    mRecordedCount = recorded;
    mWindowEnd = mWindowSize + recorded;
    mSkip = total > mWindowEnd ? total - mWindowEnd : 0;
}

unsigned int ZPreviewDataSlidingWindowAdapter::GetDataSize() const
{
    if (GetUpstreamAdapter() == nullptr)
        return 0;
    unsigned int total = 0;
    unsigned int recorded = 0;
    // Counts are fetched anew, while the window end dates from the last Update. Preview rows plus
    // kept rows are capped at that end: 100 in all, 10 recorded and 10 kept make 100, cut to 30;
    // with 25 in all the result is 25.
    GetUpstreamAdapter()->GetPreviewDataInfo(total, recorded);
    return std::min(total - recorded + mKeptCount, mWindowEnd);
}

template <typename Value, typename Read>
unsigned int ZPreviewDataSlidingWindowAdapter::ReadRow(unsigned int index, Value& value, Read read) const
{
    value = Value();
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    if (upstream == nullptr)
        return DataError::NoDataConnection;
    // Kept rows have the same number upstream, later ones are shifted. With 10 kept and a skip of
    // 70, row 9 reads upstream row 9 and row 10 reads row 80. Shifted rows keep their preview
    // values; kept ones have them emptied below.
    if (index >= mKeptCount)
        return read(*upstream, index + mSkip, value);
    const unsigned int code = read(*upstream, index, value);
    EmptyPreview(value);
    return code;
}

unsigned int ZPreviewDataSlidingWindowAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    return ReadRow(index, value,
                   [](const ZDataAdapter& up, unsigned int row, ZDataValue& v)
                   { return up.GetDataAtIndex(row, v); });
}

unsigned int ZPreviewDataSlidingWindowAdapter::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    return ReadRow(index, value,
                   [](const ZDataAdapter& up, unsigned int row, ZStringValue& v)
                   { return up.GetDataAtIndex(row, v); });
}

unsigned int ZPreviewDataSlidingWindowAdapter::GetIndependentValueAtIndex(unsigned int index,
                                                                          ZDataValue& value) const
{
    // Uses the same mapping as the value reads, so row n gives the x that belongs to the value in
    // row n.
    return ReadRow(index, value,
                   [](const ZDataAdapter& up, unsigned int row, ZDataValue& v)
                   { return up.GetIndependentValueAtIndex(row, v); });
}

template <typename Read>
unsigned int ZPreviewDataSlidingWindowAdapter::ReadRange(unsigned int first, unsigned int& count,
                                                         QVector<ZDataValue>& values, Read read) const
{
    values.clear();
    // Checked before the subtraction below, which would wrap for a start past the window end. On
    // this return the list is empty but count still holds the request.
    if (first == 0xFFFFFFFFu || first >= mWindowEnd)
        return DataError::InvalidIndex;
    // With a window end of 30, a request for 10 rows from row 25 is cut to 5.
    count = std::min(count, mWindowEnd - first);
    if (count == 0)
        return DataError::NoError;
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    if (upstream == nullptr)
        return DataError::NoDataConnection;
    unsigned int code = DataError::NoError;
    unsigned int row = first;
    unsigned int remaining = count;
    // A request that crosses the kept boundary is split in two, since only the second part is
    // shifted. With 10 kept and a skip of 70, 5 rows from row 8 become upstream rows 8 and 9, then
    // 80 to 82.
    if (first < mKeptCount)
    {
        const unsigned int n = std::min(count, mKeptCount - first);
        // The upstream call may change its count, so it gets a copy; n is still needed for the
        // padding and for moving on.
        unsigned int got = n;
        code = read(*upstream, first, got, values);
        for (ZDataValue& v : values)
            EmptyPreview(v);
        // A short answer is filled up with empty values; without this the second part would be
        // appended too early and its rows would shift towards the front.
        if (values.size() < int(n))
            values.resize(int(n));
        row += n;
        remaining -= n;
    }
    // Skipped if the first part failed, so its error code is the one returned.
    if (remaining > 0 && code == DataError::NoError)
    {
        QVector<ZDataValue> rest;
        unsigned int got = remaining;
        code = read(*upstream, row + mSkip, got, rest);
        values += rest;
    }
    // Reports what the list really holds, padding included, which can be less than asked for and
    // can go along with an error code.
    count = unsigned(values.size());
    return code;
}

unsigned int ZPreviewDataSlidingWindowAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                                   QVector<ZDataValue>& values) const
{
    return ReadRange(first, count, values,
                     [](const ZDataAdapter& up, unsigned int row, unsigned int& n, QVector<ZDataValue>& v)
                     { return up.GetDataRangeAtIndex(row, n, v); });
}

unsigned int
ZPreviewDataSlidingWindowAdapter::GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                                 QVector<ZDataValue>& values) const
{
    return ReadRange(first, count, values,
                     [](const ZDataAdapter& up, unsigned int row, unsigned int& n, QVector<ZDataValue>& v)
                     { return up.GetIndependentDataRangeAtIndex(row, n, v); });
}

template <typename Value>
unsigned int ZPreviewDataSlidingWindowAdapter::FoundRow(unsigned int code, unsigned int& index,
                                                        Value& value) const
{
    if (code != DataError::NoError)
        return code;
    // Upstream rows are turned back into shown rows by taking off the skip: with a skip of 70,
    // upstream row 85 becomes row 15. The test comes first because the unsigned subtraction would
    // wrap.
    if (index < mSkip)
    {
        value = Value();
        index = 0xFFFFFFFFu;
        return DataError::ValueNotFound;
    }
    index -= mSkip;
    return DataError::NoError;
}

unsigned int ZPreviewDataSlidingWindowAdapter::GetDataByIndependentVar(const ZDataValue& x,
                                                                       unsigned int& index,
                                                                       ZDataValue& value) const
{
    // The base lookup fills index and value before FoundRow's body runs, and FoundRow takes both
    // by reference, so it works on the found row and not on the caller's old contents.
    return FoundRow(ZDataAdapter::GetDataByIndependentVar(x, index, value), index, value);
}

unsigned int ZPreviewDataSlidingWindowAdapter::GetDataByIndependentVar(const ZDataValue& x,
                                                                       unsigned int& index,
                                                                       ZStringValue& value) const
{
    return FoundRow(ZDataAdapter::GetDataByIndependentVar(x, index, value), index, value);
}

void ZPreviewDataSlidingWindowAdapter::OnDataValuesChanged(ZData::IDataRead&,
                                                           ZData::ZDataChangedEventArgs& args)
{
    // The skip and window end must match the new data before the indexes below are computed from
    // them.
    Update();
    // Edits are made on a copy, so the arguments received from upstream keep their own indexes and
    // action.
    ZData::ZDataChangedEventArgs passed = args;
    // A switch from pre-start is passed on with its action and row range unchanged.
    if (!args.IsSwitchingFromPreStart)
    {
        // Rows added upstream move the window, so rows already shown get new content. That is why
        // the change is reported as a modification from the kept boundary at the latest. With 10
        // kept, a skip of 70 and a window end of 30, a change at upstream row 99 is reported as
        // rows 10 to 29.
        passed.ChangeAction = ZData::DataValueChangeAction::Modified;
        passed.FirstIndex = std::min(args.FirstIndex, mKeptCount);
        if (args.LastIndex >= mKeptCount && mWindowEnd > 0)
            passed.LastIndex = std::min(args.LastIndex - mSkip, mWindowEnd - 1);
    }
    DataValuesChanged.Raise(*this, passed);
}

void ZPreviewDataSlidingWindowAdapter::InsertAdapter(ZDataAdapter* adapter)
{
    // The adapter is linked in first, because Update reads its counts through the chain.
    ZDataAdapter::InsertAdapter(adapter);
    Update();
}
