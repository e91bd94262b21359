/*
 * Lists, copies and deletes experiment files on a logger through the file calls of its driver,
 * where a handle of 0 means failure. Logger names carry no extension: a download can add ".helvix"
 * to the computer file, and an upload requires it and strips it. Names are checked with
 * IsPlainFileName before they are joined to a folder on either side. The driver is fetched anew in
 * each operation, which fails or returns an empty path without one. Handles returned by FSOpen are
 * closed on the error paths too.
 */
#include "HelvixInterface.h"

#include "VantixDriver.h"
#include "ZSaveFile.h"
#include "_FSFileInfo.h"

#include <QDir>
#include <QFile>

namespace
{
// The computer folder as the caller wrote it, in forward slashes.
QString ComputerFolder(const QString& folder)
{
    return QString(folder).replace('\\', '/');
}

// localFolder/name, or an empty text when the name would leave the folder.
QString ComputerPathIn(const QString& localFolder, const QString& name)
{
    if (!HelvixInterface::IsPlainFileName(name))
        return QString();
    const QString folder = ComputerFolder(localFolder);
    const QString path = folder + '/' + name;
    const QString cleanFolder = QDir::cleanPath(folder);
    // The separator is part of the comparison so that "/data/exp" does not match "/data/expert/a".
    // The root already ends in one, and adding another would match no cleaned path.
    if (!QDir::cleanPath(path).startsWith(cleanFolder == "/" ? cleanFolder : cleanFolder + '/'))
        return QString();
    return path;
}

bool HasExtension(const QString& name)
{
    return name.endsWith(QLatin1String(HelvixInterface::kExtension), Qt::CaseInsensitive);
}

QString WithoutExtension(const QString& name)
{
    // The last seven characters are cut without looking at them, so callers check HasExtension
    // first. "run1.HELVIX" becomes "run1".
    return name.left(name.size() - int(qstrlen(HelvixInterface::kExtension)));
}
} // namespace

HelvixInterface::HelvixInterface(IInterfaceHardware* hardware)
    : VantixInterface(hardware, ZData::InterfaceType::Helvix)
{
}

QString HelvixInterface::ExperimentFolder(const QString& storage)
{
    // For "__ram" the result is "\\__ram\experiments".
    return QLatin1String(kRoot) + storage + QLatin1String(kExperimentsFolder);
}

