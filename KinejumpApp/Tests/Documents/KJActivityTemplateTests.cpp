/*
 * Checks how an activity template is loaded: its archive is unpacked into the staging folder and
 * four elements of its main.xml go to the subsystems. The fixture points staging at a temporary
 * folder and installs the noting doubles. Tests write an archive, load it, and compare the folder
 * tree, the recorded calls and the stored-names flag. Refused loads must leave no calls behind.
 */
#include "DocumentSubsystemDoubles.h"
#include "KJActivityTemplate.h"
#include "LanguageFixture.h"
#include "ZArchiveReader.h"
#include "ZArchiveWriter.h"

using namespace KJDocTest;

namespace
{
// A small template in the shipped one's form: "SubSystems" with the four subsystems' elements (the
// calculator's inside the repository's, a decoy directly below the root) and two raw data files.
class KJActivityTemplateTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(PathOf("staging/data")));
        // The staging path is shared by the whole process, so the old one is kept for TearDown to
        // put back.
        mOldStaging = ZModuleInstance::GetExperimentStagingPath();
        ZModuleInstance::SetExperimentStagingPath(QDir(PathOf("staging")));
        subsystems = std::make_unique<NotingSubsystems>();
    }
    void TearDown() override
    {
        // The doubles leave the global slots first. The flag is set back to true because a test
        // may end with it off, and later tests expect it on.
        subsystems.reset();
        ZLocaleSettings::sLocaleSettingsInstance.SetReadSavedSensorMeasurementNamesFromFile(true);
        ZModuleInstance::SetExperimentStagingPath(mOldStaging);
        TempFolderFixture::TearDown();
    }

    // Every call writes to the same path, so a test that uses two templates loads the first before
    // making the second. The two data files differ in length and fill byte, which tells them apart
    // after unpacking.
    QString MakeTemplate(const QByteArray& mainXml)
    {
        const QString path = PathOf("template.ini");
        ZArchiveWriter writer(path);
        writer.AddData(mainXml, QStringLiteral("main.xml"));
        writer.AddData(QByteArray(16, '\1'), QStringLiteral("data/Z_0000ABCD_1.tmp"));
        writer.AddData(QByteArray(24, '\2'), QStringLiteral("data/Z_0000ABCD_2.tmp"));
        writer.Commit();
        return path;
    }

    // Held by pointer so that the doubles are installed in SetUp and removed in TearDown, not with
    // the fixture's own construction and destruction.
    std::unique_ptr<NotingSubsystems> subsystems;

private:
    QDir mOldStaging;
};

// If the decoy were picked, the calculator's note would read "SubSystems/CalculationManager". The
// last three elements belong to none of the doubles and must produce no note.
const QByteArray kTemplateXml =
    "<SubSystems><Hardware/><DataRepository><DataSet FileName=\"data/Z_0000ABCD_1.tmp\"/>"
    "<CalculationManager/></DataRepository><CalculationManager/><ExperimentControl/>"
    "<Time/><PositionScore/><ProfileSet/></SubSystems>";
} // namespace

TEST_F(KJActivityTemplateTest, UnpacksIntoStagingAndHandsTheFourElementsOnWithStoredNamesOff)
{
    ASSERT_TRUE(KJActivityTemplate::Load(MakeTemplate(kTemplateXml)));
    EXPECT_EQ(KavriTest::TreeOf(PathOf("staging")),
              (QStringList{"data", "data/Z_0000ABCD_1.tmp", "data/Z_0000ABCD_2.tmp", "main.xml"}));
    EXPECT_EQ(KavriTest::ReadBytes(PathOf("staging/data/Z_0000ABCD_2.tmp")), QByteArray(24, '\2'));
    // The closing "-" says that the flag was off during each call, although it is on again after
    // the load.
    EXPECT_EQ(Calls(),
              (QStringList{"Hardware SubSystems/Hardware -", "Repository SubSystems/DataRepository -",
                           "Calculator SubSystems/DataRepository/CalculationManager -",
                           "ExperimentControl SubSystems/ExperimentControl -"}));
    EXPECT_TRUE(ZLocaleSettings::sLocaleSettingsInstance.ReadSavedSensorMeasurementNamesFromFile());

    Calls().clear();
    // Starting with the flag off tells restoring the earlier value apart from simply switching it
    // on at the end.
    ZLocaleSettings::sLocaleSettingsInstance.SetReadSavedSensorMeasurementNamesFromFile(false);
    // Absent elements are still handed on, as null and in the same order. The calculator's is null
    // too, since its parent, the repository's element, is absent.
    ASSERT_TRUE(KJActivityTemplate::Load(MakeTemplate("<SubSystems><ExperimentControl/></SubSystems>")));
    EXPECT_EQ(Calls(), (QStringList{"Hardware null -", "Repository null -", "Calculator null -",
                                    "ExperimentControl SubSystems/ExperimentControl -"}));
    EXPECT_FALSE(ZLocaleSettings::sLocaleSettingsInstance.ReadSavedSensorMeasurementNamesFromFile());
}

