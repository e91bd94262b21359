#pragma once
#include "ZArchiveReader.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QDomDocument;
class QDomElement;
class QImage;
class QTimerEvent;
class ZAppDocument;
class ZAppDocumentModel;

// The document store: keeps each document unpacked in a staging folder of its own, moves it between
// that folder, the subsystems and archive files, and runs the document lifecycle. Single-document
// mode keeps one folder per process and packs it on save; library mode keeps every document as a
// named folder and saves the current one every five minutes.
//
// Saving and opening raise FileException (and let ProgressCancelException pass); everything else
// answers by results. A staging folder that could not be made is kept as the staging error, which the
// application shows, and fails every later save and open with its cause.
class ZAppDocumentManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* model READ GetModelObject CONSTANT)
public:
    // `parentWidget` is the window whose picture, drawn by the workspace, becomes a document's
    // thumbnail; the store itself draws no widget.
    ZAppDocumentManager(bool createThumbnails, bool documentLibrary, QObject* parentWidget,
                        QObject* parent = nullptr);
    ~ZAppDocumentManager() override;

    Q_INVOKABLE virtual void NewDocument();
    Q_INVOKABLE virtual bool SaveDocument(const QString& fileSavePath);
    Q_INVOKABLE virtual bool SaveDocument();
    Q_INVOKABLE virtual bool OpenDocument(const QString& documentToOpen);
    Q_INVOKABLE virtual bool OpenDocument(const QUrl& documentToOpen);
    Q_INVOKABLE void DeleteSelectedDocuments();
    Q_INVOKABLE void CopySelectedDocuments();
    Q_INVOKABLE virtual void CopySelectedDocumentToMyDocuments() {}
    Q_INVOKABLE virtual void OpenSelectedDocumentIn(const QRectF& /*pointOfInterest*/) {}
    Q_INVOKABLE void ClearSelectedDocuments();
    Q_INVOKABLE bool RenameDocument(int index, const QString& oldName, const QString& newName);
    Q_INVOKABLE virtual void OpenSelectedDocumentInGlint(const QRectF& /*pointOfInterest*/) {}
    Q_INVOKABLE virtual void OpenSelectedDocumentInCSV(const QRectF& /*pointOfInterest*/) {}
    Q_INVOKABLE virtual void OpenSelectedDocumentInSummitor() {}
    Q_INVOKABLE QStringList GetImportDocumentNames() const;
    // Spelt as the document viewer calls it.
    Q_INVOKABLE void ImportDomument(const QString& fileName);

    virtual void CreateDocument(const QString& name);
    virtual void CreateDocument();
    // A new document object, which the caller owns.
    virtual ZAppDocument* CreateDocumentObject(const QString& name) = 0;

    void Initialize();
    static void ConvertToNewStagingDirectory();
    // Single-document mode: removes the staging folders of this module whose process is gone (a killed
    // program leaves its folder behind); answers how many went.
    static int RemoveStaleStagingFolders();
    // The folder that holds every staging folder, made when missing.
    static QDir GetStagingBaseDirectory();
    QString GenerateUniqueName() const;
    // Empties the experiment staging folder; with `makeSubDirectories`, makes "data", "images" and
    // "videos" again.
    void ClearStagingDirectory(bool makeSubDirectories);
    QString GetCurrentDocumentName() const;
    // Fills `xml` with the current or the one selected document; null when there is none to take.
    ZAppDocument* PrepareDocumentForStaging(QDomDocument& xml);

    // Packs the document's "main.xml" and the files its XML names into `targetPath`, which keeps its
    // old content until the new archive is complete on disk. A file named more than once is packed once,
    // a block file only as far as its records reach.
    void ArchiveDocument(ZAppDocument* document, QDomDocument& xml, const QString& targetPath);
    // Raises the refusal the next open would give the "main.xml" at `path` in an archive of `entryCount`
    // entries; one too large to read is left to the archive writer to refuse.
    static void RequireMainFileReadable(const QString& path, quint64 entryCount);
    // Unpacks a checked document archive into the experiment staging folder.
    void UnArchiveDocument(const QString& documentPath, const QString& extension);
    // Appends the non-empty "FileName" values below `element`, in document order.
    static bool FindAllFileReferences(const QDomElement& element, QStringList& fileNames);
    // Calls `visit` with each element below `element` that has a non-empty "FileName", and that name, in
    // document order.
    static void ForEachFileReference(const QDomElement& element,
                                     const std::function<void(const QDomElement&, const QString&)>& visit);
    // Saves the workspace's picture of the parent widget as "thumbnail.png" of the experiment staging
    // folder; a failed write is kept as the thumbnail error.
    QImage CreateThumbnail();
    // The system error number of the last thumbnail write, 0 when it succeeded.
    int GetThumbnailError() const { return mThumbnailError; }

    // The system error number of the last staging folder that could not be made (0 when none failed),
    // and the folder.
    int GetStagingError() const { return mStagingError; }
    QString GetStagingErrorPath() const { return mStagingErrorPath; }

    ZAppDocumentModel* GetModel() const { return mModel; }
    bool IsOpeningDocument() const { return mIsOpeningDocument; }
    bool IsDocumentLibrary() const { return mDocumentLibrary; }
    bool IsInitialized() const { return mInitialized; }
    QString GetDocumentExtension() const { return mDocumentExtension; }
    void SetDocumentExtension(const QString& extension) { mDocumentExtension = extension; }
    void SetShowProgress(bool show) { mShowProgress = show; }
    // How the room left on a volume is told before a document is unpacked (empty: the system).
    void SetFreeSpaceQuery(ZArchiveReader::FreeSpaceQuery query) { mFreeSpace = std::move(query); }
    const ZArchiveReader::FreeSpaceQuery& GetFreeSpaceQuery() const { return mFreeSpace; }

    static QString sNewDocumentNameFormat;
    static QString sCopyDocumentNameFormat;
    static QString sUntitledDocumentText;
    static QString sThumbnailFileName;
    static QString sCopyDocumentText;
    static QString sCreateDocumentText;
    static QString sCreateDocumentImageSource;
    static int sThumbNailWidth;
    static int sThumbNailHeight;
    // Causes of failures the system's error texts do not name; the application puts its own language's.
    static QString sDamagedDocumentText;
    static QString sOutsideReferenceText;
    static constexpr int kPeriodicSaveMilliseconds = 300000;

