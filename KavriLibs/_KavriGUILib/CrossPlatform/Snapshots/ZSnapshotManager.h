#pragma once
#include "ISavable.h"

#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QtGlobal>

class ZSnapshot;

// The journal of the current document: its snapshots in the order they were taken. Each image is written
// at once into the staging folder's images folder, so that the document carries it when saved; the
// document's XML holds only the records with the images' relative names.
class ZSnapshotManager : public ISavable
{
public:
    // Created on first use and kept for the life of the process.
    static ZSnapshotManager* Instance();

    ~ZSnapshotManager() override;
    ZSnapshotManager(const ZSnapshotManager&) = delete;
    ZSnapshotManager& operator=(const ZSnapshotManager&) = delete;

    // Stages the image, then keeps the snapshot; false, with nothing kept, when the image cannot be
    // written.
    bool AddSnapshot(const QPixmap& pixmap, const QString& title, const QDateTime& dateTime);
    // Writes the snapshot's image under the next free "JournalSnapshot<n>.png"; false when it cannot.
    bool StageImageFile(ZSnapshot* snapshot);

    // Null out of range.
    ZSnapshot* GetSnapShot(int index) const;
    int GetSnapshotCount() const { return mSnapshots.size(); }
    // With a size of at least 1 by 1 the pixmap is scaled into it, keeping its aspect ratio.
    bool GetSnapshotPixmap(int index, const QSize& size, QPixmap& pixmap) const;
    // The staged image stays where it is.
    bool RemoveSnapshot(int index);
    void ClearSnapshots();

    quint32 GetNextSnapshotIndex() const { return mNextSnapshotIndex; }

    void Save(QDomElement& element) override;
    // Appends the document's snapshots to those held already.
    void Open(QDomElement& element) override;

    static QString SnapshotFileName(quint32 index);

private:
    ZSnapshotManager() = default;

    quint32 mNextSnapshotIndex = 0;
    QList<ZSnapshot*> mSnapshots;
};

ZSnapshotManager* SnapshotManager();
