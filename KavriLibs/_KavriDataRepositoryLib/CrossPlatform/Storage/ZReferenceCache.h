#pragma once
#include "ZStorageCacheBase.h"
#include <algorithm>
#include <cstddef>

namespace ZData
{
class IDataRead;
}

// Number records that are either plain values or references (attribute bit 0x200, the number a row of
// the source column). Reads resolve references through the source, so the storage follows later edits
// of the source. Lives only as long as its input: never saved, never cloned.
class ZReferenceCache : public ZStorageCacheBase
{
public:
    explicit ZReferenceCache(ZData::IDataRead* source);

    ZData::IDataRead* GetSource() const { return mSource; }
    void SetSource(ZData::IDataRead* source) { mSource = source; }

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    int GetStorageType() override;
    IDataStorage* Clone() override;
    unsigned int GetNonPreviewDataSize() override;

    using ZStorageCacheBase::AddData;
    using ZStorageCacheBase::AddDataRange;
    using ZStorageCacheBase::GetDataAtIndex;
    using ZStorageCacheBase::GetDataRangeAtIndex;

    Result GetDataAtIndex(ZDataIndex index, ZDataValue& value) override;
    Result GetDataRangeAtIndex(ZDataIndex first, unsigned int& count, QVector<ZDataValue>& values) override;
    // A run of references lends the source's rows; records without a reference lend themselves.
    bool LendDataRange(ZDataIndex first, unsigned int count, const ZDataValueRunVisitor& visit) override;
    Result AddData(const ZDataValue& value) override;
    Result AddDataRange(QVector<ZDataValue>& values) override;
    Result AddDataRange(const ZDataValue* values, std::size_t count);
    // References to source rows firstRow, firstRow + 1, ..., one for each of `values`, which only lend
    // their preview flags.
    Result AddReferencesToRows(unsigned int firstRow, const ZDataValue* values, std::size_t count);
    Result DeleteDataRange(ZDataIndex first, ZDataIndex last) override;

    // The source row of the nearest reference at or around index, -1 (NoDataIndex) when none.
    ZDataIndex GetReferenceIndexAtIndex(unsigned int index, bool forward);
    // The storage index of the last reference to that source row, -1 (NoDataIndex) when none.
    ZDataIndex GetIndexOfValidReference(const ZDataValue& rowIndex);

    ZStorageCacheBase* CreateLikeCache() override;
    Result RemoveStorage(bool deleteFile) override;
    void DeleteTrailingEmptyValues() override;

private:
    void ReadRecord(unsigned int index, ZDataValue& value) const;
    static bool IsReference(const ZDataValue& value) { return value.HasFlag(ZDataValue::ReferenceFlag); }
    static unsigned int RowOf(const ZDataValue& value);
    // Every record from first on a reference, to the source row after the previous one's.
    bool AreConsecutiveReferences(unsigned int first, unsigned int count, unsigned int& firstRow) const;
    static void EmptyReferences(QVector<ZDataValue>& values);

    // After records were appended at `at`: the references to consecutive rows they start with continue
    // the run or start a new one.
    void FollowRun(unsigned int at, const ZDataValue* values, std::size_t count);
    // `count` references to the rows from firstRow on, written at `at`.
    void NoteRun(unsigned int at, unsigned int firstRow, unsigned int count);
    // Records are written only at mSize: those from `index` on are about to be overwritten.
    void ForgetRunFrom(unsigned int index) { mRunEnd = std::min(mRunEnd, index); }
    // Records from `index` on are about to change otherwise than AddReferencesToRows writes them.
    void ForgetPlainRunFrom(unsigned int index)
    {
        mPlainEnd = std::max(mPlainFirst, std::min(mPlainEnd, index));
    }
    // How many of `count` references to the rows from firstRow on, written at `at`, the file holds already.
    unsigned int PlainRecordsInPlace(unsigned int at, unsigned int firstRow, unsigned int count) const;
    void NotePlainRun(unsigned int at, unsigned int firstRow, unsigned int count);

    ZData::IDataRead* mSource;
    // Records [mRunFirst, mRunEnd) are real references to the consecutive source rows from mRunRow on, as
    // AddReferencesToRows wrote them; the size may since have cut the run short.
    unsigned int mRunFirst = 0;
    unsigned int mRunEnd = 0;
    unsigned int mRunRow = 0;
    // Records below it have been written since the file was made; a clear or a deletion leaves them in
    // the file, where the next writes may find what they bring.
    unsigned int mStoredEnd = 0;
    // Records [mPlainFirst, mPlainEnd) of the file are references, with no other flag, to the consecutive
    // source rows from mPlainRow on, whatever the size: aligning the same rows again after a clear finds
    // them in place without reading them.
    unsigned int mPlainFirst = 0;
    unsigned int mPlainEnd = 0;
    unsigned int mPlainRow = 0;
};
