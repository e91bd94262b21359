#include "ZStorageCacheBase.h"
#include "DomUtils.h"
#include "ZBlockFileOpenReport.h"

#include "ZDataConstants.h"
#include "ZModuleInstance.h"
#include "_CacheAttributes.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QDir>
#include <QDomElement>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using ZData::DataError;

const QString ZStorageCacheBase::sCacheTempPrefix = QStringLiteral("Z_");
unsigned int ZStorageCacheBase::sNameCounter = 1;

namespace
{
const QString kFileNameAttr = QStringLiteral("FileName");
const char* const kIncreaseWarning = "ZDataCache WARNING in increase storage bytes: ";

using FileKey = std::pair<quint64, quint64>;

// Block files held in this process, by device and inode, whether or not a descriptor is open on them:
// two storages never share one file, so that one of them deleting it never takes the other's values.
// Each notes what its last Save put in a document: the count of records, and the bytes of the file that
// hold them.
class OpenBlockFiles
{
public:
    struct Saved
    {
        bool known = false;
        unsigned int count = 0;
        quint64 bytes = 0;
    };

    static bool Add(const FileKey& key)
    {
        QMutexLocker locker(&Lock());
        return Files().insert({key, Saved()}).second;
    }
    static void Remove(const FileKey& key)
    {
        QMutexLocker locker(&Lock());
        Files().erase(key);
    }
    static bool Contains(const FileKey& key)
    {
        QMutexLocker locker(&Lock());
        return Files().count(key) != 0;
    }
    static void NoteSaved(const FileKey& key, unsigned int count, quint64 bytes)
    {
        QMutexLocker locker(&Lock());
        const auto file = Files().find(key);
        if (file != Files().end())
            file->second = {true, count, bytes};
    }
    static Saved GetSaved(const FileKey& key)
    {
        QMutexLocker locker(&Lock());
        const auto file = Files().find(key);
        return file != Files().end() ? file->second : Saved();
    }

private:
    // Guards the map; taken by every storage that takes up, lets go of, saves or deletes its file, and by
    // the document store when it packs a document, each for one look-up or change.
    static QMutex& Lock()
    {
        static QMutex lock;
        return lock;
    }
    static std::map<FileKey, Saved>& Files()
    {
        static std::map<FileKey, Saved> files;
        return files;
    }
};

// A process may hold only so many mappings (vm.max_map_count, 65,530 by default), and the heap, thread
// stacks and libraries need theirs too: a malloc that is refused one ends the program. Block files take
// mappings only up to what leaves a quarter of the limit, at least 8,192, to everything else.
class StorageMappings
{
public:
    static bool Take()
    {
        int held = Held().load();
        do
        {
            if (held >= Budget().load())
                return false;
        } while (!Held().compare_exchange_weak(held, held + 1));
        return true;
    }
    static void Give() { Held().fetch_sub(1); }
    static int SetBudget(int budget) { return Budget().exchange(budget < 0 ? SystemBudget() : budget); }

