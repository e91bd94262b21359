/*
 * Empties folder trees, creates folders one path level at a time, and builds the path of a
 * module's data folder without creating it.
 */
#include "QDirHelper.h"

#include "ZModuleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

// Depth first: a sub-folder is emptied by a recursive call before it is removed. A failure is
// remembered but does not stop the loop, so as much as possible is deleted. The path must not be
// empty, because QDir takes that as the current directory.
bool QDirHelper::ClearDirectory(const QString& path)
{
    QDir dir(path);
    // System lists broken links too, which would otherwise keep a sub-folder from being removed.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);

    bool ok = true;
    for (const QFileInfo& entry : entries)
    {
        const QString entryPath = entry.absoluteFilePath();
        if (entry.isSymLink() || !entry.isDir())
        {
            // Removing a link removes the link, never what it points to.
            if (!QFile::remove(entryPath))
                ok = false;
        }
        else if (ClearDirectory(entryPath))
        {
            if (!dir.rmdir(entry.fileName()))
                ok = false;
        }
        else
        {
            // Something is still inside, so rmdir could not succeed.
            ok = false;
        }
    }
    return ok;
}

// With only "/a" present, "/a/b/c" first recurses to make "/a/b". An existing folder ends the
// recursion and keeps its permissions.
bool QDirHelper::MakePrivatePath(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;

    const int parentEnd = clean.lastIndexOf(QLatin1Char('/'));
    if (parentEnd > 0 && !MakePrivatePath(clean.left(parentEnd)))
        return false;

    if (::mkdir(QFile::encodeName(clean).constData(), 0700) == 0)
        return true;
    // Another process may create the folder after the check above; that counts as success unless
    // the name belongs to a file.
    return errno == EEXIST && QFileInfo(clean).isDir();
}

QString QDirHelper::ModuleDataFolder(const QString& moduleName)
{
    const QString maker = QString::fromLatin1(ZModuleInstance::kOrganizationName);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QStringLiteral("/Library/Application Support/") + maker + QLatin1Char('/') + moduleName +
               QLatin1Char('/');
    return QDir(base).filePath(maker + QLatin1Char('/') + moduleName) + QLatin1Char('/');
}
