/*
 * Drives number parsing and formatting from two sides: free text turned into a value, and
 * formatter settings loaded from XML. Both paths configure a local ZNumberFormatter and end in
 * Show, which runs a value through the output conversions. No result is compared with an expected
 * one, so a problem shows as a crash, a hang or a sanitizer report.
 */
#include "FuzzTarget.h"

#include "DomUtils.h"
#include "ZNumberFormatter.h"

#include <cstring>
#include <limits>
#include <vector>

namespace
{
void Show(ZNumberFormatter& formatter, double value)
{
    formatter.GetTextualRepresentation(value);
    formatter.FormatString(value);
    formatter.ConvertToDateTime(value);
    formatter.ConvertToDateTimeDelta(value);
    formatter.ConvertLatitudeLongitude(value);
}

// Number text typed by a user or read from a file: parsed, then shown again in every output form.
void ParseText(uint8_t options, const QString& text)
{
    bool invalid = false;
    int decimals = 0;
    int exponent = 0;
    bool hasExponent = false;
    int mantissaDigits = 0;
    ZNumberFormatter::ScientificNotationExponentFormatMode notation{};
    double value = ZNumberFormatter::StringToNumber(text, &invalid, &decimals, &exponent, &hasExponent,
                                                    &mantissaDigits, &notation);
    const QString point = (options & 1) ? QStringLiteral(",") : QStringLiteral(".");
    // Both parses write to the same variables, so decimals below is whatever the later call left.
    // Adding the results keeps both in play.
    value += ZNumberFormatter::StringToNumber(text, point, &invalid, &decimals, &exponent, &hasExponent,
                                              &mantissaDigits, &notation);

    ZNumberFormatter formatter;
    // The bit ranges overlap, so one byte sets several options. For 0x35 (53), bit 0 picks the
    // comma, 53 >> 1 = 26 gives mode 26 % 7 = 5, and 53 >> 4 = 3 is reduced by Count.
    formatter.SetNumericOutputFormatMode(
        static_cast<ZNumberFormatter::NumericOutputFormatMode>((options >> 1) % 7));
    formatter.SetDateTimeFormat(static_cast<DateTimeFormat::Enum>((options >> 4) % DateTimeFormat::Count));
    formatter.SetSignificantFigures(decimals);
    formatter.SetFixedPrecision(decimals);
    Show(formatter, value);

    QString copy = text;
    ZNumberFormatter::SubstituteNativeDigits(copy);
    ZNumberFormatter::CheckSubstituteNativeDigits(copy);
    const QByteArray utf8 = text.toUtf8();
    char* replaced = nullptr;
    // The replacement is a new[] array owned by the caller, released when the call returns true.
    if (ZNumberFormatter::SubstituteNativeDigits(utf8.constData(), &replaced))
        delete[] replaced;
    ZNumberFormatter::ContainsNonNativeDigits(utf8.constData());
}

// A formatter saved in a document, then used on numbers of every kind.
void ReadFormatter(const uint8_t* data, size_t size)
{
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (root.isNull())
        return;
    ZNumberFormatter formatter;
    // The tag name comes from the input's own first child, so no fixed name is needed to reach the
    // reader; without a child it is empty.
    DomUtils::ReadNumberFormatter(root, root.firstChildElement().tagName(), formatter);
    for (double value : {0.0, -1.5, 1e-300, 6.02e23, 1e16, -6.2e16, 9.1e18,
                         std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        Show(formatter, value);
}
} // namespace

// The first byte chooses: bit 7 a saved formatter (the rest is XML), else number text (UTF-8).
int FuzzOne(const uint8_t* data, size_t size)
{
    // The selector byte must exist before it is read; a lone byte passes on empty content.
    if (size < 1)
        return 0;
    KavriFuzz::EnsureApplication();
    if (data[0] & 0x80)
        ReadFormatter(data + 1, size - 1);
    else
        ParseText(data[0], QString::fromUtf8(reinterpret_cast<const char*>(data + 1), int(size - 1)));
    return 0;
}
