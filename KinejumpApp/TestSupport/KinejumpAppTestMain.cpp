#include "KinejumpApp.h"
#include "ZModuleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The application's tests run inside its own application object, built as `main` builds it, with the
// user's home, settings and data folders inside a temporary folder (the file dialogs make a missing
// documents folder).
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    KinejumpApp::EnableHighDpiScaling();
    KinejumpApp app(argc, argv);
    // A store that is destroyed before it made its own folder empties the staging folder it finds: never
    // the working folder, where the tests run.
    ZModuleInstance::SetExperimentStagingPath(QDir(QDir(home.path()).filePath(QStringLiteral("staging"))));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
