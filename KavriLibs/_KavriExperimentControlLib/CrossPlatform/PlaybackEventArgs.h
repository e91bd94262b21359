#pragma once
#include "ZEventArgs.h"

namespace ExperimentControls
{
// What the replay clock did, as experiment control's PlaybackChanged reports it.
class PlaybackEventArgs : public ZEventArgs
{
public:
    enum Kind : unsigned int
    {
        Playing = 0,
        Paused = 1,
        TimeUpdated = 2
    };

    PlaybackEventArgs(unsigned int kind, double time, int speed, double startTime)
        : kind(kind), time(time), speed(speed), startTime(startTime)
    {
    }

    unsigned int kind;
    double time;
    int speed;
    double startTime;
};
} // namespace ExperimentControls
