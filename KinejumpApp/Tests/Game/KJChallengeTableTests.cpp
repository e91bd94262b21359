/*
 * Plays the twenty built-in challenges of the motion sensor from the pick to the high score table,
 * one parameterised run each. A run plugs the sensor, adds a player, picks the challenge and feeds
 * a walk along its target until the experiment control is idle again. Then it checks the recorded
 * rows, the score and the table entry.
 */
#include "ScoredGameFixture.h"

#include <QAction>
#include <cmath>

using ExperimentControls::State;

namespace
{
struct Challenge
{
    // False stands for velocity; the index counts from zero within the chosen list.
    bool position;
    int index;
};

// Every challenge of the motion sensor, played by a walker who follows its target.
class KJChallengeTableTest : public KJTest::ScoredGameFixture, public ::testing::WithParamInterface<Challenge>
{
};

std::vector<Challenge> EveryChallenge()
{
    std::vector<Challenge> challenges;
    for (const bool position : {true, false})
        for (int index = 0; index < 10; ++index)
            challenges.push_back({position, index});
    return challenges;
}

std::string ChallengeName(const ::testing::TestParamInfo<Challenge>& info)
{
    // Index 3 of the velocity list becomes "Velocity4". Googletest needs unique names of plain
    // letters and digits.
    return (info.param.position ? "Position" : "Velocity") + std::to_string(info.param.index + 1);
}
} // namespace

TEST_P(KJChallengeTableTest, RecordsFromItsCountDownToItsStopAndEntersItsScore)
{
    PlugMotionSensor();
    controller->AddUser("Ann");
    const Challenge challenge = GetParam();
    // The game starts on position, so a velocity challenge needs the measurement switched first.
    if (!challenge.position)
        controller->SlotPickMeasurement();
    const KJProfileSet& set = controller->GetCurrentSet();
    const KJProfile profile = challenge.position ? set.GetPositionProfile(challenge.index)
                                                 : set.GetVelocityProfile(challenge.index);
    controller->SlotPickProfile(profile.UedId.ToString());
    ASSERT_EQ(controller->GetCurrentProfile().UedId, profile.UedId);
    const unsigned int targetRows = unsigned(TargetValues(profile.UedId).size());
    ASSERT_EQ(targetRows, 201u);

    walk = FollowCurrentTarget(0.0);
    QAction* record = controller->GetAction(KJController::RecordAction);
    ASSERT_TRUE(record->isEnabled());
    record->setChecked(true);
    ASSERT_EQ(control->GetState(), State::Waiting);
    // The limit turns a run that never stops into a failed assertion instead of an endless loop.
    for (int polls = 0; polls < 30 && control->GetState() != State::Idle; ++polls)
        Feed(KJTest::kSamplesPerPoll);
    ASSERT_EQ(control->GetState(), State::Idle) << "the run never reached its stop";
    EXPECT_FALSE(record->isChecked());
    // The score arrives through a poll that can outlast the run, so nothing about it is read until
    // that poll has ended.
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return !controller->IsScorePollRunning(); }, 5000));

    ZData::IDataMeasurement* measured = repo->GetDataMeasurement(profile.DependentAxisId);
    ZData::IDataInfo* run =
        measured->GetDataInfo(ZData::DataParameter::DataGroup::Run, control->GetCurrentRunID().GetValue());
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetDataRead()->GetDataSize(), targetRows);
    const double score = LatestScore();
    ASSERT_TRUE(std::isfinite(score));
    EXPECT_GT(score, 90.0);
    EXPECT_LE(score, 100.0);
    const QList<QPair<double, QString>> table = controller->GetHighScores();
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table.first().second, "Ann");
    EXPECT_DOUBLE_EQ(table.first().first, score);
}

INSTANTIATE_TEST_SUITE_P(EveryBuiltInChallenge, KJChallengeTableTest, ::testing::ValuesIn(EveryChallenge()),
                         ChallengeName);
