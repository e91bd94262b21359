/*
 * Opens a zip archive from a file, a Qt resource or memory, checks its entries and layout, and
 * then hands out or extracts their content. Open and OpenData lead to OpenArchive, which keeps the
 * bytes in mSource and the libzip handle in mArchive and runs the three checks; a failure closes
 * both again. The list gathered by the first check serves the later calls, and a position in it is
 * also libzip's index. Content passes through ReadInto, which holds it to its declared size, on
 * its way into memory for ReadEntry or into a file for Extract.
 */
#include "ZArchiveReader.h"

#include "FileException.h"
#include "ZArchivePath.h"
#include "ZFileDescriptor.h"
#include "ZStorageCacheBase.h"
#include "ZZipLayout.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

using Rule = ZDocumentLimits::Rule;
using Refusal = FileException::Refusal;

static_assert(ZDocumentLimits::kMaxEntrySize == ZStorageCacheBase::kMaxStorageBytes,
              "a document holds every block file the repository may write");

namespace
{
constexpr qint64 kBufferSize = 65536;
constexpr quint64 kMegabyte = 1000000;

bool SystemFreeSpace(const QString& folder, quint64& available)
{
    struct statvfs volume;
    if (::statvfs(QFile::encodeName(folder).constData(), &volume) != 0)
        return false;
    // f_bavail counts the blocks open to ordinary processes, in units of f_frsize. Both are
    // widened before the product, so narrower fields cannot overflow.
    available = quint64(volume.f_bavail) * quint64(volume.f_frsize);
    return true;
}

struct FileCloser
{
    // Serves reads given up by an exception, where the result no longer matters. A read that
    // reaches its end is closed by ReadInto itself, which looks at the result.
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// A failure libzip reports: the system error when it has one, else the archive is malformed.
int ArchiveErrorCode(zip_error_t* error)
{
    // A system error with number 0 would read as success, so it counts as a malformed archive.
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return zip_error_code_system(error);
    return FileException::kInappropriateFileType;
}

// The figures are taken as size, limit, stored, while the fields run size, stored, limit. All
// three have the same type, so the compiler will not notice a swap.
Refusal Of(Rule rule, const QString& entry, quint64 size = 0, quint64 limit = 0, quint64 stored = 0)
{
    Refusal refusal;
    refusal.rule = rule;
    refusal.entry = entry;
    refusal.size = size;
    refusal.limit = limit;
    refusal.stored = stored;
    return refusal;
}

[[noreturn]] void RaiseArchiveError(zip_error_t* error, const char* step, const QString& entry)
{
    qDebug().noquote() << QStringLiteral("ZArchiveReader: %1 \"%2\": %3")
                              .arg(QLatin1String(step), entry, QString::fromUtf8(zip_error_strerror(error)));
    // The error belongs to the archive or the open entry, so its text and code are taken before
    // the throw unwinds them.
    const int code = ArchiveErrorCode(error);
    if (code == FileException::kInappropriateFileType)
        throw FileException(Of(Rule::Damaged, entry));
    throw FileException(code);
}

} // namespace

// The archive's bytes, either behind an open descriptor or, when fd is -1, in memory. The size
// bounds both kinds, and the descriptor is owned and closed here.
struct ZArchiveReader::Source
{
    int fd = -1;
    QByteArray bytes;
    quint64 size = 0;

