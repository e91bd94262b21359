#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class IDataSource;
// Recoverable: the repository keeps the source so that the deletion can be undone.
class ZDataSourceDeletedEventArgs : public ZEventArgs
{
public:
    ZDataSourceDeletedEventArgs(ZData::IDataSource* dataSource, bool recoverable)
        : mDataSource(dataSource), mRecoverable(recoverable)
    {
    }
    ZData::IDataSource* GetDataSource() const { return mDataSource; }
    bool IsRecoverable() const { return mRecoverable; }
    void SetDataSource(ZData::IDataSource* value) { mDataSource = value; }
    void SetRecoverable(bool value) { mRecoverable = value; }

private:
    ZData::IDataSource* mDataSource;
    bool mRecoverable;
};
} // namespace ZData
