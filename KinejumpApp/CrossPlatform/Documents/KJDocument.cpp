/*
 * Turns the running activity into one XML tree and back, each subsystem writing and reading its
 * own child of the root. Open finds the children by name, so their order in the file does not
 * matter to it, but its own calling order is fixed in code and differs from Save's: experiment
 * control opens before the repository. Nothing is handed out until the file has parsed and its
 * root is found. The hardware is polled last, once the document's state is in place.
 */
#include "KJDocument.h"

#include "DomUtils.h"
#include "IExperimentControl.h"
#include "IRepository.h"
#include "ISavable.h"
#include "IVorlan.h"
#include "IWorkspace.h"
#include "KJSavedNamesFlagGuard.h"
#include "KavriHardware.h"
#include "UsbDriverMgrList.h"
#include "ZBlockFileOpenReport.h"
#include "ZModuleInstance.h"
#include "ZNumberedObjectID.h"
#include "ZProgressTask.h"
#include "ZSnapshotManager.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>

const QString KJDocument::sRootElementName = QStringLiteral("KinejumpExperiment");

namespace
{
const QString kHeader = QStringLiteral("Header");
const QString kNameFactory = QStringLiteral("NameFactory");
const QString kHardware = QStringLiteral("Hardware");
const QString kDataRepository = QStringLiteral("DataRepository");
const QString kCalculationManager = QStringLiteral("CalculationManager");
const QString kExperimentControl = QStringLiteral("ExperimentControl");
const QString kWorkspace = QStringLiteral("Workspace");
const QString kSnapshotManager = QStringLiteral("SnapshotManager");
// Rounds of CheckDevices that Open runs before its single poll.
constexpr int kPostOpenDeviceChecks = 5;
} // namespace

KJDocument::KJDocument(const QString& name) : ZAppDocument(name) {}

KJDocument::~KJDocument() = default;

bool KJDocument::Save(QDomDocument& doc)
{
    // Progress advances after a step is done, whether or not its subsystem exists, and
    // CompleteTask ends it regardless of the count.
    ZProgressTask task(10);
    task.StartTask();
    QDomElement root = doc.createElement(sRootElementName);
    doc.appendChild(root);

    QDomElement header = AppendElement(root, kHeader);
    WriteHeader(header);
    task.UpdateTask();

    QDomElement names = AppendElement(root, kNameFactory);
    Namespaces::ZNumberedObjectID::Save(names);
    task.UpdateTask();

    QDomElement hardware = AppendElement(root, kHardware);
    if (Vorlan::IVorlan* manager = Vorlan::Hardware())
        manager->Save(hardware);
    task.UpdateTask();

    QDomElement data = AppendElement(root, kDataRepository);
    if (ZData::IRepository* repository = ZData::Repository())
        repository->Save(data);

    // Written beside DataRepository, as a child of the root. Open looks here first and falls back
    // to a copy nested inside DataRepository.
    QDomElement calculations = doc.createElement(kCalculationManager);
    if (ISavable* manager = GetCalculationManager())
        manager->Save(calculations);
    root.appendChild(calculations);
    task.UpdateTask();

    QDomElement control = AppendElement(root, kExperimentControl);
    if (ExperimentControls::IExperimentControl* experiment = ExperimentControls::ExperimentControl())
        experiment->Save(control);
    task.UpdateTask();

    // Without a workspace the element is left out altogether, whereas Hardware, DataRepository and
    // ExperimentControl are written even when their subsystem is absent.
    if (IWorkspace::sInstance != nullptr)
    {
        QDomElement workspace = AppendElement(root, kWorkspace);
        IWorkspace::sInstance->Save(workspace);
    }
    task.UpdateTask();

    QDomElement snapshots = AppendElement(root, kSnapshotManager);
    SnapshotManager()->Save(snapshots);
    task.UpdateTask();

    // A document whose "main.xml" did not reach the disk must not be packed as if it had.
    const bool written = WriteDocumentToMainFile(doc);
    task.UpdateTask();
    task.CompleteTask();
    return written;
}

void KJDocument::WriteHeader(QDomElement& header)
{
    WriteLanguageHeader(header);
}

// The version is only logged; no value of it, nor its absence, makes Open refuse the document
// here.
void KJDocument::ReadHeader(QDomElement& header)
{
    const QString version = header.attribute(QStringLiteral("Version"));
    qDebug().noquote() << QStringLiteral("File header's version=") + version;
}