    static std::atomic<int>& Held()
    {
        static std::atomic<int> held{0};
        return held;
    }

private:
    static std::atomic<int>& Budget()
    {
        static std::atomic<int> budget{SystemBudget()};
        return budget;
    }
    static int SystemBudget()
    {
        qint64 limit = 65530;
        QFile file(QStringLiteral("/proc/sys/vm/max_map_count"));
        if (file.open(QIODevice::ReadOnly))
        {
            bool ok = false;
            const qint64 read = file.readLine(32).trimmed().toLongLong(&ok);
            if (ok && read > 0)
                limit = read;
        }
        const qint64 reserve = qMax<qint64>(limit / 4, 8192);
        return int(qBound<qint64>(0, limit - reserve, 1 << 30));
    }
};

FileKey KeyOf(const struct stat& info)
{
    return {quint64(info.st_dev), quint64(info.st_ino)};
}

QByteArray BareName(const QString& relativePath)
{
    return QFile::encodeName(relativePath.mid(relativePath.lastIndexOf(QLatin1Char('/')) + 1));
}

class ScopedDescriptor
{
public:
    explicit ScopedDescriptor(int fd) : mFd(fd) {}
    ~ScopedDescriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
    int Get() const { return mFd; }

private:
    int mFd;
};

// The staging "data" folder, opened for the calls made relative to it; -1 when it is a link or not
// this user's (it could then lead anywhere). With create, a missing folder is made first.
int OpenDataFolder(bool create)
{
    const QString path =
        ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingData).absolutePath();
    if (create)
        QDir().mkpath(path);
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        qDebug().noquote()
            << QStringLiteral("ZStorageCacheBase: cannot open the data folder %1 as a folder").arg(path);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())
    {
        qDebug().noquote() << QStringLiteral("ZStorageCacheBase: the data folder %1 is not ours").arg(path);
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

ZStorageCacheBase::ZStorageCacheBase() = default;

ZStorageCacheBase::ZStorageCacheBase(bool keepTrailingEmptyValues)
    : mEntrySize(kNumberEntrySize), mKeepTrailingEmptyValues(keepTrailingEmptyValues)
{
}

ZStorageCacheBase::~ZStorageCacheBase()
{
    if (mReleaseOnDestroy || mDeleteFileOnDestroy)
    {
        mSize = 0;
        mWritePos = mMapStart;
        mGrowthFailed = false;
        ZStorageCacheBase::RemoveStorage(ZModuleInstance::GetModuleRequiresHardReset() ||
                                         mDeleteFileOnDestroy);
    }
    else
    {
        Unmap();
        CloseFile();
    }
}

void ZStorageCacheBase::InitTempFiles(const QString&) {}

bool ZStorageCacheBase::IsValidRelativeBlockFilePath(const QString& relativePath)
{
    // \A and \z: "$" would also match before a final newline.
    static const QRegularExpression pattern(
        QStringLiteral("\\Adata/Z_[0-9a-fA-F]{8,16}_[0-9]{1,10}\\.tmp\\z"));
    return pattern.match(relativePath).hasMatch();
}

QString ZStorageCacheBase::GetCacheTempFileName()
{
    if (mRelativePath.isEmpty())
    {
        mFileName =
            sCacheTempPrefix +
            QStringLiteral("%1_%2.tmp").arg(quintptr(this), 8, 16, QLatin1Char('0')).arg(sNameCounter++);
        mRelativePath = ZModuleInstance::GetRelativeStagingFilePath(ZModuleInstance::kStagingData, mFileName);
    }
    mAbsolutePath = ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingRoot)
                        .absoluteFilePath(mRelativePath);
    return mAbsolutePath;
}

void ZStorageCacheBase::OpenDataCacheSaveFileError(QFileDevice::FileError error)
{
    qDebug().noquote()
        << QStringLiteral(
               "ZDataCache::IncreaseStorageBytes: Memory mapped file error occurred, QT error = %1")
               .arg(int(error));
    // Only a file this storage actually took up is its own to delete.
    const bool ownsFile = mHoldsFile;
    ClearCache();
    RemoveStorage(ownsFile);
    mHasFileKey = false;
    mFileName.clear();
    mRelativePath.clear();
    mAbsolutePath.clear();
}

int ZStorageCacheBase::SetMappingBudget(int mappings)
{
    return StorageMappings::SetBudget(mappings);
}

int ZStorageCacheBase::HeldMappings()
{
    return StorageMappings::Held().load();
}

quint64 ZStorageCacheBase::MaxBytes()
{
    if (HasFixedEntrySize() && mEntrySize > 0)
        return qMin(kMaxStorageBytes, kMaxEntryCount * mEntrySize);
    return kMaxStorageBytes;
}

