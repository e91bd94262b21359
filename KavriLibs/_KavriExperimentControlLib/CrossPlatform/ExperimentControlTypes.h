#pragma once

namespace ExperimentControls
{
// The five states of the experiment; Waiting, Recording and Monitoring collect data.
struct State
{
    enum Enum : int
    {
        Idle = 0,
        Waiting = 1,
        Recording = 2,
        Playback = 3,
        Monitoring = 4
    };
    static constexpr int Count = 5;
};

struct ToolMode
{
    enum Enum : int
    {
        Undefined = -1,
        Record = 0,
        Playback = 1,
        Calibrate = 2,
        DataLogging = 3
    };
};

// Fixed when a trigger is created.
struct TriggerBehavior
{
    enum Enum : int
    {
        Scope = 0,
        Other = 1
    };
};

// Why a settings set re-negotiates its common sampling rate.
struct CommonRateAdjustmentReason
{
    enum Enum : int
    {
        SensorAdded = 0,
        SensorRemoved = 1,
        ActiveSensorChanged = 2,
        SensorTurnedOn = 3,
        SensorTurnedOff = 4
    };
};

// The targets of a playback skip.
struct Playback
{
    enum Enum : int
    {
        ToBeginning = 0,
        StepBack = 1,
        StepBackAlternate = 2,
        StepAhead = 3,
        StepAheadAlternate = 4,
        ToEnd = 5
    };
};
} // namespace ExperimentControls
