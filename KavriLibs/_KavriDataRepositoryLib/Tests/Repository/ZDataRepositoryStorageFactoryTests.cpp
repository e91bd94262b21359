/*
 * Checks that the repository's storage factories pass on the requested settings, and that making a
 * storage like another gives an empty one of the same kind. The results are raw pointers which the
 * tests take over in unique_ptr, and a dynamic_cast to the concrete class both proves the kind and
 * opens its settings to inspection.
 */
#include "StorageTestFolder.h"
#include "ZDataCache.h"
#include "ZDataRepository.h"
#include "ZModelRangeCache.h"

#include <memory>

namespace
{
class StorageFactoryTest : public KavriTest::StorageTestFolder
{
protected:
    ZDataRepository* Repository() { return ZDataRepository::Instance(); }
};
} // namespace

TEST_F(StorageFactoryTest, BufferStoragesGetTheirFileFlagsAndEpsilon)
{
    std::unique_ptr<IDataStorage> numbers(
        Repository()->CreateBufferDataStorage(ZData::BufferStorageType::Numbers, 0, 1e-6, true, true));
    auto* cache = dynamic_cast<ZDataCache*>(numbers.get());
    ASSERT_TRUE(cache);
    // The file has its full size before any value is added: 12000 bytes, or 1000 values at the 12
    // bytes each that the next test counts with.
    EXPECT_EQ(QFileInfo(cache->GetCacheTempFileName()).size(), 12000);
    EXPECT_EQ(cache->GetEpsilon(), 1e-6);
    EXPECT_TRUE(cache->GetKeepTrailingEmptyValues());
    EXPECT_TRUE(cache->GetDeleteFileOnDestroy());

    std::unique_ptr<IDataStorage> texts(
        Repository()->CreateBufferDataStorage(ZData::BufferStorageType::Text, 0, 1e-9, false, false));
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->GetStorageType(), IDataStorage::StorageType::Text);

    // The cast yields a type the factory does not build; it answers null and does not fall back to
    // numbers or text.
    EXPECT_EQ(Repository()->CreateBufferDataStorage(ZData::BufferStorageType::Enum(2), 0, 1e-9, false, false),
              nullptr);
}

TEST_F(StorageFactoryTest, StoragesLikeAnotherAreEmptyWithTheSameShape)
{
    std::unique_ptr<IDataStorage> numbers(
        Repository()->CreateBufferDataStorage(ZData::BufferStorageType::Numbers, 0, 1e-6, true, false));
    // 1500 values outgrow the initial 12000 bytes, so the size of the new storage shows whether it
    // was taken from the source or from the default.
    for (int i = 0; i < 1500; ++i)
        numbers->AddData(ZDataValue(double(i)));
    std::unique_ptr<IDataStorage> like(Repository()->CreateDataStorageFromStorage(numbers.get()));
    auto* cache = dynamic_cast<ZDataCache*>(like.get());
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->GetDataSize(), 0u);
    // No values are copied, yet room for as many as the source holds is mapped: 1500 * 12 = 18000
    // bytes.
    EXPECT_EQ(cache->GetMappedBytes(), 1500u * 12);
    EXPECT_EQ(cache->GetEpsilon(), 1e-6);
    EXPECT_TRUE(cache->GetKeepTrailingEmptyValues());

    std::unique_ptr<IDataStorage> range(Repository()->CreateRangeDataStorage(0.0, 10.0, 100u));
    // A range is described by its begin, end and step count, so these must carry over, unlike the
    // values of a buffer.
    std::unique_ptr<IDataStorage> rangeLike(Repository()->CreateDataStorageFromStorage(range.get()));
    auto* model = dynamic_cast<ZModelRangeCache*>(rangeLike.get());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetBegin(), 0.0);
    EXPECT_EQ(model->GetEnd(), 10.0);
    EXPECT_EQ(model->GetSteps(), 100u);

    std::unique_ptr<IDataStorage> interval(Repository()->CreateIntervalDataStorage(0.05));
    std::unique_ptr<IDataStorage> intervalLike(Repository()->CreateDataStorageFromStorage(interval.get()));
    ASSERT_TRUE(intervalLike);
    EXPECT_EQ(intervalLike->GetStorageType(), IDataStorage::StorageType::Interval);
    EXPECT_EQ(intervalLike->GetRegularInterval(), 0.05);

    std::unique_ptr<IDataStorage> index(Repository()->CreateIndexDataStorage());
    std::unique_ptr<IDataStorage> indexLike(Repository()->CreateDataStorageFromStorage(index.get()));
    ASSERT_TRUE(indexLike);
    EXPECT_EQ(indexLike->GetStorageType(), IDataStorage::StorageType::Index);

    // With no storage to imitate the result is null, so callers have to check for it.
    EXPECT_EQ(Repository()->CreateDataStorageFromStorage(nullptr), nullptr);
}
