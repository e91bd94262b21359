#pragma once
#include "ConditionTester.h"

// Passes a value at or above the level.
class ValueAboveTest : public ConditionTester
{
public:
    using ConditionTester::ConditionTester;
    bool Test(const ZDataValue& value) override;
};