    ~Source()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool ReadAt(quint64 offset, char* buffer, quint64 length) const
    {
        // Subtracting after the first test avoids a sum that could wrap. With size 100, offset 90
        // and length 20, only 10 bytes remain and the read is refused.
        if (offset > size || size - offset < length)
            return false;
        if (fd < 0)
        {
            std::memcpy(buffer, bytes.constData() + offset, size_t(length));
            return true;
        }
        while (length > 0)
        {
            // pread leaves the file position alone, which libzip's duplicate descriptor shares. It
            // may also return fewer bytes than asked, hence the loop.
            const ssize_t got = ::pread(fd, buffer, size_t(length), off_t(offset));
            if (got <= 0)
            {
                // An interrupted read is tried again. A result of 0 means the file ended before
                // its recorded size, which fails like any other error.
                if (got < 0 && errno == EINTR)
                    continue;
                return false;
            }
            buffer += got;
            offset += quint64(got);
            length -= quint64(got);
        }
        return true;
    }
};

// An empty query is allowed; RequireRoom then asks the system.
ZArchiveReader::ZArchiveReader(FreeSpaceQuery freeSpace) : mFreeSpace(std::move(freeSpace)) {}

ZArchiveReader::~ZArchiveReader()
{
    Close();
}

void ZArchiveReader::Open(const QString& path)
{
    // The old archive goes first, so a failed open leaves the reader empty instead of still
    // showing the previous document.
    Close();
    // A Qt resource has no system descriptor, so it is read whole and treated as memory.
    if (path.startsWith(QLatin1Char(':')))
    {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly))
            throw FileException(ENOENT);
        OpenData(resource.readAll());
        return;
    }
    auto source = std::make_unique<Source>();
    // The source owns the descriptor at once, so each throw below closes it.
    source->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (source->fd < 0)
        throw FileException(errno);
    // Asked of the descriptor, not the path, so type and size belong to the very file that was
    // opened, even if the path is replaced meanwhile.
    struct stat info;
    if (::fstat(source->fd, &info) != 0)
        throw FileException(errno);
    if (S_ISDIR(info.st_mode))
        throw FileException(EISDIR);
    if (!S_ISREG(info.st_mode))
        throw FileException(FileException::kInappropriateFileType);
    source->size = quint64(info.st_size);
    OpenArchive(std::move(source));
}

void ZArchiveReader::OpenData(const QByteArray& bytes)
{
    Close();
    auto source = std::make_unique<Source>();
    source->bytes = bytes;
    source->size = quint64(bytes.size());
    OpenArchive(std::move(source));
}

