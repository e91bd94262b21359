#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>

// Where the main window goes on a screen: its frame inside the screen's free area (panels and docks taken
// off), the window as it is where that holds it, else moved in and made smaller, and maximised when not
// even its minimum size fits beside the window manager's frame.
struct KJWindowPlacement
{
    // The window's own area, without the frame.
    QRect geometry;
    bool maximised = false;

    // `current` is the window's own area, `frame` the window manager's margins around it (none before it
    // has framed the window).
    static KJWindowPlacement Fit(const QRect& current, const QSize& minimum, const QRect& available,
                                 const QMargins& frame);
};
