#pragma once
#include "AppTestSupport.h"
#include "LanguageFixture.h"
#include "MainWindow.h"
#include "SourcePath.h"
#include "ZModuleInstance.h"
#include "ZSettings.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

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
        App().ReadCommandLine(QStringList{QStringLiteral("Kinejump")} + arguments);
        mWhileShown = whileShown;
        QTimer::singleShot(0, &App(), [this] { WhenShown(); });
        return App().run();
    }

private:
    // The first turns of the event loop come while the program still starts.
    void WhenShown()
    {
        MainWindow* window = App().GetMainWindow();
        if (window == nullptr || !window->isVisible())
        {
            QTimer::singleShot(10, &App(), [this] { WhenShown(); });
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        mWhileShown(*window);
        QCoreApplication::exit(7);
    }

    QString mOldCommonResources;
    std::function<void(MainWindow&)> mWhileShown;
};
} // namespace KJTest
