#pragma once
#include "IDataMeasurement.h"

namespace ZData
{
// A data measurement whose kind (group, storage, data type, run following) its creator chooses.
class IConfigurableMeasurement : public IDataMeasurement
{
public:
    ~IConfigurableMeasurement() override = default;

    virtual bool IsSingleDataSet() const = 0;
};
} // namespace ZData
