#include "ZTimer.h"
#include "ZCallback0.h"

ZTimer::ZTimer(TimerRepeat::Enum repeat)
    : Timer(new _TimerQT(ZCallback(new ZCallback0<ZTimer, ZTimer>(this, &ZTimer::OnTimerEvent)),
                         repeat == TimerRepeat::SingleShot))
{
}

ZTimer::~ZTimer()
{
    Timer->stop();
    if (Timer->IsInTick())
    {
        // Destroyed by one of its own handlers: the toolkit timer is still delivering this tick and
        // holds its callback's lock, so it goes once the tick has returned.
        Timer->deleteLater();
    }
    else
    {
        delete Timer;
    }
    Timer = nullptr;
}

void ZTimer::OnTimerEvent()
{
    ZTimerElapsedEventArgs args(Timer->GetTickTimerId());
    Elapsed.Raise(*this, args);
}
