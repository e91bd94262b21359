/*
 * Collects file paths and byte blocks as ZIP entries and builds the whole archive at commit time,
 * in a temporary file that takes the target's place as the last step. Commit checks the document
 * limits first when they are asked for, has libzip write the entries, then reads the result back
 * and may write it a second time with some entries stored. Entries that repeat a name go in under
 * placeholders, and their real names are patched in as raw bytes before the target is replaced.
 * The order of mEntries ties these steps together, because store marks and patches find an entry
 * by its index.
 */
#include "ZArchiveWriter.h"

#include "FileException.h"
#include "ZArchivePath.h"
#include "ZFileDescriptor.h"
#include "ZSaveFile.h"
#include "ZZipLayout.h"

#include <QDebug>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace
{
constexpr zip_uint32_t kDeflateLevel = 6;
constexpr quint64 kStoreBelowSize = 5;
// Bit 11 of the flags in a ZIP header, which says that the name is UTF-8.
constexpr quint16 kUtf8NameFlag = 0x0800;

// Frees an archive that was not closed, so that a throw in WriteEntries neither leaks it nor
// writes it out.
struct Discard
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Turns a libzip error into an errno value for FileException. Only errors of the system type carry
// one; the others become EIO.
int SystemCode(zip_error_t* error)
{
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return zip_error_code_system(error);
    return EIO;
}

// A name of `length` bytes that no entry has, for a second entry of one name, which libzip refuses;
// the real name is written over it once the archive is complete. Empty when none is left.
QByteArray Placeholder(int length, QSet<QByteArray>& taken, int& counter)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (;;)
    {
        // The counter is written in base 36 from the right, over a padding of underscores: length
        // 3 and counter 37 give "_11".
        QByteArray candidate(length, '_');
        int value = counter++;
        int at = length - 1;
        do
        {
            // The number needs more digits than the name has bytes, as counter 36 ("10") does with
            // length 1. Names of all lengths share the counter, so short ones can run out early.
            if (at < 0)
                return QByteArray();
            candidate[at--] = digits[value % 36];
            value /= 36;
        } while (value > 0);
        if (!taken.contains(candidate))
        {
            taken.insert(candidate);
            return candidate;
        }
    }
}
} // namespace

// Entries written, from libzip's progress; what the caller's progress raises ends the writing.
struct ZArchiveWriter::CommitState
{
    const ZArchiveWriter::Progress& progress;
    int total;
    // Kept from one WriteEntries pass to the next: after a first pass over 5 entries it is 5, and
    // a second pass reports nothing again.
    int reported = 0;
    std::exception_ptr failure;

    void Report(int written)
    {
        if (failure)
            return;
        // An exception must not unwind through libzip's C code, so it is kept here; OnCancel then
        // makes libzip stop, and WriteEntries rethrows it.
        try
        {
            // The count may jump by several entries between two calls; the loop still gives the
            // caller each number once, in order.
            while (reported < written)
            {
                ++reported;
                if (progress)
                    progress(reported, total);
            }
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    }

    static void OnProgress(zip_t*, double fraction, void* data)
    {
        auto* state = static_cast<CommitState*>(data);
        // The small addend keeps rounding from losing an entry: a product of 1.9999999999 counts
        // as 2, while 1.5 still counts as 1.
        const int written = int(fraction * state->total + 1e-9);
        state->Report(qBound(0, written, state->total));
    }

    static int OnCancel(zip_t*, void* data) { return static_cast<CommitState*>(data)->failure ? 1 : 0; }
};

namespace
{
[[noreturn]] void RaiseForEntry(int code, const QString& entryName)
{
    throw FileException(code, QStringLiteral("%1: %2").arg(entryName, FileException::SystemText(code)));
}

// Counts a short write as a failure.
bool WriteAt(int fd, quint64 offset, const QByteArray& bytes)
{
    return ::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(offset)) == bytes.size();
}

bool SetUtf8Flag(int fd, quint64 flagsOffset)
{
    unsigned char flags[2];
    if (::pread(fd, flags, 2, off_t(flagsOffset)) != 2)
        return false;
    // The two bytes are little-endian, and bits already set stay: 02 00 becomes 02 08.
    const quint16 value = quint16(flags[0] | (flags[1] << 8)) | kUtf8NameFlag;
    return WriteAt(fd, flagsOffset, QByteArray(1, char(value & 0xFF)) + char(value >> 8));
}

// Writes the real names over the placeholders, in the central directory and in the local headers.
bool PatchNames(int fd, const QVector<QPair<int, QByteArray>>& patches)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    ZZipLayout layout;
    QString problem;
    const auto readAt = [fd](quint64 offset, char* buffer, quint64 length)
    { return ::pread(fd, buffer, size_t(length), off_t(offset)) == ssize_t(length); };
    if (!layout.Read(readAt, quint64(info.st_size), problem))
        return false;
    for (const auto& patch : patches)
    {
        if (patch.first >= layout.GetEntries().size())
            return false;
        const ZZipLayout::Entry& entry = layout.GetEntries()[patch.first];
        // The name is overwritten in place, so one of another length would spill into the bytes
        // after it or leave part of the placeholder.
        if (entry.name.size() != patch.second.size())
            return false;
        // The name follows 46 fixed bytes in the central record and 30 in the local header. Both
        // copies have to change, or the two records would disagree.
        if (!WriteAt(fd, entry.centralOffset + 46, patch.second) ||
            !WriteAt(fd, entry.localOffset + 30, patch.second))
            return false;
        const bool ascii =
            std::all_of(patch.second.begin(), patch.second.end(), [](char c) { return c >= 0; });
        // A placeholder is plain ASCII and gives libzip no reason to mark its entry as UTF-8, so
        // the mark is set with the real name, again in both records.
        if (!ascii && (!SetUtf8Flag(fd, entry.centralOffset + 8) || !SetUtf8Flag(fd, entry.localOffset + 6)))
            return false;
    }
    return true;
}
} // namespace

