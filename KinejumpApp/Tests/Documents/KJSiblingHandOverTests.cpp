/*
 * Exercises the hand-over of the current document to Glintora or Summitor: finding the launcher,
 * exporting the document, starting the sibling on it and asking the program to quit. The fixture
 * points the application folders and settings at test data and puts shell scripts in place of the
 * siblings. A test then judges the hand-over by the exported file, the script's record of its
 * arguments, the number of QuitExperiment signals and the collected error texts. The sibling runs
 * as a process of its own, so its record has to be awaited before it is compared.
 */
#include "DocumentSubsystemDoubles.h"
#include "EventPump.h"
#include "FileException.h"
#include "HonourFilePermissions.h"
#include "KJDocumentManager.h"
#include "KJSiblingLauncher.h"

#include <QSignalSpy>

using namespace KJDocTest;

namespace
{
// The game controller as the store sees it.
class HandOverController : public QObject, public IKJGameDocument
{
public:
    // Save and Open leave the element untouched; for the Glintora export it is enough that a
    // controller is set.
    void Save(QDomElement&) override {}
    void Open(QDomElement&) override {}
    ExperimentUID GetCurrentMeasurementId() const override { return ExperimentUID(); }
};

class HandOverStore : public KJDocumentManager
{
public:
    HandOverStore() : KJDocumentManager(false, false, nullptr) {}
    QStringList errors;

protected:
    // Collecting the texts lets a test check both how many errors were reported and what they say.
    void ShowHandOverError(const QString& text) override { errors << text; }
};

// Sibling applications are shell scripts: "--version" prints a version, anything else is written to a
// record, one argument per line, then their count.
class KJHandOverTest : public KavriTest::DocumentStoreFixture
{
protected:
    void SetUp() override
    {
        DocumentStoreFixture::SetUp();
        mOldDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", PathOf("system-share").toLocal8Bit());
        // The scripts' ">>" creates a missing record file but not a missing folder.
        ASSERT_TRUE(QDir().mkpath(PathOf("records")));
        subsystems = std::make_unique<NotingSubsystems>();
        store = std::make_unique<HandOverStore>();
        store->Initialize();
    }
    void TearDown() override
    {
        // The store goes before the subsystems, the reverse of the order in which SetUp made them.
        store.reset();
        subsystems.reset();
        qputenv("XDG_DATA_DIRS", mOldDataDirs);
        // Launchers set through Configure would otherwise still be in the settings for the next
        // test.
        ZSettings().clear();
        DocumentStoreFixture::TearDown();
    }

