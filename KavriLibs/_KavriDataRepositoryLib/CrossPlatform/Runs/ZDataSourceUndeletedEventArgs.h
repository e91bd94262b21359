/*
 * Hands listeners a data source whose deletion was undone, as a plain pointer that the event
 * neither owns nor deletes.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class IDataSource;
class ZDataSourceUndeletedEventArgs : public ZEventArgs
{
public:
    ZDataSourceUndeletedEventArgs(ZData::IDataSource* dataSource) : mDataSource(dataSource) {}
    ZData::IDataSource* GetDataSource() const { return mDataSource; }
    void SetDataSource(ZData::IDataSource* value) { mDataSource = value; }

private:
    ZData::IDataSource* mDataSource;
};
} // namespace ZData
