#include "ZSnapshot.h"

#include "DomUtils.h"
#include "ZModuleInstance.h"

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
    QDomElement image = element.ownerDocument().createElement(kImage);
    const QString relative = ZModuleInstance::GetRelativeStagingFilePath(ZModuleInstance::kStagingImages,
                                                                         QFileInfo(mFileName).fileName());
    const qint64 seconds = mDateTime.isValid() ? qMax<qint64>(0, mDateTime.toSecsSinceEpoch()) : 0;
    DomUtils::SetAttribute(element, kTitle, mTitle);
    DomUtils::SetAttribute(element, kDateTime, QString::number(quint64(seconds)));
    DomUtils::SetAttribute(element, kAnnotation, mAnnotation);
    DomUtils::SetAttribute(image, kFileName, relative);
    element.appendChild(image);
}

QString ZSnapshot::StagedImagePath(const QString& relativeName)
{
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
    mDateTime = QDateTime::fromSecsSinceEpoch(qint64(element.attribute(kDateTime).toULongLong()));
    mAnnotation = element.attribute(kAnnotation);
    mFileName.clear();
    mPixmap = QPixmap();

    const QDomElement image = element.firstChildElement(kImage);
    if (image.isNull())
        return;
    mFileName = StagedImagePath(image.attribute(kFileName));
    if (!mFileName.isEmpty())
        mPixmap.load(mFileName);
}
