#pragma once

// Conversion between an axis' values and pixels along it.
class INumericMapping
{
public:
    virtual ~INumericMapping() = default;

    virtual void SetOriginLocationInPixelSpace(int pixel) = 0;
    virtual double ValueToPixel(double value) const = 0;
    virtual double PixelToValue(double pixel) const = 0;
    virtual double PixelChangeToValueChange(int pixels) const = 0;
    // For a range that is not applied yet.
    virtual double PixelChangeToValueChange(int pixels, double minimum, double maximum) const = 0;
    virtual double ValueChangeToPixelChange(double change) const = 0;
};
