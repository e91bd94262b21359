/*
 * Holds a scale and an offset that start as the identity (1 and 0); with scale 2 and offset 1, an
 * input of 3 gives 7.
 */
#pragma once

// A measurement's zero calibration: value × scale + offset.
class KavriCalibrationData
{
public:
    KavriCalibrationData() = default;
    KavriCalibrationData(double scale, double offset) : mScale(scale), mOffset(offset) {}

    void SetCal(double scale, double offset)
    {
        mScale = scale;
        mOffset = offset;
    }
    double GetScale() const { return mScale; }
    double GetOffset() const { return mOffset; }
    double Apply(double value) const { return value * mScale + mOffset; }

private:
    double mScale = 1.0;
    double mOffset = 0.0;
};
