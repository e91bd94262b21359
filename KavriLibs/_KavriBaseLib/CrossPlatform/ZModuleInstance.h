#pragma once
#include <QDir>
#include <QString>

// Where things are: module name, resource folders, the common application folder and the staging
// folder of the open document. Set on the main thread at start-up (the staging folder again per
// document); read anywhere.
class ZModuleInstance
{
public:
    enum StagingDirectory : int
    {
        kStagingRoot = 0,
        kStagingImages = 1,
        kStagingData = 2,
        kStagingVideos = 3
    };

    // The maker's folder in the per-user data, settings and cache locations: the application object
    // takes it as its organisation name, so that the log and the toolkit's locations share one folder.
    static constexpr char kOrganizationName[] = "KAVRI";

    static void SetModuleName(const QString& name);
    static QString GetModuleName();

    static void SetResourcePath(const QDir& path);
    static QDir GetResourcePath();

    static void SetCommonResourcePath(const QString& path);
    static QString GetCommonResourcePath();

    static void SetCommonAppPath(const QDir& path);
    static QDir GetCommonAppPath();

    static void SetExperimentStagingPath(const QDir& path);

    static QString GetStagingSubDirectoryName(StagingDirectory which);
    static QDir GetExperimentStagingPath(StagingDirectory which = kStagingRoot);
    static void CreateStagingSubDirectories();

    // The sub-folder name, the separator and the file name, as stored in documents.
    static QString GetRelativeStagingFilePath(StagingDirectory which, const QString& fileName);

    // The absolute path of a relative staging path. Leading separators are taken as relative; a path
    // with a ".." component would leave the staging folder and yields an empty text.
    static QString GetAbsoluteStagingFilePath(const QString& relativePath);

    static bool GetModuleRequiresHardReset();

private:
    static QString sModuleName;
    static QDir sResourcePath;
    static QString sCommonResourcePath;
    static QDir sCommonAppPath;
    static QDir sExperimentStagingPath;
    static bool sRequiresHardReset;
};
