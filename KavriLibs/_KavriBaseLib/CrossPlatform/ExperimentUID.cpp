/*
 * Converts identifier text to a QUuid-based value and back. Both text constructors and FromString
 * go through TryParse, which reads five hex groups separated by dashes with one shared position
 * that the helpers move forward. Text that does not parse yields the null identifier, and only
 * TryParse also reports the failure.
 */
#include "ExperimentUID.h"

const ExperimentUID ExperimentUID::Null{};

namespace
{
// Gives 0 to 15 for a hex digit in either case and -1 for any other character.
int HexValue(ushort c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads count hex digits at pos into value; false on a non-digit or end of text.
bool ReadHex(const QString& text, int& pos, int count, quint64& value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++pos)
    {
        if (pos >= text.size())
            return false;
        const int digit = HexValue(text.at(pos).unicode());
        if (digit < 0)
            return false;
        // Each digit shifts the earlier ones up four bits, so "1f" becomes 1 * 16 + 15 = 31. The
        // longest group, 12 digits, fills 48 of the 64 bits.
        value = (value << 4) | static_cast<quint64>(digit);
    }
    return true;
}

bool ReadDash(const QString& text, int& pos)
{
    if (pos >= text.size() || text.at(pos) != QLatin1Char('-'))
        return false;
    ++pos;
    return true;
}
} // namespace

ExperimentUID::ExperimentUID(const QString& text) : QUuid()
{
    TryParse(text, *this);
}

ExperimentUID::ExperimentUID(const char* text) : QUuid()
{
    TryParse(QString::fromLatin1(text), *this);
}

ExperimentUID ExperimentUID::FromString(const QString& text)
{
    ExperimentUID id;
    TryParse(text, id);
    return id;
}

bool ExperimentUID::TryParse(const QString& text, ExperimentUID& result)
{
    int pos = 0;
    // An opening brace is optional and only moves the start to index 1.
    if (!text.isEmpty() && text.at(0) == QLatin1Char('{'))
        pos = 1;

    quint64 d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0;
    // The && chain stops at the first failed group, so later reads never start from a misplaced
    // position.
    const bool ok = ReadHex(text, pos, 8, d1) && ReadDash(text, pos) && ReadHex(text, pos, 4, d2) &&
                    ReadDash(text, pos) && ReadHex(text, pos, 4, d3) && ReadDash(text, pos) &&
                    ReadHex(text, pos, 4, d4) && ReadDash(text, pos) && ReadHex(text, pos, 12, d5);
    if (!ok)
    {
        // Overwrites whatever the caller's variable held, so no earlier identifier survives a
        // failed parse.
        result = ExperimentUID();
        return false;
    }
    // The last two groups are split into bytes from the top down, the casts keeping the low eight
    // bits: d4 = 0x8a3f gives 0x8a, then 0x3f.
    result = ExperimentUID(static_cast<uint>(d1), static_cast<ushort>(d2), static_cast<ushort>(d3),
                           static_cast<uchar>(d4 >> 8), static_cast<uchar>(d4), static_cast<uchar>(d5 >> 40),
                           static_cast<uchar>(d5 >> 32), static_cast<uchar>(d5 >> 24),
                           static_cast<uchar>(d5 >> 16), static_cast<uchar>(d5 >> 8), static_cast<uchar>(d5));
    return true;
}

QString ExperimentUID::ToString() const
{
    return toString(QUuid::WithBraces);
}
