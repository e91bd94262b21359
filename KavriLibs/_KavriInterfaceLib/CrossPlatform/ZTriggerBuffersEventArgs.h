/*
 * Event payload holding the two durations kept before and after a trigger, both required at
 * construction.
 */
#pragma once
#include "ZDuration.h"
#include "ZEventArgs.h"

namespace Conditions
{
class ZTriggerBuffersEventArgs : public ZEventArgs
{
public:
    ZTriggerBuffersEventArgs(const ZDuration& preData, const ZDuration& postData)
        : PreData(preData), PostData(postData)
    {
    }
    ZDuration PreData;
    ZDuration PostData;
};
} // namespace Conditions
