#pragma once
#include "TimerRepeat.h"
#include "ZEvent.h"
#include "ZTimerElapsedEventArgs.h"
#include "_TimerQT.h"

// A timer of the constructing thread whose ticks raise Elapsed there. Created stopped; start, stop and
// interval changes must come from that thread. A handler may destroy the timer's owner.
class ZTimer
{
public:
    explicit ZTimer(TimerRepeat::Enum repeat = TimerRepeat::Repeat);
    ZTimer(const ZTimer&) = delete;
    ZTimer& operator=(const ZTimer&) = delete;
    ~ZTimer();

    ZEvent<ZTimer&, ZTimerElapsedEventArgs&> Elapsed;
    // Owned; owners may call start(), stop() and setInterval(ms) on it directly.
    _TimerQT* Timer;

    // Restarts a running timer.
    void Start() { Timer->start(); }
    void Start(int intervalMs) { Timer->start(intervalMs); }
    void Stop() { Timer->stop(); }
    void SetInterval(int intervalMs) { Timer->setInterval(intervalMs); }
    int GetInterval() const { return Timer->interval(); }
    bool IsActive() const { return Timer->isActive(); }
    bool IsSingleShot() const { return Timer->isSingleShot(); }

    void OnTimerEvent();
};