    // Writes the script and returns its path. A second call with the same name replaces the script
    // and keeps the path, which lets a test change the version behind a launcher already
    // configured. An interpreter that does not exist gives a file that is found but cannot start.
    QString Sibling(const QString& name, const QString& version, const QString& interpreter = "/bin/sh")
    {
        const QString path = PathOf("bin/" + name);
        const QString record = Record(name);
        // The three-argument arg() fills all places in one pass, so a percent sign in a path is
        // not taken for a place marker. The record path stands in single quotes in the script and
        // must not contain one.
        KavriTest::WriteBytes(path,
                              QStringLiteral("#!%1\n"
                                             "if [ \"$1\" = --version ]; then echo 'Sibling %2'; exit 0; fi\n"
                                             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%3'; done\n"
                                             "echo \"count=$#\" >> '%3'\n")
                                  .arg(interpreter, version, record)
                                  .toUtf8());
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString Record(const QString& name) const { return PathOf("records/" + name); }
    QStringList WaitForRecord(const QString& name)
    {
        // The script writes its count last, so "count=" shows that the arguments before it are
        // complete. After a timeout the list lacks that line and the caller's comparison fails.
        KavriTest::PumpUntil([&] { return KavriTest::ReadBytes(Record(name)).contains("count="); }, 10000);
        // Skipping empty parts drops the piece after the final line break. It would drop an empty
        // argument too, but the count would still include it.
        return QString::fromUtf8(KavriTest::ReadBytes(Record(name))).split('\n', Qt::SkipEmptyParts);
    }
    void DesktopFile(const QString& path, const QString& exec, const QString& version)
    {
        // The second group has an Exec of its own, so a reader that ignores group headers could
        // pick up /bin/false instead of the program.
        KavriTest::WriteBytes(path,
                              QStringLiteral("[Desktop Entry]\nType=Application\nName=Sibling\nExec=%1\n"
                                             "X-KAVRI-Version=%2\n\n[Desktop Action New]\nExec=/bin/false\n")
                                  .arg(exec, version)
                                  .toUtf8());
    }
    QString UserApplications() const { return PathOf("xdg-data/applications"); }
    // Lies below the folder that SetUp puts into XDG_DATA_DIRS.
    QString SystemApplications() const { return PathOf("system-share/applications"); }
    // The launcher may be an executable or a desktop file; the tests configure both kinds.
    static void Configure(KJSiblingLauncher::Sibling sibling, const QString& launcher)
    {
        ZSettings().setValue(KJSiblingLauncher::SettingKey(sibling), launcher);
    }

    std::unique_ptr<NotingSubsystems> subsystems;
    std::unique_ptr<HandOverStore> store;

private:
    QByteArray mOldDataDirs;
};
} // namespace

TEST(KJSiblingLauncherTest, AVersionCountsByTheWholeNumberItStartsWith)
{
    const struct
    {
        // The number must begin at the first character, so "v2.0" and " 2.0" give -1 like the
        // empty text, while "10.0" gives 10 and not 1.
        const char* text;
        int number;
    } cases[] = {{"2.1", 2}, {"10.0", 10}, {"1.5", 1}, {"2", 2}, {"", -1}, {"v2.0", -1}, {" 2.0", -1}};
    for (const auto& row : cases)
        EXPECT_EQ(KJSiblingLauncher::LeadingNumber(QString::fromUtf8(row.text)), row.number) << row.text;
    // U+0663 is a decimal digit in Unicode, but only ASCII digits count here.
    EXPECT_EQ(KJSiblingLauncher::LeadingNumber(QString::fromUtf8("\u0663.0")), -1);
}

TEST_F(KJHandOverTest, GlintoraIsTheFirstDesktopFileOfVersion2OrLaterInTheApplicationFolders)
{
    QString program;
    EXPECT_FALSE(store->FindGlintoraApplication(program));

    // The user's own copy comes first and is too old; the system's is taken.
    const QString old = Sibling("glintora-old", "1.5");
    const QString current = Sibling("glintora-new", "2.1");
    DesktopFile(UserApplications() + "/glintora.desktop", old, "1.5");
    DesktopFile(SystemApplications() + "/glintora.desktop", current, "2.1");
    ASSERT_TRUE(store->FindGlintoraApplication(program));
    EXPECT_EQ(program, current);

    // "10.0" is newer than 2, not older.
    const QString ten = Sibling("glintora-ten", "10.0");
    // The expected program is the bare path, so the quotes and the "%f" must be stripped from
    // Exec. Compared as text, "10.0" would sort before "2".
    DesktopFile(UserApplications() + "/glintora.desktop", '"' + ten + '"' + " %f", "10.0");
    ASSERT_TRUE(store->FindGlintoraApplication(program));
    EXPECT_EQ(program, ten);

    // A desktop file whose program is missing or that carries no version is no launcher.
    QFile::remove(SystemApplications() + "/glintora.desktop");
    DesktopFile(UserApplications() + "/glintora.desktop", PathOf("bin/none"), "3.0");
    EXPECT_FALSE(store->FindGlintoraApplication(program));
    DesktopFile(UserApplications() + "/glintora.desktop", ten, "");
    // The variable still holds the path found earlier; clearing it lets the last check show that a
    // failed search fills in nothing.
    program.clear();
    EXPECT_FALSE(store->FindGlintoraApplication(program));
    EXPECT_TRUE(program.isEmpty());
}

TEST_F(KJHandOverTest, AConfiguredLauncherIsTheOnlyOneTriedAndAnExecutableNamesItsOwnVersion)
{
    const QString installed = Sibling("glintora-installed", "4.0");
    DesktopFile(UserApplications() + "/glintora.desktop", installed, "4.0");
    // Version 1.9 is too old, and the installed 4.0 must not be taken in its place.
    Configure(KJSiblingLauncher::Sibling::Glintora, Sibling("glintora-configured", "1.9"));
    QString program;
    EXPECT_FALSE(store->FindGlintoraApplication(program));

    // The script is rewritten at the configured path, so the setting still applies; its
    // "--version" now answers "Sibling 2.0.7", which counts as 2.
    const QString configured = Sibling("glintora-configured", "2.0.7");
    ASSERT_TRUE(store->FindGlintoraApplication(program));
    EXPECT_EQ(program, configured);

    // Summitor asks for no version; its desktop file may name the program with blanks, quoted.
    const QString summitor = Sibling("KAVRI Summitor", "");
    const QString desktop = PathOf("launchers/summitor.desktop");
    // An empty version made a Glintora desktop file useless in the test above; for Summitor it is
    // accepted.
    DesktopFile(desktop, '"' + summitor + "\" %U", "");
    Configure(KJSiblingLauncher::Sibling::Summitor, desktop);
    ASSERT_TRUE(store->FindSummitorApplication(program));
    EXPECT_EQ(program, summitor);
}

TEST_F(KJHandOverTest, TheSiblingGetsTheExportedPathAsItsOneArgumentAndTheProgramQuitsOncePerStart)
{
    // A documents folder whose name a shell would split, expand and run.
    const QString hostile = PathOf("docs; touch pwned $(touch pwned2) `touch pwned3` 'quoted'");
    ASSERT_TRUE(QDir().mkpath(hostile));
    KavriTest::WriteBytes(PathOf("xdg-config/user-dirs.dirs"),
                          "XDG_DOCUMENTS_DIR=\"" + hostile.toLocal8Bit() + "\"\n");
    // Makes sure the odd folder name was read literally before the hand-over relies on it.
    ASSERT_EQ(KJDocumentManager::ExportFolder(), hostile + "/KAVRI Scientific");
    Configure(KJSiblingLauncher::Sibling::Summitor, Sibling("summitor", ""));
    // A spy records only signals emitted after its construction, so it comes before the hand-over.
    QSignalSpy quits(store.get(), &KJDocumentManager::QuitExperiment);

    const QString expected = hostile + "/KAVRI Scientific/" + store->GetCurrentDocumentName() + ".smt";
    store->OpenSelectedDocumentInSummitor();
    EXPECT_EQ(quits.count(), 1);
    // A count of 1 proves that the blanks and quotes in the path did not split it into several
    // arguments.
    EXPECT_EQ(WaitForRecord("summitor"), (QStringList{expected, "count=1"}));
    const QByteArray first = KavriTest::ReadBytes(expected);
    // These four bytes open a ZIP archive.
    EXPECT_TRUE(first.startsWith("PK\x03\x04"));

    // A second hand-over replaces the file.
    QFile::remove(Record("summitor"));
    KavriTest::WriteBytes(expected, "older export");
    store->OpenSelectedDocumentInSummitor();
    EXPECT_EQ(quits.count(), 2);
    EXPECT_EQ(WaitForRecord("summitor"), (QStringList{expected, "count=1"}));
    EXPECT_TRUE(KavriTest::ReadBytes(expected).startsWith("PK\x03\x04"));
    EXPECT_TRUE(store->errors.isEmpty());
    // The touch commands name relative paths, so a trace could appear in the working directory as
    // well as in the test folder.
    for (const char* trace : {"pwned", "pwned2", "pwned3"})
        EXPECT_FALSE(QFileInfo::exists(PathOf(trace)) ||
                     QFileInfo::exists(QDir::current().absoluteFilePath(trace)))
            << trace;
}

TEST_F(KJHandOverTest, GlintoraWithoutAGameControllerWritesAndStartsNothingAndSaysSo)
{
    Configure(KJSiblingLauncher::Sibling::Glintora, Sibling("glintora", "2.1"));
    QSignalSpy quits(store.get(), &KJDocumentManager::QuitExperiment);
    const QString path = KJDocumentManager::ExportFolder() + '/' + store->GetCurrentDocumentName() + ".gnt2";

    store->OpenSelectedDocumentInGlint(QRectF());
    EXPECT_EQ(quits.count(), 0);
    EXPECT_EQ(store->errors.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
    // A start that must not happen cannot be awaited; the pause gives a wrongly started script
    // time to leave its record.
    KavriTest::PumpFor(200);
    EXPECT_FALSE(QFileInfo::exists(Record("glintora")));

    // With the controller the page is written and the sibling started on it.
    HandOverController controller;
    store->SetController(&controller);
    store->OpenSelectedDocumentInGlint(QRectF());
    EXPECT_EQ(quits.count(), 1);
    EXPECT_EQ(WaitForRecord("glintora"), (QStringList{path, "count=1"}));
    EXPECT_TRUE(KavriTest::ReadBytes(path).startsWith("PK\x03\x04"));
}

TEST_F(KJHandOverTest, ASiblingThatDoesNotStartKeepsTheExportAndTheProgramRunning)
{
    // The script exists and is executable, so the search succeeds and the failure comes only at
    // the start, after the export was written.
    Configure(KJSiblingLauncher::Sibling::Summitor, Sibling("summitor", "", "/nonexistent/interpreter"));
    QSignalSpy quits(store.get(), &KJDocumentManager::QuitExperiment);
    store->OpenSelectedDocumentInSummitor();
    EXPECT_EQ(quits.count(), 0);
    EXPECT_EQ(store->errors.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(KJDocumentManager::ExportFolder() + '/' + store->GetCurrentDocumentName() +
                                  ".smt"));
}

TEST_F(KJHandOverTest, AnExportFolderThatCannotBeWrittenIsNamedWithTheCause)
{
    Configure(KJSiblingLauncher::Sibling::Summitor, Sibling("summitor", ""));
    QSignalSpy quits(store.get(), &KJDocumentManager::QuitExperiment);
    const QString folder = KJDocumentManager::ExportFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Without write permission the folder can still be entered and listed, but no file can be
    // created in it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
        KavriTest::HonourFilePermissions honour;
        store->OpenSelectedDocumentInSummitor();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(quits.count(), 0);
    const QString path = folder + '/' + store->GetCurrentDocumentName() + ".smt";
    // Comparing the whole list checks that there is exactly one error and that it names the full
    // path and the system's text for EACCES.
    EXPECT_EQ(store->errors,
              QStringList{KJDocumentManager::FileFailureMessage(path, FileException::SystemText(EACCES))});
    EXPECT_FALSE(QFileInfo::exists(path));
}
