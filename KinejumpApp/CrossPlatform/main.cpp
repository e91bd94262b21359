#include "DataSheet.h"
#include "KJDescriptorReserve.h"
#include "KJTermination.h"
#include "KinejumpApp.h"
#include "ZGUIResources.h"
#include "ZMessageOutput.h"
#include "ZModuleInstance.h"

#include <QFileInfo>
#include <QStringList>

int main(int argc, char** argv)
{
    // The log comes first, so that everything from here on, the application object included, lands in it.
    ZMessageOutput::initialize(KinejumpApp::kModuleName);
    ZModuleInstance::SetModuleName(KinejumpApp::kModuleName);
    ZGUIResources::Register();
    // The running executable itself, however it was started.
    QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (executable.isEmpty())
        executable = QString::fromLocal8Bit(argv[0]);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Without a display the toolkit would end the program with its own message, which only the log keeps.
    const QString missingDisplay = KinejumpApp::MissingDisplayText(arguments, executable);
    if (!missingDisplay.isEmpty())
    {
        ZMessageOutput::Announce(missingDisplay);
        return 1;
    }
    KinejumpApp::PrepareProcess(executable);
    KinejumpApp::EnableHighDpiScaling();

    int code = 0;
    {
        ZMessageOutput::SetFatalHint(KinejumpApp::UnreachableDisplayText(executable));
        KinejumpApp app(argc, argv);
        ZMessageOutput::SetFatalHint(QString());
        // The catalogue reads sensors' own data sheets through the device layer, which sits above it.
        DataSheet::InstallCatalogueHook();
        KJDescriptorReserve::Guard(app);
        KJTermination::Install(app);
        code = app.run();
    }
    return code;
}
