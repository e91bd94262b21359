#pragma once
#include "ExperimentUID.h"
#include "KJProfile.h"

// What the game controller asks of the game screen.
class IKJGameScreen
{
public:
    virtual ~IKJGameScreen() = default;
    virtual void BuildGameScene() = 0;
    virtual void ClearGameScene() = 0;
    // Shows the profile's target, the player's earlier run of it (a data-set ID, or the null ID) and the
    // score of that run from the score column.
    virtual void ShowProfile(const KJProfile& profile, const ExperimentUID& scoreId,
                             const ExperimentUID& dataSetId) = 0;
};
