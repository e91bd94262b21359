/*
 * Keeps the values of consecutive rows, up to a set span, and works out which rows a caller still
 * has to fetch when the wanted range moves. Set the span first, then let AdjustIndicesForAppend
 * discard old rows and narrow the range, then append what it left. Both append methods refuse a
 * row that does not directly follow the last one held, which keeps the window free of gaps.
 */
#include "ZCalcDataSpan.h"

void ZCalcDataSpan::SetDataSpan(unsigned long span)
{
    mValues.clear();
    mSpan = span;
}

bool ZCalcDataSpan::AdjustIndicesForAppend(unsigned int& first, unsigned int& last, bool& appendable)
{
    if (last < first || static_cast<unsigned long>(last - first) + 1 > mSpan)
        return false;
    appendable = true;
    if (mValues.isEmpty())
        return true;
    const unsigned int end = End();
    if (static_cast<unsigned long>(mValues.size()) < mSpan)
    {
        if (first == mFirstRow && last >= end)
        {
            first = end;
            return true;
        }
        if (first > mFirstRow && first < end)
        {
            mValues.remove(0, int(first - mFirstRow));
            mFirstRow = first;
            first = end;
            return true;
        }
    }
    else
    {
        if (first == mFirstRow && last + 1 == end)
        {
            appendable = false;
            return true;
        }
        // A full window moving one row on: with span 3 and rows 10 to 12 held, wanting 11 to 13
        // leaves only 13. Row 10 stays until the append drops it.
        if (first == mFirstRow + 1 && last == end)
        {
            first = last;
            return true;
        }
    }
    mValues.clear();
    return true;
}

bool ZCalcDataSpan::AppendDataValue(unsigned int row, const ZDataValue& value)
{
    if (!mValues.isEmpty() && row != End())
        return false;
    if (mValues.isEmpty())
        mFirstRow = row;
    else if (static_cast<unsigned long>(mValues.size()) >= mSpan)
    {
        mValues.removeFirst();
        ++mFirstRow;
    }
    mValues.append(value);
    return true;
}

bool ZCalcDataSpan::AppendDataValues(unsigned int first, const QVector<ZDataValue>& values)
{
    if (static_cast<unsigned long>(values.size()) > mSpan)
        return false;
    if (!mValues.isEmpty() && first != End())
        return false;
    if (mValues.isEmpty())
        mFirstRow = first;
    const unsigned long total = static_cast<unsigned long>(mValues.size() + values.size());
    if (total > mSpan)
    {
        // This cannot exceed the number held, because a run longer than the span was refused
        // above.
        const int drop = int(total - mSpan);
        mValues.remove(0, drop);
        mFirstRow += unsigned(drop);
    }
    mValues += values;
    return true;
}
