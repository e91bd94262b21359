#pragma once
#include "ConditionTester.h"

// Passes a value at or below the level.
class ValueBelowTest : public ConditionTester
{
public:
    using ConditionTester::ConditionTester;
    bool Test(const ZDataValue& value) override;
};
