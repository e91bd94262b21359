#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include <memory>

struct ASTNode;
class ZCalcEvaluationData;
class ZCalcEvaluator;
class ZDataPoint2D;
class ZDataValue;

// A data function's work along a data column, fed one row at a time. Result codes: 0 the output holds
// the row's value, 1 the row has none, 4 the row's independent value is missing, 6 the row is not the one
// expected next.
class ZCalcFunctionBaseTransform
{
public:
    explicit ZCalcFunctionBaseTransform(ZCalcParserLib::FuncType type) : mFunctionType(type) {}
    virtual ~ZCalcFunctionBaseTransform() = default;

    ZCalcParserLib::FuncType GetFunctionType() const { return mFunctionType; }

    // Whether each data set needs an instance of its own.
    virtual bool TransformRequiresDataSetInstance(const ExperimentUID&) const { return false; }
    // Computed inside the containing expression's row rather than as a hidden column of its own.
    virtual bool TransformIsImmediate() const { return false; }
    virtual bool TransformRequiresDataSpan() const { return false; }
    virtual bool TransformAlsoRequiresIndependentData() const { return false; }
    virtual bool TransformRequiresRecalculationFromIndex(unsigned int, unsigned int&) { return false; }
    // Same type and parameters, fresh state.
    virtual std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const = 0;
    virtual int EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out) = 0;
    virtual int EvaluateTransform(unsigned int index, const ZDataValue&, const ZDataPoint2D& in,
                                  ZDataPoint2D& out)
    {
        return EvaluateTransform(index, in, out);
    }
    virtual int EvaluateTransform(ZCalcEvaluator*, ASTNode*, const ZCalcEvaluationData*, const ZDataPoint2D&,
                                  ZDataPoint2D&)
    {
        return 1;
    }

    enum Code : int
    {
        HasValue = 0,
        NoValue = 1,
        // A transform that needs the row's independent value was fed without it.
        IndependentValueMissing = 4,
        RowOutOfOrder = 6
    };

private:
    ZCalcParserLib::FuncType mFunctionType;
};
