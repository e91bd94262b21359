#pragma once
#include <QChar>
#include <QString>

// Characters and tables used for exponents, subscripts and the special-character pickers.
class QCharHelper
{
public:
    static const QChar UNICODE_SUPERSCRIPT_MINUS;
    static const QChar UNICODE_SUPERSCRIPT_PLUS;
    static const QChar UNICODE_DEGREE_SIGN;
    static const QChar UNICODE_PLUS_MINUS_SIGN;

    // Superscript digits 0-9 (index k is the digit k), then plus and minus.
    static const QString UNICODE_SUPERSCRIPT_LETTERS;
    static const QString UNICODE_SUBSCRIPT_LETTERS;
    static const QString UNICODE_SPECIAL_LETTERS;
};
