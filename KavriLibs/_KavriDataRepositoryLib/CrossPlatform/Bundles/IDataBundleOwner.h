#pragma once
#include "ExperimentUID.h"
#include <QString>

namespace ZData
{
// Whoever asked the repository for a bundle; a released bundle never calls its owner again.
class IDataBundleOwner
{
public:
    virtual ~IDataBundleOwner() = default;

    virtual QString GetBundleOwnerDescription() = 0;
    // Asked by the two-dimensional bundle before it adds an offset adapter.
    virtual bool AllowsOffsetAdapter() = 0;
    virtual bool AcceptsDataSourceReplacement(const ExperimentUID& oldID, const ExperimentUID& newID,
                                              bool flag) = 0;
};
} // namespace ZData