bool ZStorageCacheBase::OpenFile(bool create)
{
    CloseFile();
    mFileError = QFileDevice::OpenError;
    GetCacheTempFileName();
    const int folder = OpenDataFolder(create);
    if (folder < 0)
        return false;
    const QByteArray name = BareName(mRelativePath);
    // Relative to the folder checked above, never through a link; a new file is made, never taken over.
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    bool mustBeOwnFile = false;
    if (create)
    {
        fd = ::openat(folder, name.constData(), flags | O_CREAT | O_EXCL, 0666);
        // The file this storage had keeps its name after RemoveStorage(false): only that one is taken
        // up again.
        if (fd < 0 && errno == EEXIST && mHasFileKey)
        {
            fd = ::openat(folder, name.constData(), flags);
            mustBeOwnFile = true;
        }
    }
    else
    {
        fd = ::openat(folder, name.constData(), flags);
    }
    ::close(folder);
    if (fd < 0)
        return false;

    // A second hard link could be a file outside the staging folder; a file another storage holds
    // would lose its values to this one.
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
        (mustBeOwnFile && KeyOf(info) != mFileKey) || !OpenBlockFiles::Add(KeyOf(info)))
    {
        qDebug().noquote() << QStringLiteral("ZStorageCacheBase: refused block file %1").arg(mAbsolutePath);
        ::close(fd);
        return false;
    }
    mFd = fd;
    mHoldsFile = true;
    mFileKey = KeyOf(info);
    mHasFileKey = true;
    mFileError = QFileDevice::NoError;
    return true;
}

int ZStorageCacheBase::OpenOwnFile() const
{
    if (!mHasFileKey || mRelativePath.isEmpty())
        return -1;
    const int folder = OpenDataFolder(false);
    if (folder < 0)
        return -1;
    const int fd = ::openat(folder, BareName(mRelativePath).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    ::close(folder);
    if (fd < 0)
        return -1;
    // Whatever took the name meanwhile, or a second link made to it, is not this storage's to write.
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || KeyOf(info) != mFileKey)
    {
        qDebug().noquote() << QStringLiteral("ZStorageCacheBase: %1 is no longer this storage's block file")
                                  .arg(mRelativePath);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ZStorageCacheBase::ReopenFile()
{
    CloseDescriptor();
    mFileError = QFileDevice::OpenError;
    if (!mHoldsFile)
        return false;
    GetCacheTempFileName();
    mFd = OpenOwnFile();
    if (mFd < 0)
        return false;
    mFileError = QFileDevice::NoError;
    return true;
}

void ZStorageCacheBase::CloseDescriptor()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

void ZStorageCacheBase::CloseFile()
{
    CloseDescriptor();
    if (mHoldsFile)
        OpenBlockFiles::Remove(mFileKey);
    mHoldsFile = false;
}

void ZStorageCacheBase::DeleteOwnFile()
{
    if (!mHasFileKey || mRelativePath.isEmpty())
        return;
    const int folder = OpenDataFolder(false);
    if (folder < 0)
        return;
    const QByteArray name = BareName(mRelativePath);
    struct stat info;
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        KeyOf(info) == mFileKey && !OpenBlockFiles::Contains(mFileKey))
        ::unlinkat(folder, name.constData(), 0);
    ::close(folder);
}

bool ZStorageCacheBase::ResizeFile(quint64 bytes)
{
    struct stat info;
    if (mFd < 0 || ::fstat(mFd, &info) != 0)
    {
        mFileError = QFileDevice::ResizeError;
        return false;
    }
    const quint64 current = quint64(info.st_size);
    if (bytes > current)
    {
        // Reserved now, not when the mapping first writes a page: a sparse file on a full disk would
        // raise SIGBUS there instead of refusing the growth here.
        if (::posix_fallocate(mFd, off_t(current), off_t(bytes - current)) != 0)
        {
            if (::ftruncate(mFd, off_t(current)) != 0)
                qDebug().noquote() << "ZStorageCacheBase::ResizeFile: Failed to restore the file length.";
            mFileError = QFileDevice::ResizeError;
            return false;
        }
        return true;
    }
    if (::ftruncate(mFd, off_t(bytes)) != 0)
    {
        mFileError = QFileDevice::ResizeError;
        return false;
    }
    return true;
}

bool ZStorageCacheBase::MapFile(quint64 bytes, quint64 usedBytes)
{
    if (bytes == 0 || mFd < 0 || !TakeMappingSlot())
        return false;
    void* start = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, mFd, 0);
    if (start == MAP_FAILED)
    {
        mFileError = QFileDevice::ResourceError;
        return false;
    }
    mMapStart = static_cast<unsigned char*>(start);
    mMapEnd = mMapStart + bytes;
    mWritePos = mMapStart + qMin(usedBytes, bytes);
    mLastFittingIndex = GetLastIndexInBytes(bytes);
    return true;
}

