#pragma once
#include "ZStorageCacheBase.h"
#include "ZStringValue.h"

#include <QList>
#include <QVector>

// A column of texts. The list in memory is authoritative and the block file follows it, so that the
// document finds the texts in the staging folder; opening a document rebuilds the list from the file.
// Records lie back to back, so a text that changes its length moves every later one: such a change far
// from the end is written when the storage is saved, not at once, and an edit costs the same wherever it
// is. Appends and texts that keep their length are written at once.
class ZStringCache : public ZStorageCacheBase
{
public:
    static constexpr unsigned int kTextEntrySize = 8;

    ZStringCache();
    explicit ZStringCache(bool keepTrailingEmptyValues);

    // Writes what the file still lacks first; "DataCacheDataSize" is the number of texts the file really
    // holds.
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    int GetStorageType() override;
    bool IsStringStorage() override;
    bool IsSortedAscending() override;
    IDataStorage* Clone() override;
    Result ClearCache() override;
    unsigned int GetDataSize() override;
    unsigned int GetNonPreviewDataSize() override;

    Result GetDataAtIndex(ZDataIndex index, ZDataValue& value) override;
    Result GetDataAtIndex(ZDataIndex index, ZStringValue& value) override;
    Result GetDataRangeAtIndex(ZDataIndex first, unsigned int& count, QVector<ZDataValue>& values) override;
    Result GetDataRangeAtIndex(ZDataIndex first, unsigned int& count, QVector<ZStringValue>& values) override;
    // Number lookups keep the interface's answers.
    using IDataStorage::GetIndexOfAnyData;
    using IDataStorage::GetIndexOfData;
    ZDataIndex GetIndexOfData(const ZStringValue& value) override;
    ZDataIndex GetIndexOfAnyData(const ZStringValue& value) override;

    // Number writes are converted to texts. A write whose texts the file cannot take answers
    // FileSystemError; the texts are kept in memory and the file holds the ones before them.
    Result AddData(const ZDataValue& value) override;
    Result AddData(const ZStringValue& value) override;
    Result AddDataRange(QVector<ZDataValue>& values) override;
    Result AddDataRange(QVector<ZStringValue>& values) override;
    Result AddRawDataRange(double* begin, double* end, int count, int stride,
                           unsigned int attributes) override;
    Result InsertDataAtIndex(ZDataIndex index, const ZDataValue& value) override;
    Result InsertDataAtIndex(ZDataIndex index, const ZStringValue& value) override;
    Result InsertDataRangeAtIndex(ZDataIndex index, QVector<ZDataValue>& values) override;
    Result InsertDataRangeAtIndex(ZDataIndex index, QVector<ZStringValue>& values) override;
    Result ModifyDataAtIndex(ZDataIndex index, const ZDataValue& value) override;
    Result ModifyDataAtIndex(ZDataIndex index, const ZStringValue& value) override;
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

    bool HasFixedEntrySize() override;
    Result RemoveStorage(bool deleteFile) override;
    ZStorageCacheBase* CreateLikeCache() override;
    void DeleteTrailingEmptyValues() override;

    // Rewrites the block file from the list; false when the file could not take every text (it then
    // holds as many whole texts from the front as fit).
    bool MirrorMixedStorageToFixedStorage();
    // Rebuilds the list from the block file, stopping at the first record that runs past the file.
    void ExtractMixedStorageFromFixedStorage();

    // The number of texts the block file holds, front to back.
    unsigned int GetMirroredCount() const { return mMirroredCount; }

    // Texts that moved behind a change of length: fewer are rewritten at once, more wait for the save.
    static constexpr unsigned int kTextsMovedAtOnce = 64;

private:
    // Size follows the list and the file follows it: texts before `first` are as the file holds them.
    // With `count`, only texts first .. first + count - 1 changed and the list kept its length, so texts
    // that keep their stored length are rewritten in place.
    Result Changed(int first, int count = -1);
    // Rewrites those of the texts that the file holds, when they all keep their stored length.
    bool RewriteInPlace(int first, int count);
    // The file no longer holds the texts from `first` on.
    void ForgetFrom(int first);
    // Writes the texts the file lacks; false when it could not take them all.
    bool WriteWhatTheFileLacks();
    // Writes the texts from `first` on behind the ones before it; false when the file could not take them
    // all (it then holds as many whole texts from the front as fit).
    bool WriteTextsFrom(int first);
    // Room for `bytes` in the file, grown geometrically.
    bool Reserve(quint64 bytes);
    quint64 RecordOffset(int index) const;
    Result ChangeExclusion(ZDataIndex first, unsigned int count, bool exclude,
                           QVector<IncludeExcludeRecoveryRec>& records);
    bool FindInRange(ZDataIndex first, ZDataIndex last, bool excluded) const;

    QList<ZStringValue> mTexts;
    bool mInTrailingDelete = false;
    unsigned int mMirroredCount = 0;
    // The last write ran out of room: every change tries the texts the file lacks again and reports it.
    bool mLastWriteFailed = false;
    quint64 mMirroredBytes = 0;
    // Byte offset of each text the file holds.
    QVector<quint64> mOffsets;
};
