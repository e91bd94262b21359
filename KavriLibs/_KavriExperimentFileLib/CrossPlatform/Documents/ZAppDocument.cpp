/*
 * Holds what documents share whatever their application: writing and reading "main.xml" in the
 * current staging folder, repairing its file references and filling the language header. The paths
 * come from ZModuleInstance's staging path and not from the document's name, so that path must be
 * set before these methods run. Reading measures the text against limits that grow from the number
 * of files in the folder, and parses it only when it passes. Failures are kept in the object, as
 * an error number for writes and a refusal for reads, for the manager to turn into exceptions.
 */
#include "ZAppDocument.h"

#include "DomUtils.h"
#include "ZArchivePath.h"
#include "ZAppDocumentManager.h"
#include "ZFileDescriptor.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"

#include <QDebug>
#include <QDirIterator>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

const QString ZAppDocument::sMainFileName = QStringLiteral("main.xml");

namespace
{
// Returns a reference to the static pointer, so the setter assigns through it and the getter reads
// the same one. It is null until set.
ISavable*& CalculationManagerHook()
{
    static ISavable* manager = nullptr;
    return manager;
}
} // namespace

void ZAppDocument::SetCalculationManager(ISavable* manager)
{
    CalculationManagerHook() = manager;
}

ISavable* ZAppDocument::GetCalculationManager()
{
    return CalculationManagerHook();
}

QDomElement ZAppDocument::AppendElement(QDomElement& parent, const QString& name)
{
    QDomElement child = parent.ownerDocument().createElement(name);
    parent.appendChild(child);
    return child;
}

QStringList ZAppDocument::DropBrokenFileReferences(QDomElement& root)
{
    static const QString attribute = QStringLiteral("FileName");
    QStringList dropped;
    // Without recursion, as FindAllFileReferences walks it.
    QDomElement at = root.firstChildElement();
    while (!at.isNull())
    {
        const QString reference = at.attribute(attribute);
        if (!reference.isEmpty())
        {
            // Documents of older systems separate with backslashes; their readers take either.
            const QString path = QString(reference).replace(QLatin1Char('\\'), QLatin1Char('/'));
            // The path is judged first, and the disk is looked at only for a path that passed.
            QString problem = ZArchivePath::FileReferenceProblem(path);
            if (problem.isEmpty())
            {
                // The link test comes before isFile, which follows links and would accept one that
                // leads to a regular file.
                const QFileInfo file(ZModuleInstance::GetAbsoluteStagingFilePath(path));
                if (file.isSymLink())
                    problem = QStringLiteral("a link");
                else if (!file.isFile())
                    problem = QStringLiteral("no such file in the document");
            }
            if (!problem.isEmpty())
            {
                qDebug().noquote() << QStringLiteral(
                                          "Open: dropped the reference to \"%1\" of a \"%2\" element: %3")
                                          .arg(reference, at.tagName(), problem);
                at.removeAttribute(attribute);
                dropped.append(reference);
            }
        }
        // Goes to the first child, else to the next sibling of the nearest element that has one,
        // climbing no higher than `root`. Removing an attribute leaves the tree's shape alone, so
        // the walk goes on undisturbed.
        QDomElement next = at.firstChildElement();
        if (next.isNull())
        {
            QDomElement up = at;
            while (!up.isNull() && up != root && up.nextSiblingElement().isNull())
                up = up.parentNode().toElement();
            next = (up.isNull() || up == root) ? QDomElement() : up.nextSiblingElement();
        }
        at = next;
    }
    return dropped;
}

ZAppDocument::ZAppDocument(const QString& name, QObject* parent) : QObject(parent), mName(name)
{
    // The creation time falls back to the metadata change time on file systems that record no
    // birth time, and stays null when there is no such folder.
    const QFileInfo folder(ZAppDocumentManager::GetStagingBaseDirectory().absoluteFilePath(name));
    if (!name.isEmpty() && folder.isDir())
        mCreated = folder.birthTime().isValid() ? folder.birthTime() : folder.metadataChangeTime();
}

ZAppDocument::~ZAppDocument() = default;

