#pragma once
#include "IDataStorage.h"
#include "ZDoubleHelper.h"
#include "ZStoredRecord.h"

#include <QFileDevice>
#include <QString>
#include <QtGlobal>

#include <utility>

// A storage that keeps its records in a block file of its own in the staging folder's "data" folder,
// mapped into memory and written in place. The file is headerless and little-endian; the record count
// lives in the document ("DataCacheDataSize"), never in the file.
class ZStorageCacheBase : public IDataStorage
{
public:
    static const QString sCacheTempPrefix; // "Z_"
    static constexpr unsigned int kNumberEntrySize = ZStoredRecord::Size;
    static constexpr unsigned int kMinimumInitialCount = 1000;
    static constexpr unsigned int kMaximumInitialCount = 50000000;
    // Indexes and the signed last-fitting index must never wrap, whatever the record size.
    static constexpr quint64 kMaxEntryCount = 0x7FFFFFFFu;
    static constexpr quint64 kMaxStorageBytes = quint64(16) * 1024 * 1024 * 1024;

    ZStorageCacheBase();
    explicit ZStorageCacheBase(bool keepTrailingEmptyValues);
    ~ZStorageCacheBase() override;

    ZStorageCacheBase(const ZStorageCacheBase&) = delete;
    ZStorageCacheBase& operator=(const ZStorageCacheBase&) = delete;

    // ISavable: "FileName", "DataCacheDataSize", "CacheEpsilon".
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    double GetEpsilon() override;
    Result SetEpsilon(double epsilon) override;
    IDataStorage* Clone() override;
    Result ClearCache() override;
    unsigned int GetDataSize() override;
    unsigned int GetNonPreviewDataSize() override;

    // Creates and maps the block file for count records (at least 1000, at most 50,000,000).
    virtual bool Initialize(unsigned int count);
    virtual void SetReleaseStorageOnDestroy(bool release);
    virtual void SetDeleteFileOnDestroy(bool deleteFile);
    virtual bool GetDeleteFileOnDestroy();
    virtual bool HasFixedEntrySize();
    // 0 when records have no fixed size.
    virtual quint64 GetByteOffsetOfIndex(unsigned int index);
    // NoDataIndex when records have no fixed size.
    virtual unsigned int GetEntryCountInBytes(quint64 bytes);
    virtual unsigned char* GetEndOfDataAddress();
    virtual unsigned int GetEntryCountFromWritePosition();
    // -1 when records have no fixed size.
    virtual qint64 GetLastIndexInBytes(quint64 bytes);
    // Grows the file to hold twice the records up to count.
    virtual bool IncreaseStorage(unsigned int count);
    // Grows the file to requestedBytes, retrying with half the increase down to mustHaveBytes.
    virtual bool IncreaseStorageBytes(quint64 requestedBytes, quint64 mustHaveBytes);
    virtual Result RemoveStorage(bool deleteFile);
    virtual bool EnsureStorageForIndex(unsigned int index);
    // A new, empty storage of the same class with the same keep-trailing-empty-values flag.
    virtual ZStorageCacheBase* CreateLikeCache() = 0;
    virtual void DeleteTrailingEmptyValues() = 0;

    // The absolute path of the block file; makes the name on first use.
    QString GetCacheTempFileName();
    void OpenDataCacheSaveFileError(QFileDevice::FileError error);
    static void InitTempFiles(const QString& moduleName);
    // The block-file mappings the process holds at most: a mapping past it fails as a full disk would.
    // Answers the budget it replaces; a negative one restores the system's own.
    static int SetMappingBudget(int mappings);
    static int HeldMappings();

    // True for "data/Z_<hex>_<n>.tmp" (after backslashes became slashes, nothing after it): the only
    // names a document may point a storage at.
    static bool IsValidRelativeBlockFilePath(const QString& relativePath);
    // The bytes at the start of the block file at `path` that hold the records `element` counts, as the
    // last Save of the storage that holds the file wrote that element; the rest of the file is room
    // made ahead for records to come. False when no storage holding it last saved that count of the file.
    static bool GetSavedBytes(const QString& path, const QDomElement& element, quint64& bytes);

