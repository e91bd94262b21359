/*
 * Answers questions about an expression's flag words by masking them, without any state. A data
 * source is created when the info word has a bit of 0x1E01 or the behaviour word one of its low
 * eight bits.
 */
#pragma once
#include <cstdint>

// Tests on the flag words of an expression's result information.
class ZCalcExpressionInfoFlags
{
public:
    static constexpr uint64_t OwnedMeasurementMask = 0xFFu;
    static constexpr uint64_t UsedMeasurementMask = 0xFF0000u;
    static constexpr uint64_t SourceCreatingInfoMask = 0x1E01u;

    static bool OwnsAnyMeasurement(uint64_t behaviour) { return (behaviour & OwnedMeasurementMask) != 0; }
    static bool UsesAnyMeasurement(uint64_t word) { return (word & UsedMeasurementMask) != 0; }
    static bool CreatesDataSource(uint64_t info, uint64_t behaviour)
    {
        return (info & SourceCreatingInfoMask) != 0 || OwnsAnyMeasurement(behaviour);
    }
};
