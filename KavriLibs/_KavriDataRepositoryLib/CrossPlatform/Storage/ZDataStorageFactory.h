#pragma once
#include "ZDataEnums.h"

class IDataStorage;

// Makes the storages behind data sets; each answers a new storage the caller owns, or null.
class ZDataStorageFactory
{
public:
    static IDataStorage* CreateBufferDataStorage(ZData::BufferStorageType::Enum type,
                                                 unsigned int initialCount, double epsilon,
                                                 bool keepTrailingEmptyValues, bool deleteFileOnDestroy);
    // A number buffer without a block file until its first value: for a set that may never hold one.
    static IDataStorage* CreateUnfiledNumberStorage(double epsilon, bool deleteFileOnDestroy);
    static IDataStorage* CreateIntervalDataStorage(double interval);
    static IDataStorage* CreateRangeDataStorage(double begin, double end, unsigned int steps);
    static IDataStorage* CreateRangeDataStorage(double begin, double end, double increment);
    static IDataStorage* CreateIndexDataStorage();
    // An empty storage like the given one; a number or text storage gets a file sized for as many
    // records as the given one holds.
    static IDataStorage* CreateDataStorageFromStorage(IDataStorage* storage);
};
