#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// A run of logged data ended.
class EndLoggedDataRunArgs : public ZEventArgs
{
public:
    EndLoggedDataRunArgs() = default;
};
} // namespace Vorlan
