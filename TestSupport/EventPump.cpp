/*
 * Two ways for a test to wait, both through one loop that polls a condition between rounds of Qt
 * events: PumpUntil stretches its bound by the environment's factor, PumpFor does not.
 */
#include "EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <climits>
#include <cstdlib>

namespace KavriTest
{
double TimeScale()
{
    // Read once per process: changing the variable after the first call has no effect.
    static const double scale = []
    {
        const char* text = std::getenv("KAVRI_TEST_TIME_SCALE");
        if (text == nullptr)
            return 1.0;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        // A shorter bound than the ordinary build's would only make slow runs fail.
        return end != text && *end == '\0' && value >= 1.0 && value <= 1000.0 ? value : 1.0;
    }();
    return scale;
}

int Scaled(int ms)
{
    const double scaled = double(ms) * TimeScale();
    // Converting a double beyond int's range is undefined, so 3000000 ms at factor 1000 becomes
    // INT_MAX.
    return scaled >= double(INT_MAX) ? INT_MAX : int(scaled);
}

namespace
{
bool Pump(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done())
    {
        if (clock.elapsed() >= timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        QThread::usleep(200);
    }
    return true;
}
} // namespace

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return Pump(done, Scaled(timeoutMs));
}

void PumpFor(int ms)
{
    // The condition never holds, so only the time ends this.
    Pump([] { return false; }, ms);
}
} // namespace KavriTest
