/*
 * Checks that settings go to an INI file chosen by organisation and module name, and that odd
 * contents do not get through to the reader. The fixture points the user's settings path at a
 * temporary folder and changes both names for one test. The tests write values through one
 * ZSettings, or put a file there directly, and read them with a fresh one. The last two cover
 * moving a file from a former organisation and setting aside one that cannot be read.
 */
#include "TempFolderFixture.h"
#include "ZModuleInstance.h"
#include "ZSettings.h"
#include "ZSettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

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
        // Both names are process-wide, so TearDown has to put them back for the tests that follow.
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
        // The inner scope ends this instance, and QSettings writes pending changes when it is
        // destroyed.
        ZSettings settings;
        settings.setValue("Language", "deu");
        settings.beginGroup("HighScores");
        settings.setValue("Best", 1234);
        settings.endGroup();
    }
    ZSettings settings;
    EXPECT_EQ(settings.format(), QSettings::IniFormat);
    // The organisation gives the folder and the module name gives the file.
    EXPECT_EQ(settings.fileName(), PathOf("config/KAVRI/Kinejump.ini"));
    EXPECT_EQ(settings.value("Language").toString(), QString("deu"));
    EXPECT_EQ(settings.value("HighScores/Best").toInt(), 1234);
}

TEST_F(ZSettingsTest, TheModuleNameChoosesTheFile)
{
    // The temporary object is destroyed at the end of the statement, so the value is written
    // before the module name changes.
    ZSettings(QSettings::UserScope).setValue("Language", "fra");

    ZModuleInstance::SetModuleName("Other");
    ZSettings other;
    EXPECT_EQ(other.fileName(), PathOf("config/KAVRI/Other.ini"));
    EXPECT_FALSE(other.contains("Language"));
}

namespace
{
// Returns void because ASSERT_TRUE leaves the function with a plain return. A failure ends this
// helper but not the test that called it.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST_F(ZSettingsTest, TypedReadsGiveTheDefaultForAValueOfAnotherTypeOrLength)
{
    // QSettings reads "a, b" as a list of two strings and not as one text. "Long" has one
    // character more than kMaxTextLength, just enough to be refused.
    WriteFile(PathOf("config/KAVRI/Kinejump.ini"), "[General]\nText=deu\nNumber=42\nList=a, b\nLong=" +
                                                       QByteArray(ZSettings::kMaxTextLength + 1, 'x') +
                                                       "\nYes=true\nNo=False\nOne=1\nMaybe=perhaps\n");
    ZSettings settings;
    const struct
    {
        const char* key;
        const char* text;
    } texts[] = {
        {"Text", "deu"}, {"Number", "42"}, {"List", "default"}, {"Long", "default"}, {"Absent", "default"}};
    // A number still counts as text, so 42 reads as "42"; the list, the overlong text and the
    // absent key give the default.
    for (const auto& row : texts)
        EXPECT_EQ(settings.ReadText(row.key, "default"), row.text) << row.key;

    const struct
    {
        const char* key;
        bool fallback;
        // Where the fallback differs from the expected value, as in "Yes" with false and true, the
        // answer must come from the file. "Maybe", "List" and "Absent" expect the fallback itself.
        bool value;
    } flags[] = {{"Yes", false, true},  {"No", true, false},    {"One", false, true},
                 {"Maybe", true, true}, {"List", false, false}, {"Absent", true, true}};
    for (const auto& row : flags)
        EXPECT_EQ(settings.ReadBool(row.key, row.fallback), row.value) << row.key;
}

TEST_F(ZSettingsTest, SettingsUnderTheFormerOrganisationMoveOnceAndOnlyWhenNoneAreThere)
{
    // Path has to name the same file as ZSettings, or a move would put the settings where they are
    // not read.
    EXPECT_EQ(ZSettingsFile::Path("KAVRI", "Kinejump"), ZSettings().fileName());

    const QString former = PathOf("config/KAVRI Scientific/Kinejump.ini");
    WriteFile(former, "[General]\nSaveToFolder=/home/ann/runs\n");
    EXPECT_TRUE(ZSettingsFile::MoveFrom("KAVRI Scientific", "KAVRI", "Kinejump"));
    EXPECT_FALSE(QFileInfo::exists(PathOf("config/KAVRI Scientific"))) << "the emptied folder goes too";
    EXPECT_EQ(ZSettings().ReadText("SaveToFolder"), "/home/ann/runs");

    // An older build ran again: the settings in use stay, and so does its file.
    WriteFile(former, "[General]\nSaveToFolder=/old\n");
    // Settings already exist at the destination after the first move, so nothing is moved and
    // neither file changes.
    EXPECT_FALSE(ZSettingsFile::MoveFrom("KAVRI Scientific", "KAVRI", "Kinejump"));
    EXPECT_EQ(ZSettings().ReadText("SaveToFolder"), "/home/ann/runs");
    EXPECT_EQ(ReadFile(former), "[General]\nSaveToFolder=/old\n");
}

TEST_F(ZSettingsTest, AReadableFileStaysAndAnUnreadableOneIsKeptAsideBesideEarlierBackups)
{
    const QString path = ZSettingsFile::Path("KAVRI", "Kinejump");
    // A file that does not exist is a state of its own and does not count as unreadable.
    EXPECT_EQ(ZSettingsFile::Check(path), ZSettingsFile::State::Absent);

    // What the program writes itself, a player's identifier among it.
    {
        ZSettings settings;
        settings.setValue("Language", "deu");
        settings.setValue("Scores/1/id", QUuid::createUuid());
    }
    // QSettings stores the identifier in its binary @Variant form, so Check cannot refuse that
    // form as such, only contents that do not decode.
    EXPECT_EQ(ZSettingsFile::Check(path), ZSettingsFile::State::Readable);
    EXPECT_TRUE(ZSettingsFile::SetAsideIfUnreadable(path).isEmpty());
    EXPECT_EQ(ZSettings().ReadText("Language"), "deu");

    // A string list whose count the stream cannot hold.
    const QByteArray hostile("[General]\nLanguage=@Variant(\\0\\0\\0\\xb\\\"0c)\n");
    // The plain backup name is already taken, so the file has to go to ".unreadable-2" and must
    // not overwrite the earlier backup.
    WriteFile(path + ".unreadable", "an earlier backup");
    WriteFile(path, hostile);
    EXPECT_EQ(ZSettingsFile::Check(path), ZSettingsFile::State::Unreadable);
    EXPECT_EQ(ZSettingsFile::SetAsideIfUnreadable(path), path + ".unreadable-2");
    // The file is moved and not copied, which lets the next ZSettings start empty and answer with
    // defaults.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(ReadFile(path + ".unreadable-2"), hostile);
    EXPECT_EQ(ReadFile(path + ".unreadable"), "an earlier backup");
    EXPECT_EQ(ZSettings().ReadText("Language", "default"), "default");
}
