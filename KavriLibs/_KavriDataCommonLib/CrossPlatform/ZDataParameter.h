#pragma once
#include "ZDataIdentifiers.h"

namespace ZData
{
namespace DataParameter
{
// The group a data set, or a source's ordinary data, belongs to; the group number tells the sets of one
// group apart (the run number in Run).
struct DataGroup
{
    enum Enum : unsigned int
    {
        Undefined = 0,
        Run = 1,
        UserEntered = 2,
        // The one set of a calculated model, or of a calculation whose inputs are all fixed sets.
        ModelOrFinite = 3,
        // The set of a calculation that gives a single value.
        SingleValue = 4,
        Constant = 5,
        // A column's own data that follows no run: clock timers, index and model-range columns.
        Measurement = 7,
        FFTSnapshot = 8,
        ScopeSnapshot = 9,
        // A calculated set that follows no run.
        NotBoundToRun = 10,
        HistogramSnapshot = 11,
        Prediction = 12,
        // Also the group of sets that are never saved.
        CalibrationRun = 0x600,
        Trial = 2048,
        DataTimer = 4094,
        NoGroup = 4095,
        UserDefined = 4096
    };

    static bool IsSnapshotData(Enum g)
    {
        return g == FFTSnapshot || g == ScopeSnapshot || g == HistogramSnapshot;
    }
    // Every data set of such a group goes together with its run.
    static bool DeleteAllSetsInGroup(Enum g) { return IsSnapshotData(g) || g == Prediction; }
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
