#include "TempFolderFixture.h"
#include "ZModuleInstance.h"
#include "ZSettings.h"

#include <QCoreApplication>

namespace
{
class ZSettingsTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        // Keep the user's real settings out of reach.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, PathOf("config"));
        mOldModule = ZModuleInstance::GetModuleName();
        mOldOrganisation = QCoreApplication::organizationName();
        QCoreApplication::setOrganizationName("KAVRI");
        ZModuleInstance::SetModuleName("Kinejump");
    }
    void TearDown() override
    {
        ZModuleInstance::SetModuleName(mOldModule);
        QCoreApplication::setOrganizationName(mOldOrganisation);
        TempFolderFixture::TearDown();
    }

    QString mOldModule;
    QString mOldOrganisation;
};
} // namespace

TEST_F(ZSettingsTest, ValuesWrittenByOneInstanceAreReadByTheNext)
{
    {
        ZSettings settings;
        settings.setValue("Language", "deu");
        settings.beginGroup("HighScores");
        settings.setValue("Best", 1234);
        settings.endGroup();
    }
    ZSettings settings;
    EXPECT_EQ(settings.format(), QSettings::IniFormat);
    EXPECT_EQ(settings.fileName(), PathOf("config/KAVRI/Kinejump.ini"));
    EXPECT_EQ(settings.value("Language").toString(), QString("deu"));
    EXPECT_EQ(settings.value("HighScores/Best").toInt(), 1234);
}

TEST_F(ZSettingsTest, TheModuleNameChoosesTheFile)
{
    ZSettings(QSettings::UserScope).setValue("Language", "fra");

    ZModuleInstance::SetModuleName("Other");
    ZSettings other;
    EXPECT_EQ(other.fileName(), PathOf("config/KAVRI/Other.ini"));
    EXPECT_FALSE(other.contains("Language"));
}
