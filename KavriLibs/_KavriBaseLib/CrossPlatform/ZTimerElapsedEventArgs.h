#pragma once
#include "ZEventArgs.h"

class ZTimerElapsedEventArgs : public ZEventArgs
{
public:
    explicit ZTimerElapsedEventArgs(int timerId = 0) : mTimerId(timerId) {}

    // The toolkit's id of the timer that ticked.
    int GetTimerId() const { return mTimerId; }

private:
    int mTimerId;
};
