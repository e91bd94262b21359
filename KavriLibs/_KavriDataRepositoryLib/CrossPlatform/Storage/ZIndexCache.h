/*
 * Declares a column whose values are computed from the row index, leaving the row count as its
 * whole state. Reads answer the index as a number, searches turn a number back into an index, and
 * edits can only change how many rows there are. Text reads come from the base class, which routes
 * them through the number reads.
 */
#pragma once
#include "ZGeneratedStorage.h"

// The row-number column: value i is i itself.
class ZIndexCache : public ZGeneratedStorage
{
public:
    ZIndexCache() = default;

    // "CacheDataCount"; opening also takes "DataCacheDataSize".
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
    // Sets the count directly, without the limit check of SetSize; an unsigned count cannot exceed
    // NoDataIndex anyway.
    Result SetDataCount(unsigned int count) override;
    unsigned int GetDataSize() override;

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
    // Answers the row a number would have, whether or not the column is long enough to hold it.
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

private:
    // Takes 64 bits so that callers can pass an unwrapped sum; fails without changing the count.
    Result SetSize(quint64 size);

    // Rows held; valid indexes run from 0 to mSize - 1.
    unsigned int mSize = 0;
};
