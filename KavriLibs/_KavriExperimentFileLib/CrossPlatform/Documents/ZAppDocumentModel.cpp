/*
 * Serves the library's documents to Qt views as a flat list, in which a document's name is also
 * the name of its folder in the staging base. The rows own the document objects, while the name
 * lookup and the selection hold plain pointers to them, so adding, copying, renaming and removing
 * must keep all three in step. Row 0 is the entry for creating a document: it shows no date,
 * reports itself as not selectable, and stays in place when rows are sorted or the selection is
 * deleted. Disk changes go through a containment check on the folder first. Subsystem resets are
 * also run from here.
 */
#include "ZAppDocumentModel.h"

#include "IMajorSubsystem.h"
#include "IRepository.h"
#include "IVorlan.h"
#include "IWorkspace.h"
#include "ZAppDocument.h"
#include "ZAppDocumentManager.h"
#include "ZArchivePath.h"
#include "ZModuleInstance.h"
#include "ZNamespaceFactory.h"
#include "ZSettings.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace
{
// Read once at construction and written by each change of the current document, so both sides must
// use the same key for the choice to survive a restart.
const QString kCurrentDocumentKey = QStringLiteral("CurrentDocument");
} // namespace

// Borrowed pointers, null until SetResetSubsystems is called; ResetSubSystems passes over
// whichever is null.
IMajorSubsystem* ZAppDocumentModel::sExperimentControl = nullptr;
IMajorSubsystem* ZAppDocumentModel::sCalculationManager = nullptr;

// The remembered name is taken as it stands, before any row exists; until a document of that name
// is added, GetCurrentDocument answers null. The manager becomes the QObject parent and passes the
// model's two signals on as its own.
ZAppDocumentModel::ZAppDocumentModel(ZAppDocumentManager* manager)
    : QAbstractListModel(manager), mManager(manager)
{
    mCurrentDocumentName = ZSettings().ReadText(kCurrentDocumentKey);
    if (manager != nullptr)
    {
        connect(this, &ZAppDocumentModel::CurrentDocumentDeleted, manager,
                &ZAppDocumentManager::CurrentDocumentDeleted);
        connect(this, &ZAppDocumentModel::DocumentSelectionChanged, manager,
                &ZAppDocumentManager::DocumentSelectionChanged);
    }
}

// Defined here because destroying the unique_ptr rows needs the complete ZAppDocument type.
ZAppDocumentModel::~ZAppDocumentModel() = default;

int ZAppDocumentModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat list and has no children.
    return parent.isValid() ? 0 : int(mDocuments.size());
}

// Answers null for a row outside the list. The pointer is borrowed and stays good only until its
// row is removed.
ZAppDocument* ZAppDocumentModel::GetDocument(int row) const
{
    return row >= 0 && row < rowCount() ? mDocuments[size_t(row)].get() : nullptr;
}

ZAppDocument* ZAppDocumentModel::GetDocument(const QString& name) const
{
    return mDocumentsByName.value(name, nullptr);
}

QVariant ZAppDocumentModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const ZAppDocument* document = index.isValid() ? GetDocument(row) : nullptr;
    if (document == nullptr)
        return QVariant();
    switch (role)
    {
    case NameRole:
        return document->GetName();
    case IsItemSelectableRole:
        return row != 0;
    case IsItemSelectedRole:
        return document->IsSelected();
    case DocumentDateRole:
        return row == 0 ? QDateTime() : document->GetCreated();
    case ImageSourceRole:
        return row == 0 ? ZAppDocumentManager::sCreateDocumentImageSource : GetImageSource(document);
    case IsCurrentDocumentRole:
        // Only the current row answers; the viewer reads no value as not current.
        return document->GetName() == mCurrentDocumentName ? QVariant(true) : QVariant();
    case RowRole:
        return row;
    default:
        return QVariant();
    }
}

void ZAppDocumentModel::AnnounceRowChange(int row, int role)
{
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {role});
}