TEST_F(KJActivityTemplateTest, AMissingOrUnreadableTemplateLoadsNothing)
{
    // Three failures at different depths: no file, a file that is no archive, and a proper archive
    // whose main.xml is not well-formed. None may reach a subsystem or leave the flag changed.
    EXPECT_FALSE(KJActivityTemplate::Load(PathOf("missing.ini")));
    ASSERT_TRUE(KavriTest::WriteBytes(PathOf("broken.ini"), "not an archive"));
    EXPECT_FALSE(KJActivityTemplate::Load(PathOf("broken.ini")));
    EXPECT_FALSE(KJActivityTemplate::Load(MakeTemplate("<SubSystems><Hardware>")));
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_TRUE(ZLocaleSettings::sLocaleSettingsInstance.ReadSavedSensorMeasurementNamesFromFile());
}

TEST_F(KJActivityTemplateTest, AHostileTemplateEntryLandsNowhereOutsideStaging)
{
    ASSERT_TRUE(KavriTest::MakeHostileArchives(TempPath(), {QStringLiteral("parent_folder")}));
    EXPECT_FALSE(KJActivityTemplate::Load(PathOf("parent_folder.kj")));
    // Only the folder made in SetUp remains. The path checked next lies beside staging, one level
    // up.
    EXPECT_EQ(KavriTest::TreeOf(PathOf("staging")), QStringList{"data"});
    EXPECT_FALSE(QFileInfo::exists(PathOf("x")));
    EXPECT_TRUE(Calls().isEmpty());
}

// The program's own activity is unpacked whenever it fits, however little room that leaves: without it the
// game has no challenges. When it does not fit, nothing is unpacked and the user is told why.
TEST_F(KJActivityTemplateTest, TheTemplateNeedsNoRoomBeyondItsOwnSizeAndSaysWhenTheDiskIsFull)
{
    const QString path = MakeTemplate(kTemplateXml);
    // The need is the sum of the unpacked sizes, the XML plus 16 and 24 bytes, with nothing added
    // for the archive itself.
    const quint64 size = quint64(kTemplateXml.size()) + 16 + 24;
    KJTest::LanguageTexts language;
    language.SetUp();
    language.UseLanguage(QStringLiteral("dex"));
    QString failure;
    ASSERT_TRUE(KJActivityTemplate::Load(path, &failure, KavriTest::FreeSpace(size)));
    EXPECT_TRUE(failure.isEmpty());
    // The data folder counts as an entry, next to its two files and main.xml.
    EXPECT_EQ(KavriTest::TreeOf(PathOf("staging")).size(), 4);
    // Staging and the notes are emptied so that whatever is found after the refused load can only
    // come from that load.
    ASSERT_TRUE(QDir(PathOf("staging")).removeRecursively() && QDir().mkpath(PathOf("staging/data")));
    Calls().clear();
    // One byte short is enough to refuse. The message rounds the need up and the free space down,
    // so a few hundred bytes read as 1 MB needed and 0 MB free.
    EXPECT_FALSE(KJActivityTemplate::Load(path, &failure, KavriTest::FreeSpace(size - 1)));
    language.TearDown();
    // In the user's language, with the folder as it is.
    EXPECT_EQ(failure, QStringLiteral(
                           "Der Datenträger ist voll: %1 benötigt 1 MB freien Speicherplatz, frei sind 0 MB.")
                           .arg(KavriTest::LeftToRight(PathOf("staging"))));
    EXPECT_EQ(KavriTest::TreeOf(PathOf("staging")), QStringList{"data"});
    EXPECT_TRUE(Calls().isEmpty());
}
