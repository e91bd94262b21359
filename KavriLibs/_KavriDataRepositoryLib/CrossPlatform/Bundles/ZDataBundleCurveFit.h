#pragma once
#include "ZDataBundleSeam.h"

// A curve fitted to the rows of a two-dimensional bundle.
class ZDataBundleCurveFit : public ZDataBundleSeam
{
public:
    explicit ZDataBundleCurveFit(ZData::IDataBundleOwner* owner)
        : ZDataBundleSeam(owner, ZData::BundleType::CurveFit)
    {
    }
};
