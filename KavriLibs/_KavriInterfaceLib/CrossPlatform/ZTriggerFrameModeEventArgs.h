/*
 * Event payload holding one frame mode, required at construction and left writable by the public
 * field.
 */
#pragma once
#include "ZDataEnums.h"
#include "ZEventArgs.h"

namespace Conditions
{
class ZTriggerFrameModeEventArgs : public ZEventArgs
{
public:
    explicit ZTriggerFrameModeEventArgs(ZData::FrameMode::Enum mode) : FrameMode(mode) {}
    ZData::FrameMode::Enum FrameMode;
};
} // namespace Conditions
