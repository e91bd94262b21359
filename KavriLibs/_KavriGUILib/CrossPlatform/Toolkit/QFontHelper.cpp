/*
 * Measures a text or a slice of it with QFontMetricsF, both through MeasureText.
 */
#include "QFontHelper.h"

#include <QFontMetricsF>

QRectF QFontHelper::MeasureText(const QFont& font, const QString& text, int flags, QRectF rect)
{
    return QFontMetricsF(font).boundingRect(rect, flags, text, 0, nullptr);
}

QRectF QFontHelper::MeasureTextContentBounds(const QFont& font, const QString& text, int start, int end,
                                             int flags, QRectF rect)
{
    if (end < start)
        return QRectF();
    // mid() takes a length: start 2 and end 5 measure three characters, 2 to 4.
    return MeasureText(font, text.mid(start, end - start), flags, rect);
}
