#pragma once
#include "ZDataBundleSeam.h"

// One input.
class ZDataBundle1D : public ZDataBundleSeam
{
public:
    explicit ZDataBundle1D(ZData::IDataBundleOwner* owner) : ZDataBundleSeam(owner, ZData::BundleType::OneD)
    {
    }
};
