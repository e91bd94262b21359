#pragma once
#include "ExperimentControlTypes.h"
#include "ZDataEnums.h"
#include "ZEventArgs.h"
#include "ZNumberedObjectID.h"

namespace ExperimentControls
{
// A change of state; notices that concern no state carry a null run and both states all ones.
class ZExperimentControlEventArgs : public ZEventArgs
{
public:
    static constexpr State::Enum NoState = static_cast<State::Enum>(-1);

    ZExperimentControlEventArgs() = default;
    ZExperimentControlEventArgs(const Namespaces::ZNumberedObjectID& run, State::Enum oldState,
                                State::Enum newState, ZData::RecordingMode::Enum mode, bool byCondition)
        : run(run), oldState(oldState), newState(newState), recordingMode(mode), byCondition(byCondition)
    {
    }

    Namespaces::ZNumberedObjectID run;
    State::Enum oldState = NoState;
    State::Enum newState = NoState;
    ZData::RecordingMode::Enum recordingMode = ZData::RecordingMode::None;
    bool byCondition = false;
};
} // namespace ExperimentControls