// Selection is the one value that can be set. For RowRole and ImageSourceRole the value is ignored
// and nothing is stored: the call only makes views read that role again, for instance when the
// picture behind an unchanged address is new.
bool ZAppDocumentModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    ZAppDocument* document = index.isValid() ? GetDocument(index.row()) : nullptr;
    if (document == nullptr)
        return false;
    if (role == RowRole || role == ImageSourceRole)
    {
        AnnounceRowChange(index.row(), role);
        return true;
    }
    if (role != IsItemSelectedRole || !value.canConvert<bool>())
        return false;
    const bool selected = value.toBool();
    if (selected)
        mSelectedDocuments.insert(document);
    else
        mSelectedDocuments.remove(document);
    // The pointer set and the document's own flag hold the same fact: data() reads the flag, while
    // copying and deleting read the set. Both are updated before the signals, so a listener sees
    // the new state and count.
    document->SetSelected(selected);
    AnnounceRowChange(index.row(), IsItemSelectedRole);
    emit DocumentSelectionChanged(mSelectedDocuments.size());
    return true;
}

Qt::ItemFlags ZAppDocumentModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

// RowRole has no name here, so delegates cannot bind to it; it is reached by number through
// data().
QHash<int, QByteArray> ZAppDocumentModel::roleNames() const
{
    return {{NameRole, "name"},
            {IsItemSelectableRole, "isItemSelectable"},
            {IsItemSelectedRole, "isItemSelected"},
            {DocumentDateRole, "documentDate"},
            {ImageSourceRole, "imageSource"},
            {IsCurrentDocumentRole, "isCurrentDocument"}};
}

// Puts the newest document first whatever column and order are asked for. With rows created [row
// 0, March, May] the result is [row 0, May, March]; documents of equal date keep their order. Two
// rows or fewer leave nothing to sort, as row 0 does not move.
void ZAppDocumentModel::sort(int, Qt::SortOrder)
{
    if (mDocuments.size() <= 2)
        return;
    emit layoutAboutToBeChanged();
    // The old order is noted before sorting because persistent indexes know only their old row. An
    // index on March in row 1 finds March here, then its new place, row 2, so views keep their
    // hold on the same document.
    QList<ZAppDocument*> before;
    for (const auto& document : mDocuments)
        before.append(document.get());
    std::stable_sort(mDocuments.begin() + 1, mDocuments.end(),
                     [](const std::unique_ptr<ZAppDocument>& a, const std::unique_ptr<ZAppDocument>& b)
                     { return a->GetCreated() > b->GetCreated(); });
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex& old : persistent)
    {
        ZAppDocument* document = before.value(old.row());
        const auto now =
            std::find_if(mDocuments.begin(), mDocuments.end(),
                         [document](const std::unique_ptr<ZAppDocument>& d) { return d.get() == document; });
        changePersistentIndex(old,
                              now == mDocuments.end() ? QModelIndex() : index(int(now - mDocuments.begin())));
    }
    emit layoutChanged();
}

// Answers the absolute path of the document's folder, or an empty string unless it is a real
// directory directly inside the staging base. Callers take empty as a refusal, which keeps
// recursive deletion, copying and renaming from reaching other places through a crafted name or a
// link. Both sides are compared in canonical form, so a base that is itself reached through a link
// still matches.
QString ZAppDocumentModel::ContainedDocumentFolder(const QString& name)
{
    if (!ZArchivePath::IsDocumentName(name))
        return QString();
    const QDir base = ZAppDocumentManager::GetStagingBaseDirectory();
    const QFileInfo folder(base.absoluteFilePath(name));
    if (!folder.isDir() || folder.isSymLink() ||
        QFileInfo(folder.canonicalFilePath()).absolutePath() !=
            QFileInfo(base.absolutePath()).canonicalFilePath())
        return QString();
    return folder.absoluteFilePath();
}

