/*
 * Hands a data source to event listeners as a plain pointer, which the event does not own.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class IDataSource;
class ZDataSourceEventArgs : public ZEventArgs
{
public:
    explicit ZDataSourceEventArgs(ZData::IDataSource* dataSource) : mDataSource(dataSource) {}
    ZData::IDataSource* GetDataSource() const { return mDataSource; }

private:
    ZData::IDataSource* mDataSource;
};
} // namespace ZData
