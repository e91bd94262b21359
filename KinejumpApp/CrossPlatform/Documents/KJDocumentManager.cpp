/*
 * Opens, saves and exports activities for the user interface and words what went wrong.
 * OpenExperiment and SaveExperiment turn exceptions from the document store into a result, an
 * error number and a remembered path. The hand-over to a sibling program runs in strict order:
 * find the program, build the path, make the folder, write the file, start the program and only
 * then ask this one to quit. The text helpers feed one another, from NumberText through
 * MegabytesText and RefusalText to FileFailureCause, which KJActivityTemplate uses as well.
 */
#include "KJDocumentManager.h"

#include "FileException.h"
#include "GlintExperimentFile.h"
#include "IKJGameDocument.h"
#include "IVorlan.h"
#include "KJDocument.h"
#include "KJDocumentEndings.h"
#include "KJSiblingLauncher.h"
#include "KJStrings.h"
#include "ProgressCancelException.h"
#include "SummitorExperimentFile.h"
#include "ZArchivePath.h"
#include "ZLocaleSettings.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using KJStrings::Text;

namespace
{

// The text is copied into a QString at once, because strerror may reuse its buffer on the next
// call. It comes in the system's local encoding.
QString SystemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// 0 when `path` is a folder now, else the system error number of the folder that could not be made.
int MakePath(const QString& path, QString& failed)
{
    if (QFileInfo(path).isDir())
        return 0;
    const QString parent = QFileInfo(path).absolutePath();
    // A file system root is its own parent, which ends the recursion.
    if (parent != path)
    {
        if (const int code = MakePath(parent, failed))
            return code;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return 0;
    // Saved at once, since the folder check on the next line may change errno.
    const int code = errno;
    // Another process may have made the folder after the check at the top, which counts as
    // success. A plain file of that name does not.
    if (code == EEXIST && QFileInfo(path).isDir())
        return 0;
    failed = path;
    return code;
}

// Needed where an exception cut the opening short, because the clearing at the end of
// KJDocument::Open was then not reached.
void ClearOpeningFlag()
{
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->ClearOpenSaveFileConfiguration();
}
} // namespace

KJDocumentManager::KJDocumentManager(bool createThumbnails, bool documentLibrary, QWidget* parentWidget,
                                     QObject* parent)
    : ZAppDocumentManager(createThumbnails, documentLibrary, parentWidget, parent), mWindow(parentWidget)
{
    // These base-class texts are looked up once, here. A refused template shows the
    // damaged-document text from the same place.
    sUntitledDocumentText = Text(KJStrings::UntitledDocument);
    sCopyDocumentText = Text(KJStrings::CopyDocument);
    sCreateDocumentText = Text(KJStrings::CreateDocument);
    sCreateDocumentImageSource = QStringLiteral("qrc:/Resources/Images/CreateDocument.png");
    sThumbNailWidth = 208;
    sThumbNailHeight = 156;
    sDamagedDocumentText = Text(KJStrings::FileDamagedOrUnsafe);
    sOutsideReferenceText = Text(KJStrings::FileOutsideFolder);
    SetDocumentExtension(KJDocumentEndings::kActivity);
}

KJDocumentManager::~KJDocumentManager() = default;

KJDocumentManager* KJDocumentManager::Create(QWidget* window, QObject* parent)
{
    // Initialize is a separate step after construction, so a manager made by calling the
    // constructor directly has not been initialized.
    auto* manager = new KJDocumentManager(false, false, window, parent);
    manager->Initialize();
    return manager;
}

ZAppDocument* KJDocumentManager::CreateDocumentObject(const QString& name)
{
    return new KJDocument(name);
}

void KJDocumentManager::NewDocument()
{
    // Forgotten before the base class starts the new document, so the old path is already gone
    // while it works.
    mOpenedDocumentPath.clear();
    ZAppDocumentManager::NewDocument();
}

void KJDocumentManager::OpenSelectedDocumentIn(const QRectF& /*pointOfInterest*/)
{
    if (GetModel() == nullptr)
        return;
    // The scratch document is dropped on return; only what PrepareDocumentForStaging does besides
    // filling it remains.
    QDomDocument scratch;
    PrepareDocumentForStaging(scratch);
}

// False with `fileError` 0 means that the user cancelled or the document was refused without an
// exception; a FileException supplies its own number. The remembered path is set on success and
// emptied otherwise.
bool KJDocumentManager::OpenExperiment(const QString& path, int& fileError)
{
    fileError = 0;
    bool opened = false;
    try
    {
        opened = OpenDocument(path);
    }
    catch (const ProgressCancelException&)
    {
        ClearOpeningFlag();
    }
    catch (const FileException& failure)
    {
        ClearOpeningFlag();
        fileError = failure.GetErrorCode();
    }
    SetOpenedDocumentPath(opened ? path : QString());
    return opened;
}

// Same contract as OpenExperiment: a cancelled save returns false with `fileError` still 0. There
// is no opening flag to clear here.
bool KJDocumentManager::SaveExperiment(const QString& path, int& fileError)
{
    fileError = 0;
    bool saved = false;
    try
    {
        saved = SaveDocument(path);
    }
    catch (const ProgressCancelException&)
    {
    }
    catch (const FileException& failure)
    {
        fileError = failure.GetErrorCode();
    }
    SetOpenedDocumentPath(saved ? path : QString());
    return saved;
}

void KJDocumentManager::SetController(QObject* controller)
{
    mController = controller;
}

IKJGameDocument* KJDocumentManager::GetController() const
{
    // A cast across from QObject to the interface: null when no controller is set or when the
    // object does not implement it, so callers must test the result.
    return dynamic_cast<IKJGameDocument*>(mController.data());
}

bool KJDocumentManager::FindGlintoraApplication(QString& executable) const
{
    return KJSiblingLauncher::Find(KJSiblingLauncher::Sibling::Glintora, executable);
}

bool KJDocumentManager::FindSummitorApplication(QString& executable) const
{
    return KJSiblingLauncher::Find(KJSiblingLauncher::Sibling::Summitor, executable);
}

bool KJDocumentManager::ExportGlintoraFile(const QString& path, const QString& pageTitle, QString* error)
{
    IKJGameDocument* controller = GetController();
    // The page is built around the controller's current measurement, so without a controller no
    // file is begun and a general input/output error is reported.
    if (controller == nullptr)
    {
        qDebug() << "ExportGlintoraFile: no game controller, nothing written";
        if (error != nullptr)
            *error = SystemErrorText(EIO);
        return false;
    }
    GlintExperimentFile file(path);
    file.AddPageWithDisplay(pageTitle, GlintExperimentFile::DisplayType::Graph,
                            controller->GetCurrentMeasurementId());
    const bool written = file.CreateFile();
    if (!written && error != nullptr)
        *error = file.GetError();
    return written;
}

bool KJDocumentManager::ExportSummitorFile(const QString& path, QString* error)
{
    SummitorExperimentFile file(path);
    const bool written = file.CreateFile();
    if (!written && error != nullptr)
        *error = file.GetError();
    return written;
}

QString KJDocumentManager::FileFailureMessage(const QString& path, const QString& cause)
{
    // Both texts go in with one arg call, so a "%2" inside the path stays as it is instead of
    // being replaced by the cause.
    return QStringLiteral("%1\n\n%2").arg(QDir::toNativeSeparators(path), cause);
}

// Expects plain digits with "." as the decimal point and returns them as the application's locale
// writes them. Grouping touches the whole part only, and the digits are exchanged last.
QString KJDocumentManager::NumberText(const QString& plain)
{
    const ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
    const QString point = locale.GetApplicationDecimalPoint().isEmpty() ? QStringLiteral(".")
                                                                        : locale.GetApplicationDecimalPoint();
    const QString separator = locale.GetApplicationNumericSeperator();
    const int dot = plain.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? plain : plain.left(dot);
    if (!separator.isEmpty())
    {
        // Goes from the right so that earlier insertions do not shift later positions: "1234567"
        // gets a separator at 4, then at 1, giving "1,234,567" with a comma. Three digits or fewer
        // stay as they are.
        for (int at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, separator);
    }
    QString text = dot < 0 ? whole : whole + point + plain.mid(dot + 1);
    if (!locale.GetApplicationUsesEuropeanNumerals())
    {
        const QString numerals = locale.GetApplicationNonEuropeanNumerals();
        for (QChar& c : text)
        {
            const int digit = c.unicode() - '0';
            // The size test leaves a digit as it is when the locale's numeral string is too short
            // to hold it.
            if (digit >= 0 && digit <= 9 && digit < numerals.size())
                c = numerals.at(digit);
        }
    }
    return text;
}

QString KJDocumentManager::NumberText(quint64 value)
{
    return NumberText(QString::number(value));
}

// Formats `bytes` so that it reads differently from `beside`. 100,040,000 beside 100,000,000 is
// "100.0" for both at one place, so it becomes "100.04". Equal values run to the limit of six
// places, where the unit is a single byte.
QString KJDocumentManager::MegabytesText(quint64 bytes, quint64 beside)
{
    constexpr int kMaxDecimals = 6;
    // Megabytes of 10^6 bytes, rounded to `decimals` places: "16.9" of 16,898,012 bytes at one place.
    const auto plain = [](quint64 value, int decimals)
    {
        quint64 unit = 1000000;
        quint64 scale = 1;
        for (int i = 0; i < decimals; ++i)
        {
            unit /= 10;
            scale *= 10;
        }
        // Rounds half up in whole numbers. For 16,898,012 at one place the unit is 100,000: 168
        // with 98,012 left over becomes 169, split by the scale of 10 into 16 and 9.
        const quint64 rounded = value / unit + ((value % unit) * 2 >= unit ? 1 : 0);
        return QStringLiteral("%1.%2")
            .arg(rounded / scale)
            .arg(rounded % scale, decimals, 10, QLatin1Char('0'));
    };
    const auto digitsShown = [&plain, bytes](int decimals)
    {
        // Counts digits after the leading zeros. 40,000 bytes gives "0.0", then "0.04" with one
        // digit, then "0.040" with two, where the loop below stops if the other size differs.
        QString digits = plain(bytes, decimals).remove(QLatin1Char('.'));
        while (digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        return digits.size();
    };
    // One place, or as many as tell the two apart and show two digits of a small size.
    int decimals = 1;
    while (decimals < kMaxDecimals &&
           (plain(bytes, decimals) == plain(beside, decimals) || (bytes > 0 && digitsShown(decimals) < 2)))
        ++decimals;
    return NumberText(plain(bytes, decimals));
}

QString KJDocumentManager::EntryText(const QString& entry)
{
    // A name from a document: cut short, and without the controls that could reorder or hide the rest of
    // the box's text; it reads left to right inside a right-to-left sentence too.
    constexpr int kLongest = 120;
    QString name = entry;
    // A name of 200 characters keeps its first 60 and last 60 around an ellipsis, so both its
    // beginning and its ending stay visible.
    if (name.size() > kLongest)
        name = name.left(kLongest / 2) + QChar(0x2026) + name.right(kLongest / 2);
    for (QChar& c : name)
    {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar::ReplacementCharacter;
    }
    // The two direction marks are added after the loop because they are format characters
    // themselves and would be replaced by it.
    return QChar(0x202A) + name + QChar(0x202C);
}

// Sizes are formatted in pairs, each against the other, so that one just over its limit does not
// read as equal to it. The arguments of a message go in with a single arg call, which keeps a "%"
// sequence in a document's entry name from being taken for a placeholder.
QString KJDocumentManager::RefusalText(const FileException::Refusal& refusal)
{
    using Rule = ZDocumentLimits::Rule;
    const QString entry = EntryText(refusal.entry);
    switch (refusal.rule)
    {
    case Rule::EntryCount:
        return Text(KJStrings::DocumentTooManyFiles).arg(NumberText(refusal.size), NumberText(refusal.limit));
    case Rule::MainFileSize:
        return Text(KJStrings::DocumentDescriptionTooLarge)
            .arg(entry, MegabytesText(refusal.size, refusal.limit),
                 MegabytesText(refusal.limit, refusal.size));
    case Rule::MainFileNodes:
        return Text(KJStrings::DocumentDescriptionTooManyNodes).arg(entry, NumberText(refusal.limit));
    case Rule::EntrySize:
        return Text(KJStrings::DocumentFileTooLarge)
            .arg(entry, MegabytesText(refusal.size, refusal.limit),
                 MegabytesText(refusal.limit, refusal.size));
    case Rule::TotalSize:
        return Text(KJStrings::DocumentTooLarge)
            .arg(entry, MegabytesText(refusal.size, refusal.limit),
                 MegabytesText(refusal.limit, refusal.size));
    // The size is set against the stored size here, and the limit is a plain number, not bytes, so
    // it goes through NumberText.
    case Rule::Inflation:
        return Text(KJStrings::DocumentFileInflates)
            .arg(entry, MegabytesText(refusal.size, refusal.stored),
                 MegabytesText(refusal.stored, refusal.size), NumberText(refusal.limit));
    case Rule::TotalInflation:
        return Text(KJStrings::DocumentFilesInflate)
            .arg(MegabytesText(refusal.size, refusal.stored), MegabytesText(refusal.stored, refusal.size),
                 NumberText(refusal.limit));
    case Rule::Overlap:
        return Text(KJStrings::DocumentFilesOverlap).arg(entry, EntryText(refusal.other));
    case Rule::SpecialFile:
        return Text(KJStrings::DocumentSpecialFile).arg(entry);
    case Rule::Name:
        return Text(KJStrings::DocumentNameOutside).arg(entry);
    case Rule::Unreadable:
        return Text(KJStrings::DocumentFileUnreadable).arg(entry);
    // Leaves the switch for the shared ending, which also catches a rule value without a case of
    // its own.
    case Rule::Damaged:
        break;
    }
    // Tests the raw name, because `entry` carries the direction marks and is not empty even for an
    // empty name.
    return refusal.entry.isEmpty() ? Text(KJStrings::FileDamagedOrUnsafe)
                                   : Text(KJStrings::DocumentFileDamaged).arg(entry);
}

QString KJDocumentManager::RepairedDocumentMessage(const QString& path, const QStringList& leftOut)
{
    // The names come from the document: a bounded few.
    QStringList lines;
    for (int i = 0; i < leftOut.size() && i < kRepairsNamed; ++i)
        lines << EntryText(leftOut[i]);
    // A last line with an ellipsis tells the user that more was left out than is listed.
    if (leftOut.size() > kRepairsNamed)
        lines << QString(QChar(0x2026));
    const QString repaired = Text(KJStrings::DocumentRepaired);
    return FileFailureMessage(path, lines.isEmpty() ? repaired : repaired + "\n\n" + lines.join('\n'));
}

// A refusal comes first, then a lack of room, then the exception's own cause. That cause may be
// empty, which KJActivityTemplate::Load checks for before using it.
QString KJDocumentManager::FileFailureCause(const FileException& failure)
{
    if (const FileException::Refusal* refusal = failure.GetRefusal())
        return RefusalText(*refusal);
    const FileException::Room* room = failure.GetRoom();
    if (room == nullptr)
        return failure.GetCause();
    return Text(KJStrings::DiskFull)
        .arg(EntryText(room->folder), NumberText(room->neededMegabytes), NumberText(room->freeMegabytes));
}

bool KJDocumentManager::MakeExportFolder(QString* error)
{
    QString failed;
    const int code = MakePath(ExportFolder(), failed);
    // Names the folder that could not be made, which may be a parent of the export folder.
    if (code != 0 && error != nullptr)
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(failed), SystemErrorText(code));
    return code == 0;
}

QString KJDocumentManager::ExportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/KAVRI Scientific");
}

