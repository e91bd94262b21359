#pragma once
#include "BPCalc.h"
#include "KavriMacroOperation.h"

// "bloodpressure": feeds the cuff pressure to its calculator and yields the smoothed oscillation.
class KavriMacroOpBloodPressure : public KavriMacroOperation
{
public:
    void Reset() override { mCalc.Init(BPCalc::kMeanLength, BPCalc::kSmoothingLength); }
    bool DoCalc() override;

    const BPCalc& GetCalc() const { return mCalc; }

private:
    BPCalc mCalc;
};
