/*
 * Gives the fallback behaviour that concrete storages inherit for operations they do not override.
 * Refused reads clear their outputs first, refused writes leave their arguments alone, and
 * searches answer NoDataIndex. A few operations report NoError although nothing happens, so their
 * code alone does not prove an effect. Apart from GetNonPreviewDataSize, which asks the concrete
 * class for its size, no function here depends on the stored values.
 */
#include "IDataStorage.h"

using ZData::DataError;

bool IDataStorage::IsGeneratedStorage()
{
    return false;
}

bool IDataStorage::IsStringStorage()
{
    return false;
}

bool IDataStorage::HasRegularInterval()
{
    return false;
}

double IDataStorage::GetRegularInterval()
{
    // Goes with the false answer of HasRegularInterval and is not a usable spacing; a class that
    // overrides one needs to override the other.
    return 0.0;
}

bool IDataStorage::IsSortedAscending()
{
    return false;
}

IDataStorage::Result IDataStorage::ConvertAllPreviewDataToKeptData(unsigned int& first, unsigned int& last)
{
    // Having no preview data counts as success, and the two indexes tell the caller that no row
    // was touched.
    first = last = ZData::NoDataIndex;
    return DataError::NoError;
}

IDataStorage::Result IDataStorage::DeleteAllPreviewData(unsigned int& first, unsigned int& last)
{
    first = last = ZData::NoDataIndex;
    return DataError::NoError;
}

IDataStorage::Result IDataStorage::SetDataCount(unsigned int)
{
    // The count is ignored, so success here does not mean that the size has changed.
    return DataError::NoError;
}

unsigned int IDataStorage::GetNonPreviewDataSize()
{
    // Treats every value as kept. A storage that holds preview values has to override this, or
    // they would be counted too.
    return GetDataSize();
}

IDataStorage::Result IDataStorage::GetDataAtIndex(ZDataIndex, ZDataValue& value)
{
    // Emptied so that a variable reused across reads cannot show an earlier row's value after a
    // refusal.
    value.SetEmpty();
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::GetDataAtIndex(ZDataIndex, ZStringValue& value)
{
    value.SetEmpty();
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::GetDataRangeAtIndex(ZDataIndex, unsigned int& count,
                                                       QVector<ZDataValue>& values)
{
    // count is both request and answer: a caller asking for 100 values gets 0 back with an empty
    // vector, so a loop bounded by either does nothing.
    count = 0;
    values.clear();
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::GetDataRangeAtIndex(ZDataIndex, unsigned int& count,
                                                       QVector<ZStringValue>& values)
{
    count = 0;
    values.clear();
    return DataError::InvalidOperation;
}

bool IDataStorage::LendDataRange(ZDataIndex, unsigned int, const ZDataValueRunVisitor&)
{
    // The visitor is never called, so a caller that falls back to reading has no partly lent range
    // to undo.
    return false;
}

IDataStorage::ZDataIndex IDataStorage::GetIndexOfData(const ZDataValue&)
{
    return ZData::NoDataIndex;
}

IDataStorage::ZDataIndex IDataStorage::GetIndexOfData(const ZStringValue&)
{
    return ZData::NoDataIndex;
}

IDataStorage::ZDataIndex IDataStorage::GetIndexOfAnyData(const ZDataValue&)
{
    return ZData::NoDataIndex;
}

IDataStorage::ZDataIndex IDataStorage::GetIndexOfAnyData(const ZStringValue&)
{
    return ZData::NoDataIndex;
}

IDataStorage::ZDataIndex IDataStorage::GetNearestIndexOfAnyData(const ZDataValue&, bool, bool)
{
    return ZData::NoDataIndex;
}

IDataStorage::ZDataIndex IDataStorage::FindIndexForValue(const ZDataValue&, bool& found)
{
    // Set explicitly so that the caller never tests an unset flag. The index returned is no
    // insertion position here.
    found = false;
    return ZData::NoDataIndex;
}

IDataStorage::Result IDataStorage::AddData(const ZDataValue&)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::AddData(const ZStringValue&)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::AddDataRange(QVector<ZDataValue>&)
{
    // The vector is left as it was, although the non-const reference would allow changes.
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::AddDataRange(QVector<ZStringValue>&)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::AddRawDataRange(double*, double*, int, int, unsigned int)
{
    // Neither pointer is read, so even a null buffer just gets the refusal.
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::InsertDataAtIndex(ZDataIndex, const ZDataValue&)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::InsertDataAtIndex(ZDataIndex, const ZStringValue&)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::InsertDataRangeAtIndex(ZDataIndex, QVector<ZDataValue>&)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::InsertDataRangeAtIndex(ZDataIndex, QVector<ZStringValue>&)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::SetIntervalEndValue(const ZDataValue&, bool)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::ModifyDataAtIndex(ZDataIndex, const ZDataValue&)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::ModifyDataAtIndex(ZDataIndex, const ZStringValue&)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::ModifyDataRangeAtIndex(ZDataIndex, QVector<ZDataValue>&)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::OffsetValues(double)
{
    // Success without effect: ask CanOffsetValues, which answers false here, to learn whether an
    // offset would be applied.
    return DataError::NoError;
}

bool IDataStorage::CanOffsetValues()
{
    return false;
}

double IDataStorage::GetCurrentValueOffset()
{
    return 0.0;
}

IDataStorage::Result IDataStorage::DeleteDataAtIndex(ZDataIndex)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::DeleteDataRange(ZDataIndex, ZDataIndex)
{
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::EvaluateAt(const ZDataValue&, ZDataValue& result)
{
    // Cleared for the same reason as in the indexed reads: a refusal must not leave an old result
    // behind.
    result.SetEmpty();
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::ExcludeDataRange(ZDataIndex, unsigned int,
                                                    QVector<IncludeExcludeRecoveryRec>&)
{
    // Nothing is appended, so records gathered from earlier calls stay intact.
    return DataError::InvalidOperation;
}

IDataStorage::Result IDataStorage::IncludeDataRange(ZDataIndex, unsigned int,
                                                    QVector<IncludeExcludeRecoveryRec>&)
{
    return DataError::InvalidOperation;
}

bool IDataStorage::HasExcludedData()
{
    return false;
}

bool IDataStorage::HasExcludedDataInRange(ZDataIndex, ZDataIndex)
{
    return false;
}

bool IDataStorage::HasNonExcludedDataInRange(ZDataIndex, ZDataIndex)
{
    // Also false, like the query for excluded data, so a false here does not mean that the range
    // is excluded. A storage with exclusion marks must override both.
    return false;
}
