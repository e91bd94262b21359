#include "DataSheet.h"
#include "ZMessageOutput.h"
#include "ZModuleInstance.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    const QString moduleName = QStringLiteral("Kinejump");
    // The log comes first, so that everything from here on, the application object included, lands in it.
    ZMessageOutput::initialize(moduleName);
    ZModuleInstance::SetModuleName(moduleName);

    QCoreApplication app(argc, argv);
    // The catalogue reads sensors' own data sheets through the device layer, which sits above it.
    DataSheet::InstallCatalogueHook();
    qInfo("%s started", qPrintable(moduleName));
    return 0;
}
