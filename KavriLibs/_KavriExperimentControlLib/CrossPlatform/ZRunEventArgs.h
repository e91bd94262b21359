#pragma once
#include "ZEventArgs.h"

namespace ExperimentControls
{
// A run number with a second number that names the other run of a switch (0 when none).
class ZRunEventArgs : public ZEventArgs
{
public:
    explicit ZRunEventArgs(unsigned int run, unsigned int other = 0) : Run(run), Other(other) {}

    unsigned int Run;
    unsigned int Other;
};
} // namespace ExperimentControls
