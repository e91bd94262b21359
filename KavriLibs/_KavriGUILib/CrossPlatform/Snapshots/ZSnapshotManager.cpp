/*
 * Keeps the list of journal snapshots, gives each new picture a numbered PNG file in the staging
 * folder, and saves or reads the list as XML. A new picture is staged first and joins the list
 * only when its file is committed. The running number is saved with the records, so numbering goes
 * on after a document is reopened. The manager owns the snapshots, and pointers it hands out end
 * with their removal.
 */
#include "ZSnapshotManager.h"

#include "DomUtils.h"
#include "ZModuleInstance.h"
#include "ZSaveFile.h"
#include "ZSnapshot.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <memory>

namespace
{
const QString kNextIndex = QStringLiteral("NextSnapshotIndex");
const QString kSnapshot = QStringLiteral("Snapshot");
} // namespace

ZSnapshotManager* ZSnapshotManager::Instance()
{
    // Held by pointer and not deleted here, so the pixmaps are not destroyed among the static
    // objects at exit.
    static ZSnapshotManager* instance = new ZSnapshotManager;
    return instance;
}

ZSnapshotManager* SnapshotManager()
{
    return ZSnapshotManager::Instance();
}

ZSnapshotManager::~ZSnapshotManager()
{
    qDeleteAll(mSnapshots);
}

QString ZSnapshotManager::SnapshotFileName(quint32 index)
{
    return QStringLiteral("JournalSnapshot%1.png").arg(index);
}

bool ZSnapshotManager::StageImageFile(ZSnapshot* snapshot)
{
    if (snapshot == nullptr)
        return false;
    const QDir folder = ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingImages);
    // The number moves on with each try: at 3, with files 3 and 4 present, the image goes to
    // "JournalSnapshot5.png" and 6 is next. A failed write uses up its number too.
    QString path = folder.absoluteFilePath(SnapshotFileName(mNextSnapshotIndex++));
    // Images already staged are never overwritten.
    while (QFile::exists(path))
        path = folder.absoluteFilePath(SnapshotFileName(mNextSnapshotIndex++));

    // Encoded first, so that a failed write (a full disk) fails on our side of the image writer; it
    // leaves neither a partial image nor a record pointing at nothing.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !snapshot->GetPixmap().save(&buffer, "PNG"))
        return false;
    ZSaveFile file(path);
    if (!file.Open() || !file.Write(png) || !file.Commit())
        return false;
    snapshot->SetFileName(path);
    return true;
}

bool ZSnapshotManager::AddSnapshot(const QPixmap& pixmap, const QString& title, const QDateTime& dateTime)
{
    auto snapshot = std::make_unique<ZSnapshot>(pixmap, title, dateTime);
    if (!StageImageFile(snapshot.get()))
        return false;
    mSnapshots.append(snapshot.release());
    return true;
}

ZSnapshot* ZSnapshotManager::GetSnapShot(int index) const
{
    return index >= 0 && index < mSnapshots.size() ? mSnapshots.at(index) : nullptr;
}

bool ZSnapshotManager::GetSnapshotPixmap(int index, const QSize& size, QPixmap& pixmap) const
{
    const ZSnapshot* snapshot = GetSnapShot(index);
    if (snapshot == nullptr)
        return false;
    // An empty or default size gives the full picture. A 400 by 200 picture asked for at 100 by
    // 100 comes out as 100 by 50.
    if (size.width() >= 1 && size.height() >= 1)
        pixmap = snapshot->GetScaledPixmap(size.width(), size.height(), Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation);
    else
        pixmap = snapshot->GetPixmap();
    return true;
}

bool ZSnapshotManager::RemoveSnapshot(int index)
{
    if (index < 0 || index >= mSnapshots.size())
        return false;
    // Later snapshots move down by one, so indexes held by a caller must be refreshed.
    delete mSnapshots.takeAt(index);
    return true;
}

void ZSnapshotManager::ClearSnapshots()
{
    qDeleteAll(mSnapshots);
    mSnapshots.clear();
    // Starting again at 0 cannot overwrite files left in the folder, because StageImageFile passes
    // over names that exist.
    mNextSnapshotIndex = 0;
}

void ZSnapshotManager::Save(QDomElement& element)
{
    DomUtils::SetAttribute(element, kNextIndex, QString::number(mNextSnapshotIndex));
    for (ZSnapshot* snapshot : mSnapshots)
    {
        QDomElement child = element.ownerDocument().createElement(kSnapshot);
        snapshot->Save(child);
        element.appendChild(child);
    }
}

void ZSnapshotManager::Open(QDomElement& element)
{
    bool ok = false;
    const uint next = element.attribute(kNextIndex, QStringLiteral("0")).toUInt(&ok);
    mNextSnapshotIndex = ok ? next : 0;
    for (QDomElement child = element.firstChildElement(kSnapshot); !child.isNull();
         child = child.nextSiblingElement(kSnapshot))
    {
        // A record whose image cannot be loaded is kept as well, with its title and annotation.
        auto snapshot = std::make_unique<ZSnapshot>();
        snapshot->Open(child);
        mSnapshots.append(snapshot.release());
    }
}