bool ZStorageCacheBase::TakeMappingSlot()
{
    if (mHoldsMappingSlot)
        return true;
    if (!StorageMappings::Take())
    {
        qDebug().noquote() << QStringLiteral("ZStorageCacheBase: no mapping left for %1 (%2 held)")
                                  .arg(mAbsolutePath)
                                  .arg(StorageMappings::Held().load());
        mFileError = QFileDevice::ResourceError;
        return false;
    }
    mHoldsMappingSlot = true;
    return true;
}

void ZStorageCacheBase::ReleaseMappingSlot()
{
    if (mHoldsMappingSlot && !mMapStart)
    {
        StorageMappings::Give();
        mHoldsMappingSlot = false;
    }
}

bool ZStorageCacheBase::Unmap(bool keepSlot)
{
    if (mMapStart && ::munmap(mMapStart, size_t(mMapEnd - mMapStart)) != 0)
    {
        mFileError = QFileDevice::UnspecifiedError;
        return false;
    }
    mMapStart = mMapEnd = mWritePos = nullptr;
    mLastFittingIndex = -1;
    if (!keepSlot)
        ReleaseMappingSlot();
    return true;
}

bool ZStorageCacheBase::WriteFileBytes(quint64 offset, const unsigned char* data, quint64 bytes)
{
    if (bytes == 0)
        return true;
    const ScopedDescriptor fd(OpenOwnFile());
    while (bytes > 0 && fd.Get() >= 0)
    {
        const ssize_t written = ::pwrite(fd.Get(), data, size_t(bytes), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        offset += quint64(written);
        bytes -= quint64(written);
    }
    if (bytes == 0)
        return true;
    mFileError = QFileDevice::WriteError;
    return false;
}

bool ZStorageCacheBase::ReadFileBytes(quint64 offset, unsigned char* data, quint64 bytes) const
{
    if (bytes == 0)
        return true;
    const ScopedDescriptor fd(OpenOwnFile());
    while (bytes > 0)
    {
        if (fd.Get() < 0)
            return false;
        const ssize_t read = ::pread(fd.Get(), data, size_t(bytes), off_t(offset));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        data += read;
        offset += quint64(read);
        bytes -= quint64(read);
    }
    return bytes == 0;
}

void ZStorageCacheBase::Save(QDomElement& element)
{
    const unsigned int size = mSize;
    DomUtils::SetAttribute(element, kFileNameAttr, mRelativePath);
    DomUtils::SetAttribute(element, kDataSizeAttr, QString::number(size));
    DomUtils::SetAttribute(element, kEpsilonAttr, QString::number(mEpsilon, 'g', 16));
    if (HasFixedEntrySize())
        NoteSavedRecords(size, GetByteOffsetOfIndex(size));
}

void ZStorageCacheBase::NoteSavedRecords(unsigned int count, quint64 bytes)
{
    if (mHasFileKey && mHoldsFile)
        OpenBlockFiles::NoteSaved(mFileKey, count, bytes);
}

bool ZStorageCacheBase::GetSavedBytes(const QString& path, const QDomElement& element, quint64& bytes)
{
    bool ok = false;
    const unsigned int count = element.attribute(kDataSizeAttr).toUInt(&ok);
    struct stat info;
    if (!ok || ::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const OpenBlockFiles::Saved saved = OpenBlockFiles::GetSaved(KeyOf(info));
    if (!saved.known || saved.count != count)
        return false;
    // An empty block file is no storage to a reader of the document: one record's room stays.
    bytes = qMax<quint64>(saved.bytes, kNumberEntrySize);
    return true;
}

void ZStorageCacheBase::Open(QDomElement& element)
{
    QString relative = element.attribute(kFileNameAttr);
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));

    bool ok = false;
    unsigned int count = element.attribute(kDataSizeAttr).toUInt(&ok);
    if (!ok)
        count = 0;

    mEpsilon = ZData::MaxMeasurementResolution / 10.0;
    if (element.hasAttribute(kEpsilonAttr))
    {
        const double eps = element.attribute(kEpsilonAttr).toDouble(&ok);
        if (ok)
            mEpsilon = eps;
    }
    if (mEntrySize == 0)
        mEntrySize = kNumberEntrySize;

    if (mMapStart || mHoldsFile)
        RemoveStorage(false);
    mSize = 0;
    mGrowthFailed = false;
    mFileName.clear();
    mAbsolutePath.clear();
    mRelativePath.clear();

    // The name comes from the document: only a block file directly in the staging "data" folder.
    // An empty name is an empty storage, not a refusal. A file named but not taken up leaves the column
    // empty: the document then tells the user it left that file out.
    mOpenRefused = false;
    if (!IsValidRelativeBlockFilePath(relative))
    {
        mOpenRefused = !relative.isEmpty();
        if (mOpenRefused)
            ZBlockFileOpenReport::NoteRefused(relative);
        qDebug().noquote()
            << QStringLiteral("ZStorageCacheBase::Open: refused block file name \"%1\"").arg(relative);
        return;
    }
    mRelativePath = relative;
    mFileName = relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
    const auto refuse = [this, &relative]
    {
        mOpenRefused = true;
        ZBlockFileOpenReport::NoteRefused(relative);
        OpenDataCacheSaveFileError(mFileError);
    };
    if (!OpenFile(false))
    {
        refuse();
        return;
    }
    struct stat info;
    const qint64 length = ::fstat(mFd, &info) == 0 ? qint64(info.st_size) : -1;
    const bool mapped = length > 0 && quint64(length) <= MaxBytes() && MapFile(quint64(length), 0);
    // The mapping stays valid without it.
    CloseDescriptor();
    if (!mapped)
    {
        // An empty file that the document counts no records of loses nothing.
        if (length == 0 && count == 0)
            OpenDataCacheSaveFileError(mFileError);
        else
            refuse();
        return;
    }

    // The count is the document's word; the file decides how many records there really are.
    if (HasFixedEntrySize())
    {
        const quint64 fits = quint64(length) / mEntrySize;
        if (count > fits)
        {
            qDebug().noquote()
                << QStringLiteral(
                       "ZStorageCacheBase::Open: DataCacheDataSize %1 exceeds the %2 records of %3")
                       .arg(count)
                       .arg(fits)
                       .arg(mRelativePath);
            count = unsigned(fits);
        }
    }
    mSize = count;
    mWritePos = GetEndOfDataAddress();
}

