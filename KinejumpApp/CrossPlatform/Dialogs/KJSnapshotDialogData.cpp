/*
 * Presents the snapshot manager's pictures as list rows and saves, prints, copies or deletes one
 * by its index. It keeps no snapshots itself: counts, file names and images are fetched from
 * ZSnapshotManager on each call, so an index holds only until the next removal. Saving, printing
 * and copying all get their picture through FullImage and stop when it has none.
 */
#include "KJSnapshotDialogData.h"

#include "IKJSystemDialogs.h"
#include "KJFileDialogFolder.h"
#include "KJStrings.h"
#include "ZResourceManager.h"
#include "ZSaveFile.h"
#include "ZSnapshot.h"
#include "ZSnapshotManager.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QStandardPaths>
#include <QUrl>

const QString KJSnapshotDialogData::kImageFolderSetting = QStringLiteral("ImageDocuments");
const QString KJSnapshotDialogData::kImageEnding = QStringLiteral(".png");

namespace
{
bool FullImage(int index, QPixmap& image)
{
    // Both tests matter: callers use the image without checking it again.
    return ZSnapshotManager::Instance()->GetSnapshotPixmap(index, QSize(), image) && !image.isNull();
}
} // namespace

KJSnapshotDialogData::KJSnapshotDialogData(QObject* parent)
    : QAbstractListModel(parent), mPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // Set once on the printer that serves every print from this object; PrintSnapshot fits the
    // picture inside these margins.
    mPrinter->setPageMargins(QMarginsF(1, 1, 1, 1), QPageLayout::Inch);
}

// Defined here, where QPrinter is a complete type, as deleting it through the unique_ptr requires.
KJSnapshotDialogData::~KJSnapshotDialogData() = default;

QString KJSnapshotDialogData::GetImagePath() const
{
    return KJFileDialogFolder::StartFolder(kImageFolderSetting, QStandardPaths::PicturesLocation);
}

QString KJSnapshotDialogData::GetFileDialogTitle() const
{
    return ZResourceManager::sInstance.LoadStringResource(KJStrings::SaveSnapshot);
}

QString KJSnapshotDialogData::GetSnapshot(int index) const
{
    const ZSnapshot* snapshot = ZSnapshotManager::Instance()->GetSnapShot(index);
    if (snapshot == nullptr)
        return QString();
    // The markup takes image sources as URLs, so the local path is turned into a file URL.
    return QUrl::fromLocalFile(snapshot->GetFileName()).toString();
}

int KJSnapshotDialogData::GetSnapshotCount() const
{
    return ZSnapshotManager::Instance()->GetSnapshotCount();
}

void KJSnapshotDialogData::DeleteSnapshot(int index)
{
    // Checked before the model is told, because beginRemoveRows must name a row that exists.
    if (index < 0 || index >= GetSnapshotCount())
        return;
    // rowCount() reads the manager directly, so the removal has to fall between these two calls
    // for views to see the count change when announced.
    beginRemoveRows(QModelIndex(), index, index);
    ZSnapshotManager::Instance()->RemoveSnapshot(index);
    endRemoveRows();
}

int KJSnapshotDialogData::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GetSnapshotCount();
}

QVariant KJSnapshotDialogData::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != SourceRole)
        return QVariant();
    return GetSnapshot(index.row());
}

QHash<int, QByteArray> KJSnapshotDialogData::roleNames() const
{
    return {{SourceRole, "source"}};
}

void KJSnapshotDialogData::SaveSnapshot(int index)
{
    const QString chosen = IKJSystemDialogs::Current().GetSaveFileName(
        nullptr, GetFileDialogTitle(), GetImagePath(), QStringLiteral("PNG File (*.png)"));
    // An empty name means that no file was chosen; the remembered folder then stays as it was.
    if (chosen.isEmpty())
        return;
    const QString path = KJFileDialogFolder::WithEnding(chosen, kImageEnding);
    // Remembered before the picture is fetched, so the folder is kept even if the saving then
    // fails.
    KJFileDialogFolder::Remember(kImageFolderSetting, path);
    QPixmap image;
    if (!FullImage(index, image))
        return;
    // Encoded in memory first: if that fails, the chosen file has not been touched.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return;
    ZSaveFile output(path);
    // Commit is reached only after the file has opened and taken the data.
    if (output.Open() && output.Write(png))
        output.Commit();
}

void KJSnapshotDialogData::PrintSnapshot(int index)
{
    IKJSystemDialogs& system = IKJSystemDialogs::Current();
    // With no printer nothing can be printed: the user is told so, not shown a print dialog without one.
    if (!system.IsPrinterInstalled())
    {
        QMessageBox::warning(nullptr,
                             ZResourceManager::sInstance.LoadStringResource(KJStrings::PrintSnapshot),
                             ZResourceManager::sInstance.LoadStringResource(KJStrings::NoPrinterInstalled));
        return;
    }
    // The dialog works on the member printer, so settings it leaves there carry over to the next
    // print.
    if (!system.ExecPrintDialog(*mPrinter, nullptr))
        return;
    QPixmap image;
    if (!FullImage(index, image))
        return;
    QPainter painter;
    if (!painter.begin(mPrinter.get()))
        return;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    // The painter scales while drawing: a copy at the printer's resolution would take hundreds of
    // megabytes.
    const QSize page = mPrinter->pageLayout().paintRectPixels(mPrinter->resolution()).size();
    // Scaled up or down to the largest size that fits, keeping its shape: a 1600 x 1200 picture on
    // a 4500 x 6000 printable area is drawn at 4500 x 3375. The origin is the corner of the
    // printable area, so the picture sits at the top left inside the margins.
    painter.drawPixmap(QRect(QPoint(0, 0), image.size().scaled(page, Qt::KeepAspectRatio)), image);
    painter.end();
}

void KJSnapshotDialogData::CopySnapshotToClipboard(int index)
{
    QPixmap image;
    // Without an image the clipboard keeps what it held.
    if (FullImage(index, image))
        QGuiApplication::clipboard()->setPixmap(image);
}

void KJSnapshotDialogData::ShareSnapshot(int /*index*/, const QRectF& /*rect*/) {}
