#pragma once
#include <QDomDocument>
#include <QString>

// The built-in activity: a document archive among the resources whose "main.xml" has the root
// "SubSystems" and whose data files hold the target curves.
class KJActivityTemplate
{
public:
    static const QString kResourcePath;

    // The parsed "main.xml" of the archive; a null document when the archive or the entry cannot be read.
    static QDomDocument ReadMainXml(const QString& archivePath = kResourcePath);

    // Unpacks every entry below `folder` ("main.xml" at its top, the data files in "data"); false when
    // the archive cannot be read.
    static bool Unpack(const QString& folder, const QString& archivePath = kResourcePath);
};