ZArchiveWriter::ZArchiveWriter(const QString& targetPath, ZSaveFile::StepHook hook)
    : mTargetPath(targetPath), mHook(std::move(hook))
{
}

ZArchiveWriter::~ZArchiveWriter() = default;

void ZArchiveWriter::AddFile(const QString& sourcePath, const QString& entryName, bool store,
                             quint64 maxBytes)
{
    const QByteArray path = QFile::encodeName(sourcePath);
    struct stat info;
    // lstat describes a link itself rather than its target, which lets the next check refuse it
    // with ELOOP.
    if (::lstat(path.constData(), &info) != 0)
        RaiseForEntry(errno, entryName);
    if (S_ISLNK(info.st_mode))
        RaiseForEntry(ELOOP, entryName);
    if (!S_ISREG(info.st_mode))
        RaiseForEntry(EINVAL, entryName);
    // libzip opens the file only while it writes, and then tells no name with the failure.
    ZFileDescriptor readable(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!readable.IsOpen())
        RaiseForEntry(errno, entryName);
    Entry entry;
    entry.sourcePath = sourcePath;
    entry.name = entryName;
    // The limit checks count this size, not the file's: 100 bytes with a maxBytes of 40 count as
    // 40 and are cut, with a maxBytes of 100 they are whole.
    entry.size = qMin(quint64(info.st_size), maxBytes);
    entry.cut = entry.size < quint64(info.st_size);
    entry.store = store;
    mEntries.append(entry);
}

void ZArchiveWriter::AddData(const QByteArray& data, const QString& entryName)
{
    // An empty sourcePath is what tells WriteEntries to take the bytes from data.
    Entry entry;
    entry.data = data;
    entry.name = entryName;
    entry.size = quint64(data.size());
    mEntries.append(entry);
}

void ZArchiveWriter::CheckDocumentLimits() const
{
    using Rule = ZDocumentLimits::Rule;
    const quint64 count = quint64(mEntries.size());
    FileException::Refusal refusal;
    // Stays null while no limit is broken; the first breach sets it, which ends the loop and leads
    // to the throw.
    QString rule;
    if (count > ZDocumentLimits::kMaxEntryCount)
    {
        refusal = {Rule::EntryCount, QString(), count, 0, ZDocumentLimits::kMaxEntryCount, {}};
        rule = QStringLiteral("%1 entries, more than %2").arg(count).arg(ZDocumentLimits::kMaxEntryCount);
    }
    quint64 total = 0;
    for (int i = 0; i < mEntries.size() && rule.isNull(); ++i)
    {
        const Entry& entry = mEntries[i];
        // For "main.xml" the cap depends on the count: 16 MiB when it is alone, 8 KiB more with
        // one other entry.
        const quint64 cap = ZDocumentLimits::EntryCap(entry.name, count);
        const QString problem = ZArchivePath::EntryNameProblem(entry.name);
        total += entry.size;
        // An entry too large by itself is reported as such before the sum is looked at: one of 17
        // GiB breaks EntrySize, while two of 9 GiB break TotalSize at the second, with 18 GiB as
        // the figure.
        if (!problem.isEmpty())
        {
            refusal = {Rule::Name, entry.name, 0, 0, 0, {}};
            rule = problem;
        }
        else if (entry.size > cap)
        {
            const bool main = entry.name == ZDocumentLimits::kMainFileName;
            refusal = {main ? Rule::MainFileSize : Rule::EntrySize, entry.name, entry.size, 0, cap, {}};
            rule = QStringLiteral("%1 bytes, more than the %2 an entry of its name may hold")
                       .arg(entry.size)
                       .arg(cap);
        }
        else if (total > ZDocumentLimits::kMaxTotalSize)
        {
            refusal = {Rule::TotalSize, entry.name, total, 0, ZDocumentLimits::kMaxTotalSize, {}};
            rule =
                QStringLiteral("the entries come to more than %1 bytes").arg(ZDocumentLimits::kMaxTotalSize);
        }
    }
    if (rule.isNull())
        return;
    qDebug().noquote() << QStringLiteral("ZArchiveWriter: \"%1\" is not written: entry \"%2\": %3")
                              .arg(mTargetPath, refusal.entry, rule);
    throw FileException(refusal);
}

