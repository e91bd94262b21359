/*
 * Builds the column storages and hands each out through the IDataStorage interface. Buffered
 * columns are configured here after construction, while computed columns take their whole
 * definition in the constructor. CreateDataStorageFromStorage reads the kind and settings of an
 * existing storage and goes back through the same construction, so the result resembles the source
 * without its rows.
 */
#include "ZDataCache.h"
#include "ZDataStorageFactory.h"
#include "ZIndexCache.h"
#include "ZIntervalCache.h"
#include "ZModelRangeCache.h"
#include "ZStringCache.h"

IDataStorage* ZDataStorageFactory::CreateBufferDataStorage(ZData::BufferStorageType::Enum type,
                                                           unsigned int initialCount, double epsilon,
                                                           bool keepTrailingEmptyValues,
                                                           bool deleteFileOnDestroy)
{
    ZStorageCacheBase* storage = nullptr;
    switch (type)
    {
    case ZData::BufferStorageType::Numbers:
        storage = new ZDataCache(keepTrailingEmptyValues);
        break;
    case ZData::BufferStorageType::Text:
        storage = new ZStringCache(keepTrailingEmptyValues);
        break;
    default:
        // An unknown type leaves before any setting is made, so the calls below have a storage to
        // work on.
        return nullptr;
    }
    storage->SetDeleteFileOnDestroy(deleteFileOnDestroy);
    storage->Initialize(initialCount);
    storage->SetEpsilon(epsilon);
    return storage;
}

IDataStorage* ZDataStorageFactory::CreateUnfiledNumberStorage(double epsilon, bool deleteFileOnDestroy)
{
    auto* storage = new ZDataCache(false);
    storage->SetDeleteFileOnDestroy(deleteFileOnDestroy);
    storage->SetEpsilon(epsilon);
    return storage;
}

IDataStorage* ZDataStorageFactory::CreateIntervalDataStorage(double interval)
{
    return new ZIntervalCache(interval);
}

// The type of the third argument picks the overload: unsigned int means steps, double means
// increment. A plain int converts equally well to both and does not compile.
IDataStorage* ZDataStorageFactory::CreateRangeDataStorage(double begin, double end, unsigned int steps)
{
    return new ZModelRangeCache(begin, end, steps);
}

IDataStorage* ZDataStorageFactory::CreateRangeDataStorage(double begin, double end, double increment)
{
    return new ZModelRangeCache(begin, end, increment);
}

IDataStorage* ZDataStorageFactory::CreateIndexDataStorage()
{
    return new ZIndexCache();
}

IDataStorage* ZDataStorageFactory::CreateDataStorageFromStorage(IDataStorage* storage)
{
    if (!storage)
        return nullptr;
    switch (storage->GetStorageType())
    {
    case IDataStorage::StorageType::Number:
    case IDataStorage::StorageType::Text:
    {
        // The trailing-value and file settings are read through ZStorageCacheBase, so a storage
        // that reports Number or Text without deriving from it gives null.
        auto* cache = dynamic_cast<ZStorageCacheBase*>(storage);
        if (!cache)
            return nullptr;
        const auto type = storage->GetStorageType() == IDataStorage::StorageType::Number
                              ? ZData::BufferStorageType::Numbers
                              : ZData::BufferStorageType::Text;
        return CreateBufferDataStorage(type, storage->GetDataSize(), storage->GetEpsilon(),
                                       cache->GetKeepTrailingEmptyValues(), cache->GetDeleteFileOnDestroy());
    }
    case IDataStorage::StorageType::Interval:
    {
        auto* interval = dynamic_cast<ZIntervalCache*>(storage);
        // Only the interval is passed on; start value, rows, marks and epsilon of the source are
        // not, and the constructor sets its default epsilon.
        return interval ? new ZIntervalCache(interval->GetInterval()) : nullptr;
    }
    case IDataStorage::StorageType::ModelRange:
    {
        auto* range = dynamic_cast<ZModelRangeCache*>(storage);
        return range ? new ZModelRangeCache(range->GetBegin(), range->GetEnd(), range->GetSteps()) : nullptr;
    }
    case IDataStorage::StorageType::Index:
        return new ZIndexCache();
    default:
        return nullptr;
    }
}
