/*
 * Turns pasted bytes into an equation in three steps: decode them to text, strip what the reader
 * does not take, and read the rest. EquationFromData runs all three for clipboard data, while a
 * caller that already holds prepared text can start at ReadEquation. None of the steps keeps state
 * between calls.
 */
#include "ZMathMLClipboard.h"

#include "MmlDocument.h"
#include "QtMmlDocument.h"

const QString ZMathMLClipboard::kMathMLMimeType =
    QStringLiteral("application/x-qt-windows-mime;value=\"MathML\"");
const QString ZMathMLClipboard::kMathMLPresentationMimeType =
    QStringLiteral("application/x-qt-windows-mime;value=\"MathML Presentation\"");
// Twice the text limit, as UTF-16 spends two bytes on each character unit.
const int ZMathMLClipboard::kMaxDataBytes = 2 * MmlDocument::kMaxTextLength;

namespace
{
// Joins byte pairs into characters: 3C 00 gives '<' in little-endian order. An odd byte at the end
// has no partner and is dropped.
QString FromUtf16(const char* bytes, int size, bool bigEndian)
{
    QString text;
    text.reserve(size / 2);
    for (int i = 0; i + 1 < size; i += 2)
    {
        const auto first = uchar(bytes[i]);
        const auto second = uchar(bytes[i + 1]);
        text.append(QChar(bigEndian ? ushort(first << 8 | second) : ushort(second << 8 | first)));
    }
    return text;
}
} // namespace

QString ZMathMLClipboard::DecodeMathMLData(const QByteArray& data)
{
    if (data.size() > kMaxDataBytes)
        return QString();
    const char* bytes = data.constData();
    const int size = data.size();
    if (size >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
        return FromUtf16(bytes + 2, size - 2, false);
    if (size >= 2 && uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF)
        return FromUtf16(bytes + 2, size - 2, true);
    if (size >= 3 && uchar(bytes[0]) == 0xEF && uchar(bytes[1]) == 0xBB && uchar(bytes[2]) == 0xBF)
        return QString::fromUtf8(bytes + 3, size - 3);
    // Text of markup without a mark: in UTF-16 every ASCII character brings a NUL byte, first or second.
    if (data.contains('\0'))
        return FromUtf16(bytes, size, bytes[0] == '\0');
    return QString::fromUtf8(data);
}

QString ZMathMLClipboard::PrepareMathML(QString text)
{
    const int declaration = text.indexOf(QLatin1String("<?xml"));
    if (declaration >= 0)
    {
        const int end = text.indexOf(QLatin1Char('>'), declaration);
        // Whatever stands before the declaration goes with it, and a declaration without its '>'
        // takes the whole text.
        text.remove(0, end >= 0 ? end + 1 : text.size());
    }
    text.remove(QStringLiteral("mml:"));
    return text;
}

QSharedPointer<QtMmlDocument> ZMathMLClipboard::ReadEquation(const QString& text)
{
    QSharedPointer<QtMmlDocument> equation(new QtMmlDocument);
    equation->setContent(text);
    return equation;
}

QSharedPointer<QtMmlDocument> ZMathMLClipboard::EquationFromData(const QByteArray& data)
{
    const QString text = DecodeMathMLData(data);
    if (text.isEmpty())
        return nullptr;
    return ReadEquation(PrepareMathML(text));
}
