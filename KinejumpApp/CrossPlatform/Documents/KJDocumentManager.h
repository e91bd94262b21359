#pragma once
#include "FileException.h"
#include "ZAppDocumentManager.h"

#include <QPointer>
#include <QString>

class IKJGameDocument;

// The application's document store: activities are KJDocuments saved as ".kj" archives; it remembers
// the document last opened or saved, and hands the activity over to the sibling applications.
//
// The application object builds it with Create() after the main window, and opens and saves through
// OpenExperiment() and SaveExperiment(), which catch the store's exceptions and answer the system
// error to show (0 when there is nothing to show).
class KJDocumentManager : public ZAppDocumentManager
{
    Q_OBJECT
public:
    KJDocumentManager(bool createThumbnails, bool documentLibrary, QWidget* parentWidget,
                      QObject* parent = nullptr);
    ~KJDocumentManager() override;

    // Builds the application's manager (single-document mode, no thumbnails) and initialises it, which
    // starts a new activity.
    static KJDocumentManager* Create(QWidget* window, QObject* parent);

    void NewDocument() override;
    void CopySelectedDocumentToMyDocuments() override {}
    void OpenSelectedDocumentIn(const QRectF& pointOfInterest) override;
    void OpenSelectedDocumentInGlint(const QRectF& pointOfInterest) override;
    void OpenSelectedDocumentInCSV(const QRectF& /*pointOfInterest*/) override {}
    void OpenSelectedDocumentInSummitor() override;
    ZAppDocument* CreateDocumentObject(const QString& name) override;

    // Opens a ".kj" document. False when it was cancelled or failed; `fileError` is then the system
    // error number of a failure (0 for a cancel), and a fresh activity is current. Remembers the path
    // on success, forgets it otherwise.
    bool OpenExperiment(const QString& path, int& fileError);
    // Saves the current activity as `path`; the same answers as OpenExperiment.
    bool SaveExperiment(const QString& path, int& fileError);

    // The game controller (an IKJGameDocument); forgotten when it is destroyed.
    void SetController(QObject* controller);
    IKJGameDocument* GetController() const;

    void SetOpenedDocumentPath(const QString& path) { mOpenedDocumentPath = path; }
    QString GetOpenedDocumentPath() const { return mOpenedDocumentPath; }

    // Sibling applications: the program to start, found on the file system only.
    bool FindGlintoraApplication(QString& executable) const;
    bool FindSummitorApplication(QString& executable) const;
    // Write the sibling files; false, with the old file kept and the cause in `error`, when nothing
    // complete was written (Glintora: also without a game controller).
    bool ExportGlintoraFile(const QString& path, const QString& pageTitle, QString* error = nullptr);
    bool ExportSummitorFile(const QString& path, QString* error = nullptr);
    // "KAVRI Scientific" in the user's documents folder.
    static QString ExportFolder();
    // The export's path for the current document: the folder, the document's name and `extension`.
    QString ExportPath(const QString& extension) const;

    // What the user is told when a file could not be opened, saved or exported: the file, then the cause.
    static QString FileFailureMessage(const QString& path, const QString& cause);
    // What the user is told when an open left parts of a document out: the file, the sentence, then the
    // first of the files left out as the document named them.
    static QString RepairedDocumentMessage(const QString& path, const QStringList& leftOut);
    static constexpr int kRepairsNamed = 10;
    // The cause of a failure in the user's language: the limit or rule a refused document broke, the room
    // a volume lacked, else the failure's own cause (empty when the error number's text says it all).
    static QString FileFailureCause(const FileException& failure);
    // Which entry broke which limit, with the figures, in the user's language.
    static QString RefusalText(const FileException::Refusal& refusal);
    // A number in the user's format: the language's digit grouping and decimal point, the system's digits.
    static QString NumberText(quint64 value);
    // `plain` written with '.' before its decimals, as QString::number writes it.
    static QString NumberText(const QString& plain);
    // Bytes as megabytes of 10^6 in the user's format, with one decimal or as many as tell them from
    // `beside` (the limit they are set against) and show two digits of a size below a megabyte.
    static QString MegabytesText(quint64 bytes, quint64 beside);
    // A file or folder name as a sentence holds it: left to right in any language, a long one cut in the
    // middle, its control characters shown as replacement marks.
    static QString EntryText(const QString& entry);

signals:
    // A sibling application was started on the exported activity; the window ends the program.
    void QuitExperiment();

protected:
    // Tells the user that a hand-over failed; a critical message box over the window.
    virtual void ShowHandOverError(const QString& text);

private:
    // Writes the export and starts the sibling on it; quits only when both succeeded.
    void HandOver(const QString& program, const QString& path, bool exported, const QString& exportError);
    // Makes the export folder; false, with the cause in `error`, when it cannot be made.
    static bool MakeExportFolder(QString* error);

    QPointer<QObject> mController;
    QPointer<QWidget> mWindow;
    QString mOpenedDocumentPath;
};
