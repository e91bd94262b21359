/*
 * Packs four 8-bit channels into one integer, so copying and comparing a colour are integer
 * operations.
 */
#pragma once
#include <cstdint>

// A colour as one ARGB value (alpha in the top byte).
class ZColor
{
public:
    // Opaque white.
    constexpr ZColor() noexcept : mARGB(0xFFFFFFFFu) {}
    // Converts implicitly from an integer. The alpha byte must be included: 0x00FF0000 is a fully
    // transparent red.
    constexpr ZColor(unsigned int argb) noexcept : mARGB(argb) {}
    // Only the low 8 bits of each channel are kept, so 256 becomes 0 instead of 255. The values
    // 255, 16, 32, 48 give 0xFF102030.
    constexpr ZColor(unsigned int alpha, unsigned int red, unsigned int green, unsigned int blue) noexcept
        : mARGB(((alpha & 0xFFu) << 24) | ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu))
    {
    }

    constexpr unsigned int GetARGB() const noexcept { return mARGB; }
    void SetARGB(unsigned int argb) noexcept { mARGB = argb; }

    constexpr unsigned int Alpha() const noexcept { return (mARGB >> 24) & 0xFFu; }
    constexpr unsigned int Red() const noexcept { return (mARGB >> 16) & 0xFFu; }
    constexpr unsigned int Green() const noexcept { return (mARGB >> 8) & 0xFFu; }
    constexpr unsigned int Blue() const noexcept { return mARGB & 0xFFu; }

    constexpr bool operator==(const ZColor& other) const noexcept { return mARGB == other.mARGB; }
    constexpr bool operator!=(const ZColor& other) const noexcept { return mARGB != other.mARGB; }

private:
    uint32_t mARGB;
};
