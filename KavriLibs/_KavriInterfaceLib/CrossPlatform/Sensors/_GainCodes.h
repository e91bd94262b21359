#pragma once

// Gains, by gain code.
constexpr int kGains[] = {1, 10, 100, 1000};
// Sensors with two gain inputs.
constexpr int kTwoGainSensorA = 243;
constexpr int kTwoGainSensorB = 235;
