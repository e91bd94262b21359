/*
 * Turns one journal picture into an XML record and back, while the pixels stay in a separate image
 * file. Save writes title, time and annotation as attributes and adds an image child only if the
 * staged file exists. Open reads the same attributes and passes the recorded name through
 * StagedImagePath before it loads anything. The stored file path must be set before Save, or the
 * record goes out without its image.
 */
#include "ZSnapshot.h"

#include "DomUtils.h"
#include "ZModuleInstance.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>

namespace
{
const QString kTitle = QStringLiteral("SnapshotTitle");
const QString kDateTime = QStringLiteral("SnapshotDateTime");
const QString kAnnotation = QStringLiteral("SnapshotAnnotation");
const QString kImage = QStringLiteral("SnapshotImage");
const QString kFileName = QStringLiteral("FileName");
} // namespace

ZSnapshot::ZSnapshot(const QPixmap& pixmap, const QString& title, const QDateTime& dateTime)
    : mPixmap(pixmap), mTitle(title), mDateTime(dateTime)
{
}

QPixmap ZSnapshot::GetScaledPixmap(int width, int height, Qt::AspectRatioMode aspectMode,
                                   Qt::TransformationMode transformMode) const
{
    return mPixmap.scaled(width, height, aspectMode, transformMode);
}

void ZSnapshot::Save(QDomElement& element)
{
    // The count is written unsigned, so an invalid time or one before 1970 becomes 0 rather than a
    // huge number.
    const qint64 seconds = mDateTime.isValid() ? qMax<qint64>(0, mDateTime.toSecsSinceEpoch()) : 0;
    DomUtils::SetAttribute(element, kTitle, mTitle);
    DomUtils::SetAttribute(element, kDateTime, QString::number(quint64(seconds)));
    DomUtils::SetAttribute(element, kAnnotation, mAnnotation);
    // A record naming an image that is not there would make every save of the document fail; the
    // record is kept without it.
    const QFileInfo file(mFileName);
    if (mFileName.isEmpty() || !file.isFile())
    {
        qDebug().noquote() << QStringLiteral("ZSnapshot::Save: \"%1\" has no image file%2")
                                  .arg(mTitle,
                                       mFileName.isEmpty() ? QString() : QStringLiteral(" ") + mFileName);
        return;
    }
    QDomElement image = element.ownerDocument().createElement(kImage);
    DomUtils::SetAttribute(
        image, kFileName,
        ZModuleInstance::GetRelativeStagingFilePath(ZModuleInstance::kStagingImages, file.fileName()));
    element.appendChild(image);
}

QString ZSnapshot::StagedImagePath(const QString& relativeName)
{
    // With the folder "images", "images\a.png" becomes "images/a.png" and yields "a.png";
    // "images/../a.png" leaves "../a.png", which its slash rules out.
    const QString name = QString(relativeName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString folder = ZModuleInstance::GetStagingSubDirectoryName(ZModuleInstance::kStagingImages);
    const QString prefix = folder + QLatin1Char('/');
    if (!name.startsWith(prefix))
        return QString();
    const QString fileName = name.mid(prefix.size());
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String(".") ||
        fileName == QLatin1String(".."))
        return QString();
    const QString path = ZModuleInstance::GetAbsoluteStagingFilePath(prefix + fileName);
    // A link would lead out of the staging folder.
    if (path.isEmpty() || QFileInfo(path).isSymLink())
        return QString();
    return path;
}

void ZSnapshot::Open(QDomElement& element)
{
    mTitle = element.attribute(kTitle);
    // A missing or unreadable number converts to 0 and so gives the start of 1970, a valid time.
    mDateTime = QDateTime::fromSecsSinceEpoch(qint64(element.attribute(kDateTime).toULongLong()));
    mAnnotation = element.attribute(kAnnotation);
    // Cleared before the early return below, so that an object read a second time keeps no image
    // of its former record.
    mFileName.clear();
    mPixmap = QPixmap();

    const QDomElement image = element.firstChildElement(kImage);
    if (image.isNull())
        return;
    mFileName = StagedImagePath(image.attribute(kFileName));
    // If loading fails the pixmap is null but the path stays, so a later Save still names the file
    // as long as it exists.
    if (!mFileName.isEmpty())
        mPixmap.load(mFileName);
}
