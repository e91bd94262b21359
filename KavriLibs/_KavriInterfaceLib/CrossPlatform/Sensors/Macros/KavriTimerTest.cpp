#include "KavriTimerTest.h"

namespace KavriTimerTest
{
DigitalEventDetector* Create(KavriMeasurement*, const QString&)
{
    return nullptr;
}

void Destroy(DigitalEventDetector*) {}

bool TestEvent(DigitalEventDetector&, DigitalEventRecord&)
{
    return false;
}

double EventTime(const DigitalEventDetector&)
{
    return 0.0;
}

double Value(const DigitalEventDetector&)
{
    return 0.0;
}

void Restart(DigitalEventDetector&) {}
} // namespace KavriTimerTest
