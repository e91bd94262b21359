#pragma once
#include <QString>
#include <Qt>

class QFontMetricsF;

// How a label fits a text into the room it has: whole when it fits, else cut with an ellipsis; and what
// its tool tip says then, so that the whole text can still be read.
class ZElidedText
{
public:
    // The text as shown in `room` pixels; Qt::ElideNone never cuts. A cut text carries the direction mark
    // of the text beside its ellipsis.
    static QString Shown(const QString& text, const QFontMetricsF& metrics, double room,
                         Qt::TextElideMode mode);
    // The whole text above the tool tip when the shown text is cut; the tool tip alone otherwise.
    static QString ToolTip(const QString& text, const QString& shown, const QString& toolTip);
};