signals:
    void CurrentDocumentDeleted();
    void DocumentSelectionChanged(int count);
    void DocumentCreated(const QString& imageSource, const QString& name, const QDateTime& creationDate);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QObject* GetModelObject() const;
    // Opening ends on every path: flags and settings back, no progress dialog.
    void EndOpen();
    // True, with a log line, while an open runs: no open runs inside another.
    bool RefuseOpenWithinOpen(const QString& documentToOpen) const;
    // A failed or cancelled open: logged, ended, and in single-document mode a fresh document.
    void RecoverFromFailedOpen();
    // Unpacks into the current staging folder and has the current document read it.
    void LoadCurrentDocument(const QString& archivePath);
    QString NameNotInStagingBase(const QString& name, bool formatEachTime) const;
    // Makes `folder` in the staging base with its sub-folders; false, with the staging error kept, when
    // one cannot be made.
    bool PrepareStagingFolder(const QString& folder);
    // Raises FileException with the staging error when the current staging folder cannot be made.
    void RequireStagingFolder();

    QPointer<QObject> mParentWidget;
    ZAppDocumentModel* mModel = nullptr;
    bool mIsOpeningDocument = false;
    bool mCreateThumbnails;
    bool mDocumentLibrary;
    bool mShowProgress = true;
    bool mInitialized = false;
    QString mDocumentExtension;
    int mTimerId = 0;
    int mStagingError = 0;
    QString mStagingErrorPath;
    int mThumbnailError = 0;
    ZArchiveReader::FreeSpaceQuery mFreeSpace;
};