double ZStorageCacheBase::GetEpsilon()
{
    return mEpsilon;
}

IDataStorage::Result ZStorageCacheBase::SetEpsilon(double epsilon)
{
    mEpsilon = epsilon;
    return DataError::NoError;
}

IDataStorage* ZStorageCacheBase::Clone()
{
    ZStorageCacheBase* copy = CreateLikeCache();
    if (!copy)
        return nullptr;
    const quint64 used = GetUsedBytes();
    const double wanted = double(mSize) * 1.1 + 0.5;
    bool ok = copy->Initialize(wanted >= double(0xFFFFFFFFu) ? 0xFFFFFFFFu : unsigned(wanted));
    // The initial count is capped, and variable records are longer than their fixed part.
    if (ok && copy->GetMappedBytes() < used)
        ok = copy->IncreaseStorageBytes(used, used);
    if (!ok)
    {
        delete copy;
        return nullptr;
    }
    if (used > 0)
        std::memcpy(copy->mMapStart, mMapStart, used);
    copy->mSize = mSize;
    copy->mWritePos = copy->mMapStart + used;
    if (copy->HasFixedEntrySize())
        copy->mWritePos = copy->GetEndOfDataAddress();
    return copy;
}

IDataStorage::Result ZStorageCacheBase::ClearCache()
{
    mSize = 0;
    mWritePos = mMapStart;
    mGrowthFailed = false;
    return DataError::NoError;
}

