#pragma once
#include "ZCalcFunctionBaseTransform.h"
#include <atomic>

// Running statistics: each data set folds its rows, in order from row 0, into a running result.
class ZCalcFunctionTransformWD : public ZCalcFunctionBaseTransform
{
public:
    using ZCalcFunctionBaseTransform::ZCalcFunctionBaseTransform;

    bool TransformRequiresDataSetInstance(const ExperimentUID&) const override { return true; }
    // True, from row 0, once rows after the changed one were folded in.
    bool TransformRequiresRecalculationFromIndex(unsigned int index, unsigned int& fromIndex) override;
    // Row 0 resets; any other row must be the next one.
    int EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionBaseTransform::EvaluateTransform;

    virtual void InitializeTransform() = 0;
    // One row, after the row check.
    virtual int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) = 0;

    unsigned int GetNextRow() const { return mNextRow.load(std::memory_order_relaxed); }

protected:
    // Row 0 resets; false, changing nothing, for a row other than the next one.
    bool AcceptRow(unsigned int index);

private:
    // The owner's thread asks where to recalculate from while a calculation thread folds rows in.
    std::atomic<unsigned int> mNextRow{0};
};
