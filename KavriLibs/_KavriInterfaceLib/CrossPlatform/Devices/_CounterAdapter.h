#pragma once

// One sample of the counter adapter, as the interfaces read its state from it.
constexpr int kAdapterSampleSize = 7;
constexpr int kAdapterStateByte = 4;
