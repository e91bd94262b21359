/*
 * Writes the current activity as one archive: an XML document named "main.xml" and the staging
 * files it refers to. CreateFile drives the work: it loads a default workspace from the resources,
 * appends the sections saved by the application's services, turns the document into text and
 * passes it with the referenced files to a ZArchiveWriter. References are collected after the
 * sections are in place, so that files named by those sections are found too. A FileException from
 * the archive step becomes a false result with the cause in mError.
 */
#include "SummitorExperimentFile.h"

#include "DomUtils.h"
#include "FileException.h"
#include "IExperimentControl.h"
#include "IRepository.h"
#include "ISavable.h"
#include "IVorlan.h"
#include "ZAppDocument.h"
#include "ZAppDocumentManager.h"
#include "ZArchivePath.h"
#include "ZArchiveWriter.h"
#include "ZModuleInstance.h"
#include "ZNumberedObjectID.h"
#include "ZProgressTask.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>

// Outside any namespace, as the resource's initialiser is.
static void InitializeSummitorResources()
{
    // Qt resources linked in from a static library are not registered by themselves; without this
    // call the workspace path could not be opened in such a build.
    Q_INIT_RESOURCE(SummitorExperimentFile);
}

namespace
{
const QString kMainFile = QStringLiteral("main.xml");
const QString kDefaultWorkspace = QStringLiteral(":/Exports/SummitorDefaultWorkspace.xml");
const QString kVideosFolder = QStringLiteral("videos");
} // namespace

SummitorExperimentFile::SummitorExperimentFile(const QString& targetPath) : mTargetPath(targetPath) {}

SummitorExperimentFile::~SummitorExperimentFile() = default;

void SummitorExperimentFile::SetCalculationManager(ISavable* manager)
{
    // BuildXmlDocument fetches the manager back from ZAppDocument, so it has to be set before
    // CreateFile; with none set, the "CalculationManager" element is written empty.
    ZAppDocument::SetCalculationManager(manager);
}

void SummitorExperimentFile::WriteDefaultXML(QDomDocument& document)
{
    InitializeSummitorResources();
    QFile file(kDefaultWorkspace);
    // Failure is reported through the document alone: clearing it leaves no root element, which is
    // what CreateFile tests for.
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
    {
        qDebug() << "SummitorExperimentFile: the default workspace cannot be read";
        document.clear();
    }
}

void SummitorExperimentFile::WriteHeader(QDomElement& header)
{
    ZAppDocument::WriteLanguageHeader(header);
    DomUtils::SetAttribute(header, QStringLiteral("ImportedFileName"), QString());
}

void SummitorExperimentFile::BuildXmlDocument(QDomDocument& document)
{
    QDomElement root = document.documentElement();
    // Six steps, matching the six UpdateTask calls below; a new section with its own update must
    // raise the count. The document must already have its root element, since the sections are
    // appended to it.
    ZProgressTask task(6);
    task.StartTask();
    QDomElement header = ZAppDocument::AppendElement(root, QStringLiteral("Header"));
    WriteHeader(header);
    task.UpdateTask();
    QDomElement names = ZAppDocument::AppendElement(root, QStringLiteral("NameFactory"));
    Namespaces::ZNumberedObjectID::Save(names);
    task.UpdateTask();
    ZAppDocument::AppendElement(root, QStringLiteral("AVDeviceEnumerator"));
    task.UpdateTask();
    QDomElement hardware = ZAppDocument::AppendElement(root, QStringLiteral("Hardware"));
    // A service that is not there leaves its element empty but present, so the layout of the
    // document stays the same. The repository and the experiment control are treated alike.
    if (Vorlan::IVorlan* manager = Vorlan::Hardware())
        manager->Save(hardware);
    task.UpdateTask();
    QDomElement data = ZAppDocument::AppendElement(root, QStringLiteral("DataRepository"));
    if (ZData::IRepository* repository = ZData::Repository())
        repository->Save(data);
    // Created detached, filled, then appended to "DataRepository" rather than to the root, so it
    // follows whatever the repository saved there.
    QDomElement calculations = document.createElement(QStringLiteral("CalculationManager"));
    if (ISavable* manager = ZAppDocument::GetCalculationManager())
        manager->Save(calculations);
    data.appendChild(calculations);
    task.UpdateTask();
    QDomElement control = ZAppDocument::AppendElement(root, QStringLiteral("ExperimentControl"));
    if (ExperimentControls::IExperimentControl* experiment = ExperimentControls::ExperimentControl())
        experiment->Save(control);
    task.UpdateTask();
    task.CompleteTask();
}

