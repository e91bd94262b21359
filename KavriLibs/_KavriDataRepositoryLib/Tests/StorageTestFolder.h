#pragma once
#include "TempFolderFixture.h"
#include "ZModuleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace KavriTest
{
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
