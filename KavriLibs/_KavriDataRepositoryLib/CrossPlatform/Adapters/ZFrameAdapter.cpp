/*
 * Maps a window of independent values onto upstream rows and serves those rows renumbered from 0.
 * Activate stores the start value, Update turns it into the first and last upstream row, and the
 * reads add the first row to the caller's index before using the base-class read. Changes travel
 * the other way: OnDataValuesChanged cuts them to the frame, subtracts the first row and raises
 * them downstream. Until the adapter is active and both rows are found, the size is 0 and reads
 * fail.
 */
#include "ZFrameAdapter.h"
#include "ZDataError.h"
#include <algorithm>
#include <cmath>

using ZData::DataError;

ZFrameAdapter::ZFrameAdapter(bool relativeValues, bool independentIsTime)
    : ZDataAdapter(kRank), mIndependentIsTime(independentIsTime), mRelativeValues(relativeValues)
{
}

ZFrameAdapter::~ZFrameAdapter()
{
    // Raised while this part of the object still exists; handlers must drop their reference, as it
    // dangles once the destructor ends.
    FrameAdapterDeleted.Raise(*this);
}

ZAdapterToken ZFrameAdapter::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()));
}

// Without an upstream the former window and rows stay as they were. With one, a start of 10, 2
// before and 5 after give the window 8 to 15.
void ZFrameAdapter::Update()
{
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    if (upstream == nullptr)
        return;
    mWindowBegin = mStartValue - mBeforeSize;
    mWindowEnd = mStartValue + mAfterSize;
    // The first row is rounded up and the last down, so that both lie inside the window.
    mFirstIndex = upstream->GetIndexOfNearestIndependentValue(ZDataValue(mWindowBegin), true, false);
    mLastIndex = upstream->GetIndexOfNearestIndependentValue(ZDataValue(mWindowEnd), false, false);
    // The search may find no first row although data exists. Row 0 is then taken if its
    // independent value can be read and is not below the window's begin; a NaN fails the
    // comparison and leaves the frame unplaced.
    if (mFirstIndex == 0xFFFFFFFFu && upstream->GetDataSize() > 0)
    {
        ZDataValue firstX;
        if (upstream->GetIndependentValueAtIndex(0, firstX) == DataError::NoError &&
            firstX.GetRealOrNaN() >= mWindowBegin)
            mFirstIndex = 0;
    }
}

void ZFrameAdapter::GetFrameIndexes(unsigned int& first, unsigned int& last) const
{
    first = mFirstIndex;
    last = mLastIndex;
}

void ZFrameAdapter::SetFrameSize(double before, double after)
{
    mBeforeSize = before;
    mAfterSize = after;
    Update();
    const unsigned int size = GetDataSize();
    if (size == 0)
        return;
    // The range is given in upstream rows because the handler called next subtracts mFirstIndex
    // itself. If the rows present already reach the window's last row, that call also ends a frame
    // still being collected.
    ZData::ZDataChangedEventArgs args(mFirstIndex, mFirstIndex + size - 1,
                                      ZData::DataValueChangeAction::Modified, true);
    OnDataValuesChanged(*this, args);
}

void ZFrameAdapter::Activate(double startValue)
{
    // The start value must be stored before Update, which derives the window from it, and both
    // flags set before OnFrameBegin, so that its handlers find the frame active.
    mStartValue = startValue;
    Update();
    mCollecting = true;
    mActive = true;
    OnFrameBegin(*this);
}

// Shifts a data value by the frame's start: with start 10, 12.5 becomes 2.5. Values that are not
// valid numbers stay as they are, and independent values are not passed through here.
void ZFrameAdapter::MakeRelative(ZDataValue& value) const
{
    if (mRelativeValues && value.IsValidNumber())
        value -= mStartValue;
}

unsigned int ZFrameAdapter::GetDataSize() const
{
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    if (!IsPlaced() || upstream == nullptr)
        return 0;
    const unsigned int upstreamSize = upstream->GetDataSize();
    // Needed before the subtraction below, where an unsigned 0 - 1 would wrap to the largest
    // index.
    if (upstreamSize == 0)
        return 0;
    // The last row may not have arrived yet. For a frame of rows 10 to 20, an upstream of 15 rows
    // gives last 14 and size 5; one of 8 rows gives last 7, which is before the frame, and size 0.
    const unsigned int last = std::min(upstreamSize - 1, mLastIndex);
    return last < mFirstIndex ? 0 : last - mFirstIndex + 1;
}

