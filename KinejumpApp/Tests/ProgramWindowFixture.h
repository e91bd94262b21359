#pragma once
#include "AppTestSupport.h"
#include "LanguageFixture.h"
#include "MainWindow.h"
#include "ShownProgram.h"
#include "SourcePath.h"
#include "ZModuleInstance.h"
#include "ZSettings.h"

#include <QCoreApplication>
#include <QTimerEvent>
#include <functional>
#include <gtest/gtest.h>

namespace KJTest
{
// The program run as `main` runs it, with the shipped resources; the test acts on its shown window.
class ProgramWindowFixture : public LanguageFixture
{
protected:
    void SetUp() override
    {
        LanguageFixture::SetUp();
        mOldCommonResources = ZModuleInstance::GetCommonResourcePath();
        ZModuleInstance::SetCommonResourcePath(KavriTest::CommonResourcePath());
    }
    void TearDown() override
    {
        ZSettings().remove(QStringLiteral("Language"));
        App().ReadCommandLine(QCoreApplication::arguments());
        ZModuleInstance::SetCommonResourcePath(mOldCommonResources);
        LanguageFixture::TearDown();
    }

    // Runs the program with these arguments; `whileShown` runs once the window shows, then the event
    // loop ends with 7.
    int RunProgram(const QStringList& arguments, const std::function<void(MainWindow&)>& whileShown)
    {
        return ShownProgram().Run(arguments, whileShown);
    }

    // The program's own sensor check, two seconds after the first show, runs now under the silent warning
    // the shown program puts in place: on a loaded machine it would come in the middle of a test, with the
    // test's own warning or gestures.
    static void PassTheFirstCheck(MainWindow& window)
    {
        if (window.IsCheckTimerRunning())
        {
            QTimerEvent tick(window.GetCheckTimerId());
            QCoreApplication::sendEvent(&window, &tick);
        }
        ASSERT_FALSE(window.IsCheckTimerRunning());
    }

private:
    QString mOldCommonResources;
};
} // namespace KJTest
