/*
 * Tests strict order of two four-part versions through the sign of CompareVersions.
 */
#pragma once

#include "KavriFirmwareInfo.h"

inline bool Below(const int (&version)[4], const int (&than)[4])
{
    return KavriFirmwareInfo::CompareVersions(version, than) < 0;
}
