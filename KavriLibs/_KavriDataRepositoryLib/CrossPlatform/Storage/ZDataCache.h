#pragma once
#include "ZStorageCacheBase.h"

// Stored numbers: one 12-byte record per value. Tracks whether the values are sorted (so an x column
// is searched by binary search), how many are not previews, and an offset added on reading.
class ZDataCache : public ZStorageCacheBase
{
public:
    enum SortState : unsigned int
    {
        SortUnknown = 0,
        Unsorted = 1,
        StrictlyAscending = 2,
        StrictlyDescending = 3
    };

    ZDataCache();
    explicit ZDataCache(bool keepTrailingEmptyValues);

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    int GetStorageType() override;
    bool IsSortedAscending() override;
    Result ConvertAllPreviewDataToKeptData(unsigned int& first, unsigned int& last) override;
    Result DeleteAllPreviewData(unsigned int& first, unsigned int& last) override;
    IDataStorage* Clone() override;
    Result ClearCache() override;
    unsigned int GetNonPreviewDataSize() override;

    Result GetDataAtIndex(ZDataIndex index, ZDataValue& value) override;
    Result GetDataAtIndex(ZDataIndex index, ZStringValue& value) override;
    Result GetDataRangeAtIndex(ZDataIndex first, unsigned int& count, QVector<ZDataValue>& values) override;
    Result GetDataRangeAtIndex(ZDataIndex first, unsigned int& count, QVector<ZStringValue>& values) override;
    bool LendDataRange(ZDataIndex first, unsigned int count, const ZDataValueRunVisitor& visit) override;
    ZDataIndex GetIndexOfData(const ZDataValue& value) override;
    ZDataIndex GetIndexOfAnyData(const ZDataValue& value) override;
    ZDataIndex GetNearestIndexOfAnyData(const ZDataValue& value, bool roundUp, bool limitToSize) override;
    ZDataIndex FindIndexForValue(const ZDataValue& value, bool& found) override;

    Result AddData(const ZDataValue& value) override;
    Result AddData(const ZStringValue& value) override;
    Result AddDataRange(QVector<ZDataValue>& values) override;
    Result AddRawDataRange(double* begin, double* end, int count, int stride,
                           unsigned int attributes) override;
    Result InsertDataAtIndex(ZDataIndex index, const ZDataValue& value) override;
    Result InsertDataAtIndex(ZDataIndex index, const ZStringValue& value) override;
    Result InsertDataRangeAtIndex(ZDataIndex index, QVector<ZDataValue>& values) override;
    Result ModifyDataAtIndex(ZDataIndex index, const ZDataValue& value) override;
    Result ModifyDataAtIndex(ZDataIndex index, const ZStringValue& value) override;
    Result ModifyDataRangeAtIndex(ZDataIndex first, QVector<ZDataValue>& values) override;
    Result OffsetValues(double offset) override;
    bool CanOffsetValues() override;
    double GetCurrentValueOffset() override;
    Result DeleteDataAtIndex(ZDataIndex index) override;
    Result DeleteDataRange(ZDataIndex first, ZDataIndex last) override;
    Result ExcludeDataRange(ZDataIndex first, unsigned int count,
                            QVector<IncludeExcludeRecoveryRec>& records) override;
    Result IncludeDataRange(ZDataIndex first, unsigned int count,
                            QVector<IncludeExcludeRecoveryRec>& records) override;
    bool HasExcludedData() override;
    bool HasExcludedDataInRange(ZDataIndex first, ZDataIndex last) override;
    bool HasNonExcludedDataInRange(ZDataIndex first, ZDataIndex last) override;

    Result RemoveStorage(bool deleteFile) override;
    ZStorageCacheBase* CreateLikeCache() override;
    void DeleteTrailingEmptyValues() override;

    void CheckSort();
    bool CheckSortedAscending();
    bool BinarySearch(const ZDataValue& value, unsigned int& index);
    // Bring size, write position and counts up to date after records were written straight into the
    // mapping.
    void ReviewExistingRawDataBytesAfterWrite(unsigned int count);
    void ReviewNewRawDataBytesAfterWrite(unsigned char* begin, unsigned char* end);

    // Copies count stored records (no offset) of another storage from fromIndex, byte for byte. Append
    // writes them through this storage's block file from the other's mapping; insert reads them from the
    // other's block file into this mapping before index. Either way the kernel moves the pages that are
    // new to one side, without a page fault for each.
    Result AppendRawRecordsOf(const ZDataCache& from, ZDataIndex fromIndex, unsigned int count);
    Result InsertRawRecordsOf(ZDataIndex index, const ZDataCache& from, ZDataIndex fromIndex,
                              unsigned int count);
    // The stored record at index, null at or past the size; valid until the next change.
    const unsigned char* GetRecordAddress(ZDataIndex index) const;
    // For records rewritten in place: count the preview records before, and hand the count over after.
    unsigned int CountPreviewRecords(ZDataIndex first, unsigned int count) const;
    void ReviewOverwrittenRawDataBytesAfterWrite(ZDataIndex first, unsigned int count,
                                                 unsigned int previewsBefore);

    SortState GetSortState() const { return SortState(mSortState); }
    // The first byte of the mapping, for callers that write records in place (null when unmapped).
    unsigned char* GetMappingStart() const { return mMapStart; }

private:
    // Makes room for count records of `from` before index and has fill(slot, byteOffset, bytes) write
    // them, into the mapping or the file. A refused fill leaves the storage as it was.
    template <typename Fill>
    Result InsertRecordsWith(ZDataIndex index, const ZDataCache& from, ZDataIndex fromIndex,
                             unsigned int count, Fill fill);
    // Preview records among count from first, trusting a count that says there are none.
    unsigned int KnownPreviewRecords(ZDataIndex first, unsigned int count) const;
    unsigned int AttributesAt(unsigned int index) const;
    double RawValueAt(unsigned int index) const;
    void ReadRecord(unsigned int index, ZDataValue& value) const;
    void WriteRecord(unsigned char* slot, const ZDataValue& value);
    void SetAttributesAt(unsigned int index, unsigned int attributes);
    Result ChangeExclusion(ZDataIndex first, unsigned int count, bool exclude,
                           QVector<IncludeExcludeRecoveryRec>& records);
    bool FindInRange(ZDataIndex first, ZDataIndex last, bool excluded);
    void RecountNonPreview();
    // A live column is searched after every block: its known order survives appends and deletes
    // instead of being walked again.
    void KeepSortStateAfterAppend(unsigned int oldSize);
    void KeepSortStateAfterDelete();
    // True when the first oldSize records are known to be strictly ordered; `last` is the last one.
    bool OrderedBeforeAppend(unsigned int oldSize, double& last) const;
    void KeepSortState(bool kept);

    double mValueOffset = 0.0;
    unsigned int mSortState = SortUnknown;
    bool mInTrailingDelete = false;
    unsigned int mNonPreviewCount = 0;
};
