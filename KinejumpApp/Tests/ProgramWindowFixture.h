#pragma once
#include "AppTestSupport.h"
#include "LanguageFixture.h"
#include "MainWindow.h"
#include "ShownProgram.h"
#include "SourcePath.h"
#include "ZModuleInstance.h"
#include "ZSettings.h"

#include <QCoreApplication>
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
        return ShownProgram().Run(arguments, whileShown);
    }

private:
    QString mOldCommonResources;
};
} // namespace KJTest
