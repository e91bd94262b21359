/*
 * Hands the parsed datasheets file to the datasheet manager, then has its sensors summarized; a
 * file that cannot be opened ends the run through Fail.
 */
#include "FuzzCatalogue.h"

#include "DatasheetManager.h"
#include "FuzzTarget.h"
#include "SourcePath.h"

#include <QFile>

void KavriFuzz::LoadShippedCatalogue()
{
    QFile file(KavriTest::SourcePath(QStringLiteral("Resources/Sensors/datasheets.xml")));
    if (!file.open(QIODevice::ReadOnly))
        Fail("the catalogue is missing");
    QDomDocument catalogue;
    catalogue.setContent(file.readAll());
    DatasheetManager::instance()->SetDocument(catalogue);
    DatasheetManager::instance()->SummarizeSensors();
}
