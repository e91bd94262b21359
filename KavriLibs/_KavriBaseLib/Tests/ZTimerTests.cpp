/*
 * Checks the timer, the stopwatch and the tick count against real time. The timer tests pump the
 * event loop until a shared log reaches a given length, then pump a little longer so that a
 * surplus tick would show. The text tests stop the stopwatch and match patterns, because the
 * elapsed figure differs from run to run. The report written on destruction is caught by a Qt
 * message handler installed for that moment.
 */
#include "EventPump.h"
#include "ZHighResolutionTimer.h"
#include "ZSystemUtility.h"
#include "ZTimer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <memory>

namespace
{
// Subscribes itself on construction and writes its name to a log shared with other subscribers, so
// the log shows the order in which they were called. The log is held by reference and must outlive
// the counter.
class TickCounter : public ZEventHandlerHost
{
public:
    TickCounter(ZTimer& timer, QStringList& log, const QString& name) : mLog(log), mName(name)
    {
        timer.Elapsed.AddDelegate(MakeDelegate(this, &TickCounter::OnTick));
    }
    void OnTick(ZTimer& timer, ZTimerElapsedEventArgs& args)
    {
        mLog << mName;
        lastId = args.GetTimerId();
        // Restarts the timer from within its own tick; the countdown keeps a single shot from
        // renewing itself for ever.
        if (restartsLeft > 0)
        {
            --restartsLeft;
            timer.Start();
        }
    }
    QStringList& mLog;
    QString mName;
    int restartsLeft = 0;
    int lastId = 0;
};
} // namespace

TEST(ZTimerTest, SingleShotFiresOncePerStart)
{
    ZTimer timer(TimerRepeat::SingleShot);
    EXPECT_FALSE(timer.IsActive());
    EXPECT_TRUE(timer.IsSingleShot());
    QStringList log;
    TickCounter first(timer, log, "a");
    TickCounter second(timer, log, "b");
    timer.Start(1);
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return !log.isEmpty(); }));
    // A single shot that fired again would add entries during this extra pump.
    KavriTest::PumpFor(20);
    EXPECT_EQ(log, QStringList({"a", "b"}));
    EXPECT_GT(first.lastId, 0);
    EXPECT_FALSE(timer.IsActive());

    // Restarting from its own handler gives exactly one more tick.
    log.clear();
    first.restartsLeft = 1;
    timer.Start();
    // Two ticks with two subscribers make four entries. The restart by "a" does not cut its tick
    // short: "b" still follows before the second tick.
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return log.size() >= 4; }));
    KavriTest::PumpFor(20);
    EXPECT_EQ(log, QStringList({"a", "b", "a", "b"}));
}

TEST(ZTimerTest, RepeatingTimerTicksUntilStopped)
{
    ZTimer timer(TimerRepeat::Repeat);
    QStringList log;
    TickCounter counter(timer, log, "t");
    timer.Start(1);
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return log.size() >= 3; }));
    timer.Stop();
    // Taken after Stop, so any tick still under way would raise the size during the pump.
    const int ticks = log.size();
    KavriTest::PumpFor(20);
    EXPECT_EQ(log.size(), ticks);
}

namespace
{
// Owns the timer and a second subscriber; its handler destroys it all.
class TimerOwner : public ZEventHandlerHost
{
public:
    explicit TimerOwner(QStringList& log) : timer(TimerRepeat::Repeat), mLog(log)
    {
        timer.Elapsed.AddDelegate(MakeDelegate(this, &TimerOwner::OnTick));
        // Subscribes after the owner, so its turn would come once the owner has already been
        // destroyed.
        later = std::make_unique<TickCounter>(timer, log, "later");
    }
    void OnTick(ZTimer&, ZTimerElapsedEventArgs&)
    {
        mLog << "owner";
        // Destroys the timer and the later subscriber while Elapsed is still calling its handlers.
        // No member may be touched after this line.
        delete this;
    }
    // Declared before later and so destroyed after it: the subscriber goes while the timer still
    // exists.
    ZTimer timer;
    QStringList& mLog;
    std::unique_ptr<TickCounter> later;
};
} // namespace

