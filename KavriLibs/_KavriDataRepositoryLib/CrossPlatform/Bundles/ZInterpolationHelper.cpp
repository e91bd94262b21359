/*
 * Blends or picks between two points, and for time alignment also finds those points by walking an
 * input's rows. Blended values go through MarkComputed, while the earlier, later and nearer
 * methods return one point's value untouched. The walk starts at the input's search hint and
 * leaves it on the earlier row found, so a run of nearby times stays cheap.
 */
#include "ZInterpolationHelper.h"
#include "ZDataError.h"
#include "ZDataInput.h"

#include <cmath>

namespace
{
bool Before(const ZDataValue& a, const ZDataValue& b)
{
    return ZDataValueOps::Precedes(a.GetValue(), b.GetValue());
}
} // namespace

void ZInterpolationHelper::MarkComputed(ZDataValue& value)
{
    // Flags outside this mask are dropped, so other marks of a source value do not pass to the
    // result.
    constexpr unsigned int kept = ZDataValue::StateMask | ZDataValue::ReferenceFlag |
                                  ZDataValue::PreviewFlag | ZDataValue::NegativeRootFlag |
                                  ZDataValue::ExcludedFlag;
    value.SetAttributes((value.GetAttributes() & kept) | ZDataInput::kInterpolatedFlag);
}

ZDataValue ZInterpolationHelper::DoLinearInterpolation(const ZDataValue& x, const ZDataValue& x0,
                                                       const ZDataValue& x1, const ZDataValue& y0,
                                                       const ZDataValue& y1)
{
    // For x 2.5 between (2, 10) and (4, 30) this is 10 + 0.5 * (20 / 2) = 15. An x outside the
    // pair extrapolates, and x0 must differ from x1.
    ZDataValue result = y0 + (x - x0) * ((y1 - y0) / (x1 - x0));
    MarkComputed(result);
    return result;
}

ZDataValue ZInterpolationHelper::DoNearestPointInterpolation(const ZDataValue& x, const ZDataValue& x0,
                                                             const ZDataValue& x1, const ZDataValue& y0,
                                                             const ZDataValue& y1)
{
    // Distances, so that a falling pair picks the nearer point too.
    const double toEarlier = std::fabs(x.GetValue() - x0.GetValue());
    const double toLater = std::fabs(x1.GetValue() - x.GetValue());
    // The margin keeps rounding from turning a tie into y1. For x 4.5 between 6 and 4 the
    // distances are 1.5 and 0.5, which gives y1.
    return toEarlier <= toLater + sEpsilon ? y0 : y1;
}

ZDataValue ZInterpolationHelper::Interpolate(ZData::InterpolationMethod::Enum method, const ZDataValue& x,
                                             const ZDataValue& x0, const ZDataValue& x1, const ZDataValue& y0,
                                             const ZDataValue& y1)
{
    switch (method)
    {
    case ZData::InterpolationMethod::Linear:
        return DoLinearInterpolation(x, x0, x1, y0, y1);
    case ZData::InterpolationMethod::Later:
        return y1;
    case ZData::InterpolationMethod::Earlier:
        return y0;
    case ZData::InterpolationMethod::Nearer:
        return DoNearestPointInterpolation(x, x0, x1, y0, y1);
    default:
        return ZDataValue();
    }
}

unsigned int ZInterpolationHelper::CalculateInterpolatedValueForAlignment(ZDataValue& result,
                                                                          ZDataInput* input,
                                                                          const ZDataValue& t)
{
    // Emptied first, so that a failed read further down leaves no stale value behind.
    result.SetEmpty();
    if (input == nullptr)
        return ZData::DataError::NoDataConnection;
    ZDataValue first;
    unsigned int code = input->GetFirstIndependentValueFromDataStream(first);
    if (code != ZData::DataError::NoError)
        return code;

    ZDataValue x0, x1, y0, y1;
    // Needs both rows 0 and 1, and leaves the search hint as it was.
    if (Before(t, first))
    {
        if ((code = input->GetIndependentVarAtIndexFromDataStream(0, x0)) != ZData::DataError::NoError ||
            (code = input->GetIndependentVarAtIndexFromDataStream(1, x1)) != ZData::DataError::NoError ||
            (code = input->GetDataAtIndexFromDataStream(0, y0)) != ZData::DataError::NoError ||
            (code = input->GetDataAtIndexFromDataStream(1, y1)) != ZData::DataError::NoError)
            return code;
        result = DoLinearInterpolation(t, x0, x1, y0, y1);
        return ZData::DataError::NoError;
    }

    const unsigned int hint = input->GetSearchHint();
    unsigned int row = hint == ZDataInput::kNoIndex ? 0 : hint;
    if ((code = input->GetIndependentVarAtIndexFromDataStream(row, x1)) != ZData::DataError::NoError)
        return code;
    // Stops at the first row not before t. Past the last row only a failed read ends the walk, and
    // its code is returned.
    while (Before(x1, t))
    {
        if ((code = input->GetIndependentVarAtIndexFromDataStream(++row, x1)) != ZData::DataError::NoError)
            return code;
    }
    // A hint past t walks back; x1 stays the row just after x0.
    x0 = x1;
    // With times 0, 10, 20, 30 and t 14, a hint of 3 walks back to x0 = 10 and x1 = 20, the same
    // pair that a start at row 0 gives.
    while (Before(t, x0) && row > 0)
    {
        x1 = x0;
        if ((code = input->GetIndependentVarAtIndexFromDataStream(--row, x0)) != ZData::DataError::NoError)
            return code;
    }
    unsigned int found = 0;
    if ((code = input->GetDataByIndependentVarFromDataStream(x0, found, y0)) != ZData::DataError::NoError)
        return code;
    if (x0 == x1)
    {
        // t is a sample of its own: its value, not 0/0.
        result = y0;
    }
    else
    {
        if ((code = input->GetDataByIndependentVarFromDataStream(x1, found, y1)) != ZData::DataError::NoError)
            return code;
        result = y0 + (t - x0) * ((y1 - y0) / (x1 - x0));
    }
    // Reached only on success, so a failed read leaves the old hint in place.
    input->SetSearchHint(row);
    MarkComputed(result);
    return ZData::DataError::NoError;
}
