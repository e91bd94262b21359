#pragma once
#include "ISavable.h"
#include "IncludeExcludeRecoveryRec.h"
#include "ZDataError.h"
#include "ZDataIndex.h"
#include "ZDataValue.h"
#include "ZDataValueRunVisitor.h"
#include "ZStringValue.h"

#include <QVector>

// One column of values. Storages never throw and do no locking: the owning data set's lock covers them.
//
// Every operation has the answer of a storage that does not support it (InvalidOperation, NoDataIndex,
// false, or "none": no effect and NoError); each storage class overrides what it supports.
// Reads that are refused leave their output empty.
class IDataStorage : public ISavable
{
public:
    typedef ZData::DataError::Enum Result;
    typedef ZData::ZDataIndex ZDataIndex;

    // Answer of GetStorageType, saved as "StorageType" of a segment's storage element. No class answers 3.
    struct StorageType
    {
        enum Enum : int
        {
            Number = 0,
            Interval = 1,
            ModelRange = 2,
            Index = 4,
            Evaluation = 5,
            Reference = 6,
            Text = 7
        };
    };

    ~IDataStorage() override = default;

    // Save/Open come from ISavable; the caller writes "StorageType".

    virtual int GetStorageType() = 0;
    virtual bool IsGeneratedStorage();
    virtual bool IsStringStorage();
    virtual bool HasRegularInterval();
    virtual double GetRegularInterval();
    virtual bool IsSortedAscending();
    // Both report the first and last index touched, NoDataIndex when none.
    virtual Result ConvertAllPreviewDataToKeptData(unsigned int& first, unsigned int& last);
    virtual Result DeleteAllPreviewData(unsigned int& first, unsigned int& last);
    virtual double GetEpsilon() = 0;
    virtual Result SetEpsilon(double epsilon) = 0;
    // A new storage of the same class with the same values, owned by the caller; null when the class
    // cannot be cloned.
    virtual IDataStorage* Clone() = 0;
    virtual Result ClearCache() = 0;
    virtual Result SetDataCount(unsigned int count);
    virtual unsigned int GetDataSize() = 0;
    virtual unsigned int GetNonPreviewDataSize();

    virtual Result GetDataAtIndex(ZDataIndex index, ZDataValue& value);
    virtual Result GetDataAtIndex(ZDataIndex index, ZStringValue& value);
    // count is cut to the values that exist and the vector resized to it.
    virtual Result GetDataRangeAtIndex(ZDataIndex first, unsigned int& count, QVector<ZDataValue>& values);
    virtual Result GetDataRangeAtIndex(ZDataIndex first, unsigned int& count, QVector<ZStringValue>& values);
    // Lends values first .. first + count - 1 as GetDataRangeAtIndex reads them, where they lie; false when
    // some of them cannot be lent (see ZData::IDataRead::LendDataRange).
    virtual bool LendDataRange(ZDataIndex first, unsigned int count, const ZDataValueRunVisitor& visit);
    virtual ZDataIndex GetIndexOfData(const ZDataValue& value);
    virtual ZDataIndex GetIndexOfData(const ZStringValue& value);
    // As GetIndexOfData, but a computed storage may answer an index beyond its size.
    virtual ZDataIndex GetIndexOfAnyData(const ZDataValue& value);
    virtual ZDataIndex GetIndexOfAnyData(const ZStringValue& value);
    virtual ZDataIndex GetNearestIndexOfAnyData(const ZDataValue& value, bool roundUp, bool limitToSize);
    // In a sorted storage: the index of the value (found true) or where it would be inserted.
    virtual ZDataIndex FindIndexForValue(const ZDataValue& value, bool& found);

    virtual Result AddData(const ZDataValue& value);
    virtual Result AddData(const ZStringValue& value);
    virtual Result AddDataRange(QVector<ZDataValue>& values);
    virtual Result AddDataRange(QVector<ZStringValue>& values);
    // Plain numbers from begin up to (not including) end, every stride-th double, each stored as a real
    // value with the given flags.
    virtual Result AddRawDataRange(double* begin, double* end, int count, int stride,
                                   unsigned int attributes);
    // The number of values AddRawDataRange takes from the buffer (stride > 0): the buffer, not the
    // caller's count, says how many there are.
    static quint64 RawValueCount(const double* begin, const double* end, int stride)
    {
        if (!begin || end <= begin || stride <= 0)
            return 0;
        // Intake passes pairs: no division for them.
        if (stride == 2)
            return (quint64(end - begin) + 1) / 2;
        return (quint64(end - begin) + quint64(stride) - 1) / quint64(stride);
    }
    virtual Result InsertDataAtIndex(ZDataIndex index, const ZDataValue& value);
    virtual Result InsertDataAtIndex(ZDataIndex index, const ZStringValue& value);
    virtual Result InsertDataRangeAtIndex(ZDataIndex index, QVector<ZDataValue>& values);
    virtual Result InsertDataRangeAtIndex(ZDataIndex index, QVector<ZStringValue>& values);
    virtual Result SetIntervalEndValue(const ZDataValue& endValue, bool markPreview);
    virtual Result ModifyDataAtIndex(ZDataIndex index, const ZDataValue& value);
    virtual Result ModifyDataAtIndex(ZDataIndex index, const ZStringValue& value);
    virtual Result ModifyDataRangeAtIndex(ZDataIndex first, QVector<ZDataValue>& values);
    virtual Result OffsetValues(double offset);
    virtual bool CanOffsetValues();
    virtual double GetCurrentValueOffset();
    virtual Result DeleteDataAtIndex(ZDataIndex index);
    // last is inclusive.
    virtual Result DeleteDataRange(ZDataIndex first, ZDataIndex last);
    virtual Result EvaluateAt(const ZDataValue& x, ZDataValue& result);
    // Appends one record per maximal run of indexes whose mark actually changed.
    virtual Result ExcludeDataRange(ZDataIndex first, unsigned int count,
                                    QVector<IncludeExcludeRecoveryRec>& records);
    virtual Result IncludeDataRange(ZDataIndex first, unsigned int count,
                                    QVector<IncludeExcludeRecoveryRec>& records);
    virtual bool HasExcludedData();
    // last inclusive; false when last < first or last is NoDataIndex.
    virtual bool HasExcludedDataInRange(ZDataIndex first, ZDataIndex last);
    virtual bool HasNonExcludedDataInRange(ZDataIndex first, ZDataIndex last);
};
