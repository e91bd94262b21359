#pragma once
#include "ZCalcFunctionBaseTransform.h"

// Transforms that decide each row by itself; one instance serves every data set.
class ZCalcFunctionTransform : public ZCalcFunctionBaseTransform
{
public:
    using ZCalcFunctionBaseTransform::EvaluateTransform;
    using ZCalcFunctionBaseTransform::ZCalcFunctionBaseTransform;
};
