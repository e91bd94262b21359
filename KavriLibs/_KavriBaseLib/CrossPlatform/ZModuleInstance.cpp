/*
 * Keeps process-wide paths in static members with no locking, so the setters have to run before
 * other threads read them. The staging methods all build on one base folder: sub-folder names come
 * from a single switch, relative paths are joined from them, and absolute paths are resolved back
 * against the base. Until that base is set, a default QDir stands for the current directory.
 */
#include "ZModuleInstance.h"

#include <QDebug>

QString ZModuleInstance::sModuleName;
QDir ZModuleInstance::sResourcePath;
QString ZModuleInstance::sCommonResourcePath;
QDir ZModuleInstance::sCommonAppPath;
QDir ZModuleInstance::sExperimentStagingPath;
bool ZModuleInstance::sRequiresHardReset = true;

void ZModuleInstance::SetModuleName(const QString& name)
{
    sModuleName = name;
}

QString ZModuleInstance::GetModuleName()
{
    return sModuleName;
}

void ZModuleInstance::SetResourcePath(const QDir& path)
{
    sResourcePath = path;
    qDebug().noquote() << "Resource Path" << path.absolutePath();
}

QDir ZModuleInstance::GetResourcePath()
{
    return sResourcePath;
}

void ZModuleInstance::SetCommonResourcePath(const QString& path)
{
    sCommonResourcePath = path;
    qDebug().noquote() << "Common Resource Path" << path;
}

QString ZModuleInstance::GetCommonResourcePath()
{
    return sCommonResourcePath;
}

void ZModuleInstance::SetCommonAppPath(const QDir& path)
{
    sCommonAppPath = path;
    qDebug().noquote() << "Common App Path" << path.absolutePath();
}

QDir ZModuleInstance::GetCommonAppPath()
{
    return sCommonAppPath;
}

void ZModuleInstance::SetExperimentStagingPath(const QDir& path)
{
    sExperimentStagingPath = path;
    qDebug().noquote() << "Experiment Staging Path" << path.absolutePath();
}

QString ZModuleInstance::GetStagingSubDirectoryName(StagingDirectory which)
{
    switch (which)
    {
    case kStagingImages:
        return QStringLiteral("images");
    case kStagingData:
        return QStringLiteral("data");
    case kStagingVideos:
        return QStringLiteral("videos");
    // The root has no sub-folder, so it leaves the switch and gets the empty name.
    case kStagingRoot:
        break;
    }
    return QString();
}

QDir ZModuleInstance::GetExperimentStagingPath(StagingDirectory which)
{
    return QDir(sExperimentStagingPath.absolutePath() + QDir::separator() +
                GetStagingSubDirectoryName(which));
}

// mkdir makes one level only, so the staging folder itself must exist before this call.
void ZModuleInstance::CreateStagingSubDirectories()
{
    // A folder that exists already is fine.
    for (StagingDirectory which : {kStagingData, kStagingImages, kStagingVideos})
        sExperimentStagingPath.mkdir(GetStagingSubDirectoryName(which));
}

QString ZModuleInstance::GetRelativeStagingFilePath(StagingDirectory which, const QString& fileName)
{
    // For kStagingRoot the result starts with the separator, as in "/a.png";
    // GetAbsoluteStagingFilePath strips it again.
    return GetStagingSubDirectoryName(which) + QDir::separator() + fileName;
}

QString ZModuleInstance::GetAbsoluteStagingFilePath(const QString& relativePath)
{
    // Relative paths come from documents; keep them inside the staging folder.
    QString relative = QDir::fromNativeSeparators(relativePath);
    // absoluteFilePath returns an absolute argument unchanged, so a leading slash left here would
    // bypass the staging folder.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // Whole components are compared: "images/../x" is refused, while "images/a..b.png" passes.
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")))
        return QString();
    return sExperimentStagingPath.absoluteFilePath(relative);
}

bool ZModuleInstance::GetModuleRequiresHardReset()
{
    return sRequiresHardReset;
}
