#pragma once
#include "ZDataValue.h"

class ZCalcEvaluationData;

// The outcome of one evaluation: a result code (0 a value was produced), x after the evaluation and y.
class ZCalcResultData
{
public:
    // Codes of an evaluation.
    enum Code : int
    {
        HasValue = 0,
        NoValue = 1,
        RowNotEvaluable = 5,
        RowOutOfOrder = 6,
        CallWithoutTransform = 7
    };

    ZCalcResultData() : x(0.0), y(0.0) {}
    // Takes the context's code, x and y.
    explicit ZCalcResultData(const ZCalcEvaluationData& context);

    int code = HasValue;
    ZDataValue x;
    ZDataValue y;
};
