#include "_TimerQT.h"
#include <QTimerEvent>

_TimerQT::_TimerQT(const ZCallback& callback, bool singleShot) : QTimer(nullptr), mCallback(callback)
{
    setSingleShot(singleShot);
}

_TimerQT::~_TimerQT() = default;

void _TimerQT::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != timerId())
    {
        QTimer::timerEvent(e);
        return;
    }
    mTickTimerId = e->timerId();
    // Stopped first so that a handler may start it again.
    if (isSingleShot())
        stop();
    ++mTickDepth;
    mCallback.Invoke();
    --mTickDepth;
}
