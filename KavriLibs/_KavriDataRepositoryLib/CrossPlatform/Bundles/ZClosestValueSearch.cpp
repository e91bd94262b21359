/*
 * Finds the nearest usable value strictly above or below a target in one column, and says whether
 * the column goes on past it. Find checks its arguments, then picks a bisection for a column that
 * reads as sorted or a block-by-block scan for the rest. Both searches hand back a row and a flag
 * through references that Find has preset to "nothing found". Find then reads the value and text
 * of that row, so a search that ends without a row is still a success with empty outputs.
 */
#include "ZClosestValueSearch.h"
#include "ZDataConstants.h"
#include "ZDataError.h"
#include "ZDataInput.h"
#include "ZDoubleHelper.h"
#include "ZInterpolationHelper.h"

#include <QVector>
#include <algorithm>

namespace
{
// Both searches compare through here, so they share one tolerance, and a value that compares equal
// to the target lies on neither side of it.
int Compare(double a, double b)
{
    return ZDoubleHelper::Compare(a, b, ZData::MaxMeasurementEpsilon);
}

// The value lies on the searched side of the target.
bool Beyond(double value, double target, bool after)
{
    return after ? Compare(value, target) > 0 : Compare(value, target) < 0;
}
} // namespace

unsigned int ZClosestValueSearch::Find(ZDataInput* input, const ZDataValue& target, bool after,
                                       ZDataValue& value, ZStringValue& text, unsigned int& row, bool& more)
{
    value = ZDataValue();
    text = ZStringValue();
    row = kNoRow;
    more = false;
    if (!target.IsValidNumber())
        return ZData::DataError::NoError;
    if (input == nullptr || !input->IsConnectedToData())
        return ZData::DataError::NoDataConnection;
    const unsigned int size = input->GetDataSize();
    if (size == 0)
        return ZData::DataError::InvalidIndex;

    unsigned int found = kNoRow;
    bool beyond = false;
    unsigned int code = ZInterpolationHelper::ReadsSortedData(input)
                            ? FindSorted(input, target.GetValue(), after, size, found, beyond)
                            : Scan(input, target.GetValue(), after, size, found, beyond);
    if (code != ZData::DataError::NoError || found == kNoRow)
        return code;
    ZDataValue foundValue;
    ZStringValue foundText;
    // Both reads go to locals first; if either fails, the caller's outputs keep their empty state
    // instead of being half filled.
    if ((code = input->GetDataAtIndex(found, foundValue)) != ZData::DataError::NoError ||
        (code = input->GetDataAtIndex(found, foundText)) != ZData::DataError::NoError)
        return code;
    value = foundValue;
    text = foundText;
    row = found;
    more = beyond;
    return ZData::DataError::NoError;
}

// Bisects an ascending column. With 2, 5, 5, 8 and target 5, searching after passes both fives and
// ends on row 3, while searching before ends on row 0.
unsigned int ZClosestValueSearch::FindSorted(ZDataInput* input, double target, bool after, unsigned int size,
                                             unsigned int& row, bool& more)
{
    unsigned int lo = 0;
    unsigned int hi = size - 1;
    ZDataValue probed;
    unsigned int code = ZData::DataError::NoError;
    while (lo < hi)
    {
        // The midpoint rounds towards the bound that moves by one: down for after, up for before.
        // With lo 3 and hi 4, rounding up where hi = probe, or down where lo = probe, would repeat
        // the same probe for ever.
        const unsigned int probe = after ? lo + (hi - lo) / 2 : hi - (hi - lo) / 2;
        if ((code = input->GetDataAtIndex(probe, probed)) != ZData::DataError::NoError)
            return code;
        if (after)
        {
            if (Compare(target, probed.GetValue()) >= 0)
                lo = probe + 1;
            else
                hi = probe;
        }
        else if (Compare(probed.GetValue(), target) < 0)
            lo = probe;
        else
            hi = probe - 1;
    }
    // The bounds meet on the one candidate; it may still lie on the wrong side (every value is at or
    // below the target after, at or above it before).
    if ((code = input->GetDataAtIndex(lo, probed)) != ZData::DataError::NoError)
        return code;
    if (!Beyond(probed.GetValue(), target, after))
        return ZData::DataError::NoError;
    unsigned int candidate = lo;
    // The row the bisection settles on may hold an unusable value, so step away from the target
    // until a usable one turns up or the column ends.
    while (!ZInterpolationHelper::IsUsable(probed))
    {
        if (after ? candidate + 1 >= size : candidate == 0)
            return ZData::DataError::NoError;
        candidate = after ? candidate + 1 : candidate - 1;
        if ((code = input->GetDataAtIndex(candidate, probed)) != ZData::DataError::NoError)
            return code;
    }
    row = candidate;
    more = after ? candidate < size - 1 : candidate > 0;
    return ZData::DataError::NoError;
}

// Looks at the whole column, since no order can be relied on. The caller must pass row as kNoRow,
// which marks that no best value exists yet.
unsigned int ZClosestValueSearch::Scan(ZDataInput* input, double target, bool after, unsigned int size,
                                       unsigned int& row, bool& more)
{
    double best = 0.0;
    for (unsigned int first = 0; first < size;)
    {
        unsigned int count = std::min(ZInterpolationHelper::sBlockSize, size - first);
        QVector<ZDataValue> values;
        const unsigned int code = input->GetDataRangeAtIndex(first, count, values);
        if (code != ZData::DataError::NoError)
            return code;
        // An empty block would leave first where it is, and the loop would never end.
        if (values.isEmpty())
            break;
        for (int i = 0; i < values.size(); ++i)
        {
            const ZDataValue& v = values.at(i);
            if (!ZInterpolationHelper::IsUsable(v) || !Beyond(v.GetValue(), target, after))
                continue;
            const double x = v.GetValue();
            if (row == kNoRow)
            {
                row = first + unsigned(i);
                best = x;
                continue;
            }
            // Any other value on the searched side lies beyond the best, or is nearer and puts the
            // best beyond itself.
            if (Compare(x, best) != 0)
                more = true;
            // An equal value does not replace the best, so the first row of a run of duplicates is
            // kept. Searching after 5 in 9, 7, 7 moves from row 0 to row 1 and stays there.
            if (Beyond(best, x, after))
            {
                row = first + unsigned(i);
                best = x;
            }
        }
        // Advance by the rows received, which may be fewer than were asked for.
        first += unsigned(values.size());
    }
    return ZData::DataError::NoError;
}
