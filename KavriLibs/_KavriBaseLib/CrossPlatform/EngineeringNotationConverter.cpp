/*
 * Keeps one table of decimal prefixes and searches it row by row, by exponent or by symbol. Both
 * searches return a pointer into the table owned by the object, so the result must not outlive
 * that object, and null means no row matched. The end mark row closes the table for code that
 * walks it and is never returned by a search.
 */
#include "EngineeringNotationConverter.h"

// Filled during static initialisation, so a global's initialiser in another source file cannot
// count on it being ready.
const EngineeringNotationConverter engineeringNotationConverter;

// Rows run by falling power, and number is not the row index: kilo has number 8 at index 7, while
// the row without a prefix has number 0 at index 10.
EngineeringNotationConverter::EngineeringNotationConverter()
    : mPrefixes{
          {1, 24, QStringLiteral("yotta"), QStringLiteral("Y")},
          {2, 21, QStringLiteral("zetta"), QStringLiteral("Z")},
          {3, 18, QStringLiteral("exa"), QStringLiteral("E")},
          {4, 15, QStringLiteral("peta"), QStringLiteral("P")},
          {5, 12, QStringLiteral("tera"), QStringLiteral("T")},
          {6, 9, QStringLiteral("giga"), QStringLiteral("G")},
          {7, 6, QStringLiteral("mega"), QStringLiteral("M")},
          {8, 3, QStringLiteral("kilo"), QStringLiteral("K")},
          {9, 2, QStringLiteral("hecto"), QStringLiteral("h")},
          {10, 1, QStringLiteral("deka"), QStringLiteral("da")},
          {0, 0, QString(), QString()},
          {11, -1, QStringLiteral("deci"), QStringLiteral("d")},
          {12, -2, QStringLiteral("centi"), QStringLiteral("c")},
          {13, -3, QStringLiteral("milli"), QStringLiteral("m")},
          {14, -6, QStringLiteral("micro"), QString(QChar(0x00B5))},
          {15, -9, QStringLiteral("nano"), QStringLiteral("n")},
          {16, -12, QStringLiteral("pico"), QStringLiteral("p")},
          {17, -15, QStringLiteral("femto"), QStringLiteral("f")},
          {18, -18, QStringLiteral("atto"), QStringLiteral("a")},
          {19, -21, QStringLiteral("zepto"), QStringLiteral("z")},
          {20, -24, QStringLiteral("yocto"), QStringLiteral("y")},
          {21, EndMarkPower, QString(), QStringLiteral(" ")},
      }
{
}

const EngineeringNotationConverter::Prefix* EngineeringNotationConverter::FindByPower(int power) const
{
    for (const Prefix& prefix : mPrefixes)
    {
        // Only exact powers match: 3 finds kilo, 4 gives null.
        if (prefix.power == power && power != EndMarkPower)
            return &prefix;
    }
    return nullptr;
}

const EngineeringNotationConverter::Prefix*
EngineeringNotationConverter::FindBySymbol(const QString& symbol) const
{
    for (const Prefix& prefix : mPrefixes)
    {
        // Case matters, as "m" is milli and "M" is mega. An empty symbol finds the power 0 row.
        if (prefix.power != EndMarkPower && prefix.symbol == symbol)
            return &prefix;
    }
    return nullptr;
}
