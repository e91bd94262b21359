#pragma once
#include "ZDataBundleSeam.h"

// The bins and counts of a source bundle.
class ZDataBundleHistogram : public ZDataBundleSeam
{
public:
    explicit ZDataBundleHistogram(ZData::IDataBundleOwner* owner)
        : ZDataBundleSeam(owner, ZData::BundleType::Histogram)
    {
    }
};
