#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

// Motion and rotary sensors, whose timing the interfaces set up apart from other sensors.
constexpr int kMotionSensors[] = {1130, 2048, 21130, 23012};
constexpr int kRotarySensors[] = {1131, 2047, 21131, 23013};

template <size_t N> bool Contains(const int (&ids)[N], int id)
{
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}
