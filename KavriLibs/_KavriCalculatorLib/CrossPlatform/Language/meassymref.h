#pragma once
#include "ExperimentUID.h"
#include <cstdint>

struct symbol;

// The scanner's record of one measurement reference, handed to the grammar action and freed there.
struct meassymref
{
    symbol* sym = nullptr;
    // All ones when neither a unit was typed nor the measurement has a default.
    uint32_t unit = 0xFFFFFFFFu;
    ExperimentUID run;
    // The reference as typed, owned; set only when no symbol matched.
    char* text = nullptr;
};
