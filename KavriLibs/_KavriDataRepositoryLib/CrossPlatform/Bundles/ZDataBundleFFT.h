#pragma once
#include "ZDataBundleSeam.h"

// The spectrum of a source bundle.
class ZDataBundleFFT : public ZDataBundleSeam
{
public:
    explicit ZDataBundleFFT(ZData::IDataBundleOwner* owner) : ZDataBundleSeam(owner, ZData::BundleType::FFT)
    {
    }
};
