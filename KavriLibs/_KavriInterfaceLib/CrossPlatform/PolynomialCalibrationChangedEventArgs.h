/*
 * Reports a calibration change as a kind code and two integers that are stored unchecked. Handlers
 * have to look at the kind before they read either number, because the class itself gives them no
 * fixed meaning.
 */
#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
class ICalibration;

// A measurement's polynomial calibrations changed; the two numbers depend on the kind.
class PolynomialCalibrationChangedEventArgs : public ZEventArgs
{
public:
    PolynomialCalibrationChangedEventArgs(ICalibration* calibration, int changeKind, int first, int second)
        : mCalibration(calibration), mChangeKind(changeKind), mFirst(first), mSecond(second)
    {
    }

    ICalibration* GetCalibration() const { return mCalibration; }
    int GetChangeKind() const { return mChangeKind; }
    int GetFirst() const { return mFirst; }
    int GetSecond() const { return mSecond; }

private:
    ICalibration* mCalibration;
    int mChangeKind;
    int mFirst;
    int mSecond;
};
} // namespace Vorlan