    QString GetRelativePath() const { return mRelativePath; }
    QString GetFileName() const { return mFileName; }
    bool GetKeepTrailingEmptyValues() const { return mKeepTrailingEmptyValues; }
    bool HasGrowthFailed() const { return mGrowthFailed; }
    // True after an Open whose document named a block file this storage could not take up: a name
    // outside the staging data folder, a file another storage holds, or one that cannot be mapped.
    bool WasOpenRefused() const { return mOpenRefused; }
    bool IsMapped() const { return mMapStart != nullptr; }
    quint64 GetMappedBytes() const { return quint64(mMapEnd - mMapStart); }
    quint64 GetUsedBytes() const { return mWritePos ? quint64(mWritePos - mMapStart) : 0; }

protected:
    // Notes that the document Save is writing counts `count` records held in the file's first `bytes`.
    void NoteSavedRecords(unsigned int count, quint64 bytes);
    // Largest byte size this storage may map.
    quint64 MaxBytes();
    // Takes up the block file (made anew with create) and leaves its descriptor open for the caller.
    bool OpenFile(bool create);
    // Opens a descriptor on the held file again, for a growth: false when the name in the data folder
    // no longer leads to that same file.
    bool ReopenFile();
    void CloseDescriptor();
    // Lets go of the block file: its descriptor and its place among the held files.
    void CloseFile();
    bool ResizeFile(quint64 bytes);
    bool MapFile(quint64 bytes, quint64 usedBytes);
    // With keepSlot the storage keeps its place in the process's mapping budget, for a mapping that
    // replaces this one at once.
    bool Unmap(bool keepSlot = false);
    // Copies between the block file and memory through the kernel, which fills or reads the page cache
    // without a page fault per page of a mapping. False when the file took or gave fewer bytes.
    bool WriteFileBytes(quint64 offset, const unsigned char* data, quint64 bytes);
    bool ReadFileBytes(quint64 offset, unsigned char* data, quint64 bytes) const;

    unsigned char* mMapStart = nullptr;
    unsigned char* mMapEnd = nullptr;
    unsigned char* mWritePos = nullptr;
    qint64 mLastFittingIndex = -1;
    unsigned int mSize = 0;
    unsigned int mEntrySize = 0;
    double mEpsilon = ZDoubleHelper::MachineEpsilon;
    bool mReleaseOnDestroy = true;
    bool mDeleteFileOnDestroy = false;
    bool mGrowthFailed = false;
    bool mOpenRefused = false;
    bool mKeepTrailingEmptyValues = false;
    QString mFileName;
    QString mAbsolutePath;
    QString mRelativePath;
    // The block file's descriptor, open only inside a call that opens, grows or resizes the file; -1
    // otherwise: a process holds thousands of block files, and the mapping needs no descriptor.
    int mFd = -1;
    // This storage's file is among the held files: from the first OpenFile to CloseFile.
    bool mHoldsFile = false;
    // One of the process's mappings is this storage's: while it is mapped, and through a growth.
    bool mHoldsMappingSlot = false;
    // Device and inode of the file this storage last opened or made: the only file it may delete.
    std::pair<quint64, quint64> mFileKey{0, 0};
    bool mHasFileKey = false;
    QFileDevice::FileError mFileError = QFileDevice::NoError;

private:
    // A place among the mappings the process may hold: taken once, kept while mapped or growing.
    bool TakeMappingSlot();
    void ReleaseMappingSlot();

    // Deletes the block file only when it is still the one this storage had and no other storage holds
    // it.
    void DeleteOwnFile();
    // A new descriptor on the file this storage had, found by its name in the data folder without
    // following a link; -1 when that name leads to another file, a link or nothing.
    int OpenOwnFile() const;

    static unsigned int sNameCounter;
};
