#pragma once
#include <QString>
#include <sys/time.h>

// A stopwatch on the wall clock (microsecond resolution) that can log its elapsed time when destroyed.
class ZHighResolutionTimer
{
public:
    ZHighResolutionTimer();
    ZHighResolutionTimer(bool startNow, const QString& label, double thresholdMs, bool reportOnDestruction);
    ~ZHighResolutionTimer();

    void StartTimer();
    void StopTimer();
    double GetElapsedTimeInMs() const;
    QString GetElapsedTimeInMsText(bool withTimestamp, bool parenthesised) const;
    bool IsRunning() const { return mRunning; }

    static double GetCurrentTimeInMs();

private:
    bool mReportOnDestruction = false;
    QString mLabel;
    bool mRunning = false;
    double mThresholdMs = 0.0;
    timeval mStart{};
    timeval mStop{};
};