// Removes the rows together with their folders on disk. With four rows, row 2 and count 2 takes
// rows 2 and 3, while count 3 is refused and changes nothing.
bool ZAppDocumentModel::removeRows(int row, int count, const QModelIndex& parent)
{
    Q_UNUSED(parent);
    const int size = rowCount();
    if (row < 0 || row + count > size || row + count < 1 || row >= size || count < 1)
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // Going from the last row down keeps the numbers of the rows still to be removed valid.
    for (int r = row + count - 1; r >= row; --r)
    {
        ZAppDocument* document = mDocuments[size_t(r)].get();
        if (document->GetName() == mCurrentDocumentName)
            emit CurrentDocumentDeleted();
        // Holds the object until the end of this pass, since its pointer and name are still needed
        // after the row is erased.
        const std::unique_ptr<ZAppDocument> removed = std::move(mDocuments[size_t(r)]);
        mDocuments.erase(mDocuments.begin() + r);
        mSelectedDocuments.remove(document);
        // When two rows share a name, the lookup holds the one added last; removing the other must
        // leave that entry alone.
        if (mDocumentsByName.value(document->GetName()) == document)
            mDocumentsByName.remove(document->GetName());
        const QString folder = ContainedDocumentFolder(document->GetName());
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }
    endRemoveRows();
    return true;
}

// Takes ownership and appends without sorting; null is ignored.
void ZAppDocumentModel::AddDocument(std::unique_ptr<ZAppDocument> document)
{
    if (document == nullptr)
        return;
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    // Must come before the move below, which leaves `document` null.
    mDocumentsByName.insert(document->GetName(), document.get());
    mDocuments.push_back(std::move(document));
    endInsertRows();
}

ZAppDocument* ZAppDocumentModel::GetCurrentDocument() const
{
    if (mCurrentDocumentName.isEmpty())
        return nullptr;
    return mDocumentsByName.value(mCurrentDocumentName, nullptr);
}

void ZAppDocumentModel::SetCurrentDocumentName(const QString& name)
{
    mCurrentDocumentName = name;
    ZSettings().setValue(kCurrentDocumentKey, name);
}

// Follows row order, not the order in which the documents were selected.
QList<ZAppDocument*> ZAppDocumentModel::GetSelectedDocuments() const
{
    QList<ZAppDocument*> selected;
    for (const auto& document : mDocuments)
        if (mSelectedDocuments.contains(document.get()))
            selected.append(document.get());
    return selected;
}

QString ZAppDocumentModel::GetImageSource(const ZAppDocument* document) const
{
    if (document == nullptr)
        return QString();
    return QUrl::fromLocalFile(ZAppDocumentManager::GetStagingBaseDirectory().absolutePath() +
                               QLatin1Char('/') + document->GetName() + QLatin1Char('/') +
                               ZAppDocumentManager::sThumbnailFileName)
        .toString();
}

// Goes through setData so that each row is announced; DocumentSelectionChanged is therefore sent
// once per row, the last time with 0.
void ZAppDocumentModel::ClearSelectedItems()
{
    for (int row = 0; row < rowCount(); ++row)
        setData(index(row), false, IsItemSelectedRole);
}

// Walks upwards so that a removal does not shift rows still to be visited: with rows 1 and 3
// selected, 3 goes first and 1 is still row 1. It stops before row 0.
void ZAppDocumentModel::DeleteSelectedItems()
{
    for (int row = rowCount() - 1; row >= 1; --row)
        if (mSelectedDocuments.contains(GetDocument(row)))
            removeRows(row, 1, QModelIndex());
}

