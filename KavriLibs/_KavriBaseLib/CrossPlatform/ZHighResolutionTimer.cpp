/*
 * Measures elapsed time as the difference of two gettimeofday readings and formats it as text.
 * While the timer runs the second reading is taken at the moment of asking; once stopped it is the
 * one StopTimer stored.
 */
#include "ZHighResolutionTimer.h"
#include <QDebug>

ZHighResolutionTimer::ZHighResolutionTimer() = default;

ZHighResolutionTimer::ZHighResolutionTimer(bool startNow, const QString& label, double thresholdMs,
                                           bool reportOnDestruction)
    : mReportOnDestruction(reportOnDestruction), mLabel(label), mThresholdMs(thresholdMs)
{
    if (startNow)
        StartTimer();
}

ZHighResolutionTimer::~ZHighResolutionTimer()
{
    // No StopTimer is needed first: a timer still running is reported up to this moment.
    if (mReportOnDestruction)
        qDebug().noquote() << GetElapsedTimeInMsText(false, true) + QLatin1Char('\n');
}

void ZHighResolutionTimer::StartTimer()
{
    gettimeofday(&mStart, nullptr);
    mRunning = true;
}

void ZHighResolutionTimer::StopTimer()
{
    gettimeofday(&mStop, nullptr);
    mRunning = false;
}

double ZHighResolutionTimer::GetElapsedTimeInMs() const
{
    timeval end = mStop;
    if (mRunning)
        gettimeofday(&end, nullptr);
    // The microsecond part may be negative and corrects the seconds: 10.9 s to 12.1 s gives 2000 -
    // 800 = 1200 ms.
    return static_cast<double>(end.tv_sec - mStart.tv_sec) * 1000.0 +
           static_cast<double>(end.tv_usec - mStart.tv_usec) / 1000.0;
}

double ZHighResolutionTimer::GetCurrentTimeInMs()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_usec) / 1000.0;
}

QString ZHighResolutionTimer::GetElapsedTimeInMsText(bool withTimestamp, bool parenthesised) const
{
    const QString prefix = withTimestamp ? QString("%1").arg(GetCurrentTimeInMs(), 0, 'f', 1) : QString();
    const double elapsed = GetElapsedTimeInMs();
    QString text;
    // With a threshold of 5, a 3 ms run prints the threshold, not the measurement.
    if (elapsed <= mThresholdMs)
        text = QString(parenthesised ? "LESS THAN TOI: %1(MS)" : "LESS THAN TOI: %1MS")
                   .arg(mThresholdMs, 0, 'f', 0);
    else
        text = QString(parenthesised ? "%1(MS)" : "%1MS").arg(elapsed, 0, 'f', 0);
    // Without a label the timestamp is dropped too.
    if (mLabel.isEmpty())
        return text;
    return prefix + mLabel + QLatin1Char(' ') + text;
}
