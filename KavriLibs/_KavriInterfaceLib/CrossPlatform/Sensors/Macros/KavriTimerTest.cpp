/*
 * Free functions that wrap DigitalEventDetector, so callers can use one through the header's
 * forward declaration alone. A detector from Create belongs to the caller, who ends its life with
 * Destroy; null is harmless there.
 */
#include "KavriTimerTest.h"
#include "DigitalEventDetector.h"

namespace KavriTimerTest
{
DigitalEventDetector* Create(KavriMeasurement* owner, const QString& tests)
{
    auto* test = new DigitalEventDetector();
    test->SetOwner(owner);
    test->SetTests(tests);
    return test;
}

void Destroy(DigitalEventDetector* test)
{
    delete test;
}

bool TestEvent(DigitalEventDetector& test, DigitalEventRecord& event)
{
    return test.TestEvent(event);
}

double EventTime(const DigitalEventDetector& test)
{
    return test.GetEventTime();
}

double Value(const DigitalEventDetector& test)
{
    return test.GetValue();
}

void Restart(DigitalEventDetector& test)
{
    test.Restart();
    test.ResolveChannels(true);
}
} // namespace KavriTimerTest
