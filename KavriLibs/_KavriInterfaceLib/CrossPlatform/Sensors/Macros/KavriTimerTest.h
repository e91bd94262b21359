#pragma once
#include <QString>

class DigitalEventDetector;
class KavriMeasurement;
struct DigitalEventRecord;

// What the macro pipeline uses of the digital event detector, defined with the detector.
namespace KavriTimerTest
{
// A detector of owner with the parsed tests; null when this build has no detector.
DigitalEventDetector* Create(KavriMeasurement* owner, const QString& tests);
void Destroy(DigitalEventDetector* test);
bool TestEvent(DigitalEventDetector& test, DigitalEventRecord& event);
double EventTime(const DigitalEventDetector& test);
double Value(const DigitalEventDetector& test);
// Restarts the sequence and resolves its channels again.
void Restart(DigitalEventDetector& test);
} // namespace KavriTimerTest
