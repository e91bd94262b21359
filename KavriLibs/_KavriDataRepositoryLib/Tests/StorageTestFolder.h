#pragma once
#include "TempFolderFixture.h"
#include "ZModuleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

namespace KavriTest
{
// A file-size limit for the process, so that growing a block file fails as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
};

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

    QString DataFolder() const { return PathOf("staging/data"); }
    QString StagingFile(const QString& relative) const { return PathOf("staging/" + relative); }

    QStringList BlockFiles() const { return QDir(DataFolder()).entryList(QDir::Files, QDir::Name); }

    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }
};
} // namespace KavriTest
