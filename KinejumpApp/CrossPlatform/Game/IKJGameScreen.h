#pragma once
#include "ExperimentUID.h"

// One challenge as the game plays it: the measurement matched, the target curve (also the challenge's
// identity) and the calculated score of the run.
struct KJChallenge
{
    ExperimentUID measurementId;
    ExperimentUID targetId;
    ExperimentUID scoreId;
    int startCondition = 3;
    int stopCondition = 10;
};

// What the game controller asks of the game screen.
class IKJGameScreen
{
public:
    virtual ~IKJGameScreen() = default;
    virtual void BuildGameScene() = 0;
    virtual void ClearGameScene() = 0;
    // Shows the target of the challenge, the player's earlier run of it (a data-set ID, or the null ID)
    // and that run's score.
    virtual void ShowChallenge(const KJChallenge& challenge, const ExperimentUID& earlierDataSetId) = 0;
};
