#pragma once

// What the scale-value controller asks of its axis.
class IScaleValueControllerOwner
{
public:
    virtual ~IScaleValueControllerOwner() = default;

    virtual double GetMinimumMajorDivisions() const = 0;
    virtual double GetMaximumMajorDivisions() const = 0;
    virtual bool IsHorizontal() const = 0;
};
