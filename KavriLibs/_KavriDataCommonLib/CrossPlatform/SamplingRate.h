#pragma once
#include "ZPhysicalQuantity.h"
#include "ZQuantityConversionTable.h"

// A sample period or a sample rate, convertible between time and frequency units.
class SamplingRate : public ZPhysicalQuantity
{
public:
    using ZPhysicalQuantity::ZPhysicalQuantity;
    SamplingRate() = default;
    SamplingRate(const ZPhysicalQuantity& q) : ZPhysicalQuantity(q) {}

    bool CanConvertTo(ZData::UnitType::Enum target) const;
    bool ConvertTo(ZData::UnitType::Enum target);
    // A copy in seconds; a copy that cannot be converted keeps its unit and value.
    SamplingRate toSeconds() const;

    QString toString() const override;
    QString toDebugString() const override;

    static const ZQuantityConversionTable& ConversionTable();

    static const SamplingRate Fastest;
    static const SamplingRate Slowest;
    static const SamplingRate Null;
};
