#pragma once

// Inputs of the device a motion sensor may sit on.
constexpr int kMotionInputs = 3;
