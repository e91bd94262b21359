#pragma once
#include "ISavable.h"
#include "IncludeExcludeRecoveryRec.h"
#include "ZDataIndex.h"
#include "ZDataValue.h"

#include <QVector>

#include <vector>

// Sparse flags of a computed column, kept as runs: one record per maximal range of consecutive indexes
// that carry the same flags (none for indexes without flags), sorted by index. Computed storages ask it
// for the flags of the values they compute and hand it every edit so that the marks follow the values.
// Runs keep an exclusion of millions of rows as small as one of a single row.
class ZAttributeExceptionList : public ISavable
{
public:
    struct Run
    {
        unsigned int first;
        unsigned int last;       // inclusive
        unsigned int attributes; // flag bits only, the state byte is always 0, never 0 itself
    };

    ZAttributeExceptionList() = default;
    ZAttributeExceptionList(const ZAttributeExceptionList&) = default;
    ZAttributeExceptionList& operator=(const ZAttributeExceptionList&) = default;
    ~ZAttributeExceptionList() override;

    // One "AttributeExceptionRecord" child per marked index; the owner creates the "AttributeExceptionList"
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

    bool HasRecords() const { return !mRuns.empty(); }
    // The number of marked indexes.
    quint64 GetRecordCount() const;
    const std::vector<Run>& GetRuns() const { return mRuns; }
    unsigned int GetFirstIndex() const { return mFirstIndex; }
    unsigned int GetLastIndex() const { return mLastIndex; }
    unsigned int GetPreviewCount() const { return mPreviewCount; }
    // The flags of one index, 0 when it has no record.
    unsigned int GetAttributes(unsigned int index) const;

private:
    // The first run that ends at or after index.
    std::vector<Run>::const_iterator FirstEndingAtOrAfter(unsigned int index) const;
    void SetExactBounds();
    void RecountPreview();
    // Gives every index first .. last the flags newFlags(part first, part last, old flags) answers, part
    // by part (the runs and the gaps between them), and keeps the runs maximal. Returns the change in the
    // number of indexes that carry the preview flag.
    template <typename NewFlags> qint64 Rewrite(unsigned int first, unsigned int last, NewFlags newFlags);
    // Joins neighbouring runs of equal flags between the two positions.
    void MergeAround(size_t from, size_t to);

    std::vector<Run> mRuns;
    unsigned int mFirstIndex = ZData::NoDataIndex;
    unsigned int mLastIndex = ZData::NoDataIndex;
    unsigned int mPreviewCount = 0;
};
