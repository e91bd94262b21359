#pragma once
#include "ConditionTester.h"

// Passes a value within the tolerance of the level.
class ValueEqualsTest : public ConditionTester
{
public:
    using ConditionTester::ConditionTester;
    bool Test(const ZDataValue& value) override;
};