bool ZAppDocument::WriteDocumentToMainFile(QDomDocument& xml)
{
    const QByteArray path = QFile::encodeName(ZModuleInstance::GetAbsoluteStagingFilePath(sMainFileName));
    // O_NOFOLLOW makes the open fail if "main.xml" is a link, so the text cannot land in the
    // link's target.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        mLastFileError = errno;
        qDebug() << "Could not open main.xml for writing";
        return false;
    }
    const QByteArray text = DomUtils::ToByteArray(xml, 1);
    bool written = ZFileDescriptor::WriteAll(fd, text.constData(), text.size());
    if (!written)
        mLastFileError = errno;
    // Some file systems report a failed write only at close. The error number is taken here only
    // if the writing succeeded, so that an earlier cause is kept.
    if (::close(fd) != 0 && written)
    {
        mLastFileError = errno;
        written = false;
    }
    if (!written)
    {
        qDebug() << "Could not write main.xml";
        return false;
    }
    mLastFileError = 0;
    return true;
}

quint64 ZAppDocument::CountArchiveEntries()
{
    // Starts at 1 for "main.xml"; two images and one data file make 4.
    quint64 count = 1;
    for (const auto which :
         {ZModuleInstance::kStagingData, ZModuleInstance::kStagingImages, ZModuleInstance::kStagingVideos})
    {
        QDirIterator files(
            ZModuleInstance::GetAbsoluteStagingFilePath(ZModuleInstance::GetStagingSubDirectoryName(which)),
            QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
        for (; files.hasNext(); files.next())
            ++count;
    }
    return count;
}

bool ZAppDocument::ReadMainFile(QDomDocument& xml, QString& problem, int& line, int& column)
{
    // Cleared first, so a refusal from an earlier read is not taken for this one's.
    mOpenRefusal.reset();
    xml.clear();
    line = 0;
    column = 0;
    QFile main(ZModuleInstance::GetAbsoluteStagingFilePath(sMainFileName));
    if (main.fileName().isEmpty() || !main.open(QIODevice::ReadOnly))
    {
        problem = main.errorString();
        return false;
    }
    // What is measured is what the tree is built from: the text decoded once, as the toolkit's reader would.
    const QString text = ZXmlShape::Decode(main.readAll());
    main.close();
    const quint64 entries = CountArchiveEntries();
    const ZXmlShape::Refusal refusal = ZXmlShape::Check(text, ZDocumentLimits::MainFileShape(entries));
    if (refusal.problem.isNull())
        return xml.setContent(text, &problem, &line, &column);
    problem = refusal.problem;
    line = refusal.line;
    column = refusal.column;
    // Only too many nodes is kept as a refusal with its limit. Other problems, parse errors
    // included, reach the caller just as text and position.
    if (refusal.exceeded == ZXmlShape::Exceeded::Nodes)
    {
        FileException::Refusal nodes;
        nodes.rule = ZDocumentLimits::Rule::MainFileNodes;
        nodes.entry = sMainFileName;
        nodes.limit = ZDocumentLimits::MainFileNodeCap(entries);
        mOpenRefusal = nodes;
    }
    return false;
}

void ZAppDocument::WriteLanguageHeader(QDomElement& header)
{
    const ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
    DomUtils::SetAttribute(header, QStringLiteral("Version"), QStringLiteral("1.0"));
    DomUtils::SetAttribute(header, QStringLiteral("Language"), locale.GetApplicationLanguageAbbreviation());
    // The identifier is written in hexadecimal: 1033 becomes "409".
    DomUtils::SetAttribute(header, QStringLiteral("LanguageID"),
                           QString::number(locale.GetApplicationLanguageID(), 16));
    DomUtils::SetAttribute(header, QStringLiteral("DecimalSeparator"), locale.GetApplicationDecimalPoint());
    DomUtils::SetAttribute(header, QStringLiteral("ArgumentSeparator"),
                           locale.GetApplicationArgumentSeparator());
    DomUtils::SetAttribute(header, QStringLiteral("DigitCharacters"),
                           locale.GetApplicationNonEuropeanNumerals());
}
