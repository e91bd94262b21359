#pragma once
#include <QFont>
#include <QRectF>
#include <QString>

// Measures text as a text element lays it out.
class QFontHelper
{
public:
    // The bounding rectangle of the text laid out with `flags` in `rect`, without tab stops.
    static QRectF MeasureText(const QFont& font, const QString& text, int flags, QRectF rect);
    // MeasureText of the characters from `start` up to `end`; a null rectangle when end lies before start.
    static QRectF MeasureTextContentBounds(const QFont& font, const QString& text, int start, int end,
                                           int flags, QRectF rect);
};
