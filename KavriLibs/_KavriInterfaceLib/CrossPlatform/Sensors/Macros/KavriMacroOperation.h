#pragma once
#include "ZPointEx.h"

// One node of a catalogue equation's evaluation tree; deleting a node deletes its children.
class KavriMacroOperation
{
public:
    static constexpr int kMaxChildren = 4;
    // Seconds between records of the block being evaluated, set by the macro manager.
    static double sCurSamplePeriod;

    KavriMacroOperation() = default;
    virtual ~KavriMacroOperation();
    KavriMacroOperation(const KavriMacroOperation&) = delete;
    KavriMacroOperation& operator=(const KavriMacroOperation&) = delete;

    virtual void Reset() {}
    virtual bool DoCalc() { return false; }
    virtual bool HasRegularTimeInterval();
    virtual bool IsFirstValueOnInterval();
    // Whether a number written as argument `index` of the equation makes a usable operation.
    virtual bool AcceptsConstant(int index, double value) const;

    // Point back to (0, 0), own reset, then the children's.
    void ResetAll();
    // Evaluates the first n children (n = 0: up to the first empty slot); true when all succeeded.
    bool CalcInputs(int n);
    // Attaches a child in the next free slot; false (and not taken) when all slots are used.
    bool AddChild(KavriMacroOperation* child);

    int childCount = 0;
    KavriMacroOperation* children[kMaxChildren] = {};
    ZPointEx<double> point;
    bool timeBearing = true;
    bool started = false;
};
