#pragma once
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class IMajorSubsystem;
class QDir;
class ZAppDocument;
class ZAppDocumentManager;

// The store's documents as a list for a document viewer: one row per document with its name, date,
// thumbnail and selection, and the viewer's commands (select, rename, delete, copy). It owns the
// document objects and knows the current one. Row 0 is never selectable and never deleted with the
// selection (in library mode it is the create-document entry).
class ZAppDocumentModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role : int
    {
        NameRole = Qt::UserRole + 1,
        IsItemSelectableRole,
        IsItemSelectedRole,
        DocumentDateRole,
        ImageSourceRole,
        IsCurrentDocumentRole,
        RowRole
    };

    explicit ZAppDocumentModel(ZAppDocumentManager* manager);
    ~ZAppDocumentModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Rows after the first, newest first; both arguments are ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Removes the documents with their staging folders.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // A null document is ignored.
    void AddDocument(std::unique_ptr<ZAppDocument> document);
    ZAppDocument* GetCurrentDocument() const;
    ZAppDocument* GetDocument(int row) const;
    ZAppDocument* GetDocument(const QString& name) const;
    QString GetCurrentDocumentName() const { return mCurrentDocumentName; }
    // Also remembered in the setting "CurrentDocument".
    void SetCurrentDocumentName(const QString& name);
    QList<ZAppDocument*> GetSelectedDocuments() const;

    QString GetImageSource(const ZAppDocument* document) const;

    void ClearSelectedItems();
    void DeleteSelectedItems();
    void CopySelectedItems();
    // False, changing nothing, unless `oldName` is a document, `newName` a free document name and the
    // folder could be renamed.
    bool RenameDocument(int index, const QString& oldName, const QString& newName);

    // Copies files and folders, hidden ones and links left out; files there already are kept.
    static void RecursiveDirectoryCopy(const QDir& source, const QDir& destination);

    // Returns every subsystem to its state for a new or opened document: the workspace, the numbering,
    // experiment control, the repository, the calculator, the hardware layer, the workspace again.
    static void ResetSubSystems();
    // Experiment control and the calculation manager live in libraries above this one; the application
    // hands them over at start-up (null to forget them).
    static void SetResetSubsystems(IMajorSubsystem* experimentControl, IMajorSubsystem* calculationManager);

signals:
    void CurrentDocumentDeleted();
    void DocumentSelectionChanged(int count);
    void DocumentCreated(const QString& imageSource, const QString& name, const QDateTime& creationDate);

private:
    void AnnounceRowChange(int row, int role);
    // The document's staging folder, when it is one folder of the staging area and no link.
    static QString ContainedDocumentFolder(const QString& name);

    std::vector<std::unique_ptr<ZAppDocument>> mDocuments;
    QHash<QString, ZAppDocument*> mDocumentsByName;
    QSet<ZAppDocument*> mSelectedDocuments;
    ZAppDocumentManager* mManager;
    QString mCurrentDocumentName;

    static IMajorSubsystem* sExperimentControl;
    static IMajorSubsystem* sCalculationManager;
};