QVector<QPair<int, QByteArray>> ZArchiveWriter::WriteEntries(const QByteArray& path, CommitState& state)
{
    int openError = 0;
    // ZIP_TRUNCATE ignores what the file holds, so a second pass starts from an empty archive.
    std::unique_ptr<zip_t, Discard> archive(
        zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
    if (!archive)
    {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const int code = SystemCode(&error);
        zip_error_fini(&error);
        throw FileException(code);
    }
    zip_t* za = archive.get();

    // Holds every real name from the start, so that no placeholder takes one that comes later: for
    // "a", "a", "0" the second "a" skips "0" and becomes "1".
    QSet<QByteArray> taken;
    for (const Entry& entry : qAsConst(mEntries))
        taken.insert(entry.name.toUtf8());
    QSet<QByteArray> added;
    QVector<QPair<int, QByteArray>> patches;
    int counter = 0;
    for (const Entry& entry : qAsConst(mEntries))
    {
        const QByteArray name = entry.name.toUtf8();
        QByteArray stored = name;
        if (added.contains(name))
        {
            stored = Placeholder(name.size(), taken, counter);
            // A document missing one of its files is no complete save.
            if (stored.isEmpty())
            {
                qDebug().noquote() << "ZArchiveWriter: no room for another entry named" << entry.name;
                RaiseForEntry(EEXIST, entry.name);
            }
        }
        added.insert(name);
        // A length of 0 would mean the whole file to libzip.
        zip_source_t* source =
            entry.sourcePath.isEmpty() || (entry.cut && entry.size == 0)
                ? zip_source_buffer(za, entry.data.constData(), zip_uint64_t(entry.data.size()), 0)
                : zip_source_file(za, QFile::encodeName(entry.sourcePath).constData(), 0,
                                  entry.cut ? zip_int64_t(entry.size) : -1);
        // The source of a data entry only points into entry.data, and libzip reads it in
        // zip_close, so mEntries must stay unchanged until then.
        if (source == nullptr)
            throw FileException(SystemCode(zip_get_error(za)));
        const zip_int64_t index = zip_file_add(za, stored.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
        {
            // libzip takes over the source only when the add succeeds; until then it has to be
            // freed here.
            zip_source_free(source);
            throw FileException(SystemCode(zip_get_error(za)));
        }
        // Deflate only adds to a file of a few bytes.
        const bool store = entry.store || entry.size < kStoreBelowSize;
        if (zip_set_file_compression(za, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     store ? 0 : kDeflateLevel) != 0)
            throw FileException(SystemCode(zip_get_error(za)));
        // The archive began empty and gets one entry per element, so this index is also the
        // position in mEntries.
        if (stored != name)
            patches.append({int(index), name});
    }

    state.total = int(zip_get_num_entries(za, 0));
    zip_register_progress_callback_with_state(za, 0.0, CommitState::OnProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(za, CommitState::OnCancel, nullptr, &state);
    // The entries are compressed and written in this call, which is also where the two callbacks
    // run.
    if (zip_close(za) != 0)
    {
        // The error belongs to the archive, so its code is taken before the reset frees it. What
        // the caller's progress raised goes before the code, which would only tell of the
        // cancelling.
        const int code = SystemCode(zip_get_error(za));
        archive.reset();
        if (state.failure)
            std::rethrow_exception(state.failure);
        throw FileException(code);
    }
    // A successful zip_close has already freed the archive; discarding it as well would free it
    // twice.
    archive.release();
    // Reports whatever libzip's last progress call left out. A raise here comes too late to cancel
    // libzip but still keeps Commit from replacing the target.
    state.Report(state.total);
    if (state.failure)
        std::rethrow_exception(state.failure);
    return patches;
}

bool ZArchiveWriter::StoreWhatInflatesTooFar(const QByteArray& path)
{
    ZFileDescriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0)
        throw FileException(errno != 0 ? errno : EIO);
    const int fd = file.Get();
    ZZipLayout layout;
    QString problem;
    const auto readAt = [fd](quint64 offset, char* buffer, quint64 length)
    { return ::pread(fd, buffer, size_t(length), off_t(offset)) == ssize_t(length); };
    // The marks below go by index, so the archive must list as many entries as mEntries.
    if (!layout.Read(readAt, quint64(info.st_size), problem) || layout.GetEntries().size() != mEntries.size())
    {
        qDebug().noquote() << "ZArchiveWriter: the archive just written cannot be read back:" << problem;
        throw FileException(EIO);
    }
    const QVector<ZZipLayout::Entry>& written = layout.GetEntries();
    bool changed = false;
    quint64 total = 0;
    quint64 stored = 0;
    QVector<int> deflated;
    for (int i = 0; i < written.size(); ++i)
    {
        quint64 packed = written[i].compressedSize;
        // For 3 MiB the part above the first megabyte is 2097152 bytes, a thousandth of it 2097:
        // packed into 2000 bytes it is too far, into 2097 it is not.
        if (ZDocumentLimits::InflatesTooFar(written[i].uncompressedSize, packed))
        {
            mEntries[i].store = true;
            // The sums count the entry as the next pass will write it, not as it is now.
            packed = written[i].uncompressedSize;
            changed = true;
        }
        else if (packed < written[i].uncompressedSize)
        {
            // Only entries that shrank can help the total by being stored, and for these the
            // subtractions below cannot wrap.
            deflated.append(i);
        }
        total += written[i].uncompressedSize;
        stored += packed;
    }
    // Each within its own allowance, many entries of one pattern may still add up to too much: the ones
    // deflate shrank most are stored until the whole is within the ratio.
    std::sort(deflated.begin(), deflated.end(),
              [&written](int a, int b)
              {
                  const quint64 savedA = written[a].uncompressedSize - written[a].compressedSize;
                  const quint64 savedB = written[b].uncompressedSize - written[b].compressedSize;
                  // The index settles ties, so equal savings give the same choice each time.
                  return savedA != savedB ? savedA > savedB : a < b;
              });
    for (int i : qAsConst(deflated))
    {
        // Two entries of 2 MiB packed into 1500 bytes each pass alone, but together 3145 exceeds
        // 3000. Storing the first lifts the stored sum to 2098652, and the loop ends.
        if (!ZDocumentLimits::InflatesTooFar(total, stored))
            break;
        mEntries[i].store = true;
        stored += written[i].uncompressedSize - written[i].compressedSize;
        changed = true;
    }
    if (changed)
        qDebug().noquote() << QStringLiteral("ZArchiveWriter: \"%1\" stores what deflates past %2 to 1")
                                  .arg(mTargetPath)
                                  .arg(ZDocumentLimits::kMaxInflationRatio);
    return changed;
}

void ZArchiveWriter::Commit(const Progress& progress)
{
    if (mDocumentLimits)
        CheckDocumentLimits();
    ZSaveFile save(mTargetPath, mHook);
    if (!save.Open())
        throw FileException(save.GetErrorCode());
    // libzip writes the file by its name: it makes its own temporary beside ours and renames it over it.
    const QByteArray tempPath = QFile::encodeName(save.GetTemporaryPath());

    CommitState state{progress, int(mEntries.size()), 0, {}};
    QVector<QPair<int, QByteArray>> patches = WriteEntries(tempPath, state);
    // The second pass writes the placeholders anew, so its patches replace those of the first.
    if (mDocumentLimits && StoreWhatInflatesTooFar(tempPath))
        patches = WriteEntries(tempPath, state);

    // The file libzip renamed into place is not the one Open made, so it is reopened before its
    // handle is used.
    if (!save.Reopen())
        throw FileException(save.GetErrorCode());
    // Patching comes before the save's Commit, so that the target never shows a placeholder.
    if (!patches.isEmpty() && !PatchNames(save.GetHandle(), patches))
        throw FileException(EIO);
    if (!save.Commit())
        throw FileException(save.GetErrorCode());
}
