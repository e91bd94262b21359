#pragma once
#include <QApplication>
#include <QString>
#include <QStringList>
#include <memory>

class MainWindow;
class ThreadWithMessageQueue;
class ZAppDocumentManager;

// The program's application object: reads the command line, names the organisation and the program,
// sets the module paths, starts the subsystems in their order, builds the main window, and stops them
// again after the event loop. Opening and saving documents go through it.
class KinejumpApp : public QApplication
{
    Q_OBJECT
public:
    static const QString kModuleName;
    // Names the toolkit's per-user folders (settings, data, caches) as the log's.
    static const QString kOrganizationName;
    // Earlier builds kept the settings under this name.
    static const QString kFormerOrganizationName;
    static const QString kOrganizationDomain;
    // Shown for a file that is not a document: the system's own text for that code is another one here.
    static const QString kInappropriateFileTypeText;
    // Shown once after opening a document from which missing or damaged parts had to be left out.

    KinejumpApp(int& argc, char** argv);
    ~KinejumpApp() override;

    // What `main` does before the application object exists: file-size overruns become write errors
    // rather than a fatal signal, the open-file limit is raised and a reserve of descriptors set aside
    // for the windows, the plug-in folder beside the program comes first in the toolkit's search path,
    // and the settings file is prepared.
    static void PrepareProcess(const QString& executablePath);
    // Settings under the former organisation name move to the current one, once; a settings file that
    // cannot be read is kept aside, so that the program starts with defaults.
    static void PrepareSettings();
    // Before the application object: the toolkit scales the windows to the screen's resolution.
    static void EnableHighDpiScaling();
    // Before the application object, which cannot start without a display: one line saying what the
    // program needs, or empty text when a display is set or a platform is named (QT_QPA_PLATFORM, or
    // -platform among the arguments).
    static QString MissingDisplayText(const QStringList& arguments, const QString& executablePath);
    // What a fatal end while the toolkit starts means: the display or platform named did not answer.
    static QString UnreachableDisplayText(const QString& executablePath);

    // Starts the subsystems, loads the language and shows the main window; always 0.
    int initialize();
    void shutdown();
    // initialize, the event loop and shutdown; the event loop's exit code.
    int run();

    // Replaces what the command line asked for.
    void ReadCommandLine(const QStringList& arguments);

    // False, touching nothing, while another open runs: its progress and its messages let events through,
    // among them the check timer that opens the document named at start.
    bool OpenExperiment(const QString& path);
    // From the start of OpenExperiment to its end, its messages included.
    bool IsOpeningExperiment() const { return mOpeningExperiment; }
    bool SaveExperiment(const QString& path);
    // Tells the user that `path` could not be opened or saved: the file, then `cause`, or the text of
    // `code` when there is no cause.
    void ShowFileError(const QString& path, int code, const QString& cause = QString());
    // After an open of `path` that left out missing or damaged parts, says so once, naming the file.
    void ShowRepairedDocument(const QString& path);
    // The text a file error's code shows.
    static QString FileErrorText(int code);
    // Tells the user when the document store could not make its working folder; false then.
    bool ReportStagingFailure();
    void NewDocument();

    ZAppDocumentManager* GetDocumentManager() const { return mDocumentManager; }
    // Hands over the document manager (the application object becomes its parent); the previous one goes.
    void SetDocumentManager(ZAppDocumentManager* manager);
    MainWindow* GetMainWindow() const { return mMainWindow.get(); }

    void LoadStyleSheet();
    void LoadLanguage(bool atStartup);

    QString GetDocumentToOpen() const { return mDocumentToOpen; }
    // The document the command line names that cannot be opened, and why in the user's language; empty
    // when there is none.
    QString GetRefusedDocumentCause() const;
    QString GetLanguage() const { return mLanguage; }
    bool GetShowStringNames() const { return mShowStringNames; }

    // The running program's application object, or null.
    static KinejumpApp* Instance();

protected:
    bool event(QEvent* event) override;

private:
    void SetUpPaths();
    void BuildDocumentManager();
    static void ClearOpeningDocumentFlag();
    // Save and Save As start from the document last opened or saved; empty after a failure.
    void RememberOpenedDocument(const QString& path);

    std::unique_ptr<ThreadWithMessageQueue> mMainThread;
    std::unique_ptr<MainWindow> mMainWindow;
    ZAppDocumentManager* mDocumentManager = nullptr;
    QString mDocumentToOpen;
    QString mRefusedDocument;
    unsigned int mRefusedDocumentCause = 0;
    QString mLanguage;
    bool mShowStringNames = false;
    bool mOpeningExperiment = false;
};
