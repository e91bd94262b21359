#include "ZElidedText.h"

#include <QFontMetricsF>

QString ZElidedText::Shown(const QString& text, const QFontMetricsF& metrics, double room,
                           Qt::TextElideMode mode)
{
    if (mode == Qt::ElideNone || metrics.horizontalAdvance(text) <= room)
        return text;
    const QString shown = metrics.elidedText(text, mode, room);
    // The ellipsis takes the direction of the text it cuts, so that a right-to-left layout keeps it at
    // the end of a left-to-right name, and the other way round.
    const QChar mark = text.isRightToLeft() ? QChar(0x200F) : QChar(0x200E);
    if (mode == Qt::ElideRight)
        return shown + mark;
    if (mode == Qt::ElideLeft)
        return mark + shown;
    return shown;
}

QString ZElidedText::ToolTip(const QString& text, const QString& shown, const QString& toolTip)
{
    if (shown == text)
        return toolTip;
    return toolTip.isEmpty() ? text : text + QLatin1Char('\n') + toolTip;
}