TEST(ZTimerTest, HandlerMayDestroyTheTimersOwner)
{
    QStringList log;
    // A bare pointer, because OnTick deletes the object; a smart pointer here would delete it a
    // second time.
    auto* owner = new TimerOwner(log);
    owner->timer.Start(1);
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return !log.isEmpty(); }));
    KavriTest::PumpFor(20);
    EXPECT_EQ(log, QStringList({"owner"}));
}

TEST(ZHighResolutionTimerTest, ElapsedTimeFreezesWhenStopped)
{
    ZHighResolutionTimer watch(true, QString(), 0.0, false);
    const double a = watch.GetElapsedTimeInMs();
    const double b = watch.GetElapsedTimeInMs();
    // Equality is allowed, as two readings may fall on the same clock step.
    EXPECT_GE(b, a);
    watch.StopTimer();
    const double frozen = watch.GetElapsedTimeInMs();
    KavriTest::PumpFor(2);
    // Exact comparison of doubles is intended: a stopped watch must return the same number, not
    // measure again.
    EXPECT_EQ(watch.GetElapsedTimeInMs(), frozen);
    EXPECT_GE(frozen, b);
    // A time counted from start-up would fall far short, since 1.6e12 ms is about fifty years.
    EXPECT_GT(ZHighResolutionTimer::GetCurrentTimeInMs(), 1.6e12);
}

TEST(ZHighResolutionTimerTest, Texts)
{
    struct Case
    {
        QString label;
        // Shown without its fraction: 20000.4 appears as 20000.
        double threshold;
        // Puts a number with one decimal straight before the label, as in "12.3Pass 0MS". With an
        // empty label no such number appears, as the last row shows.
        bool withTimestamp;
        bool parenthesised;
        QString pattern;
    };
    // The stopwatch is stopped at once: a negative threshold always shows the elapsed whole ms,
    // a huge one always the threshold.
    const Case cases[] = {
        {"", -1.0, false, true, R"(^\d+\(MS\)$)"},
        {"", -1.0, false, false, R"(^\d+MS$)"},
        {"Pass", -1.0, false, true, R"(^Pass \d+\(MS\)$)"},
        {"Pass", 20000.0, false, true, R"(^Pass LESS THAN TOI: 20000\(MS\)$)"},
        {"Pass", 20000.4, false, false, R"(^Pass LESS THAN TOI: 20000MS$)"},
        {"Pass", -1.0, true, false, R"(^\d+\.\dPass \d+MS$)"},
        {"", 20000.0, true, true, R"(^LESS THAN TOI: 20000\(MS\)$)"},
    };
    for (const Case& c : cases)
    {
        ZHighResolutionTimer watch(true, c.label, c.threshold, false);
        watch.StopTimer();
        const QString text = watch.GetElapsedTimeInMsText(c.withTimestamp, c.parenthesised);
        EXPECT_TRUE(QRegularExpression(c.pattern).match(text).hasMatch()) << text.toStdString();
    }
}

namespace
{
// Global because a Qt message handler is a plain function and cannot carry state of its own.
QStringList gDebugLines;
void CaptureTimerDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Other message types are left out so that an unrelated warning does not change the count.
    if (type == QtDebugMsg)
        gDebugLines << message;
}
} // namespace

TEST(ZHighResolutionTimerTest, ReportsOnDestructionOnlyWhenAsked)
{
    gDebugLines.clear();
    // Both watches die in the inner block, while the capture is installed. The previous handler
    // returns before the checks, so a failed assertion cannot leave the capture behind.
    const QtMessageHandler previous = qInstallMessageHandler(CaptureTimerDebug);
    {
        ZHighResolutionTimer silent(true, "quiet", 0.0, false);
        ZHighResolutionTimer reporting(true, QString(), -1.0, true);
        reporting.StopTimer();
    }
    qInstallMessageHandler(previous);
    ASSERT_EQ(gDebugLines.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^\d+\(MS\)\n$)").match(gDebugLines[0]).hasMatch())
        << gDebugLines[0].toStdString();
}

TEST(ZSystemUtilityTest, TickCountAdvancesAcrossASleep)
{
    const uint64_t before = ZSystemUtility::GetTickCountMilliseconds();
    ZSystemUtility::SleepMilliseconds(20);
    const uint64_t elapsed = ZSystemUtility::GetTickCountMilliseconds() - before;
    // Allows for a clock that steps more coarsely than the sleep. The difference is unsigned, so a
    // count that ran backwards would turn huge and fail the upper bound.
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 5000u);
}
