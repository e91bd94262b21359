#pragma once
#include "ZIndexCache.h"
#include "ZAttributeExceptionList.h"

// The x column of a model: evenly spaced values from a begin to an end, computed and never stored.
// Number writes are accepted and ignored; exclusions live in the exception list.
class ZModelRangeCache : public ZGeneratedStorage
{
public:
    ZModelRangeCache();
    ZModelRangeCache(double begin, double end, unsigned int steps);
    ZModelRangeCache(double begin, double end, double increment);
    // Just the two values begin and end.
    ZModelRangeCache(double begin, double end);

    // "ModelRangeCacheBegin", "ModelRangeCacheEnd", "ModelRangeCacheSteps", "ModelRangeCacheInc",
    // "CacheEpsilon" and, when marks exist, the child "AttributeExceptionList".
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    int GetStorageType() override;
    bool IsGeneratedStorage() override;
    bool HasRegularInterval() override;
    double GetRegularInterval() override;
    bool IsSortedAscending() override;
    double GetEpsilon() override;
    Result SetEpsilon(double epsilon) override;
    IDataStorage* Clone() override;
    Result ClearCache() override;
    unsigned int GetDataSize() override;
    unsigned int GetNonPreviewDataSize() override;

    Result GetDataAtIndex(ZDataIndex index, ZDataValue& value) override;
    Result GetDataRangeAtIndex(ZDataIndex first, unsigned int& count, QVector<ZDataValue>& values) override;
    using ZGeneratedStorage::GetDataAtIndex;
    using ZGeneratedStorage::GetDataRangeAtIndex;
    // The text overloads keep the interface's answers.
    using IDataStorage::AddData;
    using IDataStorage::AddDataRange;
    using IDataStorage::GetIndexOfAnyData;
    using IDataStorage::GetIndexOfData;
    using IDataStorage::InsertDataAtIndex;
    using IDataStorage::ModifyDataAtIndex;
    ZDataIndex GetIndexOfData(const ZDataValue& value) override;
    ZDataIndex GetIndexOfAnyData(const ZDataValue& value) override;
    ZDataIndex GetNearestIndexOfAnyData(const ZDataValue& value, bool roundUp, bool limitToSize) override;

    Result AddData(const ZDataValue& value) override;
    Result AddDataRange(QVector<ZDataValue>& values) override;
    Result AddRawDataRange(double* begin, double* end, int count, int stride,
                           unsigned int attributes) override;
    Result InsertDataAtIndex(ZDataIndex index, const ZDataValue& value) override;
    Result SetIntervalEndValue(const ZDataValue& endValue, bool markPreview) override;
    Result ModifyDataAtIndex(ZDataIndex index, const ZDataValue& value) override;
    Result ModifyDataRangeAtIndex(ZDataIndex first, QVector<ZDataValue>& values) override;
    Result DeleteDataAtIndex(ZDataIndex index) override;
    Result DeleteDataRange(ZDataIndex first, ZDataIndex last) override;
    Result ExcludeDataRange(ZDataIndex first, unsigned int count,
                            QVector<IncludeExcludeRecoveryRec>& records) override;
    Result IncludeDataRange(ZDataIndex first, unsigned int count,
                            QVector<IncludeExcludeRecoveryRec>& records) override;
    bool HasExcludedData() override;
    bool HasExcludedDataInRange(ZDataIndex first, ZDataIndex last) override;
    bool HasNonExcludedDataInRange(ZDataIndex first, ZDataIndex last) override;

    // The value at the last index: end itself when the computed one lies within epsilon of it.
    Result GetDataAtLastIndex(ZDataValue& value);

    double GetBegin() const { return mBegin; }
    double GetEnd() const { return mEnd; }
    double GetIncrement() const { return mIncrement; }
    unsigned int GetSteps() const { return mSteps; }
    bool IsDegenerate() const { return mDegenerate; }
    const ZAttributeExceptionList& GetAttributeExceptions() const { return mMarks; }

private:
    double BeginOf(unsigned int index) const;

    double mBegin = 0.0;
    double mEnd = 0.0;
    double mIncrement = 0.0;
    unsigned int mSteps = 0;
    double mEpsilon = 0.0;
    bool mDegenerate = false;
    ZAttributeExceptionList mMarks;
};
