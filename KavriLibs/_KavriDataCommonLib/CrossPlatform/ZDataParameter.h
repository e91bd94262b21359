#pragma once
#include "ZDataIdentifiers.h"

namespace ZData
{
namespace DataParameter
{
// The group a data set or run parameter belongs to; ordinary runs use 1.
struct DataGroup
{
    enum Enum : unsigned int
    {
        Run = 1,
        CalibrationRun = 0x600,
        NoGroup = 4095
    };

    static bool IsSnapshotData(Enum g) { return g == 8 || g == 9 || g == 11; }
    // Every data set of such a group goes together with its run.
    static bool DeleteAllSetsInGroup(Enum g) { return g == 8 || g == 9 || g == 11 || g == 12; }
};

// Bit flags of a run parameter.
struct Attribute
{
    enum Enum : unsigned int
    {
        None = 0,
        Custom = 1,
        ReadOnly = 256
    };
};
} // namespace DataParameter
} // namespace ZData
