#pragma once
#include "KavriPolynomialOffsetCalibrationData.h"
#include <QByteArray>
#include <array>
#include <optional>

// The instrument calibrations as a sensor keeps them in its own memory: one little-endian block of four
// slots and, for one sensor, a two-point calibration after them.
class KavriCalibrationBlock
{
public:
    using CalData = KavriPolynomialOffsetCalibrationData::CalData;

    static constexpr int kSize = 488;
    static constexpr quint16 kMagic = 0x74C5;
    static constexpr int kSlotCount = KavriPolynomialOffsetCalibrationData::kInstrumentSlots;
    static constexpr int kFirstSlotOffset = 8;
    static constexpr int kSlotSize = 112;
    static constexpr int kTrailerOffset = 456;
    static constexpr int kMaxCoefficients = KavriPolynomialOffsetCalibrationData::kMaxActiveCoefficients;
    static constexpr int kNameUnits = 16;

    // An empty slot writes a coefficient count of 0; so does a calibration with more than the slot holds.
    std::array<std::optional<CalData>, kSlotCount> calibrations;
    // Point 1 input, point 1 calibrated, point 2 input, point 2 calibrated.
    std::array<double, 4> trailer{};

    QByteArray Write() const;
    // False, leaving this block as it was, when the bytes are shorter than the block or carry another
    // magic. Slots whose count is 0 or more than a slot holds are read as empty.
    bool Read(const QByteArray& bytes);
};
