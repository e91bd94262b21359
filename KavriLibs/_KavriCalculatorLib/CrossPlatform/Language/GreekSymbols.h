#pragma once
#include <cstdint>

// One Greek letter that may be typed by name.
struct GreekSymbol
{
    uint64_t index;
    const char* name;
    const char* lowercase;
    const char* uppercase;
};

constexpr uint32_t GreekSymbolCount = 24;
extern const GreekSymbol GreekSymbols[GreekSymbolCount];
