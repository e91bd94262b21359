#pragma once

namespace TimerRepeat
{
// Any value other than SingleShot repeats.
enum Enum
{
    Repeat = 0,
    SingleShot = 1
};
} // namespace TimerRepeat
