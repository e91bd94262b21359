/*
 * Defines the limiting durations and converts a duration between time units by functions looked up
 * in one shared table.
 */
#include "ZDuration.h"
#include <limits>

using U = ZData::UnitType;

const ZDuration ZDuration::Shortest(0.0, U::Seconds);
const ZDuration ZDuration::Longest(std::numeric_limits<double>::max(), U::Seconds);
const ZDuration ZDuration::Null(0.0, U::None);

const ZQuantityConversionTable& ZDuration::ConversionTable()
{
    // Built once, on the first call; C++ makes that initialization thread-safe.
    static const ZQuantityConversionTable table = []
    {
        ZQuantityConversionTable t;
        // Each entry has seconds on at least one side, so hours to minutes is not listed; going by
        // seconds takes two conversions: 2 h, 7200 s, 120 min.
        t.Add(U::Hours, U::Seconds, [](double x) { return x * 3600.0; });
        t.Add(U::Minutes, U::Seconds, [](double x) { return x * 60.0; });
        t.Add(U::Seconds, U::Hours, [](double x) { return x * 0.0002777777777777778; });
        t.Add(U::Seconds, U::Minutes, [](double x) { return x * 0.016666666666666666; });
        t.Add(U::Seconds, U::Seconds, [](double x) { return x; });
        t.Add(U::Seconds, U::Microseconds, [](double x) { return x * 1e6; });
        t.Add(U::Seconds, U::Milliseconds, [](double x) { return x * 1000.0; });
        t.Add(U::Milliseconds, U::Seconds, [](double x) { return x * 0.001; });
        t.Add(U::Microseconds, U::Seconds, [](double x) { return x * 1e-6; });
        return t;
    }();
    return table;
}

bool ZDuration::CanConvertTo(ZData::UnitType::Enum target) const
{
    return ConversionTable().Find(mUnit, target) != nullptr;
}

bool ZDuration::ConvertTo(ZData::UnitType::Enum target)
{
    const auto f = ConversionTable().Find(mUnit, target);
    // The lookup comes before the assignment, so a failed conversion leaves number and unit as
    // they were.
    if (f == nullptr)
        return false;
    AssignConverted(f(GetRealOrNaN()), target);
    return true;
}
