/*
 * Turns the calibration slots and the trailer into one fixed-size byte block and back. Both
 * directions place the fields by the offsets below, so a layout change has to be made in Write and
 * Read together. A slot's coefficient count decides whether it is in use, and Read rejects a block
 * before it alters any member.
 */
#include "KavriCalibrationBlock.h"
#include "_ByteOrder.h"
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace
{
constexpr int kLengthOffset = 2;
constexpr int kUnitsOffset = 0;
constexpr int kDepUnitsOffset = 2;
constexpr int kCountOffset = 4;
// Eight doubles fit between here and the time at 72; the 16 two-byte name units from 80 then end
// the slot at 112.
constexpr int kCoefficientsOffset = 8;
constexpr int kTimeOffset = 72;
constexpr int kNameOffset = 80;

void PutDouble(unsigned char* at, double value)
{
    // The value travels as its 64-bit pattern, so any byte swap acts on an integer.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    qToLittleEndian(bits, at);
}

double GetDouble(const unsigned char* at)
{
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
} // namespace

QByteArray KavriCalibrationBlock::Write() const
{
    // The zero fill matters: a slot skipped below keeps a count of 0 and reads back as empty.
    QByteArray bytes(kSize, '\0');
    auto* block = reinterpret_cast<unsigned char*>(bytes.data());
    PutU16(block, kMagic);
    PutU16(block + kLengthOffset, kSize);
    for (int k = 0; k < kSlotCount; ++k)
    {
        const std::optional<CalData>& cal = calibrations[k];
        if (!cal || cal->Coefficients.size() > kMaxCoefficients)
            continue;
        unsigned char* slot = block + kFirstSlotOffset + k * kSlotSize;
        PutU16(slot + kUnitsOffset, cal->IndUnits);
        PutU16(slot + kDepUnitsOffset, cal->DepUnits);
        PutU16(slot + kCountOffset, cal->Coefficients.size());
        for (int i = 0; i < cal->Coefficients.size(); ++i)
            PutDouble(slot + kCoefficientsOffset + i * 8, cal->Coefficients[i]);
        qToLittleEndian(static_cast<qint64>(cal->DateTime.toMSecsSinceEpoch()), slot + kTimeOffset);
        // Longer names are cut; one of exactly 16 units fills the field and has no terminating
        // zero, so Read also stops at the field's end.
        const int units = std::min(cal->Name.size(), kNameUnits);
        for (int i = 0; i < units; ++i)
            PutU16(slot + kNameOffset + i * 2, cal->Name.at(i).unicode());
    }
    for (int i = 0; i < 4; ++i)
        PutDouble(block + kTrailerOffset + i * 8, trailer[i]);
    return bytes;
}

bool KavriCalibrationBlock::Read(const QByteArray& bytes)
{
    if (bytes.size() < kSize)
        return false;
    const auto* block = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (qFromLittleEndian<quint16>(block) != kMagic)
        return false;
    for (int k = 0; k < kSlotCount; ++k)
    {
        const unsigned char* slot = block + kFirstSlotOffset + k * kSlotSize;
        const int count = qFromLittleEndian<quint16>(slot + kCountOffset);
        // Cleared before the count is checked, so that an earlier calibration does not survive an
        // empty slot.
        calibrations[k].reset();
        if (count < 1 || count > kMaxCoefficients)
            continue;
        CalData cal;
        cal.IndUnits = static_cast<ZData::UnitType::Enum>(qFromLittleEndian<quint16>(slot + kUnitsOffset));
        cal.DepUnits = static_cast<ZData::UnitType::Enum>(qFromLittleEndian<quint16>(slot + kDepUnitsOffset));
        for (int i = 0; i < count; ++i)
            cal.Coefficients.append(GetDouble(slot + kCoefficientsOffset + i * 8));
        // The instant is kept but not the original time zone: times come back as UTC.
        cal.DateTime = QDateTime::fromMSecsSinceEpoch(qFromLittleEndian<qint64>(slot + kTimeOffset), Qt::UTC);
        for (int i = 0; i < kNameUnits; ++i)
        {
            const quint16 unit = qFromLittleEndian<quint16>(slot + kNameOffset + i * 2);
            if (unit == 0)
                break;
            cal.Name.append(QChar(unit));
        }
        calibrations[k] = cal;
    }
    for (int i = 0; i < 4; ++i)
        trailer[i] = GetDouble(block + kTrailerOffset + i * 8);
    return true;
}
