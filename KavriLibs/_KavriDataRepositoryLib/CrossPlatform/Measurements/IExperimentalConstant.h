#pragma once
#include "ISingleValueDataSource.h"

namespace ZData
{
// A named constant: a user constant or one of the registered system constants.
class IExperimentalConstant : public ISingleValueDataSource
{
public:
    ~IExperimentalConstant() override = default;

    virtual bool IsUserDefinedConstant() const = 0;
    virtual ConfiguredSystemConstantType::Enum GetConstantType() const = 0;
};
} // namespace ZData
