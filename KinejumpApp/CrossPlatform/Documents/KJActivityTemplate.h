#pragma once
#include "ZArchiveReader.h"

#include <QDomDocument>
#include <QString>

// A new activity starts from the template the program ships: an activity archive whose "main.xml"
// has the root "SubSystems". Loading unpacks it into the (emptied) staging folder, where its data
// files stay mapped, and hands the hardware, repository, calculator and experiment-control elements
// to their subsystems; the game reads its own elements itself.
class KJActivityTemplate
{
public:
    static const QString sBuiltInTemplate;

    // False when the template or its "main.xml" could not be read; the subsystems then keep their
    // reset state, and `failure` tells the user why (empty when there is no staging folder, which the
    // document store reports itself). The template needs no more room than its own size: refused, the
    // game would have no challenges. An entry that cannot be unpacked does not stop the others. The room
    // on the staging folder's volume is what `freeSpace` answers (empty: the system).
    static bool Load(const QString& templatePath = sBuiltInTemplate, QString* failure = nullptr,
                     const ZArchiveReader::FreeSpaceQuery& freeSpace = ZArchiveReader::FreeSpaceQuery());

    // The parsed "main.xml" of the archive; a null document when the archive or the entry cannot be read.
    static QDomDocument ReadMainXml(const QString& archivePath = sBuiltInTemplate);

    // Unpacks every entry below `folder` ("main.xml" at its top, the data files in "data"); false when
    // the archive cannot be read.
    static bool Unpack(const QString& folder, const QString& archivePath = sBuiltInTemplate);
};
