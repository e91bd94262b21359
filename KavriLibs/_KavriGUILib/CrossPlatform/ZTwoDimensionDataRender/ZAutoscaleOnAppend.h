#pragma once
#include "ZPointEx.h"

// What autoscaling asks of one axis when rows are appended, from the axis' locks and visible range and the
// appended rows' extent: nothing; to bring the rows' range along the axis into view (and, on an axis free
// to move, that range widened by the marks' margins after it); or, with only the translation locked, to
// rescale about the origin so that the side that overflows more shows while the other keeps its end.
class ZAutoscaleOnAppend
{
public:
    enum Request
    {
        Nothing,
        BringIntoView,
        BringIntoViewThenWidened,
        ScaleForLockedOrigin
    };

    // The axis as it stands when its turn comes.
    struct Axis
    {
        bool horizontal = true;
        bool translationLocked = false;
        bool scalingLocked = false;
        double minimum = 0.0;
        double maximum = 1.0;
    };

    // `minimum` and `maximum` are the appended rows' extents, x and y; `found` tells whether any usable
    // value lay along this axis.
    ZAutoscaleOnAppend(const Axis& axis, const ZPointEx<double>& minimum, const ZPointEx<double>& maximum,
                       bool found);

    Request GetRequest() const { return mRequest; }
    // The range along the axis to bring into view.
    double GetMinimum() const { return mMinimum; }
    double GetMaximum() const { return mMaximum; }
    // For ScaleForLockedOrigin: the points whose coordinate along the axis must show, and by how much the
    // range overflowed on its worse side.
    const ZPointEx<double>& GetStart() const { return mStart; }
    const ZPointEx<double>& GetEnd() const { return mEnd; }
    double GetOverflow() const { return mOverflow; }

private:
    Request mRequest = Nothing;
    double mMinimum = 0.0;
    double mMaximum = 0.0;
    ZPointEx<double> mStart;
    ZPointEx<double> mEnd;
    double mOverflow = 0.0;
};