void ZArchiveReader::OpenArchive(std::unique_ptr<Source> source)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = nullptr;
    if (source->fd >= 0)
    {
        // libzip takes its own descriptor of the same open file, so what is checked is what is read.
        const int fd = ::fcntl(source->fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            throw FileException(errno);
        int code = 0;
        archive = zip_fdopen(fd, ZIP_RDONLY, &code);
        // libzip takes the descriptor over only on success, so after a failure it must be closed
        // here.
        if (archive == nullptr)
        {
            ::close(fd);
            zip_error_init_with_code(&error, code);
        }
    }
    else
    {
        // The 0 tells libzip not to free the bytes. It reads them in place, so they must outlive
        // the archive.
        zip_source_t* buffer = zip_source_buffer_create(source->bytes.constData(), source->size, 0, &error);
        if (buffer != nullptr)
        {
            archive = zip_open_from_source(buffer, ZIP_RDONLY, &error);
            // An archive that opened owns the buffer source; one that did not leaves it to be
            // freed here.
            if (archive == nullptr)
                zip_source_free(buffer);
        }
    }
    if (archive == nullptr)
    {
        // Code and text are taken before zip_error_fini releases what the error holds.
        const int code = ArchiveErrorCode(&error);
        qDebug().noquote() << QStringLiteral("ZArchiveReader: cannot read the archive: %1")
                                  .arg(QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        if (code == FileException::kInappropriateFileType)
            throw FileException(Of(Rule::Damaged, QString()));
        throw FileException(code);
    }
    zip_error_fini(&error);
    // The members take over before the checks, which read through them. Moving the pointer leaves
    // the Source where it is, so libzip's view of its bytes stays valid.
    mSource = std::move(source);
    mArchive = archive;
    try
    {
        // The order matters: CheckEntries fills mEntries, CheckLayout compares that list with the
        // directory, and the total is then judged on sizes both readings agree on.
        CheckEntries();
        CheckLayout();
        CheckTotalInflation();
    }
    catch (...)
    {
        Close();
        throw;
    }
}

void ZArchiveReader::Close()
{
    // The archive goes before the source, since it may still refer to the bytes there. Discarding
    // writes nothing back. Calling this with nothing open is harmless.
    if (mArchive != nullptr)
        zip_discard(mArchive);
    mArchive = nullptr;
    mSource.reset();
    mEntries.clear();
}

// The refusal is what the user is told, the rule text only goes to the log. It throws on every
// call, so code after a call may rely on the rule being kept.
void ZArchiveReader::Refuse(const Refusal& refusal, const QString& rule) const
{
    qDebug().noquote() << QStringLiteral("ZArchiveReader: refused entry \"%1\": %2").arg(refusal.entry, rule);
    throw FileException(refusal);
}

void ZArchiveReader::CheckEntries()
{
    const zip_int64_t count = zip_get_num_entries(mArchive, 0);
    if (count < 0)
        Refuse(Of(Rule::Damaged, QString()), QStringLiteral("the entries cannot be counted"));
    // Tested before the loop, so an oversized directory costs no work per entry.
    if (quint64(count) > ZDocumentLimits::kMaxEntryCount)
        Refuse(Of(Rule::EntryCount, QString(), quint64(count), ZDocumentLimits::kMaxEntryCount),
               QStringLiteral("the archive holds %1 entries, more than %2")
                   .arg(count)
                   .arg(ZDocumentLimits::kMaxEntryCount));
    quint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // Name and size must both be known. Without a dependable name, the entry is reported by
        // its index.
        if (zip_stat_index(mArchive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE))
            Refuse(Of(Rule::Damaged, QString::number(i)), QStringLiteral("entry unreadable"));
        Entry entry;
        entry.name = QString::fromUtf8(stat.name);
        entry.size = stat.size;
        const QString problem = ZArchivePath::EntryNameProblem(entry.name);
        if (!problem.isEmpty())
            Refuse(Of(Rule::Name, entry.name), problem);
        // From here on the trailing '/' alone decides what is a folder: "images/" is one,
        // "images/a.png" is a file.
        entry.folder = entry.name.endsWith(QLatin1Char('/'));

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(mArchive, zip_uint64_t(i), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
        {
            // Unix writers keep the file mode in the upper 16 bits. Attributes of 0xA1FF0000 give
            // mode 0xA1FF, and the mask leaves 0xA000, a symbolic link.
            const mode_t type = mode_t(attributes >> 16) & S_IFMT;
            const Refusal special = Of(Rule::SpecialFile, entry.name);
            if (type == S_IFLNK)
                Refuse(special, QStringLiteral("link entry"));
            if (type == S_IFDIR && !entry.folder)
                Refuse(special, QStringLiteral("folder entry without a trailing '/'"));
            // A mode without type bits passes, and the name then decides between file and folder.
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                Refuse(special, QStringLiteral("special file entry"));
        }
        if (entry.folder && entry.size != 0)
            Refuse(Of(Rule::SpecialFile, entry.name), QStringLiteral("folder entry with content"));
        // Encryption and unknown methods are refused on opening, so an extraction does not stop at
        // such an entry with half the files written.
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            Refuse(Of(Rule::Unreadable, entry.name), QStringLiteral("encrypted entry"));
        if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0))
            Refuse(Of(Rule::Unreadable, entry.name),
                   QStringLiteral("unsupported compression method %1").arg(stat.comp_method));
        // The cap depends on both the name and the number of entries, so the count has to be
        // settled before this loop.
        const quint64 cap = ZDocumentLimits::EntryCap(entry.name, quint64(count));
        if (entry.size > cap)
            Refuse(Of(entry.name == ZDocumentLimits::kMainFileName ? Rule::MainFileSize : Rule::EntrySize,
                      entry.name, entry.size, cap),
                   QStringLiteral("declares %1 bytes, more than the %2 an entry of its name may hold")
                       .arg(entry.size)
                       .arg(cap));
        // An unknown stored size becomes 0, and CheckLayout later requires the directory to give
        // the same figure.
        entry.stored = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
        if (ZDocumentLimits::InflatesTooFar(entry.size, entry.stored))
            Refuse(Of(Rule::Inflation, entry.name, entry.size, ZDocumentLimits::kMaxInflationRatio,
                      entry.stored),
                   QStringLiteral("declares %1 bytes from %2 stored ones, more than %3 to 1")
                       .arg(entry.size)
                       .arg(entry.stored)
                       .arg(ZDocumentLimits::kMaxInflationRatio));
        // Compared after each addition, the sum can pass the limit by no more than one entry's
        // cap. The refusal names the entry that crossed it.
        total += entry.size;
        if (total > ZDocumentLimits::kMaxTotalSize)
            Refuse(Of(Rule::TotalSize, entry.name, total, ZDocumentLimits::kMaxTotalSize),
                   QStringLiteral("the entries declare more than %1 bytes together")
                       .arg(ZDocumentLimits::kMaxTotalSize));
        // Each entry is appended, folders included. Skipping one would shift the positions and
        // make later calls read the wrong entry from libzip.
        mEntries.append(entry);
    }
}

