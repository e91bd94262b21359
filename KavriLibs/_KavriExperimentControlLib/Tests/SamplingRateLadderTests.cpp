/*
 * Checks how ZExperimentSettings moves a sampling rate along its ladder of 60 rates, first through
 * a table of single steps, then for equal rates in different units and for input that cannot be
 * stepped. Each test calls Initialize before it takes the ladder. The step methods change the rate
 * they are given and answer with a bool, so the tests look at both.
 */
#include "ZExperimentSettings.h"
#include <gtest/gtest.h>
#include <limits>

using namespace ExperimentControls;

namespace
{
using LadderUnit = ZData::UnitType;

// One step with its expected outcome. Where `moved` is false, `to` equals `from`, because a
// refused step must leave the rate as it was.
struct LadderStepCase
{
    const char* name;
    SamplingRate from;
    bool increase;
    bool moved;
    SamplingRate to;
};

// Rates keep their own unit on the ladder, so the text shows both the value and the unit reached.
TEST(SamplingRateLadderTest, StepsMoveOneRungAlongTheWholeLadder)
{
    ZExperimentSettings::Initialize();
    const QList<SamplingRate>& ladder = ZExperimentSettings::GetSamplingRates();
    ASSERT_EQ(ladder.size(), 60);
    const LadderStepCase cases[] = {
        {"30 Hz up", {30.0, LadderUnit::Hertz}, true, true, {40.0, LadderUnit::Hertz}},
        {"30 Hz down", {30.0, LadderUnit::Hertz}, false, true, {25.0, LadderUnit::Hertz}},
        {"1000 Hz up", {1000.0, LadderUnit::Hertz}, true, true, {2.0, LadderUnit::KiloHertz}},
        {"1000 Hz down", {1000.0, LadderUnit::Hertz}, false, true, {500.0, LadderUnit::Hertz}},
        {"fastest rung up", {1.0, LadderUnit::GigaHertz}, true, false, {1.0, LadderUnit::GigaHertz}},
        {"slowest rung down", {24.0, LadderUnit::Hours}, false, false, {24.0, LadderUnit::Hours}},
        {"below the ladder up", {48.0, LadderUnit::Hours}, true, true, {24.0, LadderUnit::Hours}},
        {"above the ladder down", {2.0, LadderUnit::GigaHertz}, false, true, {1.0, LadderUnit::GigaHertz}},
        {"above the ladder up", {2.0, LadderUnit::GigaHertz}, true, false, {2.0, LadderUnit::GigaHertz}},
        {"below the ladder down", {48.0, LadderUnit::Hours}, false, false, {48.0, LadderUnit::Hours}},
        {"between rungs down keeps its unit",
         {0.07, LadderUnit::Seconds},
         false,
         true,
         {0.1, LadderUnit::Seconds}},
        {"between rungs up", {0.07, LadderUnit::Seconds}, true, true, {20.0, LadderUnit::Hertz}},
        {"one second is the 1 Hz rung", {1.0, LadderUnit::Seconds}, true, true, {2.0, LadderUnit::Hertz}},
    };
    // A rate off the ladder moves to the nearest rung in the direction asked: 48 h is slower than
    // the slowest rung, so up gives 24 h and down is refused. 0.07 s is about 14.3 Hz, so down
    // gives 0.1 s and up gives 20 Hz.
    for (const LadderStepCase& c : cases)
    {
        SamplingRate rate = c.from;
        const bool moved = c.increase ? ZExperimentSettings::TryIncreaseSamplingRate(ladder, rate)
                                      : ZExperimentSettings::TryDecreaseSamplingRate(ladder, rate);
        EXPECT_EQ(moved, c.moved) << c.name;
        // The unit is checked apart from the number, since 2 Hz and 2 kHz would otherwise pass for
        // each other.
        EXPECT_EQ(rate.GetUnit(), c.to.GetUnit()) << c.name;
        EXPECT_NEAR(rate.GetRealOrNaN(), c.to.GetRealOrNaN(), 1e-12) << c.name;
    }
}

TEST(SamplingRateLadderTest, EqualityComparesPeriodsAcrossUnits)
{
    ZExperimentSettings::Initialize();
    const QList<SamplingRate>& ladder = ZExperimentSettings::GetSamplingRates();
    SamplingRate hertz{1000.0, LadderUnit::Hertz};
    SamplingRate next = hertz;
    ASSERT_TRUE(ZExperimentSettings::GetNextSamplingRate(ladder, next));
    EXPECT_EQ(next.toString(), SamplingRate(2.0, LadderUnit::KiloHertz).toString())
        << "1000 Hz sits on the 1 kHz rung";

    // The two ends answer differently here. GetPreviousSamplingRate returns true at 24 h although
    // the rate stays put, while GetNextSamplingRate returns false at 1 GHz, so true does not prove
    // that the rate moved.
    SamplingRate slowest{24.0, LadderUnit::Hours};
    EXPECT_TRUE(ZExperimentSettings::GetPreviousSamplingRate(ladder, slowest));
    EXPECT_EQ(slowest.toString(), SamplingRate(24.0, LadderUnit::Hours).toString());
    SamplingRate fastest{1.0, LadderUnit::GigaHertz};
    EXPECT_FALSE(ZExperimentSettings::GetNextSamplingRate(ladder, fastest));

    // NaN has no place on the ladder and an empty ladder has no rungs, so each of these requests
    // is refused.
    SamplingRate nothing{std::numeric_limits<double>::quiet_NaN(), LadderUnit::Hertz};
    EXPECT_FALSE(ZExperimentSettings::TryIncreaseSamplingRate(ladder, nothing));
    EXPECT_FALSE(ZExperimentSettings::TryDecreaseSamplingRate(ladder, nothing));
    EXPECT_FALSE(ZExperimentSettings::TryIncreaseSamplingRate({}, hertz));
}
} // namespace
