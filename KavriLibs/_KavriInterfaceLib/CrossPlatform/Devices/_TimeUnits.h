#pragma once

// Unit factors the device files scale times with.
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kMilli = 1000.0;
