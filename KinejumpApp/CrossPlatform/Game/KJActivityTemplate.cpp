/*
 * Reads the built-in activity from its archive, either as parsed XML or unpacked into a folder.
 * Both methods catch the archive's FileException, log it and answer with a null document or false.
 */
#include "KJActivityTemplate.h"

#include "FileException.h"
#include "ZArchiveReader.h"

#include <QDebug>

const QString KJActivityTemplate::kResourcePath = QStringLiteral(":/Resources/Kinejump.ini");

QDomDocument KJActivityTemplate::ReadMainXml(const QString& archivePath)
{
    QDomDocument document;
    try
    {
        ZArchiveReader reader;
        reader.Open(archivePath);
        const int entry = reader.FindEntry(QStringLiteral("main.xml"));
        if (entry < 0)
        {
            qDebug() << "KJActivityTemplate::ReadMainXml: no main.xml in" << archivePath;
            return document;
        }
        QString error;
        if (!document.setContent(reader.ReadEntry(entry), &error))
        {
            qDebug() << "KJActivityTemplate::ReadMainXml:" << archivePath << error;
            // A fresh null document, so that the caller's isNull() test holds whatever a failed
            // parse left behind.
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

bool KJActivityTemplate::Unpack(const QString& folder, const QString& archivePath)
{
    try
    {
        ZArchiveReader reader;
        reader.Open(archivePath);
        // A failed open and a failed extraction end in the same handler, so false does not tell
        // them apart.
        reader.ExtractAll(folder);
    }
    catch (const FileException& e)
    {
        qDebug() << "KJActivityTemplate::Unpack: cannot unpack" << archivePath << e.GetErrorCode();
        return false;
    }
    return true;
}