void ZAppDocumentModel::CopySelectedItems()
{
    if (mManager == nullptr)
        return;
    const QDir base = ZAppDocumentManager::GetStagingBaseDirectory();
    // The list grows during this loop, but the copies are not selected, so they are passed over
    // when reached.
    for (int row = 0; row < rowCount(); ++row)
    {
        ZAppDocument* document = GetDocument(row);
        if (!mSelectedDocuments.contains(document))
            continue;
        const QString source = ContainedDocumentFolder(document->GetName());
        if (source.isEmpty())
            continue;
        QDomDocument xml;
        document->Save(xml);
        QString name = ZAppDocumentManager::sCopyDocumentNameFormat.arg(
            document->GetName(), ZAppDocumentManager::sCopyDocumentText);
        // Each clash applies the format to the name just tried, so the copy text builds up until
        // no entry in the staging base has that name.
        while (base.exists(name))
            name = ZAppDocumentManager::sCopyDocumentNameFormat.arg(name,
                                                                    ZAppDocumentManager::sCopyDocumentText);
        if (!ZArchivePath::IsDocumentName(name))
            continue;
        const int newRow = rowCount();
        beginInsertRows(QModelIndex(), newRow, newRow);
        // The folder is made and filled before the document object is created for that name.
        base.mkpath(name);
        RecursiveDirectoryCopy(QDir(source), QDir(base.absoluteFilePath(name)));
        std::unique_ptr<ZAppDocument> owned(mManager->CreateDocumentObject(name));
        ZAppDocument* copy = owned.get();
        mDocuments.push_back(std::move(owned));
        mDocumentsByName.insert(name, copy);
        endInsertRows();
        emit DocumentCreated(GetImageSource(copy), name, copy->GetCreated());
    }
    sort(0);
}

// Finds the document by `oldName`; `index` serves only to announce the changed row. A new name
// already taken in the list or on disk is refused.
bool ZAppDocumentModel::RenameDocument(int index, const QString& oldName, const QString& newName)
{
    ZAppDocument* document = mDocumentsByName.value(oldName, nullptr);
    if (mDocuments.empty() || document == nullptr || mDocumentsByName.contains(newName) ||
        !ZArchivePath::IsDocumentName(newName))
        return false;
    QDir base = ZAppDocumentManager::GetStagingBaseDirectory();
    // The folder is renamed before anything in memory changes, so a failure here leaves lookup,
    // current name and document as they were.
    if (ContainedDocumentFolder(oldName).isEmpty() || base.exists(newName) || !base.rename(oldName, newName))
        return false;
    mDocumentsByName.remove(oldName);
    mDocumentsByName.insert(newName, document);
    if (oldName == mCurrentDocumentName)
    {
        SetCurrentDocumentName(newName);
        // The experiment staging path still points at the old folder name, so it has to follow the
        // current document.
        ZModuleInstance::SetExperimentStagingPath(QDir(base.absoluteFilePath(newName)));
    }
    document->SetName(newName);
    AnnounceRowChange(index, NameRole);
    return true;
}

// Copies into a `destination` that must already exist, as QFile::copy makes no folders; that is
// why each sub-folder is made before descending into it. Symbolic links are left out, and a file
// already at the target is not overwritten.
void ZAppDocumentModel::RecursiveDirectoryCopy(const QDir& source, const QDir& destination)
{
    const QFileInfoList entries = source.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& entry : entries)
    {
        const QString target = destination.absolutePath() + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
        {
            destination.mkdir(entry.fileName());
            RecursiveDirectoryCopy(QDir(entry.absoluteFilePath()), QDir(target));
        }
        else
        {
            QFile::copy(entry.absoluteFilePath(), target);
        }
    }
}

// The workspace is reset first and told last, so ResetCompleted runs only after the other
// subsystems have been reset. Apart from the namespace factory, each one may be absent and is then
// skipped.
void ZAppDocumentModel::ResetSubSystems()
{
    if (IWorkspace::sInstance != nullptr)
        IWorkspace::sInstance->ResetWorkspace();
    Namespaces::ZNamespaceFactory::Instance()->Reset();
    if (sExperimentControl != nullptr)
        sExperimentControl->Reset();
    if (ZData::IRepository* repository = ZData::Repository())
        repository->Reset();
    if (sCalculationManager != nullptr)
        sCalculationManager->Reset();
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->ResetVorlan();
    if (IWorkspace::sInstance != nullptr)
        IWorkspace::sInstance->ResetCompleted();
}

void ZAppDocumentModel::SetResetSubsystems(IMajorSubsystem* experimentControl,
                                           IMajorSubsystem* calculationManager)
{
    sExperimentControl = experimentControl;
    sCalculationManager = calculationManager;
}
