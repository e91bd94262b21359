/*
 * Smooths a column by evaluating the data argument itself for the rows around the one asked for.
 * mWindow holds the values already read, mOperator decides how many rows to take on each side and
 * computes the result. Both are set to the same odd span, and the window is emptied at row 0 or
 * when the operator reports a relevant change in data size.
 */
#include "ZCalcSmoothTransform.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcEvaluator.h"
#include "ZDataPoint2D.h"

using namespace ZCalcParserLib;

ZCalcSmoothTransform::ZCalcSmoothTransform(int span) : ZCalcFunctionTransform(FuncSmooth), mSpan(span)
{
    // Setting the lowest bit makes an even span odd, so that a centred window has equal sides: 4
    // becomes 5, and 5 stays 5.
    const unsigned int odd = unsigned(span) | 1u;
    mWindow.SetDataSpan(odd);
    mOperator.SetSmoothingSpanAlgorithm(odd, ZSmoothOperator::SavitzkyGolay);
    InitializeTransform();
}

bool ZCalcSmoothTransform::AcceptsSpan(int span)
{
    return span >= 2 && (unsigned(span) | 1u) <= ZSmoothOperator::kMaxSpan;
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcSmoothTransform::Clone() const
{
    return std::make_unique<ZCalcSmoothTransform>(mSpan);
}

void ZCalcSmoothTransform::InitializeTransform()
{
    // Setting the span again, to the same number, is what empties the window.
    mWindow.SetDataSpan(mWindow.GetSpan());
}

int ZCalcSmoothTransform::EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    if (index == 0)
        InitializeTransform();
    out = in;
    return HasValue;
}

int ZCalcSmoothTransform::EvaluateTransform(ZCalcEvaluator* evaluator, ASTNode* dataNode,
                                            const ZCalcEvaluationData* context, const ZDataPoint2D& in,
                                            ZDataPoint2D& out)
{
    if (!evaluator || !dataNode || !context)
        return NoValue;
    const unsigned int size = context->GetDataSize();
    if (mOperator.NotifyDataSize(size))
        InitializeTransform();

    ZCalcEvaluationData rows(*context);
    // One row of the data argument, on a copy of the context: a row that cannot be read is empty.
    auto valueAt = [evaluator, dataNode, &rows](unsigned int row)
    {
        rows.row = row;
        // The code is reset for each row, since rows is shared between calls and a failed row
        // would otherwise make later ones look unreadable.
        rows.code = ZCalcResultData::HasValue;
        const ZDataValue value = evaluator->ResumeEvaluation(dataNode, rows);
        return rows.code == ZCalcResultData::HasValue ? value : ZDataValue();
    };

    const unsigned int row = context->row;
    int left = 0;
    int right = 0;
    if (!mOperator.GetNumLeftRightSuggestion(int(row), int(size), left, right))
    {
        // Fewer rows than the span: the row passes unsmoothed.
        out.x = in.x;
        out.y = valueAt(row);
        return HasValue;
    }
    unsigned int first = row - unsigned(left);
    unsigned int last = row + unsigned(right);
    bool appendable = false;
    // The indices are narrowed to the rows the window lacks. With span 5, going from row 10 to row
    // 11 needs only row 13 to be read.
    if (mWindow.AdjustIndicesForAppend(first, last, appendable) && appendable)
        for (unsigned int i = first; i <= last; ++i)
            mWindow.AppendDataValue(i, valueAt(i));
    out.x = in.x;
    out.y = mOperator.Smooth(int(row), left, right, mWindow.GetValues());
    return HasValue;
}