void ZArchiveReader::CheckTotalInflation() const
{
    // Many entries, each within its own allowance, add up to one bomb.
    quint64 total = 0;
    quint64 stored = 0;
    for (const Entry& entry : mEntries)
    {
        total += entry.size;
        stored += entry.stored;
    }
    if (ZDocumentLimits::InflatesTooFar(total, stored))
        Refuse(Of(Rule::TotalInflation, QString(), total, ZDocumentLimits::kMaxInflationRatio, stored),
               QStringLiteral("the entries declare %1 bytes from %2 stored ones, more than %3 to 1")
                   .arg(total)
                   .arg(stored)
                   .arg(ZDocumentLimits::kMaxInflationRatio));
}

quint64 ZArchiveReader::FreeSpaceMargin(quint64 bytes)
{
    // The fixed minimum serves small documents; the share takes over once the bytes reach the
    // minimum times the divisor.
    return qMax(kMinimumFreeSpaceMargin, bytes / kFreeSpaceMarginDivisor);
}

quint64 ZArchiveReader::TotalSize() const
{
    quint64 total = 0;
    for (const Entry& entry : mEntries)
        total += entry.size;
    return total;
}

void ZArchiveReader::RequireRoom(const QString& folder, quint64 margin) const
{
    const quint64 bytes = TotalSize();
    quint64 available = 0;
    // Cleared so that a query failing without setting errno yields EIO and not a number left by an
    // earlier call.
    errno = 0;
    const bool known = mFreeSpace ? mFreeSpace(folder, available) : SystemFreeSpace(folder, available);
    if (!known)
        throw FileException(errno != 0 ? errno : EIO);
    // Written as a subtraction so that no sum can wrap. With 100 bytes to write, 110 free and a
    // margin of 20, only 10 would remain, so the room is refused.
    if (bytes <= available && available - bytes >= margin)
        return;
    qDebug().noquote() << QStringLiteral("ZArchiveReader: the entries need %1 bytes and %2 left free, \"%3\" "
                                         "has %4 free")
                              .arg(bytes)
                              .arg(margin)
                              .arg(folder)
                              .arg(available);
    // Whole megabytes: what is needed rounded up, what is free rounded down.
    const quint64 needed = bytes + margin;
    // Needing 1500001 bytes is told as 2 megabytes and having 1999999 free as 1, so the message
    // cannot show equal figures for a volume that is too small.
    throw FileException(FileException::Room{QDir::toNativeSeparators(folder),
                                            (needed + kMegabyte - 1) / kMegabyte, available / kMegabyte});
}

