#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// A time synchronisation of the wireless interfaces finished.
class BLETimeSynceEventArgs : public ZEventArgs
{
public:
    BLETimeSynceEventArgs() = default;
};
} // namespace Vorlan