bool KJDocument::Open(QDomDocument& doc)
{
    // Declared first so that it lives until every subsystem below has read its element, and is
    // released on the early returns too.
    KJSavedNamesFlagGuard savedNames;
    // Emptied before anything can fail, so that a refused document does not show the repairs of
    // the one opened earlier.
    SetRepairs(QStringList());
    // The eight steps match the eight UpdateTask calls on the successful path; a new step needs
    // both changed.
    ZProgressTask task(8);
    task.StartTask();

    QString problem;
    int line = 0;
    int column = 0;
    // A damaged document is refused before any subsystem sees it, rather than opened as an empty one.
    if (!ReadMainFile(doc, problem, line, column))
    {
        qDebug().noquote() << QStringLiteral("main.xml cannot be read (line %1, column %2): %3")
                                  .arg(line)
                                  .arg(column)
                                  .arg(problem);
        // A failed parse may leave part of a tree, which the caller must not take for the
        // document.
        doc.clear();
        task.CompleteTask();
        return false;
    }
    task.UpdateTask();
    QDomElement root = doc.firstChildElement(sRootElementName);
    if (root.isNull())
    {
        qDebug().noquote() << QStringLiteral("main.xml holds no \"%1\" element").arg(sRootElementName);
        task.CompleteTask();
        return false;
    }
    // Has to run before the subsystems read their elements, since it works on the tree they are
    // about to be given. What it returns joins the refused block files further down.
    QStringList repairs = DropBrokenFileReferences(root);
    // A column whose block file its storage could not take up opens empty; the user hears which.
    const ZBlockFileOpenReport refusedBlockFiles;

    QDomElement header = root.firstChildElement(kHeader);
    ReadHeader(header);
    task.UpdateTask();

    savedNames.Clear();

    // From here on a missing element reaches its subsystem as a null element. Only the snapshots
    // are guarded against that.
    QDomElement names = root.firstChildElement(kNameFactory);
    Namespaces::ZNumberedObjectID::Open(names);
    task.UpdateTask();

    QDomElement hardware = root.firstChildElement(kHardware);
    if (Vorlan::IVorlan* manager = Vorlan::Hardware())
        manager->Open(hardware);
    task.UpdateTask();

    QDomElement control = root.firstChildElement(kExperimentControl);
    if (ExperimentControls::IExperimentControl* experiment = ExperimentControls::ExperimentControl())
        experiment->Open(control);
    task.UpdateTask();

    QDomElement data = root.firstChildElement(kDataRepository);
    if (ZData::IRepository* repository = ZData::Repository())
        repository->Open(data);
    task.UpdateTask();

    // Both layouts are accepted: the calculator's element under the root, as Save writes it, or
    // inside DataRepository, as in the template.
    QDomElement calculations = root.firstChildElement(kCalculationManager);
    if (calculations.isNull())
        calculations = data.firstChildElement(kCalculationManager);
    if (ISavable* manager = GetCalculationManager())
        manager->Open(calculations);
    task.UpdateTask();

    QDomElement snapshots = root.firstChildElement(kSnapshotManager);
    if (!snapshots.isNull())
        SnapshotManager()->Open(snapshots);
    if (IWorkspace::sInstance != nullptr)
    {
        QDomElement workspace = root.firstChildElement(kWorkspace);
        IWorkspace::sInstance->Open(workspace);
    }
    // The notice names each file once, however many elements named it.
    repairs += refusedBlockFiles.GetRefusedFiles();
    repairs.removeDuplicates();
    SetRepairs(repairs);
    task.UpdateTask();
    task.CompleteTask();

    // The full device search needs a KavriHardware. Any other hardware manager just has its
    // opening flag cleared.
    if (KavriHardware* manager = KavriHardware::Instance())
    {
        for (int check = 0; check < kPostOpenDeviceChecks; ++check)
            UsbDriverMgrList::CheckDevices(manager);
        // The store set the opening flag; the poll below would skip while it stands.
        manager->ClearOpenSaveFileConfiguration();
        // The mark is up for this one poll only, so later polls count as ordinary ones.
        manager->SetPollingAfterOpen(true);
        manager->PollForConnections();
        manager->SetPollingAfterOpen(false);
    }
    else if (Vorlan::IVorlan* other = Vorlan::Hardware())
    {
        other->ClearOpenSaveFileConfiguration();
    }
    return true;
}
