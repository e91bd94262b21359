/*
 * Builds labels from a name and a unit, channel or symbol by filling two-placeholder formats, and
 * finds the unit again in a finished label by searching for the text that the same format puts
 * between name and unit. The formats are shared static strings that start empty, so the builders
 * carry fallback layouts, while the search functions answer false until formats are assigned. A
 * label must be searched with the format it was built with. The remaining functions filter
 * calculator names, detect ASCII digits and rewrite font sizes in style text, and use none of the
 * formats.
 */
#include "QStringHelper.h"
#include <QRegularExpression>
#include <cmath>

QString QStringHelper::mNameUnitsFormat;
QString QStringHelper::mMLNameUnitsFormat;
QString QStringHelper::mDelimitedUnitFormat;
QString QStringHelper::mMeasNameWithChannelFormat;
QString QStringHelper::mMeasSymbolWithChannelFormat;
QString QStringHelper::mMeasNameWithSymbolNameFormat;
QString QStringHelper::mVideoAnalysisObjectNameFormat;

// Invisible Unicode marks that set the writing direction of neighbouring neutral characters.
const QChar QStringHelper::mLeftToRightMarker(0x200E);
const QChar QStringHelper::mRightToLeftMarker(0x200F);

namespace
{
const QLatin1String kPlaceholder1("%1");
const QLatin1String kPlaceholder2("%2");

// Replaces "%1" and "%2" in one pass, so placeholders inside the arguments stay as they are.
QString Substitute(const QString& format, const QString& a, const QString& b)
{
    QString result;
    result.reserve(format.size() + a.size() + b.size());
    for (int i = 0; i < format.size(); ++i)
    {
        const QChar c = format.at(i);
        if (c == QLatin1Char('%') && i + 1 < format.size())
        {
            const QChar n = format.at(i + 1);
            if (n == QLatin1Char('1') || n == QLatin1Char('2'))
            {
                // The argument goes straight to the result and is not scanned again, so a name
                // containing "%2" survives. A "%" before any other character is copied as ordinary
                // text.
                result += (n == QLatin1Char('1')) ? a : b;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

const QString& NameUnitsFormat(bool multiLine)
{
    return multiLine ? QStringHelper::mMLNameUnitsFormat : QStringHelper::mNameUnitsFormat;
}

bool IsAsciiLetter(ushort u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}
} // namespace

// An empty unit gives the bare name unless always is set; then "Force" becomes "Force ()" with the
// fallback layout.
QString QStringHelper::BuildMeasurementUnitName(const QString& name, const QString& unit, bool multiLine,
                                                bool always)
{
    if (unit.isEmpty() && !always)
        return name;
    const QString& format = NameUnitsFormat(multiLine);
    if (format.isEmpty())
    {
        if (multiLine)
            return name + QLatin1Char('\n') + QLatin1Char('(') + unit + QLatin1Char(')');
        return name + QLatin1String(" (") + unit + QLatin1Char(')');
    }
    return Substitute(format, name, unit);
}

// For "%1 (%2)" the placeholders are at 0 and 4, so the divider is the two characters " (".
// nameFirst is left untouched when a placeholder is missing or "%2" opens the format, so callers
// must initialise it.
QString QStringHelper::GetMeasurementUnitNameDivider(bool multiLine, bool& nameFirst)
{
    const QString& format = NameUnitsFormat(multiLine);
    const int namePos = format.indexOf(kPlaceholder1);
    const int unitPos = format.indexOf(kPlaceholder2);
    if (namePos < 0 || unitPos < 1)
        return QString();
    nameFirst = namePos < unitPos;
    if (!nameFirst)
        return QString();
    return format.mid(namePos + 2, unitPos - (namePos + 2));
}

// position is left untouched when the format yields no divider, and is -1 when the text does not
// contain it.
bool QStringHelper::GetMeasurementUnitNameDividerPos(const QString& text, bool multiLine, bool fromEnd,
                                                     int& position)
{
    bool nameFirst = false;
    const QString divider = GetMeasurementUnitNameDivider(multiLine, nameFirst);
    if (divider.isEmpty())
        return false;
    // The unit comes last, so multi-line labels are always searched from the end.
    position = (multiLine || fromEnd) ? text.lastIndexOf(divider) : text.indexOf(divider);
    return position >= 0;
}

// Answers the unit as the half-open range from start to end. With "%1 (%2)" and "(%1)", the text
// "Force (N)" has its divider at 5, so start is 7 and end is 8. Use the range only when the answer
// is true: the failure paths leave one or both values unset.
bool QStringHelper::GetUnitNamePositions(const QString& text, bool multiLine, bool fromEnd, int& start,
                                         int& end)
{
    const int unitPos = mDelimitedUnitFormat.indexOf(kPlaceholder1);
    if (unitPos < 0)
        return false;
    const QString closing = mDelimitedUnitFormat.mid(unitPos + 2);

    bool nameFirst = false;
    const QString divider = GetMeasurementUnitNameDivider(multiLine, nameFirst);
    int dividerPos = -1;
    if (!GetMeasurementUnitNameDividerPos(text, multiLine, fromEnd, dividerPos))
    {
        start = -1;
        return false;
    }
    start = dividerPos + divider.size();
    end = text.indexOf(closing, start);
    // Also false for an empty unit, where end equals start, and for a missing closing text, where
    // end is -1.
    return end > start;
}

QString QStringHelper::BuildDataName(const QString& name, const QString& channel, bool useSymbolFormat)
{
    if (channel.isEmpty())
        return name;
    const QString& format = useSymbolFormat ? mMeasSymbolWithChannelFormat : mMeasNameWithChannelFormat;
    return Substitute(format.isEmpty() ? QStringLiteral("%1 %2") : format, name, channel);
}

QString QStringHelper::BuildDataNameWithSymbol(const QString& name, const QString& symbol, bool nameOnly)
{
    if (nameOnly || symbol.isEmpty())
        return name;
    // No language assigns this format; an empty label would be useless.
    const QString& format = mMeasNameWithSymbolNameFormat;
    return Substitute(format.isEmpty() ? QStringLiteral("%1 (%2)") : format, name, symbol);
}

QString QStringHelper::BuildVideoAnalysisObjectName(const QString& a, const QString& b)
{
    const QString& format = mVideoAnalysisObjectNameFormat;
    return Substitute(format.isEmpty() ? QStringLiteral("%1 %2") : format, a, b);
}

// Only ASCII 0 to 9 count; digits of other scripts do not.
bool QStringHelper::StringContainsEnglishDigits(const QString& text)
{
    for (const QChar c : text)
    {
        if (c.unicode() >= '0' && c.unicode() <= '9')
            return true;
    }
    return false;
}

// Note the inverted sense: true means the character must be rejected. Letters of any script may
// stand anywhere, while digits, "." and "_" are refused in first place.
bool QStringHelper::IsNotValidCalculatorTokenCharacter(const QChar& c, bool first)
{
    const ushort u = c.unicode();
    if (IsAsciiLetter(u) || (u >= 0x80 && c.isLetter()))
        return false;
    if (first)
        return true;
    if ((u >= '0' && u <= '9') || u == '.' || u == '_')
        return false;
    // Beyond ASCII, decimal digits of other scripts and the Unicode subscript ranges are accepted
    // after the first place.
    if (u >= 0x80 && (c.category() == QChar::Number_DecimalDigit || (u >= 0x2080 && u <= 0x2094) ||
                      (u >= 0x1D62 && u <= 0x1D6A)))
        return false;
    return true;
}

// "my name" adds "myname" to out and answers true. Text already in out is kept, except that an
// empty input replaces it with an empty string.
bool QStringHelper::ForceStringToValidCalculatorToken(const QString& in, QString& out)
{
    if (in.isEmpty())
    {
        out = in;
        return false;
    }
    bool dropped = false;
    for (int i = 0; i < in.size(); ++i)
    {
        if (IsNotValidCalculatorTokenCharacter(in.at(i), i == 0))
            dropped = true;
        else
            out += in.at(i);
    }
    return dropped;
}

// Rewrites each "font-size:…pt;" in place and leaves all other text alone. At 72 dots per inch a
// point equals a pixel, so the text keeps its pt sizes.
void QStringHelper::ConvertFontPointSizeToPixelSize(QString& styleText, int dotsPerInch)
{
    if (dotsPerInch == 72)
        return;
    static const QRegularExpression pattern(QStringLiteral("(font-size:)(\\d*\\.\\d+|\\d*)(pt;)"));
    QString result;
    int copied = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(styleText);
    while (it.hasNext())
    {
        const QRegularExpressionMatch match = it.next();
        result += styleText.midRef(copied, match.capturedStart() - copied);
        const double points = match.captured(2).toDouble();
        // Rounds down: 10 points at 96 dots per inch are 13.33 pixels, written as 13.
        const int pixels = static_cast<int>(std::floor(points / 72.0 * dotsPerInch));
        result += QStringLiteral("font-size:%1px;").arg(pixels);
        copied = match.capturedEnd();
    }
    // A match always ends beyond position 0, so 0 here means that nothing matched.
    if (copied == 0)
        return;
    result += styleText.midRef(copied);
    styleText = result;
}

// Two bytes for each UTF-16 unit and no terminator: "abc" gives 6.
int QStringHelper::GetByteLength(const QString& text)
{
    return text.size() * 2;
}
