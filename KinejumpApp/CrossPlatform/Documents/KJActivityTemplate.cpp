/*
 * Reads activity archives that serve as templates, in three independent ways. Load unpacks one
 * into the staging folder, parses its main.xml from there and hands the elements to the
 * subsystems; ReadMainXml parses the same entry straight from the archive; Unpack only writes the
 * files out. Archive failures arrive as FileException and leave as a log line plus false or a null
 * document.
 */
#include "KJActivityTemplate.h"

#include "DomUtils.h"
#include "FileException.h"
#include "IExperimentControl.h"
#include "IRepository.h"
#include "ISavable.h"
#include "IVorlan.h"
#include "KJDocument.h"
#include "KJDocumentManager.h"
#include "KJSavedNamesFlagGuard.h"
#include "ZAppDocumentManager.h"
#include "ZArchiveReader.h"
#include "ZModuleInstance.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

const QString KJActivityTemplate::sBuiltInTemplate = QStringLiteral(":/Resources/Kinejump.ini");

bool KJActivityTemplate::Load(const QString& templatePath, QString* failure,
                              const ZArchiveReader::FreeSpaceQuery& freeSpace)
{
    // Checked before the archive is touched. `failure` is not written on this path, so a caller
    // sees false with its string unchanged.
    const QString staging = ZModuleInstance::GetExperimentStagingPath().absolutePath();
    if (!QFileInfo(staging).isDir())
    {
        qDebug().noquote()
            << QStringLiteral("Template \"%1\" not unpacked: no staging folder").arg(templatePath);
        return false;
    }
    try
    {
        ZArchiveReader archive(freeSpace);
        archive.Open(templatePath);
        // Asked before the first entry is written, so a full volume is refused with nothing
        // unpacked. It throws into the outer catch, unlike a failure inside the loop.
        archive.RequireRoom(staging, 0);
        for (int entry = 0; entry < archive.GetEntryCount(); ++entry)
        {
            // The inner try keeps one bad entry from ending the loop. If that entry is main.xml
            // itself, the read after the loop fails and Load still returns false.
            try
            {
                archive.ExtractEntry(entry, staging);
            }
            catch (const FileException& skipped)
            {
                qDebug().noquote() << QStringLiteral("Template entry \"%1\" not unpacked (error %2)")
                                          .arg(archive.GetEntryName(entry))
                                          .arg(skipped.GetErrorCode());
            }
        }
    }
    catch (const FileException& refused)
    {
        qDebug().noquote() << QStringLiteral("Template \"%1\" cannot be read (error %2)")
                                  .arg(templatePath)
                                  .arg(refused.GetErrorCode());
        const QString cause = KJDocumentManager::FileFailureCause(refused);
        // The most specific text wins: the cause built from a refusal or a lack of room, then the
        // damaged-document text for a wrong file type, then the system's text for the error
        // number.
        if (failure != nullptr)
            *failure = !cause.isEmpty() ? cause
                       : refused.GetErrorCode() == FileException::kInappropriateFileType
                           ? ZAppDocumentManager::sDamagedDocumentText
                           : FileException::SystemText(refused.GetErrorCode());
        return false;
    }

    QFile main(ZModuleInstance::GetAbsoluteStagingFilePath(KJDocument::sMainFileName));
    QDomDocument doc;
    if (!main.open(QIODevice::ReadOnly) || !DomUtils::SetContent(doc, &main))
    {
        qDebug() << "The template's main.xml cannot be read";
        if (failure != nullptr)
            *failure = ZAppDocumentManager::sDamagedDocumentText;
        return false;
    }

    // The template's stored measurement names are not the user's language's.
    KJSavedNamesFlagGuard savedNames;
    savedNames.Clear();

    const QDomElement subsystems = doc.firstChildElement(QStringLiteral("SubSystems"));
    QDomElement hardware = subsystems.firstChildElement(QStringLiteral("Hardware"));
    QDomElement data = subsystems.firstChildElement(QStringLiteral("DataRepository"));
    // In the template this element sits inside DataRepository, not beside it as KJDocument::Save
    // writes it.
    QDomElement calculations = data.firstChildElement(QStringLiteral("CalculationManager"));
    QDomElement control = subsystems.firstChildElement(QStringLiteral("ExperimentControl"));
    // A subsystem that is not there is skipped. An element the template lacks is passed on as a
    // null element.
    if (Vorlan::IVorlan* manager = Vorlan::Hardware())
        manager->Open(hardware);
    if (ZData::IRepository* repository = ZData::Repository())
        repository->Open(data);
    if (ISavable* manager = KJDocument::GetCalculationManager())
        manager->Open(calculations);
    if (ExperimentControls::IExperimentControl* experiment = ExperimentControls::ExperimentControl())
        experiment->Open(control);
    return true;
}

QDomDocument KJActivityTemplate::ReadMainXml(const QString& archivePath)
{
    QDomDocument document;
    try
    {
        ZArchiveReader reader;
        reader.Open(archivePath);
        // A negative index means no such entry; the document returned is then still null.
        const int entry = reader.FindEntry(KJDocument::sMainFileName);
        if (entry < 0)
        {
            qDebug() << "KJActivityTemplate::ReadMainXml: no main.xml in" << archivePath;
            return document;
        }
        QString error;
        if (!DomUtils::SetContent(document, reader.ReadEntry(entry), &error))
        {
            qDebug() << "KJActivityTemplate::ReadMainXml:" << archivePath << error;
            // A fresh document is returned because the failed parse may have left content in the
            // other one.
            return QDomDocument();
        }
    }
    catch (const FileException& e)
    {
        qDebug() << "KJActivityTemplate::ReadMainXml: cannot read" << archivePath << e.GetErrorCode();
        return QDomDocument();
    }
    return document;
}

// Unlike Load, a FileException from one entry ends the whole unpacking, and neither the staging
// folder nor any subsystem is involved.
bool KJActivityTemplate::Unpack(const QString& folder, const QString& archivePath)
{
    try
    {
        ZArchiveReader reader;
        reader.Open(archivePath);
        reader.ExtractAll(folder);
    }
    catch (const FileException& e)
    {
        qDebug() << "KJActivityTemplate::Unpack: cannot unpack" << archivePath << e.GetErrorCode();
        return false;
    }
    return true;
}
