#pragma once
#include <QAbstractListModel>
#include <QHash>
#include <QRectF>
#include <QString>
#include <memory>

class QPrinter;

// What the journal's markup asks of the snapshot manager: the snapshots' staged images and the
// commands on one of them, addressed by index (0 the oldest). Holds no snapshot of its own; its rows are
// the manager's snapshots, as image URLs. The markup creates it as "SnapshotData".
class KJSnapshotDialogData : public QAbstractListModel
{
    Q_OBJECT
public:
    static const QString kImageFolderSetting;
    static const QString kImageEnding;
    enum Role
    {
        SourceRole = Qt::UserRole + 1
    };

    explicit KJSnapshotDialogData(QObject* parent = nullptr);
    ~KJSnapshotDialogData() override;

    // The folder for saved images: the remembered one while it exists, else the user's pictures folder
    // (made when missing).
    Q_INVOKABLE QString GetImagePath() const;
    Q_INVOKABLE QString GetFileDialogTitle() const;
    // The staged image as a local-file URL; empty for an index out of range.
    Q_INVOKABLE QString GetSnapshot(int index) const;
    Q_INVOKABLE int GetSnapshotCount() const;
    // Removes the snapshot from the manager and its row from the list.
    Q_INVOKABLE void DeleteSnapshot(int index);
    // Asks for a file and writes the full-size image there as PNG, with ".png" added to a name without it.
    Q_INVOKABLE void SaveSnapshot(int index);
    // Asks for a printer and fills the page's width or height with the image, keeping its proportions;
    // with no printer installed it says so instead.
    Q_INVOKABLE void PrintSnapshot(int index);
    Q_INVOKABLE void CopySnapshotToClipboard(int index);
    // Sharing exists only on mobile platforms.
    Q_INVOKABLE void ShareSnapshot(int index, const QRectF& rect);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QPrinter& GetPrinter() { return *mPrinter; }

private:
    std::unique_ptr<QPrinter> mPrinter;
};
