/*
 * Checks that ZDataStorageFactory builds storages of the requested kind and settings, and that a
 * storage made from another takes over its shape but none of its values. The factory returns raw
 * pointers that the caller owns, so the storages it creates go straight into a unique_ptr. A
 * dynamic_cast or GetStorageType then tells which kind came back, before its settings are read.
 */
#include "StorageTestFolder.h"
#include "ZDataCache.h"
#include "ZDataStorageFactory.h"
#include "ZModelRangeCache.h"

#include <memory>

namespace
{
using StorageFactoryTest = KavriTest::StorageTestFolder;
} // namespace

TEST_F(StorageFactoryTest, BufferStoragesGetTheirFileFlagsAndEpsilon)
{
    std::unique_ptr<IDataStorage> numbers(
        ZDataStorageFactory::CreateBufferDataStorage(ZData::BufferStorageType::Numbers, 0, 1e-6, true, true));
    auto* cache = dynamic_cast<ZDataCache*>(numbers.get());
    ASSERT_TRUE(cache);
    // The backing file has its full size before any value is added: 12000 bytes is room for 1000
    // values at 12 bytes each.
    EXPECT_EQ(QFileInfo(cache->GetCacheTempFileName()).size(), 12000);
    EXPECT_EQ(cache->GetEpsilon(), 1e-6);
    EXPECT_TRUE(cache->GetKeepTrailingEmptyValues());
    EXPECT_TRUE(cache->GetDeleteFileOnDestroy());

    std::unique_ptr<IDataStorage> texts(
        ZDataStorageFactory::CreateBufferDataStorage(ZData::BufferStorageType::Text, 0, 1e-9, false, false));
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->GetStorageType(), IDataStorage::StorageType::Text);

    // The cast makes an enum value that the factory has no storage for, and the result is null
    // rather than a default storage.
    EXPECT_EQ(ZDataStorageFactory::CreateBufferDataStorage(ZData::BufferStorageType::Enum(2), 0, 1e-9, false,
                                                           false),
              nullptr);
}

TEST_F(StorageFactoryTest, StoragesLikeAnotherAreEmptyWithTheSameShape)
{
    std::unique_ptr<IDataStorage> numbers(ZDataStorageFactory::CreateBufferDataStorage(
        ZData::BufferStorageType::Numbers, 0, 1e-6, true, false));
    // 1500 values are more than the 1000 that a new buffer storage has room for, so the source has
    // grown by the time it is copied.
    for (int i = 0; i < 1500; ++i)
        numbers->AddData(ZDataValue(double(i)));
    std::unique_ptr<IDataStorage> like(ZDataStorageFactory::CreateDataStorageFromStorage(numbers.get()));
    auto* cache = dynamic_cast<ZDataCache*>(like.get());
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->GetDataSize(), 0u);
    // The new storage reserves room for as many values as the source holds, 1500 * 12 = 18000
    // bytes, although its own size is zero.
    EXPECT_EQ(cache->GetMappedBytes(), 1500u * 12);
    EXPECT_EQ(cache->GetEpsilon(), 1e-6);
    EXPECT_TRUE(cache->GetKeepTrailingEmptyValues());

    std::unique_ptr<IDataStorage> range(ZDataStorageFactory::CreateRangeDataStorage(0.0, 10.0, 100u));
    std::unique_ptr<IDataStorage> rangeLike(ZDataStorageFactory::CreateDataStorageFromStorage(range.get()));
    auto* model = dynamic_cast<ZModelRangeCache*>(rangeLike.get());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetBegin(), 0.0);
    EXPECT_EQ(model->GetEnd(), 10.0);
    EXPECT_EQ(model->GetSteps(), 100u);

    std::unique_ptr<IDataStorage> interval(ZDataStorageFactory::CreateIntervalDataStorage(0.05));
    std::unique_ptr<IDataStorage> intervalLike(
        ZDataStorageFactory::CreateDataStorageFromStorage(interval.get()));
    ASSERT_TRUE(intervalLike);
    EXPECT_EQ(intervalLike->GetStorageType(), IDataStorage::StorageType::Interval);
    EXPECT_EQ(intervalLike->GetRegularInterval(), 0.05);

    std::unique_ptr<IDataStorage> index(ZDataStorageFactory::CreateIndexDataStorage());
    std::unique_ptr<IDataStorage> indexLike(ZDataStorageFactory::CreateDataStorageFromStorage(index.get()));
    ASSERT_TRUE(indexLike);
    EXPECT_EQ(indexLike->GetStorageType(), IDataStorage::StorageType::Index);

    // A null source is allowed and gives null back.
    EXPECT_EQ(ZDataStorageFactory::CreateDataStorageFromStorage(nullptr), nullptr);
}
