#pragma once
#include <QByteArray>
#include <QSharedPointer>
#include <QString>

class QtMmlDocument;

// The MathML side of the text items' clipboard: the formats equations travel in, and how pasted bytes
// become an equation.
class ZMathMLClipboard
{
public:
    static const QString kMathMLMimeType;
    static const QString kMathMLPresentationMimeType;
    // Pasted MathML beyond this many bytes is not read.
    static const int kMaxDataBytes;

    // The bytes as text: UTF-16 when a byte-order mark or NUL bytes show it, else UTF-8 (equations are
    // copied as UTF-8). Empty for data over the size limit.
    static QString DecodeMathMLData(const QByteArray& data);
    // Drops an XML declaration and every "mml:" prefix, as the reader takes MathML unprefixed.
    static QString PrepareMathML(QString text);
    // A new equation read from the text, whether or not the text could be read.
    static QSharedPointer<QtMmlDocument> ReadEquation(const QString& text);
    // Decoding, preparing and reading in one; null for data that decodes to nothing.
    static QSharedPointer<QtMmlDocument> EquationFromData(const QByteArray& data);
};
