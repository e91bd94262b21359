#pragma once
#include <functional>

namespace KavriTest
{
// The factor a slow build (sanitizers, few cores) sets in KAVRI_TEST_TIME_SCALE to stretch the bounds of
// waits on a condition; 1 when unset or not a number of at least 1.
double TimeScale();

// A bound of `ms` milliseconds stretched by TimeScale(); for waits that end early when their condition
// comes, never for fixed pauses.
int Scaled(int ms);

// Runs the event loop until `done` answers true or `timeoutMs` (stretched by TimeScale()) has passed;
// answers `done()` at the end.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 2000);

// Runs the event loop for `ms` milliseconds, not stretched.
void PumpFor(int ms);
} // namespace KavriTest
