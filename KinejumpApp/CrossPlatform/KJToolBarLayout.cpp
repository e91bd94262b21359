#include "KJToolBarLayout.h"

#include <algorithm>

KJToolBarLayout::Widths KJToolBarLayout::Compute(const Room& room)
{
    int left = room.width;
    for (int width : room.fixedWidths)
        left -= width;
    // The two text buttons and the others, one spacing between each two.
    left -= room.spacing * int(room.fixedWidths.size() + 1);

    Widths widths;
    widths.measurement = std::max(room.measurementMinimum, room.measurementWanted);
    widths.player = std::clamp(left - widths.measurement, room.playerMinimum, room.playerMaximum);
    widths.measurement = std::clamp(left - widths.player, room.measurementMinimum, widths.measurement);
    return widths;
}
