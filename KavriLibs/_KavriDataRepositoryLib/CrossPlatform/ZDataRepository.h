#pragma once
#include "ZDataEnums.h"

class IDataStorage;

// The data repository. Only its storage factories exist so far; the lifecycle, run control and the
// data-source registry join this class later.
class ZDataRepository
{
public:
    static ZDataRepository* Instance();

    // Each factory answers a new storage that the caller owns, or null for a kind it does not make.
    IDataStorage* CreateBufferDataStorage(ZData::BufferStorageType::Enum type, unsigned int initialCount,
                                          double epsilon, bool keepTrailingEmptyValues,
                                          bool deleteFileOnDestroy);
    IDataStorage* CreateIntervalDataStorage(double interval);
    IDataStorage* CreateRangeDataStorage(double begin, double end, unsigned int steps);
    IDataStorage* CreateRangeDataStorage(double begin, double end, double increment);
    IDataStorage* CreateIndexDataStorage();
    // An empty storage like the given one; a number or text storage gets a file sized for as many
    // records as the given one holds.
    IDataStorage* CreateDataStorageFromStorage(IDataStorage* storage);

private:
    ZDataRepository() = default;

    static ZDataRepository* sInstance;
};
