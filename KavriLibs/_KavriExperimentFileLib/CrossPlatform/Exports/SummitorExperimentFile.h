#pragma once
#include <QString>

class ISavable;
class QDomDocument;
class QDomElement;

// Writes the current activity as a Summitor experiment file (".smt"): a ZIP archive of its own
// "main.xml" (a fixed workspace showing position against time, then the subsystems' state) and of every
// data file that document names. The staging folder is only read.
class SummitorExperimentFile
{
public:
    explicit SummitorExperimentFile(const QString& targetPath);
    virtual ~SummitorExperimentFile();

    // Writes the archive; the target keeps its old content until the new one is complete. False, with a
    // debug line and the cause kept, for an empty target path, a named file outside "data", "images" and
    // "videos" or missing, or an archive that cannot be written. A cancelled progress dialog's exception
    // passes.
    bool CreateFile();
    // Why the last CreateFile failed, in the user's words.
    QString GetError() const { return mError; }

    // Replaces the document's content with the default workspace.
    virtual void WriteDefaultXML(QDomDocument& document);
    // Appends the header and the subsystems' elements to the root.
    void BuildXmlDocument(QDomDocument& document);
    void WriteHeader(QDomElement& header);
    // The text of "main.xml": the same document gives the same bytes.
    static QByteArray MainXmlText(const QDomDocument& document);

    // The calculator's saved state goes into "DataRepository"; none is written while none is set.
    static void SetCalculationManager(ISavable* manager);

private:
    QString mTargetPath;
    QString mError;
};
