#pragma once
#include "ZDataConstants.h"
#include "ZDataEnums.h"
#include "ZDataValue.h"

class ZDataInput;

// Interpolation between two points of a column, shared by time alignment and value requests.
class ZInterpolationHelper
{
public:
    static constexpr double sEpsilon = ZData::MaxMeasurementEpsilon;
    // Rows read at a time by the searches over a column.
    static constexpr unsigned int sBlockSize = 100000;

    // A number that is neither empty nor imaginary nor NaN, without a top flag, and not excluded.
    static bool IsUsable(const ZDataValue& value)
    {
        return value.IsValidNumber() && !value.HasFlag(ZDataValue::ExcludedFlag);
    }
    // The checks of a request: a method and a number to look for.
    static bool IsValidRequest(ZData::InterpolationMethod::Enum method, const ZDataValue& value)
    {
        return method != ZData::InterpolationMethod::NoMethod && value.IsValidNumber();
    }

    static ZDataValue DoLinearInterpolation(const ZDataValue& x, const ZDataValue& x0, const ZDataValue& x1,
                                            const ZDataValue& y0, const ZDataValue& y1);
    // The value of the point nearer to x; ties go to y0.
    static ZDataValue DoNearestPointInterpolation(const ZDataValue& x, const ZDataValue& x0,
                                                  const ZDataValue& x1, const ZDataValue& y0,
                                                  const ZDataValue& y1);
    // The value at x by the method between an earlier point (x0, y0) and a later one (x1, y1); empty for
    // no method.
    static ZDataValue Interpolate(ZData::InterpolationMethod::Enum method, const ZDataValue& x,
                                  const ZDataValue& x0, const ZDataValue& x1, const ZDataValue& y0,
                                  const ZDataValue& y1);
    // The input's value at independent value t, interpolated between its neighbouring rows (extrapolated
    // from rows 0 and 1 before the first); moves the input's search hint. A DataError code.
    static unsigned int CalculateInterpolatedValueForAlignment(ZDataValue& result, ZDataInput* input,
                                                               const ZDataValue& t);

private:
    // Keeps the kind and the flags a computed value carries, and marks it computed.
    static void MarkComputed(ZDataValue& value);
};
