#pragma once
#include "ZEventArgs.h"

namespace ZData
{
// The accuracy or error-uncertainty settings of a source changed; receivers read the source itself.
class ZErrorChangedEventArgs : public ZEventArgs
{
};
} // namespace ZData
