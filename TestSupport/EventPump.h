#pragma once
#include <functional>

namespace KavriTest
{
// Runs the event loop until `done` answers true or `timeoutMs` has passed; answers `done()` at the end.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 2000);

// Runs the event loop for `ms` milliseconds.
void PumpFor(int ms);
} // namespace KavriTest
