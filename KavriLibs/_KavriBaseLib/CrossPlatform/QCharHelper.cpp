/*
 * Defines single characters and strings of superscript, subscript and special characters, spelled
 * as UTF-16 code units so that they do not depend on the source file's encoding. The strings are
 * built by FromUnits during static initialisation.
 */
#include "QCharHelper.h"

const QChar QCharHelper::UNICODE_SUPERSCRIPT_MINUS(0x207B);
const QChar QCharHelper::UNICODE_SUPERSCRIPT_PLUS(0x207A);
const QChar QCharHelper::UNICODE_DEGREE_SIGN(0x00B0);
const QChar QCharHelper::UNICODE_PLUS_MINUS_SIGN(0x00B1);

namespace
{
// Each unit becomes one QChar, so a character above 0xFFFF would have to be given as its two
// surrogates.
QString FromUnits(std::initializer_list<char16_t> units)
{
    QString s;
    s.reserve(static_cast<int>(units.size()));
    for (char16_t u : units)
        s += QChar(u);
    return s;
}
} // namespace

// Digit d sits at index d. The codes are not consecutive (1 is 0x00B9, 4 is 0x2074), so a
// superscript digit cannot be computed as 0x2070 + d.
const QString QCharHelper::UNICODE_SUPERSCRIPT_LETTERS = FromUnits({
    0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074, 0x2075, 0x2076, 0x2077, 0x2078, 0x2079, // 0-9
    0x207A, 0x207B,                                                                 // + -
});

// Digits again come first, so index and digit agree; the letters start at index 10.
const QString QCharHelper::UNICODE_SUBSCRIPT_LETTERS = FromUnits({
    0x2080, 0x2081, 0x2082, 0x2083, 0x2084, 0x2085, 0x2086, 0x2087, 0x2088, 0x2089, // 0-9
    0x2090, 0x2091, 0x1D62, 0x2092, 0x1D63, 0x1D64, 0x1D65, 0x2093, 0x2094,         // a e i o r u v x schwa
    0x1D66, 0x1D67, 0x1D68, 0x1D69, 0x1D6A,                                         // beta gamma rho phi chi
    0x208A, 0x208B, 0x208C, 0x208D, 0x208E,                                         // + - = ( )
});

const QString QCharHelper::UNICODE_SPECIAL_LETTERS = FromUnits({
    0x00B1, 0x00B0, 0x0394, 0x2126, 0x00B5,                 // ± ° Δ Ω µ
    0x2191, 0x2193, 0x2192, 0x2190, 0x21C6,                 // arrows
    0x221E, 0x2211, 0x03C0,                                 // ∞ ∑ π
    0x003E, 0x2265, 0x003C, 0x2264,                         // > ≥ < ≤
    0x221A, 0x2245, 0x222B, 0x225F, 0x2260, 0x222E, 0x221D, // √ ≅ ∫ ≟ ≠ ∮ ∝
});
