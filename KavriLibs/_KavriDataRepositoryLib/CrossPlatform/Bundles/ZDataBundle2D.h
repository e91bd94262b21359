#pragma once
#include "ZDataBundleSeam.h"

// Two inputs: an independent and a dependent column.
class ZDataBundle2D : public ZDataBundleSeam
{
public:
    explicit ZDataBundle2D(ZData::IDataBundleOwner* owner) : ZDataBundleSeam(owner, ZData::BundleType::TwoD)
    {
    }
};
