#pragma once
#include "IDataBundleOwner.h"

// The owner of a benchmark's bundle, accepting what a bundle asks of its owner.
class BenchBundleOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("bench"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};
