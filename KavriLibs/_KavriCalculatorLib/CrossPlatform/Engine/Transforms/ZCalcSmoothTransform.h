#pragma once
#include "ZCalcDataSpan.h"
#include "ZCalcFunctionTransform.h"
#include "ZSmoothOperator.h"

// smooth(n, data): Savitzky-Golay smoothing over n | 1 rows around each row, the window shifted inside
// the data at its two ends. The data argument is evaluated here, row by row, into a window that slides
// along with the rows asked for, so a column evaluated in row order evaluates each row once.
class ZCalcSmoothTransform : public ZCalcFunctionTransform
{
public:
    explicit ZCalcSmoothTransform(int span);

    // Whether the operator took the span: false below 2 and past ZSmoothOperator::kMaxSpan.
    static bool AcceptsSpan(int span);

    bool TransformRequiresDataSetInstance(const ExperimentUID&) const override { return true; }
    bool TransformRequiresDataSpan() const override { return true; }
    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    // Passes the point through; row 0 empties the window first.
    int EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    int EvaluateTransform(ZCalcEvaluator* evaluator, ASTNode* dataNode, const ZCalcEvaluationData* context,
                          const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransform::EvaluateTransform;
    void InitializeTransform();

    const ZSmoothOperator& GetOperator() const { return mOperator; }

private:
    int mSpan;
    ZCalcDataSpan mWindow;
    ZSmoothOperator mOperator;
};
