#pragma once
#include "LanguageFixture.h"

#include "ZSettings.h"

#include <QSettings>
#include <QTemporaryDir>

namespace KJTest
{
// English string tables and a settings file of the test's own.
class GameRulesFixture : public LanguageFixture
{
protected:
    void SetUp() override
    {
        LanguageFixture::SetUp();
        ASSERT_TRUE(mDir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           mDir.filePath(QStringLiteral("config")));
        UseLanguage(QStringLiteral("enu"));
    }
    QString TempFile(const QString& name) const { return mDir.filePath(name); }

    QTemporaryDir mDir;
};
} // namespace KJTest
