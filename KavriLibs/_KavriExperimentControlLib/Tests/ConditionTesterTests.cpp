/*
 * Checks when the testers made by ConditionTester::Create fire. The table feeds each case's values
 * in order to one tester, which remembers the value before, so an edge needs two values. The
 * separate tests cover Reset, imaginary values and the mode that yields no tester.
 */
#include "ConditionTester.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
struct TesterCase
{
    const char* name;
    ZData::TriggerMode::Enum behavior;
    double level;
    std::vector<double> values;
    // One answer per value: the loop runs over values and indexes this with the same position.
    std::vector<bool> fires;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Edges count the level on both sides: falling through 1 with 2, 1, 0, 3 fires at 1 (from 2) and
// again at 0 (from 1), not at 3.
const TesterCase kTesterCases[] = {
    {"RisesThroughZeroFiresOnTheZero", ZData::TriggerMode::PositiveEdge, 0.0, {-1, 0}, {false, true}},
    {"RisingAboveTheLevelNeverFires", ZData::TriggerMode::PositiveEdge, 0.0, {5, 6}, {false, false}},
    {"FirstValueNeverFires", ZData::TriggerMode::PositiveEdge, 0.0, {0}, {false}},
    {"LevelOnBothSidesIsARisingEdge", ZData::TriggerMode::PositiveEdge, 0.0, {0, 0}, {false, true}},
    {"FallingThroughTheLevelFires",
     ZData::TriggerMode::NegativeEdge,
     1.0,
     {2, 1, 0, 3},
     {false, true, true, false}},
    {"FallingBelowTheLevelNeverFires", ZData::TriggerMode::NegativeEdge, 0.0, {-1, -2}, {false, false}},
    {"AboveFiresAtTheLevel", ZData::TriggerMode::IsAbove, 0.0, {0, -1, 1, kNaN}, {true, false, true, true}},
    {"BelowFiresAtTheLevel", ZData::TriggerMode::IsBelow, 0.0, {0, 1, -1, kNaN}, {true, false, true, false}},
    {"EqualsOnlyWithinTheTolerance",
     ZData::TriggerMode::Equals,
     0.0,
     {1e-16, 3e-16, -1e-16},
     {true, false, true}},
    {"NoTestAlwaysPasses", ZData::TriggerMode::None, 0.0, {-5, kNaN}, {true, true}},
};

class ConditionTesterTable : public ::testing::TestWithParam<TesterCase>
{
};

TEST_P(ConditionTesterTable, FiresAsItsBehaviourSays)
{
    const TesterCase& c = GetParam();
    std::unique_ptr<ConditionTester> tester = ConditionTester::Create(c.behavior, ZDataValue(c.level));
    ASSERT_NE(tester, nullptr);
    for (size_t i = 0; i < c.values.size(); ++i)
        EXPECT_EQ(tester->Test(ZDataValue(c.values[i])), c.fires[i]) << "value " << i;
}

INSTANTIATE_TEST_SUITE_P(Behaviours, ConditionTesterTable, ::testing::ValuesIn(kTesterCases),
                         [](const ::testing::TestParamInfo<TesterCase>& info) { return info.param.name; });

TEST(ConditionTesterEdges, ResetForgetsThePreviousValue)
{
    std::unique_ptr<ConditionTester> tester = ConditionTester::Create(ZData::TriggerMode::PositiveEdge, 0.0);
    EXPECT_FALSE(tester->Test(-1.0));
    tester->Reset();
    // Without the reset, -1 to 1 would be a rising edge; now 1 counts as a first value.
    EXPECT_FALSE(tester->Test(1.0));
    EXPECT_FALSE(tester->Test(2.0));
}

TEST(ConditionTesterEdges, ImaginaryValuesNeverCrossAnEdge)
{
    std::unique_ptr<ConditionTester> tester = ConditionTester::Create(ZData::TriggerMode::PositiveEdge, 0.0);
    ZDataValue imaginary(-1.0);
    imaginary.SetState(ZDataValue::StateImaginary);
    EXPECT_FALSE(tester->Test(-1.0));
    EXPECT_FALSE(tester->Test(imaginary));
    // The imaginary value replaces the earlier -1 as the previous one, so this rise does not fire.
    EXPECT_FALSE(tester->Test(1.0));
}

TEST(ConditionTesterEdges, ImmediateHasNoTest)
{
    // Null is a regular answer here, so callers must check for it.
    EXPECT_EQ(ConditionTester::Create(ZData::TriggerMode::Immediate, 0.0), nullptr);
}
} // namespace
