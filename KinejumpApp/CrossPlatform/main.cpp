#include "DataSheet.h"
#include "KinejumpApp.h"
#include "ZGUIResources.h"
#include "ZMessageOutput.h"
#include "ZModuleInstance.h"

#include <QFileInfo>
#include <QStringList>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int sSignalPipe[2] = {-1, -1};

void OnTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(sSignalPipe[1], &byte, 1);
}

// A termination request (the session ending, `kill`) ends the event loop, so that the subsystems stop
// in their order as after Quit.
void QuitOnTerminate(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(sSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
} // namespace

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
        QuitOnTerminate(app);
        code = app.run();
    }
    return code;
}
