/*
 * Chooses the folder a file dialog opens in, and stores the folder of a chosen file under the same
 * setting for the next time.
 */
#include "KJFileDialogFolder.h"

#include "ZSettings.h"

#include <QDir>
#include <QFileInfo>

const QString KJFileDialogFolder::kDocumentsSetting = QStringLiteral("SaveToFolder");

QString KJFileDialogFolder::StartFolder(const QString& setting, QStandardPaths::StandardLocation standard)
{
    const QString folder = ZSettings().ReadText(setting);
    // The absolute check comes first because a relative path would be resolved against the current
    // directory.
    if (QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir())
        return folder;
    QString fallback = QStandardPaths::writableLocation(standard);
    // mkpath also succeeds when the folder exists already, so the home folder is used only when
    // the standard one cannot be made.
    if (!QDir().mkpath(fallback))
        fallback = QDir::homePath();
    return fallback + QDir::separator();
}

void KJFileDialogFolder::Remember(const QString& setting, const QString& file)
{
    ZSettings().setValue(setting, QFileInfo(file).absolutePath());
}

QString KJFileDialogFolder::WithEnding(const QString& name, const QString& ending)
{
    return name.endsWith(ending, Qt::CaseInsensitive) ? name : name + ending;
}