unsigned int ZStorageCacheBase::GetDataSize()
{
    return mSize;
}

unsigned int ZStorageCacheBase::GetNonPreviewDataSize()
{
    return mSize;
}

bool ZStorageCacheBase::Initialize(unsigned int count)
{
    const unsigned int records = qMin(qMax(count, kMinimumInitialCount), kMaximumInitialCount);
    const quint64 bytes = quint64(records) * mEntrySize;
    return IncreaseStorageBytes(bytes, bytes);
}

void ZStorageCacheBase::SetReleaseStorageOnDestroy(bool release)
{
    mReleaseOnDestroy = release;
}

void ZStorageCacheBase::SetDeleteFileOnDestroy(bool deleteFile)
{
    mDeleteFileOnDestroy = deleteFile;
}

bool ZStorageCacheBase::GetDeleteFileOnDestroy()
{
    return mDeleteFileOnDestroy;
}

bool ZStorageCacheBase::HasFixedEntrySize()
{
    return true;
}

quint64 ZStorageCacheBase::GetByteOffsetOfIndex(unsigned int index)
{
    if (!HasFixedEntrySize())
        return 0;
    return quint64(index) * mEntrySize;
}

unsigned int ZStorageCacheBase::GetEntryCountInBytes(quint64 bytes)
{
    if (!HasFixedEntrySize() || mEntrySize == 0)
        return ZData::NoDataIndex;
    return unsigned(qMin<quint64>(bytes / mEntrySize, 0xFFFFFFFFu));
}

unsigned char* ZStorageCacheBase::GetEndOfDataAddress()
{
    if (!mMapStart)
        return nullptr;
    return mMapStart + GetByteOffsetOfIndex(mSize);
}

unsigned int ZStorageCacheBase::GetEntryCountFromWritePosition()
{
    if (!mMapStart || mEntrySize == 0)
        return 0;
    return unsigned(quint64(mWritePos - mMapStart) / mEntrySize);
}

qint64 ZStorageCacheBase::GetLastIndexInBytes(quint64 bytes)
{
    if (!HasFixedEntrySize() || mEntrySize == 0)
        return -1;
    return qint64(bytes / mEntrySize) - 1;
}

bool ZStorageCacheBase::IncreaseStorage(unsigned int count)
{
    if (!HasFixedEntrySize())
        return false;
    // Room for index count itself, so a retry that settles on the minimum still holds the record
    // the caller is about to write.
    const quint64 mustHave = GetByteOffsetOfIndex(count) + mEntrySize;
    quint64 requested = qMax(2 * GetByteOffsetOfIndex(count), mustHave);
    // A storage made without a file gets, with its first value, the room Initialize would have given.
    if (!mHoldsFile && !mMapStart)
        requested = qMax(requested, quint64(kMinimumInitialCount) * mEntrySize);
    return IncreaseStorageBytes(requested, mustHave);
}

