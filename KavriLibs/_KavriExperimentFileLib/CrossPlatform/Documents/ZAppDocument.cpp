#include "ZAppDocument.h"

#include "DomUtils.h"
#include "ZAppDocumentManager.h"
#include "ZModuleInstance.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

const QString ZAppDocument::sMainFileName = QStringLiteral("main.xml");

ZAppDocument::ZAppDocument(const QString& name, QObject* parent) : QObject(parent), mName(name)
{
    const QFileInfo folder(ZAppDocumentManager::GetStagingBaseDirectory().absoluteFilePath(name));
    if (!name.isEmpty() && folder.isDir())
        mCreated = folder.birthTime().isValid() ? folder.birthTime() : folder.metadataChangeTime();
}

ZAppDocument::~ZAppDocument() = default;

bool ZAppDocument::WriteDocumentToMainFile(QDomDocument& xml)
{
    const QByteArray path = QFile::encodeName(ZModuleInstance::GetAbsoluteStagingFilePath(sMainFileName));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        mLastFileError = errno;
        qDebug() << "Could not open main.xml for writing";
        return false;
    }
    const QByteArray text = DomUtils::ToByteArray(xml, 1);
    const char* data = text.constData();
    qint64 left = text.size();
    bool written = true;
    while (left > 0)
    {
        const ssize_t count = ::write(fd, data, size_t(left));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
        {
            mLastFileError = count < 0 ? errno : EIO;
            written = false;
            break;
        }
        data += count;
        left -= count;
    }
    if (::close(fd) != 0 && written)
    {
        mLastFileError = errno;
        written = false;
    }
    if (!written)
    {
        qDebug() << "Could not write main.xml";
        return false;
    }
    mLastFileError = 0;
    return true;
}
