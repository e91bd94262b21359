#pragma once
#include "ZIndexCache.h"
#include "ZAttributeExceptionList.h"
#include "ZDataCache.h"

// Evenly spaced values that are computed, not stored: value i is start + i × interval. Takes the same
// edits as a stored column; flags live in the exception list.
class ZIntervalCache : public ZGeneratedStorage
{
public:
    ZIntervalCache();
    explicit ZIntervalCache(double interval);

    // "CacheDataCount", "IntervalCacheStartValue", "IntervalCacheInterval", "CacheNumSigDigits",
    // "CacheEpsilon" and, when marks exist, the child "AttributeExceptionList".
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    int GetStorageType() override;
    bool IsGeneratedStorage() override;
    bool HasRegularInterval() override;
    double GetRegularInterval() override;
    bool IsSortedAscending() override;
    Result ConvertAllPreviewDataToKeptData(unsigned int& first, unsigned int& last) override;
    Result DeleteAllPreviewData(unsigned int& first, unsigned int& last) override;
    double GetEpsilon() override;
    Result SetEpsilon(double epsilon) override;
    IDataStorage* Clone() override;
    Result ClearCache() override;
    Result SetDataCount(unsigned int count) override;
    unsigned int GetDataSize() override;
    unsigned int GetNonPreviewDataSize() override;

    Result GetDataAtIndex(ZDataIndex index, ZDataValue& value) override;
    Result GetDataRangeAtIndex(ZDataIndex first, unsigned int& count, QVector<ZDataValue>& values) override;
    // Only a range without marks: its values differ in nothing but their number.
    bool LendDataRange(ZDataIndex first, unsigned int count, const ZDataValueRunVisitor& visit) override;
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
    ZDataIndex FindIndexForValue(const ZDataValue& value, bool& found) override;

    Result AddData(const ZDataValue& value) override;
    Result AddDataRange(QVector<ZDataValue>& values) override;
    Result AddRawDataRange(double* begin, double* end, int count, int stride,
                           unsigned int attributes) override;
    Result InsertDataAtIndex(ZDataIndex index, const ZDataValue& value) override;
    Result SetIntervalEndValue(const ZDataValue& endValue, bool markPreview) override;
    Result ModifyDataAtIndex(ZDataIndex index, const ZDataValue& value) override;
    Result ModifyDataRangeAtIndex(ZDataIndex first, QVector<ZDataValue>& values) override;
    Result OffsetValues(double offset) override;
    bool CanOffsetValues() override;
    // The user's offset, kept apart from the start that OffsetValues moves.
    double GetCurrentValueOffset() override;
    void SetValueOffset(double offset);
    Result DeleteDataAtIndex(ZDataIndex index) override;
    Result DeleteDataRange(ZDataIndex first, ZDataIndex last) override;
    Result ExcludeDataRange(ZDataIndex first, unsigned int count,
                            QVector<IncludeExcludeRecoveryRec>& records) override;
    Result IncludeDataRange(ZDataIndex first, unsigned int count,
                            QVector<IncludeExcludeRecoveryRec>& records) override;
    bool HasExcludedData() override;
    bool HasExcludedDataInRange(ZDataIndex first, ZDataIndex last) override;
    bool HasNonExcludedDataInRange(ZDataIndex first, ZDataIndex last) override;

    // A stored copy of the values (flags included), for when the regular spacing must go. Owned by the
    // caller; null when its file cannot be made.
    virtual ZDataCache* ToDataCache();
    // Empties the storage and sets a new interval.
    virtual void SetInterval(double interval);

    // True when the value lies on the grid (or the storage has no start yet).
    bool IsValidValue(const ZDataValue& value);
    // The grid index at or just below the value, NoDataIndex when there is none.
    ZDataIndex GetIndexFromData(const ZDataValue& value);

    double GetInterval() const { return mInterval; }
    const ZDataValue& GetStartValue() const { return mStartValue; }
    int GetNumberOfSignificantDigits() const { return mSignificantDigits; }
    const ZAttributeExceptionList& GetAttributeExceptions() const { return mMarks; }

private:
    double StartNumber() const;
    // The start as reads see it.
    double ReadStart() const;
    double GridValue(unsigned int index) const;
    Result GrowBy(quint64 count);

    ZDataValue mStartValue;
    double mInterval = 0.0;
    unsigned int mSize = 0;
    int mSignificantDigits = 0;
    double mEpsilon = 0.0;
    double mValueOffset = 0.0;
    ZAttributeExceptionList mMarks;
};
