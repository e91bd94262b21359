#pragma once
#include "ZPhysicalQuantity.h"
#include "ZQuantityConversionTable.h"

// A time span in seconds, milliseconds, microseconds, minutes or hours.
class ZDuration : public ZPhysicalQuantity
{
public:
    using ZPhysicalQuantity::ZPhysicalQuantity;
    ZDuration() = default;
    ZDuration(const ZPhysicalQuantity& q) : ZPhysicalQuantity(q) {}

    bool CanConvertTo(ZData::UnitType::Enum target) const;
    // False, leaving the value unchanged, when the table has no such conversion; otherwise a plain real
    // value without flags in the target unit.
    bool ConvertTo(ZData::UnitType::Enum target);

    static const ZQuantityConversionTable& ConversionTable();

    static const ZDuration Shortest;
    static const ZDuration Longest;
    static const ZDuration Null;
};
