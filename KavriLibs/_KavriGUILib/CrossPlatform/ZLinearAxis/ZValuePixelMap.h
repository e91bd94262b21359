#pragma once
#include <algorithm>
#include <cfloat>
#include <cmath>

// How an axis lays its visible unit range onto pixels: the minimum lands on the origin pixel and each unit
// moves `scale` pixels, rightwards on a horizontal axis and upwards (towards smaller y) on a vertical one.
// A copy is plain numbers, so a loop over many values keeps it in registers and a caller can work out
// positions without the axis; it does not follow later changes of the axis.
class ZValuePixelMap
{
public:
    // Pixels are clamped to what a painter still draws without overflowing.
    static constexpr double LowestPixel = -double(FLT_MAX);
    static constexpr double HighestPixel = double(FLT_MAX);

    ZValuePixelMap() = default;
    ZValuePixelMap(double minimum, double maximum, double scale, double origin, bool horizontal)
        : mMinimum(minimum), mMaximum(maximum), mScale(scale), mSignedScale(horizontal ? scale : -scale),
          mOrigin(origin), mHorizontal(horizontal)
    {
    }

    // Pixels per unit of an axis `length` pixels long showing `range` units; an axis shorter than five
    // pixels counts as five, so that a collapsed one still maps.
    static double ScaleFor(double length, double range) { return std::max(5.0, length) / range; }

    double GetMinimum() const { return mMinimum; }
    double GetMaximum() const { return mMaximum; }
    double GetScale() const { return mScale; }
    // The scale with the direction in its sign: negative on a vertical axis. Every mapping rounds through
    // it, so that a vector loop over the same numbers gives the same pixels.
    double GetSignedScale() const { return mSignedScale; }
    double GetOrigin() const { return mOrigin; }
    bool IsHorizontal() const { return mHorizontal; }

    // A value that is not a number stays one.
    double ValueToPixel(double value) const
    {
        const double pixel = mOrigin + (value - mMinimum) * mSignedScale;
        if (pixel < LowestPixel)
            return LowestPixel;
        return pixel > HighestPixel ? HighestPixel : pixel;
    }

    // As ValueToPixel, but an infinite value lands beyond the visible end it points to rather than on the
    // clamp, so that a line towards it leaves the plot in its direction.
    double ValueOrInfinityToPixel(double value) const
    {
        if (std::isinf(value))
            value = value > 0.0 ? std::fabs(mMaximum) + mMaximum : mMinimum - std::fabs(mMaximum);
        return ValueToPixel(value);
    }

    double PixelToValue(double pixel) const { return mMinimum + (pixel - mOrigin) / mSignedScale; }
    double ValueChangeToPixelChange(double change) const { return change * mScale; }
    double PixelChangeToValueChange(double pixels) const { return mScale == 0.0 ? 0.0 : pixels / mScale; }

private:
    double mMinimum = 0.0;
    double mMaximum = 1.0;
    double mScale = 1.0;
    double mSignedScale = 1.0;
    double mOrigin = 0.0;
    bool mHorizontal = true;
};
