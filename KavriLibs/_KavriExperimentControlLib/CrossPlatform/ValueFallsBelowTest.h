#pragma once
#include "ConditionTester.h"

// Passes when the data falls through the level: the previous value at or above it, the new one at or below.
// The first value after construction or Reset only becomes the previous one.
class ValueFallsBelowTest : public ConditionTester
{
public:
    using ConditionTester::ConditionTester;
    void Reset() override { mHasPrevious = false; }
    bool Test(const ZDataValue& value) override;

private:
    ZDataValue mPrevious{0.0};
    bool mHasPrevious = false;
};