// An empty result means the document's name cannot serve as a file name; both hand-over methods
// test for it before making the folder.
QString KJDocumentManager::ExportPath(const QString& extension) const
{
    const QString name = GetCurrentDocumentName();
    // The name becomes one file in the export folder, nothing beside it.
    if (!ZArchivePath::IsDocumentName(name))
        return QString();
    return ExportFolder() + QLatin1Char('/') + name + extension;
}

void KJDocumentManager::OpenSelectedDocumentInGlint(const QRectF& /*pointOfInterest*/)
{
    if (GetModel() == nullptr)
        return;
    QString program;
    // Looked for first, so that no folder or file is made when the program is not there; the
    // method then ends without a message.
    if (!FindGlintoraApplication(program))
        return;
    const QString path = ExportPath(KJDocumentEndings::kGlintora);
    // Preset for the one failure that has no text of its own, an empty path. The chain below stops
    // at its first failure, and a later step that fails puts its own text here.
    QString error = SystemErrorText(EINVAL);
    const bool exported = !path.isEmpty() && MakeExportFolder(&error) &&
                          ExportGlintoraFile(path, Text(KJStrings::GlintoraPageTitle), &error);
    HandOver(program, path, exported, error);
}

void KJDocumentManager::OpenSelectedDocumentInSummitor()
{
    QString program;
    if (!FindSummitorApplication(program))
        return;
    const QString path = ExportPath(KJDocumentEndings::kSummitor);
    QString error = SystemErrorText(EINVAL);
    // Same chain as for Glintora, but the export needs neither a page title nor the game
    // controller.
    const bool exported = !path.isEmpty() && MakeExportFolder(&error) && ExportSummitorFile(path, &error);
    HandOver(program, path, exported, error);
}

void KJDocumentManager::HandOver(const QString& program, const QString& path, bool exported,
                                 const QString& exportError)
{
    // Starting the sibling on a file that was not written, or quitting when it did not start, would
    // leave the user with neither program holding the activity.
    if (!exported)
    {
        // With an unusable document name there is no path to show, so the box names the export
        // folder instead.
        ShowHandOverError(FileFailureMessage(path.isEmpty() ? ExportFolder() : path, exportError));
        return;
    }
    QString error;
    if (!KJSiblingLauncher::Start(program, path, &error))
    {
        ShowHandOverError(error);
        return;
    }
    // Reached only when the file is written and the sibling has started.
    emit QuitExperiment();
}

void KJDocumentManager::ShowHandOverError(const QString& text)
{
    // The box is modal to the window given at construction and returns once the user has closed
    // it.
    QMessageBox::critical(mWindow, Text(KJStrings::KinejumpError), text, QMessageBox::Ok);
}
