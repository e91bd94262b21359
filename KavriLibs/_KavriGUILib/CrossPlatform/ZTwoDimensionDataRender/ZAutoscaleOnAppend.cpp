/*
 * Settles one axis' request wholly in the constructor, taking the lock combinations from both
 * locked to none, so each branch can rely on the earlier ones being ruled out. A path that returns
 * without setting mRequest leaves it at Nothing.
 */
#include "ZAutoscaleOnAppend.h"
#include "_Along.h"

#include <algorithm>

ZAutoscaleOnAppend::ZAutoscaleOnAppend(const Axis& axis, const ZPointEx<double>& minimum,
                                       const ZPointEx<double>& maximum, bool found)
    : mStart(minimum), mEnd(maximum)
{
    const bool horizontal = axis.horizontal;
    mMinimum = Along(mStart, horizontal);
    mMaximum = Along(mEnd, horizontal);
    const bool outside = mMinimum < axis.minimum || mMaximum > axis.maximum;
    if (axis.translationLocked && axis.scalingLocked)
        return;
    if (axis.scalingLocked)
    {
        if (found && outside)
            mRequest = BringIntoView;
        return;
    }
    if (axis.translationLocked)
    {
        if (!outside)
            return;
        // On an axis from 0 to 10, rows from -1 to 14 give below 1 and above 4: the start becomes
        // 0, the end stays 14 and the overflow is 4.
        const double below = mMinimum < axis.minimum ? axis.minimum - mMinimum : 0.0;
        const double above = mMaximum > axis.maximum ? mMaximum - axis.maximum : 0.0;
        // The side that overflows less keeps its end where it is.
        if (below > above)
            Along(mEnd, horizontal) = axis.maximum;
        else
            Along(mStart, horizontal) = axis.minimum;
        mOverflow = std::max(below, above);
        mRequest = ScaleForLockedOrigin;
        return;
    }
    if (found)
        mRequest = BringIntoViewThenWidened;
}