bool HelvixInterface::IsPlainFileName(const QString& name)
{
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (name.isEmpty() || name == "." || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (c == '/' || c == '\\' || c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool HelvixInterface::ListFolder(const QString& folder, QList<QString>* names)
{
    VantixDriver* driver = GetVantixDriver();
    if (driver == nullptr)
        return false;
    const int dir = driver->FSOpen(folder, 0, 0, kOpenExisting);
    if (dir == 0)
        return false;
    // The cap ends the walk even if the driver keeps returning entries. An entry whose details
    // cannot be read also ends it; names collected so far stay and the call still returns true.
    for (int n = 0; n < kMaxFolderEntries; ++n)
    {
        const int entry = driver->FSGetNextFileInDir(dir);
        if (entry == 0)
            break;
        _FSFileInfo info{};
        if (!driver->FSGetFileInfo(entry, &info, false, false))
            break;
        if (names != nullptr)
            names->append(info.Name());
    }
    driver->FSClose(dir);
    return true;
}

void HelvixInterface::LoadHelvixFileTree()
{
    // With no list to fill, the entries are walked and their names dropped. A folder that cannot
    // be opened does not keep the next from being tried.
    ListFolder(QLatin1String(kRoot), nullptr);
    ListFolder(ExperimentFolder(QLatin1String(kRamStorage)), nullptr);
    ListFolder(ExperimentFolder(QLatin1String(kFlashStorage)), nullptr);
}

void HelvixInterface::GetFileList(QString storage, QList<QString>& names)
{
    // Names are appended to what the caller's list already holds, and a folder that cannot be
    // opened leaves it unchanged.
    ListFolder(ExperimentFolder(storage), &names);
}

bool HelvixInterface::DownloadHelvixFile(const QString& storage, const QString& name,
                                         const QString& localFolder, bool appendName)
{
    VantixDriver* driver = GetVantixDriver();
    if (driver == nullptr || !IsPlainFileName(name))
        return false;
    // Without appendName, localFolder is itself the complete path of the target file, and name is
    // used only on the logger side.
    const QString target = appendName ? ComputerPathIn(localFolder, name + QLatin1String(kExtension))
                                      : ComputerFolder(localFolder);
    if (target.isEmpty())
        return false;
    const int handle = driver->FSOpen(ExperimentFolder(storage) + '\\' + name, 0, 0, kOpenExisting);
    if (handle == 0)
        return false;
    _FSFileInfo info{};
    if (!driver->FSGetFileInfo(handle, &info, false, false))
    {
        driver->FSClose(handle);
        return false;
    }
    // A new file replaces the old one only once it is whole.
    ZSaveFile file(target);
    if (!file.Open())
    {
        driver->FSClose(handle);
        return false;
    }
    char piece[kDownloadPieceSize];
    bool ok = true;
    for (uint32_t left = info.FileSize(); left > 0 && ok;)
    {
        // The last piece is only as long as what remains: 2500 bytes are read as 1024, 1024 and
        // 452. An empty file skips the loop and is still committed.
        const int size = int(qMin<uint32_t>(left, kDownloadPieceSize));
        int got = 0;
        // A read that returns fewer bytes than asked counts as a failure, which ends the loop and
        // prevents the commit.
        ok = driver->FSRead(handle, piece, size, &got) && got == size && file.Write(piece, size);
        left -= uint32_t(size);
    }
    driver->FSClose(handle);
    return ok && file.Commit();
}

bool HelvixInterface::UploadHelvixFile(const QString& storage, const QString& localFolder,
                                       const QString& name)
{
    VantixDriver* driver = GetVantixDriver();
    if (driver == nullptr || !HasExtension(name))
        return false;
    const QString source = ComputerPathIn(localFolder, name);
    // The logger path comes from the name without its extension, while the source path above keeps
    // it.
    const QString target = GetFullFilePathForHelvix(storage, name);
    if (source.isEmpty() || target.isEmpty())
        return false;
    // The logger's copy goes only once the source is known to have something to send.
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly) || file.atEnd())
        return false;
    // The old file is removed before the new one is created, so what is written does not mix with
    // earlier content.
    if (CheckFileExistsOnHelvix(target))
        driver->FSDelete(target);
    const int handle = driver->FSOpen(target, 0, 0, kOpenCreate);
    if (handle == 0)
        return false;
    bool written = false;
    bool ok = true;
    while (ok && !file.atEnd())
    {
        // Line ends stay in the data, since the file is opened without text mode, and an overlong
        // line is sent in several pieces.
        const QByteArray line = file.readLine(kUploadLineSize + 1);
        // Files whose size is not their length (kernel files) end with an empty read.
        if (line.isEmpty())
        {
            ok = file.error() == QFileDevice::NoError;
            break;
        }
        ok = driver->FSWrite(handle, line.constData(), line.size());
        written = written || ok;
    }
    driver->FSClose(handle);
    // At least one write must have succeeded, so an upload that sent nothing does not count.
    return ok && written;
}

bool HelvixInterface::DeleteHelvixFile(const QString& storage, const QString& name)
{
    VantixDriver* driver = GetVantixDriver();
    if (driver == nullptr || !IsPlainFileName(name))
        return false;
    // The name is the logger's own, without ".helvix", unlike the one UploadHelvixFile takes.
    return driver->FSDelete(ExperimentFolder(storage) + '\\' + name);
}

QString HelvixInterface::GetFullFilePathForComputer(const QString& localFolder, const QString& name)
{
    if (GetVantixDriver() == nullptr)
        return QString();
    return ComputerPathIn(localFolder, name + QLatin1String(kExtension));
}

QString HelvixInterface::GetFullFilePathForHelvix(const QString& storage, const QString& fileName)
{
    if (GetVantixDriver() == nullptr || !HasExtension(fileName))
        return QString();
    const QString name = WithoutExtension(fileName);
    // The check follows the stripping, so a file called just ".helvix" leaves an empty name and is
    // refused.
    if (!IsPlainFileName(name))
        return QString();
    return ExperimentFolder(storage) + '\\' + name;
}

bool HelvixInterface::CheckFileExistsOnHelvix(const QString& path)
{
    VantixDriver* driver = GetVantixDriver();
    if (driver == nullptr || path.isEmpty())
        return false;
    // Opening in the existing-only mode keeps the test from creating the file it asks about.
    const int handle = driver->FSOpen(path, 0, 0, kOpenExisting);
    if (handle == 0)
        return false;
    driver->FSClose(handle);
    return true;
}