// Reads the directory a second time, independently of libzip, and demands that both readings agree
// entry by entry. Only then do the positions FindOverlap answers fit mEntries.
void ZArchiveReader::CheckLayout()
{
    ZZipLayout layout;
    QString problem;
    const Source* source = mSource.get();
    const auto readAt = [source](quint64 offset, char* buffer, quint64 length)
    { return source->ReadAt(offset, buffer, length); };
    if (!layout.Read(readAt, source->size, problem))
        Refuse(Of(Rule::Damaged, QString()), problem);
    const QVector<ZZipLayout::Entry>& found = layout.GetEntries();
    if (found.size() != mEntries.size())
        Refuse(Of(Rule::Damaged, QString()), QStringLiteral("the central directory lists %1 entries, not %2")
                                                 .arg(found.size())
                                                 .arg(mEntries.size()));
    for (int i = 0; i < found.size(); ++i)
    {
        // The raw bytes are compared, because the name in mEntries has already been through
        // libzip's character set conversion.
        const char* raw = zip_get_name(mArchive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (raw == nullptr || found[i].name != QByteArray(raw))
            Refuse(Of(Rule::Damaged, mEntries[i].name),
                   QStringLiteral("name differs from the central directory"));
        if (found[i].uncompressedSize != mEntries[i].size || found[i].compressedSize != mEntries[i].stored)
            Refuse(Of(Rule::Damaged, mEntries[i].name),
                   QStringLiteral("size differs from the central directory"));
    }
    int first = 0;
    int second = 0;
    if (layout.FindOverlap(first, second))
    {
        // The later of the two answers is reported as the offender and the first as the entry
        // whose bytes it shares.
        Refusal overlap = Of(Rule::Overlap, mEntries[second].name);
        overlap.other = mEntries[first].name;
        Refuse(overlap, QStringLiteral("overlaps the stored bytes of \"%1\"").arg(mEntries[first].name));
    }
}

QString ZArchiveReader::GetEntryName(int index) const
{
    return index >= 0 && index < mEntries.size() ? mEntries[index].name : QString();
}

int ZArchiveReader::FindEntry(const QString& name) const
{
    // The match is exact, including case and a folder's trailing '/'. The first of several equal
    // names wins, and -1 means none.
    for (int i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].name == name)
            return i;
    return -1;
}

quint64 ZArchiveReader::GetEntrySize(int index) const
{
    // An index out of range gives 0, the same as an empty entry or a folder.
    return index >= 0 && index < mEntries.size() ? mEntries[index].size : 0;
}

// Streams one entry to the sink in blocks and verifies its length. The index is not checked here,
// so callers must pass a valid one that names a file. The sink answers false to stop, with the
// reason in errno.
void ZArchiveReader::ReadInto(int index, const std::function<bool(const char*, qint64)>& sink)
{
    const Entry& entry = mEntries[index];
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(mArchive, zip_uint64_t(index), 0));
    if (!file)
        RaiseArchiveError(zip_get_error(mArchive), "cannot open the entry", entry.name);
    QByteArray buffer(int(kBufferSize), Qt::Uninitialized);
    quint64 total = 0;
    for (;;)
    {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (got < 0)
            RaiseArchiveError(zip_file_get_error(file.get()), "cannot read the entry", entry.name);
        if (got == 0)
            break;
        total += quint64(got);
        // Tested before the sink sees the block, so nothing past the declared size is passed on.
        // For 70000 declared bytes, a first block of 65536 passes, but a second of 5000 makes
        // 70536 and is refused.
        if (total > entry.size)
            Refuse(Of(Rule::Damaged, entry.name),
                   QStringLiteral("inflates past its declared %1 bytes").arg(entry.size));
        if (!sink(buffer.constData(), got))
            throw FileException(errno != 0 ? errno : EIO);
    }
    // Content that ends early is refused too, though the sink has by then received all of it.
    if (total != entry.size)
        Refuse(Of(Rule::Damaged, entry.name),
               QStringLiteral("holds %1 bytes, not the declared %2").arg(total).arg(entry.size));
    // Released first, so the deleter does not close it again, and closed by hand because the
    // result can report an error of the entry.
    if (zip_fclose(file.release()) != 0)
        Refuse(Of(Rule::Damaged, entry.name), QStringLiteral("damaged data"));
}

