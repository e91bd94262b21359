/*
 * Three modes with fixed values, scoped by the namespace yet converting implicitly to int.
 */
#pragma once

namespace PowerMode
{
enum Enum
{
    Idle = 0,
    Recording = 1,
    Replaying = 2
};
}
