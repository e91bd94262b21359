/*
 * Decodes one little-endian field per sample from the shared raw cursor into the macro's point.
 * CalcProc checks that enough bytes remain, converts them with the Convert branch picked at
 * compile time for its kind, and moves the cursor on. Because the cursor is shared, readers must
 * run in the order their fields lie in the record.
 */
#include "KavriMacroRawReader.h"
#include <cstdint>
#include <cstring>

namespace
{
// Analog readers scale the signed 32-bit range by 2^31 / 20.
constexpr double kAnalogDivisor = 107374182.4;
// Direct values are 16.16 fixed point.
constexpr double kDirectScale = 1.52587890625e-5;

// Each byte is widened to unsigned before the shift, so a top byte of 128 or more cannot overflow
// a signed int.
uint32_t ReadU32(const unsigned char* d)
{
    return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
}

uint16_t ReadU16(const unsigned char* d)
{
    return uint16_t(d[0] | d[1] << 8);
}

// One- and two-byte analog fields are shifted so that they stay non-negative: a byte of 128
// becomes 268435456 and gives 2.5, and a 16-bit 0x8000 becomes 2^30 and gives 10. Four-byte fields
// keep their sign.
template <KavriMacroKind K> double Convert(const unsigned char* d)
{
    using Kind = KavriMacroKind;
    if constexpr (K == Kind::RawDigital0)
        return 0.0;
    else if constexpr (K == Kind::RawDigital1)
        return d[0];
    else if constexpr (K == Kind::RawDigital2)
        return ReadU16(d);
    else if constexpr (K == Kind::Raw2sComp2)
        return int16_t(ReadU16(d));
    else if constexpr (K == Kind::RawDigital4)
        return int32_t(ReadU32(d));
    else if constexpr (K == Kind::RawFloat4)
    {
        // The bits are assembled first and then copied, which keeps the result independent of host
        // byte order and avoids an aliasing violation.
        const uint32_t bits = ReadU32(d);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    else if constexpr (K == Kind::RawFloat8)
    {
        const uint64_t bits = uint64_t(ReadU32(d)) | uint64_t(ReadU32(d + 4)) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    else if constexpr (K == Kind::RawAnalog1)
        return int32_t(uint32_t(d[0]) << 21) / kAnalogDivisor;
    else if constexpr (K == Kind::RawAnalog2)
        return int32_t(uint32_t(ReadU16(d)) << 15) / kAnalogDivisor;
    else if constexpr (K == Kind::RawAnalog4)
        return int32_t(ReadU32(d)) / kAnalogDivisor;
    else
        return int32_t(ReadU32(d)) * kDirectScale;
}
} // namespace

template <KavriMacroKind K> void KavriMacroRawReader<K>::CalcProc()
{
    constexpr int bytes = Bytes();
    mPoint.x = sSampleTime;
    if (!sRawCursor || sRawEnd - sRawCursor < bytes)
    {
        // Moving the cursor to the end makes later readers that need bytes fail too, instead of
        // decoding the tail of a cut record as their own field.
        mValid = false;
        sRawCursor = sRawEnd;
        return;
    }
    mPoint.y = Convert<K>(sRawCursor);
    sRawCursor += bytes;
    mValid = true;
}

// CalcProc is defined only in this source file, so a kind without an instantiation here would not
// link.
template class KavriMacroRawReader<KavriMacroKind::RawDigital0>;
template class KavriMacroRawReader<KavriMacroKind::RawDigital1>;
template class KavriMacroRawReader<KavriMacroKind::RawDigital2>;
template class KavriMacroRawReader<KavriMacroKind::Raw2sComp2>;
template class KavriMacroRawReader<KavriMacroKind::RawDigital4>;
template class KavriMacroRawReader<KavriMacroKind::RawFloat4>;
template class KavriMacroRawReader<KavriMacroKind::RawFloat8>;
template class KavriMacroRawReader<KavriMacroKind::RawAnalog1>;
template class KavriMacroRawReader<KavriMacroKind::RawAnalog2>;
template class KavriMacroRawReader<KavriMacroKind::RawAnalog4>;
template class KavriMacroRawReader<KavriMacroKind::Direct4>;