bool ZFrameAdapter::UpstreamRow(unsigned int index, unsigned int& row) const
{
    if (!IsPlaced())
        return false;
    // Added in 64 bits so that a huge index cannot wrap into the frame: with first row 10, index
    // 0xFFFFFFFF would become row 9 in 32 bits and pass the test below.
    const unsigned long long at = static_cast<unsigned long long>(index) + mFirstIndex;
    // Only the frame's end is tested here; a row inside the frame that has not arrived is left to
    // the base-class read.
    if (at > mLastIndex)
        return false;
    row = unsigned(at);
    return true;
}

unsigned int ZFrameAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    unsigned int row = 0;
    if (!UpstreamRow(index, row))
        return DataError::InvalidIndex;
    const unsigned int code = ZDataAdapter::GetDataAtIndex(row, value);
    if (code == DataError::NoError)
        MakeRelative(value);
    return code;
}

unsigned int ZFrameAdapter::GetDataAtIndex(unsigned int, ZStringValue&) const
{
    return DataError::InvalidOperation;
}

unsigned int ZFrameAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const
{
    unsigned int row = 0;
    if (!UpstreamRow(first, row))
        return DataError::InvalidIndex;
    // Cuts the request at the frame's end: from row 15 of a frame ending at row 20, at most 6
    // rows. The + 1 cannot overflow, since a placed frame never has 0xFFFFFFFF as its last row.
    count = std::min(count, mLastIndex - row + 1);
    const unsigned int code = ZDataAdapter::GetDataRangeAtIndex(row, count, values);
    if (code == DataError::NoError && mRelativeValues)
        for (ZDataValue& v : values)
            MakeRelative(v);
    return code;
}

unsigned int ZFrameAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                    ZDataValue& value) const
{
    const double at = x.GetRealOrNaN();
    // Written as a negated range test so that a NaN is rejected too.
    if (!IsPlaced() || !(mWindowBegin <= at && at <= mWindowEnd))
        return DataError::InvalidValue;
    const unsigned int code = ZDataAdapter::GetDataByIndependentVar(x, index, value);
    if (code != DataError::NoError)
        return code;
    // The base class answers with an upstream row; for a frame starting at row 10, row 12 becomes
    // frame row 2.
    index -= mFirstIndex;
    MakeRelative(value);
    return DataError::NoError;
}

unsigned int ZFrameAdapter::GetDataByIndependentVar(const ZDataValue&, unsigned int&, ZStringValue&) const
{
    return DataError::InvalidOperation;
}

unsigned int ZFrameAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    const unsigned int size = GetDataSize();
    if (size == 0)
        return DataError::InvalidIndex;
    // The current value is the last row of the frame that has arrived, not the upstream's newest:
    // first row 10 and size 5 read row 14.
    const unsigned int code = ZDataAdapter::GetDataAtIndex(mFirstIndex + size - 1, value);
    if (code == DataError::NoError)
        MakeRelative(value);
    return code;
}

unsigned int ZFrameAdapter::GetCurrentDataValue(ZStringValue&) const
{
    return DataError::InvalidOperation;
}

unsigned int ZFrameAdapter::EvaluateAt(const ZDataValue&, ZDataValue&) const
{
    return DataError::InvalidOperation;
}

unsigned int ZFrameAdapter::GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const
{
    unsigned int row = 0;
    if (!UpstreamRow(index, row))
        return DataError::InvalidIndex;
    return ZDataAdapter::GetIndependentValueAtIndex(row, value);
}

unsigned int ZFrameAdapter::GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                           QVector<ZDataValue>& values) const
{
    unsigned int row = 0;
    if (!UpstreamRow(first, row))
        return DataError::InvalidIndex;
    count = std::min(count, mLastIndex - row + 1);
    return ZDataAdapter::GetIndependentDataRangeAtIndex(row, count, values);
}

// Works only while the frame is being collected. For rows 10 to 20, a change of 18 to 25 is passed
// on as 8 to 10 and then ends the frame; later changes are dropped until the next Activate.
void ZFrameAdapter::OnDataValuesChanged(ZData::IDataRead&, ZData::ZDataChangedEventArgs& args)
{
    if (!mCollecting || !IsPlaced())
        return;
    if (args.LastIndex < mFirstIndex || args.FirstIndex > mLastIndex)
        return;
    const unsigned int e = std::min(args.LastIndex, mLastIndex);
    // A copy is renumbered because the sender's arguments are a reference and must keep their
    // upstream rows.
    ZData::ZDataChangedEventArgs passed = args;
    passed.FirstIndex = std::max(args.FirstIndex, mFirstIndex) - mFirstIndex;
    passed.LastIndex = e - mFirstIndex;
    DataValuesChanged.Raise(*this, passed);
    if (e >= mLastIndex)
    {
        // Cleared before OnFrameEnd, so that a change arriving from one of its handlers is not
        // taken as part of this frame.
        mCollecting = false;
        OnFrameEnd(*this);
    }
}