QByteArray ZArchiveReader::ReadEntry(int index, quint64 maxSize)
{
    // An index out of range, a folder and an empty file all give an empty array, so a caller who
    // must tell them apart has to look first.
    if (index < 0 || index >= mEntries.size() || mEntries[index].folder)
        return QByteArray();
    // The declared size is tested before memory is reserved for it. It is narrowed to int below,
    // so maxSize has to stay within that range.
    if (mEntries[index].size > maxSize)
        Refuse(Of(Rule::EntrySize, mEntries[index].name, mEntries[index].size, maxSize),
               QStringLiteral("declares more than the %1 bytes read at once").arg(maxSize));
    QByteArray content;
    content.reserve(int(mEntries[index].size));
    ReadInto(index,
             [&content](const char* data, qint64 size)
             {
                 content.append(data, int(size));
                 return true;
             });
    return content;
}

// Does not look at free space; a caller who needs that calls RequireRoom first. An index out of
// range does nothing.
void ZArchiveReader::ExtractEntry(int index, const QString& folder)
{
    if (index < 0 || index >= mEntries.size())
        return;
    Extract(index, folder);
}

void ZArchiveReader::Extract(int index, const QString& folder)
{
    const Entry& entry = mEntries[index];
    // The target folder must already exist; only the folders named in the entry are created.
    ZFileDescriptor directory(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        throw FileException(errno);
    // "images/a.png" leaves "images" to walk and "a.png" to write, while "images/" leaves only the
    // folder. The name check on opening has ruled out ".." and absolute paths.
    QStringList parts = entry.name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QByteArray fileName = entry.folder ? QByteArray() : QFile::encodeName(parts.takeLast());
    // Folder by folder from an open descriptor, so that no link on the way is followed.
    for (const QString& part : qAsConst(parts))
    {
        const QByteArray name = QFile::encodeName(part);
        // An existing name is fine, as entries share folders. If it is a file or a link instead of
        // a folder, the openat below fails.
        if (::mkdirat(directory.Get(), name.constData(), 0777) != 0 && errno != EEXIST)
            throw FileException(errno);
        const int next =
            ::openat(directory.Get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            throw FileException(errno);
        directory.Reset(next);
    }
    if (entry.folder)
        return;
    // An existing file is emptied and rewritten, while a link in its place makes the call fail.
    ZFileDescriptor file(::openat(directory.Get(), fileName.constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.Get() < 0)
        throw FileException(errno);
    const int fd = file.Get();
    ReadInto(index,
             [fd](const char* data, qint64 size)
             {
                 // Cleared before each write, because ReadInto reads errno after a false answer
                 // and falls back to EIO when it is 0.
                 errno = 0;
                 return ZFileDescriptor::WriteAll(fd, data, size);
             });
    // Closed by hand because some file systems report a failed write only now. Release keeps the
    // descriptor from being closed twice. After a failure, the part already written stays in the
    // folder.
    if (::close(file.Release()) != 0)
        throw FileException(errno);
}

void ZArchiveReader::ExtractAll(const QString& folder, const std::function<void()>& afterEach)
{
    // Room for all entries is demanded before the first write, counted in full even where files
    // will be overwritten.
    RequireRoom(folder, FreeSpaceMargin(TotalSize()));
    for (int i = 0; i < mEntries.size(); ++i)
    {
        Extract(i, folder);
        // Runs after folder entries as well. If it throws, the extraction ends there and the files
        // written so far remain.
        if (afterEach)
            afterEach();
    }
}
