/*
 * Tells event handlers which unit an input had and which it has now, as plain numbers fixed at
 * construction.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class ZInputUnitChangedEventArgs : public ZEventArgs
{
public:
    // The largest 32-bit value is reserved as the marker, so it cannot serve as a real unit.
    static constexpr unsigned int kNoUnit = 0xFFFFFFFFu;

    ZInputUnitChangedEventArgs(unsigned int input, unsigned int previous, unsigned int unit)
        : mInput(input), mPrevious(previous), mUnit(unit)
    {
    }
    unsigned int GetInputIndex() const { return mInput; }
    // kNoUnit when there was none.
    unsigned int GetPreviousUnit() const { return mPrevious; }
    unsigned int GetUnit() const { return mUnit; }

private:
    unsigned int mInput;
    unsigned int mPrevious;
    unsigned int mUnit;
};
} // namespace ZData
