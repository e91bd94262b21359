/*
 * Writes new contents to a hidden temporary in the target's folder and swaps it in with one
 * rename. Open comes first, then Write as often as needed, then Commit; a writer that works by
 * name calls Reopen before Commit. These steps report trouble through Fail, which keeps the first
 * error number and, until the rename, drops the temporary, so a later Write or Commit finds no
 * descriptor and fails with that same error.
 */
#include "ZSaveFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kNameAttempts = 16;

// ".<target>.<pid>-<random>.tmp", and six characters more while a writer that replaces the temporary by
// its name has its own temporary beside it.
QString TemporaryPattern(const QString& targetName)
{
    // For the target "a.ini" the name ".a.ini.4711-9f3c.tmp" matches and the first capture is
    // 4711, the process that made it. Escaping keeps the dots of the target's name literal.
    return QStringLiteral("^\\.") + QRegularExpression::escape(targetName) +
           QStringLiteral("\\.(\\d+)-[0-9a-f]+\\.tmp(\\.[A-Za-z0-9]{6})?$");
}

bool ProcessIsGone(qint64 pid)
{
    // Signal 0 delivers nothing and only tests for the process. A refusal for lack of rights means
    // it exists, so ESRCH alone counts as gone. The range checks keep zero and negative numbers,
    // which address process groups, and numbers too large for pid_t away from kill.
    return pid > 0 && pid != qint64(::getpid()) && pid <= qint64(std::numeric_limits<pid_t>::max()) &&
           ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}
} // namespace

ZSaveFile::ZSaveFile(const QString& targetPath, StepHook hook)
    : mTargetPath(QFileInfo(targetPath).absoluteFilePath()), mHook(std::move(hook))
{
}

ZSaveFile::~ZSaveFile()
{
    Cancel();
}

bool ZSaveFile::Open()
{
    if (mFd >= 0 || mCommitted)
        return Fail(EALREADY);
    RemoveStaleTemporaries(mTargetPath);
    struct stat target;
    // Examines the path itself, so a link to a folder passes: the rename replaces the link.
    if (::lstat(QFile::encodeName(mTargetPath).constData(), &target) == 0 && S_ISDIR(target.st_mode))
        return Fail(EISDIR);
    const QFileInfo info(mTargetPath);
    // Staying in the target's folder keeps the rename within one file system, and the process
    // number lets a later save tell whether the writer still lives.
    const QString prefix = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                           QString::number(::getpid()) + QLatin1Char('-');
    // Only a name already taken leads to another try; other errors end the loop at once.
    for (int attempt = 0; attempt < kNameAttempts && mFd < 0; ++attempt)
    {
        const QString path =
            prefix + QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".tmp");
        // Created with the mode a new file gets; one saved over lends its own before anything is written.
        mFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0666);
        if (mFd >= 0)
            mTemporaryPath = path;
        else if (errno != EEXIST)
            return Fail(errno);
    }
    if (mFd < 0)
        return Fail(EEXIST);
    KeepTargetMode();
    return true;
}

bool ZSaveFile::Write(const char* data, qint64 size)
{
    if (mFd < 0)
        return Fail(mError != 0 ? mError : EBADF);
    while (size > 0)
    {
        // The system may take fewer bytes than offered: of 10000 with 4096 taken, the next round
        // offers the remaining 5904.
        const ssize_t written = ::write(mFd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written sets no errno and would loop forever, so it counts as an I/O error.
        if (written <= 0)
            return Fail(written == 0 ? EIO : errno);
        data += written;
        size -= written;
    }
    return true;
}

bool ZSaveFile::Reopen()
{
    if (mTemporaryPath.isEmpty() || mCommitted)
        return Fail(mError != 0 ? mError : EBADF);
    // A writer that replaced the temporary left the old descriptor on the former file; syncing
    // that one would miss the new bytes.
    const int fd = ::open(QFile::encodeName(mTemporaryPath).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Fail(errno);
    if (mFd >= 0)
        ::close(mFd);
    mFd = fd;
    struct stat info;
    if (::fstat(mFd, &info) != 0)
        return Fail(errno);
    if (!S_ISREG(info.st_mode))
        return Fail(EINVAL);
    return true;
}

bool ZSaveFile::Commit()
{
    if (mFd < 0)
        return Fail(mError != 0 ? mError : EBADF);
    RunHook(Step::BeforeSync);
    // Again: the target may have changed while the file was written, or the writer replaced the temporary.
    KeepTargetMode();
    // Must precede the rename, or a crash could leave the target's name on data that never reached
    // the disk.
    if (::fsync(mFd) != 0)
        return Fail(errno);
    const int fd = mFd;
    // Cleared before closing, so that Cancel, reached through Fail, does not close the same number
    // twice.
    mFd = -1;
    // A file system that writes late may tell its failure only here.
    if (::close(fd) != 0 && errno != EINTR)
        return Fail(errno);
    RunHook(Step::BeforeRename);
    if (::rename(QFile::encodeName(mTemporaryPath).constData(), QFile::encodeName(mTargetPath).constData()) !=
        0)
        return Fail(errno);
    // Set before the folder sync: a failure there is still reported, but Fail no longer cancels.
    mCommitted = true;
    mTemporaryPath.clear();
    RunHook(Step::AfterRename);
    if (!SyncFolder(QFileInfo(mTargetPath).absolutePath()))
        return Fail(errno);
    return true;
}

void ZSaveFile::Cancel()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    if (!mTemporaryPath.isEmpty())
        ::unlink(QFile::encodeName(mTemporaryPath).constData());
    mTemporaryPath.clear();
}

QString ZSaveFile::GetErrorString() const
{
    return mError != 0 ? qt_error_string(mError) : QString();
}

int ZSaveFile::RemoveStaleTemporaries(const QString& targetPath)
{
    const QFileInfo target(targetPath);
    const QRegularExpression pattern(TemporaryPattern(target.fileName()));
    const QDir folder(target.absolutePath());
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
    {
        const QRegularExpressionMatch match = pattern.match(name);
        // Files of running processes stay, including those of this one, which may be saving the
        // same target through another object.
        if (!match.hasMatch() || !ProcessIsGone(match.captured(1).toLongLong()))
            continue;
        const QByteArray path = QFile::encodeName(folder.absoluteFilePath(name));
        struct stat info;
        // Only a plain file of this user: another user's file of that name is not ours to judge.
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (::unlink(path.constData()) == 0)
        {
            qDebug().noquote() << "ZSaveFile: removed the stale temporary" << name;
            ++removed;
        }
    }
    return removed;
}

bool ZSaveFile::SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems keep no folder apart to sync, and say so.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    // Closing may overwrite errno, which Commit reads after a failed sync.
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

bool ZSaveFile::Fail(int code)
{
    // A later error does not hide the first, and a zero code becomes EIO so that a failure never
    // looks like success.
    if (mError == 0)
        mError = code != 0 ? code : EIO;
    if (!mCommitted)
        Cancel();
    return false;
}

void ZSaveFile::KeepTargetMode()
{
    struct stat target;
    // The mask drops the file type and keeps the permission bits: 0100640 gives 0640. A link or
    // missing target changes nothing, and a refused change does not fail the save.
    if (::lstat(QFile::encodeName(mTargetPath).constData(), &target) == 0 && S_ISREG(target.st_mode))
        ::fchmod(mFd, target.st_mode & 07777);
}

void ZSaveFile::RunHook(Step step)
{
    if (mHook)
        mHook(step);
}
