#pragma once
#include "ZCallback.h"
#include <QTimer>

// A toolkit timer whose ticks run a stored call instead of emitting timeout().
class _TimerQT : public QTimer
{
    Q_OBJECT
public:
    _TimerQT(const ZCallback& callback, bool singleShot);
    ~_TimerQT() override;

    bool IsInTick() const { return mTickDepth > 0; }
    // The toolkit id of the tick being delivered (a single-shot timer has already stopped then).
    int GetTickTimerId() const { return mTickTimerId; }

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    ZCallback mCallback;
    int mTickDepth = 0;
    int mTickTimerId = -1;
};
