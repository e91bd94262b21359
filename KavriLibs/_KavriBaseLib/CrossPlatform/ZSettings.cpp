/*
 * Opens the per-user INI store and reads texts and booleans from it, giving the caller's fallback
 * when a value is absent or of the wrong kind. The constructor notes the file's identity, and the
 * destructor compares it after a last sync to decide whether the folder must be flushed too.
 */
#include "ZSettings.h"

#include "ZModuleInstance.h"
#include "ZSaveFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <sys/stat.h>

namespace
{
void ReportIgnored(const QSettings& settings, const QString& key, const char* expected)
{
    // The key "Size" read inside the group "Window" is logged as "Window/Size".
    const QString where = settings.group().isEmpty() ? key : settings.group() + QLatin1Char('/') + key;
    qWarning("The setting %s is not %s; its default applies", qPrintable(where), expected);
}

void Identify(const QString& path, quint64& device, quint64& node)
{
    struct stat info;
    // A missing file gives 0 and 0, so one first created during this object's life also counts as
    // changed.
    const bool found = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    device = found ? quint64(info.st_dev) : 0;
    node = found ? quint64(info.st_ino) : 0;
}
} // namespace

ZSettings::ZSettings(QSettings::Scope scope)
    : QSettings(QSettings::IniFormat, scope, QCoreApplication::organizationName(),
                ZModuleInstance::GetModuleName())
{
    // The organisation-wide file is no file of this program: nothing is looked up there.
    setFallbacksEnabled(false);
    Identify(fileName(), mFileDevice, mFileNode);
}

ZSettings::~ZSettings()
{
    // The toolkit saves through a temporary renamed over the file, and the rename lasts only once the
    // folder is on disk, which the toolkit leaves undone.
    sync();
    quint64 device = 0;
    quint64 node = 0;
    Identify(fileName(), device, node);
    if (device != mFileDevice || node != mFileNode)
        ZSaveFile::SyncFolder(QFileInfo(fileName()).absolutePath());
}

QString ZSettings::ReadText(const QString& key, const QString& fallback, int maxLength) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return fallback;
    // An INI value with an unquoted comma is read as a list of strings, so it is refused here.
    if (stored.type() != QVariant::String || stored.toString().size() > maxLength)
    {
        ReportIgnored(*this, key, "a text of a usable length");
        return fallback;
    }
    return stored.toString();
}

bool ZSettings::ReadBool(const QString& key, bool fallback) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return fallback;
    if (stored.type() == QVariant::Bool)
        return stored.toBool();
    // Values loaded from an INI file arrive as text; a real boolean appears when it was set in
    // this process and not yet reread.
    if (stored.type() == QVariant::String)
    {
        const QString text = stored.toString();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
    }
    ReportIgnored(*this, key, "true or false");
    return fallback;
}