QByteArray SummitorExperimentFile::MainXmlText(const QDomDocument& document)
{
    QByteArray text = DomUtils::ToByteArray(document, 1);
    // The sibling's documents carry no XML declaration.
    if (text.startsWith("<?xml"))
    {
        const int end = text.indexOf("?>");
        int from = end + 2;
        // Also drops the line breaks after the declaration, so the text starts with the next
        // markup. If the closing mark is at byte 36, the scan starts at 38; one newline there
        // makes it 39, and bytes 0 to 38 go.
        while (from < text.size() && (text[from] == '\n' || text[from] == '\r'))
            ++from;
        text.remove(0, from);
    }
    return text;
}

bool SummitorExperimentFile::CreateFile()
{
    mError.clear();
    if (mTargetPath.isEmpty())
    {
        qDebug() << "SummitorExperimentFile::CreateFile: no target path";
        mError = FileException::SystemText(ENOENT);
        return false;
    }
    // Four steps: workspace loaded, sections built, text made, archive written. The exits after
    // StartTask call CompleteTask; the empty-path exit above comes before the task exists.
    ZProgressTask task(4);
    task.StartTask();
    QDomDocument document;
    WriteDefaultXML(document);
    if (document.documentElement().isNull())
    {
        mError = FileException::SystemText(EIO);
        task.CompleteTask();
        return false;
    }
    task.UpdateTask();
    BuildXmlDocument(document);
    task.UpdateTask();
    // Built in memory: the activity's own "main.xml" in the staging folder stays as it is.
    const QByteArray mainXml = MainXmlText(document);
    task.UpdateTask();

    QStringList references;
    ZAppDocumentManager::FindAllFileReferences(document.documentElement(), references);
    // One step per reference plus a last one after the commit. With 3 references that is 4 steps.
    ZProgressTask files(references.size() + 1);
    files.StartTask();
    // Shared by the reference check and the catch block. It ends the inner task before the outer
    // one and returns false so that callers can return its result directly.
    const auto fail = [&](const QString& why)
    {
        qDebug().noquote() << QStringLiteral("SummitorExperimentFile::CreateFile: \"%1\" not written: %2")
                                  .arg(mTargetPath, why);
        mError = why;
        files.CompleteTask();
        task.CompleteTask();
        return false;
    };
    try
    {
        ZArchiveWriter writer(mTargetPath);
        // Has to be the first entry: the progress callback below skips count 1 on the assumption
        // that it is this one.
        writer.AddData(mainXml, kMainFile);
        for (const QString& reference : qAsConst(references))
        {
            // Whatever the document names, only files of the staging folder's own folders are packed.
            const QString problem = ZArchivePath::FileReferenceProblem(reference);
            // One bad reference fails the whole export instead of being skipped, and the function
            // returns before Commit. The test comes before the reference is turned into a path.
            if (!problem.isEmpty())
                return fail(
                    QStringLiteral("%1 (%2)").arg(ZAppDocumentManager::sOutsideReferenceText, reference));
            // Looks at the first folder only, and case matters: "videos/a.mp4" is a video,
            // "images/videos/a.png" is not.
            const bool video = reference.section(QLatin1Char('/'), 0, 0) == kVideosFolder;
            // Read from the absolute staging path but stored under the reference itself, so the
            // names in "main.xml" match the archive's entries.
            writer.AddFile(ZModuleInstance::GetAbsoluteStagingFilePath(reference), reference, video);
        }
        writer.Commit(
            [&files](int written, int)
            {
                if (written > 1)
                    files.UpdateTask();
            });
    }
    catch (const FileException& error)
    {
        // The exception's own cause text wins; the system text for its error code is used when
        // there is none.
        return fail(error.GetCause().isEmpty() ? FileException::SystemText(error.GetErrorCode())
                                               : error.GetCause());
    }
    files.UpdateTask();
    files.CompleteTask();
    task.UpdateTask();
    task.CompleteTask();
    return true;
}
