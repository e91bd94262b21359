#pragma once

#include <cstdint>

// The unit code of a symbol that has none.
constexpr uint32_t kNoUnit = 0xFFFFFFFFu;
