#pragma once
#include "ZDataSourceType.h"
#include "ZDataToken.h"
#include "ZEventArgs.h"

namespace ZData
{
// A source is about to change its kind; the flag marks a change that undoes an earlier one.
class ZDataSourceTypeChangingArgs : public ZEventArgs
{
public:
    ZDataSourceTypeChangingArgs(ZData::DataSourceType::Enum dataSourceType, const ZDataToken& dataToken,
                                bool flag)
        : mDataSourceType(dataSourceType), mDataToken(dataToken), mFlag(flag)
    {
    }
    ZData::DataSourceType::Enum GetDataSourceType() const { return mDataSourceType; }
    const ZDataToken& GetDataToken() const { return mDataToken; }
    bool GetFlag() const { return mFlag; }
    void SetDataSourceType(ZData::DataSourceType::Enum value) { mDataSourceType = value; }
    void SetDataToken(const ZDataToken& value) { mDataToken = value; }
    void SetFlag(bool value) { mFlag = value; }

private:
    ZData::DataSourceType::Enum mDataSourceType;
    ZDataToken mDataToken;
    bool mFlag;
};
} // namespace ZData
