#pragma once
#include "ISavable.h"
#include "IncludeExcludeRecoveryRec.h"
#include "ZDataIndex.h"
#include "ZDataValue.h"

#include <QVector>

#include <vector>

// Sparse flags of a computed column: one record per index whose flags are not none, sorted by index.
// Computed storages ask it for the flags of the values they compute and hand it every edit so that the
// marks follow the values.
class ZAttributeExceptionList : public ISavable
{
public:
    struct Record
    {
        unsigned int index;
        unsigned int attributes; // flag bits only, the state byte is always 0
    };

    ZAttributeExceptionList() = default;
    ZAttributeExceptionList(const ZAttributeExceptionList&) = default;
    ZAttributeExceptionList& operator=(const ZAttributeExceptionList&) = default;
    ~ZAttributeExceptionList() override;

    // One "AttributeExceptionRecord" child per record; the owner creates the "AttributeExceptionList"
    // element.
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    void Clear();
    // last inclusive; one recovery record per maximal run whose exclusion mark changed.
    void Exclude(unsigned int first, unsigned int last, QVector<IncludeExcludeRecoveryRec>& records);
    void Include(unsigned int first, unsigned int last, QVector<IncludeExcludeRecoveryRec>& records);
    void CleanOutEmptyItems();
    bool HasExcludedValue(unsigned int first, unsigned int last) const;
    bool HasNonExcludedValue(unsigned int first, unsigned int last) const;
    // Clears the preview flag of the first run of records carrying it and reports its index range.
    void RemoveAllPreviewAttributes(unsigned int& first, unsigned int& last);
    void ApplyAttributes(unsigned int index, ZDataValue& value) const;
    void ApplyAttributes(unsigned int first, QVector<ZDataValue>& values) const;
    void StoreAttributes(unsigned int index, const ZDataValue& value);
    void StoreAttributes(unsigned int first, QVector<ZDataValue>& values);
    // Sets exactly these flags on every index first .. last (0 removes the records).
    void StoreAttributes(unsigned int first, unsigned int last, unsigned int attributes);
    // The records behind a deleted range move down with their values.
    void DeleteDataAttributeRange(unsigned int first, unsigned int last);
    // The records at or after index move up by count with their values.
    void AdjustIndexesForDataCacheInsertion(unsigned int index, unsigned int count);

    bool HasRecords() const { return !mRecords.empty(); }
    unsigned int GetRecordCount() const { return unsigned(mRecords.size()); }
    const std::vector<Record>& GetRecords() const { return mRecords; }
    unsigned int GetFirstIndex() const { return mFirstIndex; }
    unsigned int GetLastIndex() const { return mLastIndex; }
    unsigned int GetPreviewCount() const { return mPreviewCount; }
    // The flags of one index, 0 when it has no record.
    unsigned int GetAttributes(unsigned int index) const;

private:
    std::vector<Record>::iterator LowerBound(unsigned int index);
    std::vector<Record>::const_iterator LowerBound(unsigned int index) const;
    void SetExactBounds();
    void RecountPreview();
    // Replace, remove or insert the record of one index at or after pos; returns the position after it.
    size_t StoreAt(size_t pos, unsigned int index, unsigned int flags);

    std::vector<Record> mRecords;
    unsigned int mFirstIndex = ZData::NoDataIndex;
    unsigned int mLastIndex = ZData::NoDataIndex;
    unsigned int mPreviewCount = 0;
};
