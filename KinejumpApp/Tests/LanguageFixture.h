#pragma once
#include "KJToolkitTranslation.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"
#include "ZResourceManager.h"

#include <QDir>
#include <QLocale>
#include <gtest/gtest.h>

namespace KJTest
{
// The program's own string tables in a chosen language for one test; an empty table afterwards.
class LanguageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mOldName = ZModuleInstance::GetModuleName();
        mOldPath = ZModuleInstance::GetResourcePath();
        ZModuleInstance::SetModuleName(QStringLiteral("Kinejump"));
        ZModuleInstance::SetResourcePath(QDir(QStringLiteral(":/Resources")));
        Locale().SetPreferredLanguagesSource([] { return QStringList{QStringLiteral("en-US")}; });
        Locale().SetSystemLocale(QLocale::c());
    }
    void TearDown() override
    {
        Manager().SetShowStringNames(false);
        Manager().UnloadStringTable();
        KJToolkitTranslation::Remove();
        Locale().Initialize(QStringLiteral("enu"), false);
        Locale().ResetSystemSources();
        ZModuleInstance::SetModuleName(mOldName);
        ZModuleInstance::SetResourcePath(mOldPath);
    }
    void UseLanguage(const QString& abbreviation)
    {
        Locale().Initialize(abbreviation, false);
        ASSERT_TRUE(Manager().LoadLanguageResources(QStringLiteral("Kinejump")));
    }
    static ZLocaleSettings& Locale() { return ZLocaleSettings::sLocaleSettingsInstance; }
    static ZResourceManager& Manager() { return ZResourceManager::sInstance; }

private:
    QString mOldName;
    QDir mOldPath;
};

// The same string tables as a member of another fixture, which calls SetUp and TearDown itself.
struct LanguageTexts : LanguageFixture
{
    void TestBody() override {}
    using LanguageFixture::SetUp;
    using LanguageFixture::TearDown;
    using LanguageFixture::UseLanguage;
};
} // namespace KJTest
