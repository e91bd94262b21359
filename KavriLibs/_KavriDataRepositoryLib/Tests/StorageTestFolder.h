#pragma once
#include "ChildProcess.h"
#include "FileSizeLimit.h"
#include "TempFolderFixture.h"
#include "ZModuleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KavriTest
{
// What a child answers when the system lets it mount no file system of its own.
constexpr int kNoSmallFileSystem = 77;

// Mounts a memory file system of `bytes` over `folder`, as a full disk in miniature. Only for a forked,
// single-threaded child: it moves into mount and user namespaces of its own (no privilege needed), which
// the rest of the system never sees.
inline bool MountSmallFileSystem(const QString& folder, unsigned long bytes)
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0 || unshare(CLONE_NEWNS) != 0)
    {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        const auto write = [](const char* path, const QByteArray& text)
        {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        if (!write("/proc/self/setgroups", "deny") ||
            !write("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1") ||
            !write("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return false;
    }
    // Nothing mounted here may reach the parent's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(qulonglong(bytes));
    return mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

// A temporary folder as the experiment staging folder, with its "data" sub-folder.
class StorageTestFolder : public TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        QDir().mkpath(PathOf("staging"));
        ZModuleInstance::SetExperimentStagingPath(QDir(PathOf("staging")));
        ZModuleInstance::CreateStagingSubDirectories();
    }

    // In a child of RunInChild: the staging folder moves onto a small file system of its own.
    bool StageOnSmallFileSystem(unsigned long bytes)
    {
        if (!MountSmallFileSystem(PathOf("small"), bytes))
            return false;
        ZModuleInstance::SetExperimentStagingPath(QDir(PathOf("small")));
        ZModuleInstance::CreateStagingSubDirectories();
        return true;
    }

    QString DataFolder() const { return PathOf("staging/data"); }
    QString StagingFile(const QString& relative) const { return PathOf("staging/" + relative); }

    QStringList BlockFiles() const { return QDir(DataFolder()).entryList(QDir::Files, QDir::Name); }

    // Points the staging folder at a new one holding copies of the current block files: a storage
    // may not open a block file another live storage holds.
    void MoveToFreshStagingFolder(const QString& name)
    {
        const QStringList files = BlockFiles();
        const QString from = DataFolder();
        QDir().mkpath(PathOf(name));
        ZModuleInstance::SetExperimentStagingPath(QDir(PathOf(name)));
        ZModuleInstance::CreateStagingSubDirectories();
        const QString to = PathOf(name + "/data");
        for (const QString& file : files)
            ASSERT_TRUE(QFile::copy(from + "/" + file, to + "/" + file)) << file.toStdString();
    }

    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }
};
} // namespace KavriTest
