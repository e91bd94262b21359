#pragma once
#include <QList>

// The widths of the toolbar's two text buttons. Every toolbar button keeps one width whatever the player's
// name or the measurement shown, so that no button moves when either changes: the player button cuts a
// long name, and the measurement button is as wide as the longer of its words in the language. Where the
// toolbar lacks room at the window's narrowest, the player button gives up room first, down to its
// minimum; then the measurement button cuts its word.
class KJToolBarLayout
{
public:
    struct Room
    {
        // Inside the toolbar's border and margins, at the window's narrowest.
        int width = 0;
        // Between two buttons; the stretches between the groups take none.
        int spacing = 0;
        // Every other button and the device indicator.
        QList<int> fixedWidths;
        int playerMinimum = 0;
        int playerMaximum = 0;
        int measurementMinimum = 0;
        // What shows the longer of the measurement words whole.
        int measurementWanted = 0;
    };
    struct Widths
    {
        int player = 0;
        int measurement = 0;
    };

    static Widths Compute(const Room& room);
};