bool ZStorageCacheBase::IncreaseStorageBytes(quint64 requestedBytes, quint64 mustHaveBytes)
{
    if (mGrowthFailed)
        return false;
    const quint64 old = GetMappedBytes();
    if (requestedBytes == 0)
    {
        qDebug().noquote() << kIncreaseWarning << "requested new size was ZERO.";
        return true;
    }
    if (mMapStart && requestedBytes <= old)
    {
        qDebug().noquote()
            << kIncreaseWarning
            << QStringLiteral(
                   "requested new size is less than or equal to existing size: new=%1, existing=%2")
                   .arg(requestedBytes)
                   .arg(old);
        return true;
    }

    QString message;
    QFileDevice::FileError fileError = QFileDevice::NoError;
    mFileError = QFileDevice::NoError;
    quint64 size = requestedBytes;
    const quint64 maxBytes = MaxBytes();
    if (mustHaveBytes > maxBytes)
    {
        message =
            QStringLiteral(
                "ZStorageCacheBase::IncreaseStorageBytes: Requested size exceeds the limit of %1 bytes.")
                .arg(maxBytes);
    }
    // A storage without a mapping asks for its place in the budget before it makes or grows a file; a
    // mapped one keeps its place while the larger mapping replaces the old.
    else if (!TakeMappingSlot())
    {
        message = QStringLiteral("ZStorageCacheBase::IncreaseStorageBytes: no mapping left");
    }
    else
    {
        size = qMin(size, maxBytes);
        const quint64 used = GetUsedBytes();
        // Opened before the mapping goes, so that a file that cannot be reopened leaves the values
        // where they were; closed again whatever the outcome.
        struct DescriptorScope
        {
            ZStorageCacheBase& storage;
            ~DescriptorScope() { storage.CloseDescriptor(); }
        } descriptor{*this};
        if (!(mHoldsFile ? ReopenFile() : OpenFile(true)))
        {
            // The held file keeps its mapping and values; retrying at every record would only fail
            // again.
            mGrowthFailed = mHoldsFile;
            message =
                QStringLiteral("ZStorageCacheBase::IncreaseStorageBytes: Failed to open temp file, path=%1")
                    .arg(mAbsolutePath);
        }
        else
        {
            for (;;)
            {
                if (mMapStart && !Unmap(true))
                {
                    message =
                        QStringLiteral("ZStorageCacheBase::IncreaseStorageBytes: Failed to unmap file.");
                    break;
                }
                if (ResizeFile(size) && MapFile(size, used))
                    return true;

                size = size - (size - old) / 2;
                if (size < mustHaveBytes || size - old < 1000)
                {
                    // Fall back to the old size so the values already written stay reachable.
                    mGrowthFailed = true;
                    fileError = mFileError;
                    if (!ReopenFile())
                    {
                        message =
                            QStringLiteral(
                                "ZStorageCacheBase::IncreaseStorageBytes: Failed to reopen file, path=%1")
                                .arg(mAbsolutePath);
                        break;
                    }
                    message = QStringLiteral(
                                  "ZStorageCacheBase::IncreaseStorageBytes: Failed to resize file, size=%1")
                                  .arg(old);
                    if (old > 0 && ResizeFile(old) && MapFile(old, used))
                        break;
                    ClearCache();
                    RemoveStorage(true);
                    break;
                }
            }
        }
    }
    if (!mMapStart)
    {
        ReleaseMappingSlot();
        // Nothing is reachable without a mapping; never read or write through a released one.
        mSize = 0;
        mWritePos = nullptr;
        mLastFittingIndex = -1;
    }
    if (fileError == QFileDevice::NoError)
        fileError = mFileError;
    qDebug().noquote()
        << QStringLiteral(
               "ZDataCache::IncreaseStorageBytes: Memory mapped file error occured, msg = %1, error = "
               "%2, requested size = %3, final retry size = %4, must have size = %5")
               .arg(message)
               .arg(int(fileError))
               .arg(requestedBytes)
               .arg(size)
               .arg(mustHaveBytes);
    return false;
}

IDataStorage::Result ZStorageCacheBase::RemoveStorage(bool deleteFile)
{
    Unmap();
    CloseFile();
    if (deleteFile)
        DeleteOwnFile();
    mLastFittingIndex = -1;
    mSize = 0;
    mGrowthFailed = false;
    mMapStart = mMapEnd = mWritePos = nullptr;
    return DataError::NoError;
}

bool ZStorageCacheBase::EnsureStorageForIndex(unsigned int index)
{
    if (mLastFittingIndex >= qint64(index))
        return true;
    return IncreaseStorage(index);
}
