#pragma once
#include "ConditionTester.h"

// Passes a value always.
class NoTest : public ConditionTester
{
public:
    using ConditionTester::ConditionTester;
    bool Test(const ZDataValue& value) override;
};
