/*
 * Converts sampling rates between periods (days to microseconds) and frequencies (hertz to
 * gigahertz). One shared table maps a pair of units to a function; CanConvertTo asks whether the
 * pair exists, ConvertTo applies it in place and toSeconds works on a copy. Pairs are looked up
 * directly and not chained, so a conversion missing from the table fails even if it could be
 * reached through seconds.
 */
#include "SamplingRate.h"
#include "ZStringBuilder.h"
#include <limits>

using U = ZData::UnitType;

// Both extremes use the largest double; the unit decides the meaning. As a frequency it is the
// fastest rate, as a period the slowest.
const SamplingRate SamplingRate::Fastest(std::numeric_limits<double>::max(), U::Hertz);
const SamplingRate SamplingRate::Slowest(std::numeric_limits<double>::max(), U::Seconds);
const SamplingRate SamplingRate::Null(0.0, U::None);

// Built once, on first use, by a lambda that is called on the spot. Seconds and hertz are the
// hubs: hours to days has no entry and takes two steps, hours to seconds and seconds to days.
const ZQuantityConversionTable& SamplingRate::ConversionTable()
{
    static const ZQuantityConversionTable table = []
    {
        ZQuantityConversionTable t;
        t.Add(U::Days, U::Seconds, [](double x) { return x * 60.0 * 60.0 * 24.0; });
        t.Add(U::Hours, U::Seconds, [](double x) { return x * 3600.0; });
        t.Add(U::Minutes, U::Seconds, [](double x) { return x * 60.0; });
        t.Add(U::Seconds, U::Days, [](double x) { return x / 86400.0; });
        t.Add(U::Seconds, U::Hours, [](double x) { return x * 0.0002777777777777778; });
        t.Add(U::Seconds, U::Minutes, [](double x) { return x * 0.016666666666666666; });
        // Needed so that toSeconds and ConvertTo succeed on a rate already in seconds. Hertz has
        // such an entry too; minutes to minutes has none and is refused.
        t.Add(U::Seconds, U::Seconds, [](double x) { return x; });
        t.Add(U::Seconds, U::Microseconds, [](double x) { return x * 1e6; });
        t.Add(U::Seconds, U::Milliseconds, [](double x) { return x * 1000.0; });
        // Period and frequency are reciprocal: 0.1 s becomes 10 Hz. A period of 0 gives infinity
        // in floating point.
        t.Add(U::Seconds, U::Hertz, [](double x) { return 1.0 / x; });
        t.Add(U::Seconds, U::KiloHertz, [](double x) { return 1.0 / (x * 1000.0); });
        t.Add(U::Seconds, U::MegaHertz, [](double x) { return 1.0 / (x * 1e6); });
        t.Add(U::Seconds, U::GigaHertz, [](double x) { return 1.0 / (x * 1e9); });
        t.Add(U::Milliseconds, U::Seconds, [](double x) { return x * 0.001; });
        t.Add(U::Milliseconds, U::Hertz, [](double x) { return 1.0 / (x * 0.001); });
        t.Add(U::Microseconds, U::Hertz, [](double x) { return 1e6 / x; });
        t.Add(U::Microseconds, U::Seconds, [](double x) { return x * 1e-6; });
        t.Add(U::Hertz, U::Seconds, [](double x) { return 1.0 / x; });
        t.Add(U::Hertz, U::Hertz, [](double x) { return x; });
        t.Add(U::Hertz, U::KiloHertz, [](double x) { return x * 0.001; });
        t.Add(U::Hertz, U::Microseconds, [](double x) { return 1e6 / x; });
        t.Add(U::Hertz, U::MegaHertz, [](double x) { return x * 1e-6; });
        t.Add(U::Hertz, U::GigaHertz, [](double x) { return x * 1e-9; });
        t.Add(U::KiloHertz, U::Hertz, [](double x) { return x * 1000.0; });
        t.Add(U::KiloHertz, U::Seconds, [](double x) { return 1.0 / (x * 1000.0); });
        t.Add(U::MegaHertz, U::Seconds, [](double x) { return 1.0 / (x * 1e6); });
        t.Add(U::MegaHertz, U::Hertz, [](double x) { return x * 1e6; });
        t.Add(U::GigaHertz, U::Seconds, [](double x) { return 1.0 / (x * 1e9); });
        t.Add(U::GigaHertz, U::Hertz, [](double x) { return x * 1e9; });
        return t;
    }();
    return table;
}

bool SamplingRate::CanConvertTo(ZData::UnitType::Enum target) const
{
    return ConversionTable().Find(mUnit, target) != nullptr;
}

// Returns false and leaves value and unit untouched if the table has no entry for the pair.
bool SamplingRate::ConvertTo(ZData::UnitType::Enum target)
{
    const auto f = ConversionTable().Find(mUnit, target);
    if (f == nullptr)
        return false;
    // The function works on the value in the old unit; value and unit are then replaced together,
    // so they cannot disagree.
    AssignConverted(f(GetRealOrNaN()), target);
    return true;
}

SamplingRate SamplingRate::toSeconds() const
{
    SamplingRate copy(*this);
    // The result is not checked: a unit without an entry, such as that of Null, comes back
    // unconverted, so callers should look at the unit.
    copy.ConvertTo(U::Seconds);
    return copy;
}

QString SamplingRate::toString() const
{
    return ZPhysicalQuantity::toString();
}

QString SamplingRate::toDebugString() const
{
    ZStringBuilder out;
    // The unit appears as its enum number, not as a name.
    out << "{Value: " << GetRealOrNaN() << ", UnitType: " << static_cast<int>(mUnit) << "}";
    return out.ToString();
}
