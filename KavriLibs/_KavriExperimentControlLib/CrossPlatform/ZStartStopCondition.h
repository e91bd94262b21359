#pragma once
#include "ZCondition.h"

// The start or stop condition of a settings set: one-shot, tested on the live data of its source while
// experiment control waits for the start or records until the stop.
class ZStartStopCondition : public ZCondition
{
public:
    ZStartStopCondition();

    // A start or stop condition is always one-shot.
    ExperimentControls::Error::Enum SetOneShot(bool oneShot) override;

    // Ends testing: the condition becomes inactive. Nothing happens to an inactive condition.
    virtual void StopTesting();
    virtual void StartTesting() {}
};
