#pragma once
#include "ZCalcDataHistory.h"
#include "ZCalcFunctionTransformWD.h"

// History transforms: each data set keeps its latest rows, fed in order from row 0, which resets them.
class ZCalcFunctionTransformWHP : public ZCalcFunctionTransformWD
{
public:
    ZCalcFunctionTransformWHP(ZCalcParserLib::FuncType type, unsigned long span);

    // A changed row never forces an earlier restart: the history only looks back a bounded way.
    bool TransformRequiresRecalculationFromIndex(unsigned int, unsigned int&) override { return false; }
    // Row 0 resets; any other row must be the next one.
    int EvaluateTransform(unsigned int index, const ZDataValue& x, const ZDataPoint2D& in,
                          ZDataPoint2D& out) override;
    void InitializeTransform() override { mHistory.ClearHistory(); }
    // One row with its own independent value, after the row check; by default the row alone.
    virtual int EvaluateTransform(const ZDataValue& x, const ZDataPoint2D& in, ZDataPoint2D& out);
    using ZCalcFunctionTransformWD::EvaluateTransform;

    const ZCalcDataHistory& GetHistory() const { return mHistory; }

protected:
    ZCalcDataHistory mHistory;
};
