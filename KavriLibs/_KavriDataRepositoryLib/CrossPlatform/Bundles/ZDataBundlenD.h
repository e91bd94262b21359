#pragma once
#include "ZDataBundleSeam.h"

// Any number of inputs, for calculations.
class ZDataBundlenD : public ZDataBundleSeam
{
public:
    explicit ZDataBundlenD(ZData::IDataBundleOwner* owner) : ZDataBundleSeam(owner, ZData::BundleType::nD) {}
};
