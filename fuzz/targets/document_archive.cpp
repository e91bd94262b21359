#include "FuzzTarget.h"

#include "FileException.h"
#include "QDirHelper.h"
#include "ZAppDocument.h"
#include "ZAppDocumentManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

// Document archive bytes unpacked as an open unpacks them, into the staging folder; nothing may land
// beside it, and nothing in it may be a link.
namespace
{
class FuzzStore : public ZAppDocumentManager
{
public:
    FuzzStore() : ZAppDocumentManager(false, false, nullptr) {}
    ZAppDocument* CreateDocumentObject(const QString&) override { return nullptr; }
};

void CheckConfined(const QString& root, const QString& staging)
{
    const QStringList beside =
        QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (beside !=
        QStringList({QStringLiteral("input.kj"), QStringLiteral("outside"), QStringLiteral("staging")}))
        KavriFuzz::Fail("an entry landed beside the staging folder");
    if (!QDir(KavriFuzz::OutsideFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        KavriFuzz::Fail("an entry landed outside the staging folder");
    QDirIterator it(staging, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        struct stat info;
        if (::lstat(QFile::encodeName(it.next()).constData(), &info) != 0 ||
            !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
            KavriFuzz::Fail("the staging folder holds something other than files and folders");
    }
}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    const QString staging = KavriFuzz::StagingFolder();
    const QString root = QFileInfo(staging).absolutePath();
    static FuzzStore* store = new FuzzStore();
    QDirHelper::ClearDirectory(staging);
    const QString input = root + QStringLiteral("/input.kj");
    if (!KavriFuzz::WriteFile(input, QByteArray(reinterpret_cast<const char*>(data), int(size))))
        KavriFuzz::Fail("cannot write the input");
    try
    {
        store->UnArchiveDocument(input, QStringLiteral(".kj"));
    }
    catch (const FileException&)
    {
    }
    CheckConfined(root, staging);
    return 0;
}
