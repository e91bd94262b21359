/*
 * Checks the message box a user sees when opening or saving a document fails. The tests call the
 * program's own open and save, with a store whose documents have a text set by the test, and catch
 * the box. The expected text is mostly built with FileFailureMessage from the document's path and
 * a cause, so each test is really about the cause: a system error, a broken archive limit, lacking
 * disk space or a missing working folder. Failed saves must also leave the old target file as it
 * was, and refused documents must leave nothing in the staging folder.
 */
#include "AppTestSupport.h"
#include "DocumentTestSupport.h"
#include "FileException.h"
#include "FileSizeLimit.h"
#include "HonourFilePermissions.h"
#include "KJDocumentManager.h"
#include "KJStrings.h"
#include "LanguageFixture.h"

#include <QRandomGenerator>

using KJTest::App;

namespace
{
// The application's store over documents of a fixed text, so that a test chooses the files they name.
class KJTextStore : public KJDocumentManager
{
public:
    KJTextStore() : KJDocumentManager(false, false, nullptr) {}
    // Replaces the application's document with one whose main.xml is the text in
    // TextDocument::Content(), so no subsystems are needed.
    ZAppDocument* CreateDocumentObject(const QString& name) override
    {
        return new KavriTest::TextDocument(name);
    }
};

// Opens and saves through the program, in English; each test reads the one message box the user saw.
class KJFileFailureMessageTest : public KavriTest::DocumentStoreFixture
{
protected:
    void SetUp() override
    {
        DocumentStoreFixture::SetUp();
        texts.SetUp();
        texts.UseLanguage(QStringLiteral("enu"));
    }
    void TearDown() override
    {
        // The store leaves the program first, while the texts and folders it works with still
        // exist.
        App().SetDocumentManager(nullptr);
        // One test takes the write permission from this folder; without it nothing inside could be
        // deleted again.
        QFile::setPermissions(PathOf("xdg-data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        texts.TearDown();
        DocumentStoreFixture::TearDown();
    }

    // Not part of SetUp, because one test has to change the permissions of the data folder before
    // the store tries to make its working folder there.
    void StartStore()
    {
        auto* store = new KJTextStore;
        App().SetDocumentManager(store);
        // Called only once the object is complete: a virtual call from the base constructor would
        // not reach the CreateDocumentObject above.
        store->Initialize();
    }

    // A document naming one data file of 1 MB that deflate cannot shrink.
    void StageDocumentWithData()
    {
        // The store comes first, since the data file is written into its staging folder under the
        // same relative name that the text gives.
        StartStore();
        KavriTest::TextDocument::Content() = QStringLiteral(
            "<KinejumpExperiment><DataSet FileName=\"data/Z_00000001_1.tmp\"/></KinejumpExperiment>");
        QByteArray noise(1 << 20, Qt::Uninitialized);
        // The fixed seed gives the same bytes in every run. The range is counted in 32-bit
        // numbers: 1,048,576 bytes / 4 = 262,144 of them, which fills the whole uninitialized
        // array.
        QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        ASSERT_TRUE(KavriTest::WriteBytes(Staging() + "/data/Z_00000001_1.tmp", noise));
        // An older file at the target lets a test see that a failed save did not touch it.
        ASSERT_TRUE(KavriTest::WriteBytes(Target(), "old"));
    }

    QString Target() const { return PathOf("docs/activity.kj"); }

    // Returns the text of the single box. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value; with no box the empty string makes the caller's comparison fail too.
    // The title is compared in English, so a test in another language reads the boxes itself.
    static QString Shown(const KJTest::MessageBoxCatcher& catcher)
    {
        EXPECT_EQ(catcher.boxes.size(), 1);
        if (catcher.boxes.isEmpty())
            return QString();
        EXPECT_EQ(catcher.boxes[0].first, "Kinejump Error");
        return catcher.boxes[0].second;
    }

    KJTest::LanguageTexts texts;
};
} // namespace

TEST_F(KJFileFailureMessageTest, AFullDiskFailsTheSaveNamingTheFileAndTheSystemsCause)
{
    StageDocumentWithData();
    KJTest::MessageBoxCatcher catcher;
    {
        // 262,144 bytes is a quarter of the data file, which does not get smaller by packing, so
        // writing the archive must hit the limit and fail with EFBIG. The block lifts the limit
        // before the results are examined.
        KavriTest::FileSizeLimit limit(256 * 1024);
        EXPECT_FALSE(App().SaveExperiment(Target()));
    }
    EXPECT_EQ(Shown(catcher),
              KJDocumentManager::FileFailureMessage(Target(), FileException::SystemText(EFBIG)));
    EXPECT_EQ(KavriTest::ReadBytes(Target()), QByteArray("old"));
}

TEST_F(KJFileFailureMessageTest, AnUnreadableDataFileFailsTheSaveNamingIt)
{
    StageDocumentWithData();
    // An empty permission set takes away reading for everyone, the owner included.
    ASSERT_TRUE(QFile::setPermissions(Staging() + "/data/Z_00000001_1.tmp", QFileDevice::Permissions()));
    KJTest::MessageBoxCatcher catcher;
    {
        KavriTest::HonourFilePermissions honour;
        EXPECT_FALSE(App().SaveExperiment(Target()));
    }
    // Here the cause starts with the data file's name inside the document, because the target
    // itself is not what failed.
    EXPECT_EQ(Shown(catcher), KJDocumentManager::FileFailureMessage(
                                  Target(), "data/Z_00000001_1.tmp: " + FileException::SystemText(EACCES)));
    EXPECT_EQ(KavriTest::ReadBytes(Target()), QByteArray("old"));
}

// Each limit and rule a hostile archive breaks, told with the entry and the figures: in English and in a
// right-to-left language, where a name reads left to right inside the sentence.
TEST_F(KJFileFailureMessageTest, ARefusedDocumentNamesTheEntryAndTheLimitItBrokeInTheUsersLanguage)
{
    StartStore();
    struct Row
    {
        // Both the kind of archive to make and, with ".kj" added, the name of its file.
        const char* archive;
        QString enu;
        QString arx;
    };
    // U+202A and U+202C enclose each file name so that it reads left to right within an Arabic
    // sentence; they are expected in English as well. Sizes are in millions of bytes, so
    // 17,179,869,184 bytes appear as 17,179.9 MB.
    const Row rows[] = {
        {"too_many_entries",
         QStringLiteral("The document holds 65,537 files, more than the 65,536 a document may hold."),
         QStringLiteral(
             "يضم المستند 65,537 ملفًا، أي أكثر من 65,536 ملفًا، وهو أقصى ما يمكن أن يضمه المستند.")},
        {"oversized_main",
         QStringLiteral(
             "\u202Amain.xml\u202C: 21.0 MB, more than the 16.8 MB an activity's description may hold."),
         QStringLiteral("\u202Amain.xml\u202C: 21.0 ميغابايت، أي أكثر من 16.8 ميغابايت، وهو أقصى ما يمكن أن "
                        "يشغله وصف النشاط.")},
        // A hundred data files let the description 0.8 MB more.
        {"main_scaled_over",
         QStringLiteral(
             "\u202Amain.xml\u202C: 17.8 MB, more than the 17.6 MB an activity's description may hold."),
         QStringLiteral("\u202Amain.xml\u202C: 17.8 ميغابايت، أي أكثر من 17.6 ميغابايت، وهو أقصى ما يمكن أن "
                        "يشغله وصف النشاط.")},
        {"too_many_nodes",
         QStringLiteral("\u202Amain.xml\u202C: more than the 1,000,000 elements and attributes an activity's "
                        "description may hold."),
         QStringLiteral(
             "\u202Amain.xml\u202C: أكثر من 1,000,000 عنصر وسمة، وهو أقصى ما يمكن أن يضمه وصف النشاط.")},
        {"declared_huge",
         QStringLiteral(
             "\u202Adata/huge.tmp\u202C: 107,374.2 MB, more than the 17,179.9 MB one file of a document "
             "may hold."),
         QStringLiteral(
             "\u202Adata/huge.tmp\u202C: 107,374.2 ميغابايت، أي أكثر من 17,179.9 ميغابايت، وهو أقصى "
             "حجم لملف واحد في المستند.")},
        {"total_too_large",
         QStringLiteral(
             "\u202Adata/Z_00000001_1.tmp\u202C: with this file the document comes to 18,253.6 MB, more "
             "than the 17,179.9 MB a document may hold."),
         QStringLiteral(
             "\u202Adata/Z_00000001_1.tmp\u202C: مع هذا الملف يبلغ حجم المستند 18,253.6 ميغابايت، أي "
             "أكثر من 17,179.9 ميغابايت، وهو أقصى حجم للمستند.")},
        {"ratio_bomb",
         QStringLiteral(
             "\u202Adata/Z_00000001_1.tmp\u202C: 209.7 MB unpacked from 0.21 MB, more than the 1,000 "
             "times its packed size a file of a document may unpack to."),
         QStringLiteral(
             "\u202Adata/Z_00000001_1.tmp\u202C: 209.7 ميغابايت بعد فك الضغط من 0.21 ميغابايت، أي أكثر "
             "من 1,000 ضعف حجمه المضغوط، وهو أقصى ما يمكن أن يبلغه ملف في المستند.")},
        {"many_small_bombs",
         QStringLiteral(
             "The document's files: 2,097.2 MB unpacked from 2.1 MB, more than 1,000 times their packed "
             "size."),
         QStringLiteral("ملفات المستند: 2,097.2 ميغابايت بعد فك الضغط من 2.1 ميغابايت، أي أكثر من 1,000 ضعف "
                        "حجمها المضغوط.")},
        {"shared_data",
         QStringLiteral("\u202Adata/Z_00000002_1.tmp\u202C: shares its packed data with "
                        "\u202Adata/Z_00000001_1.tmp\u202C, which no file of a document does."),
         QStringLiteral("\u202Adata/Z_00000002_1.tmp\u202C: يشترك في بياناته المضغوطة مع "
                        "\u202Adata/Z_00000001_1.tmp\u202C، وهذا ما لا يفعله أي ملف في المستند.")},
        {"link_entry",
         QStringLiteral("\u202Adata/link\u202C: a link or special file, which a document may not hold."),
         QStringLiteral("\u202Adata/link\u202C: رابط أو ملف خاص، ولا يمكن أن يضم المستند مثله.")},
        {"parent_folder", QStringLiteral("\u202A../x\u202C: the name leads outside the document's folder."),
         QStringLiteral("\u202A../x\u202C: يؤدي الاسم إلى خارج مجلد المستند.")},
        {"unknown_method",
         QStringLiteral(
             "\u202Adata/Z_00000001_1.tmp\u202C: encrypted or packed in a way this program cannot read."),
         QStringLiteral(
             "\u202Adata/Z_00000001_1.tmp\u202C: مشفر أو مضغوط بطريقة لا يستطيع هذا البرنامج قراءتها.")},
        {"understated_size", QStringLiteral("\u202Adata/a.tmp\u202C: the data is damaged."),
         QStringLiteral("\u202Adata/a.tmp\u202C: البيانات تالفة.")},
    };
    QStringList archives;
    for (const Row& row : rows)
        archives << row.archive;
    // All archives are made in one go before the loop, and each is then opened once per language.
    ASSERT_TRUE(KavriTest::MakeHostileArchives(PathOf("archives"), archives));
    for (const Row& row : rows)
    {
        for (const char* language : {"enu", "arx"})
        {
            SCOPED_TRACE(std::string(row.archive) + " in " + language);
            texts.UseLanguage(language);
            const QString archive = PathOf("archives/") + row.archive + ".kj";
            // A new catcher for each open, so that the count of one below belongs to this archive
            // and language alone.
            KJTest::MessageBoxCatcher catcher;
            EXPECT_FALSE(App().OpenExperiment(archive));
            // Must stop the test on failure, as the next lines read the first box.
            ASSERT_EQ(catcher.boxes.size(), 1);
            EXPECT_EQ(catcher.boxes[0].first, KJStrings::Text(KJStrings::KinejumpError));
            // Compared as UTF-8 so that a mismatch prints as readable text. The language is
            // wrapped in QLatin1String because comparing two plain char pointers would compare
            // addresses and not the letters.
            EXPECT_EQ(catcher.boxes[0].second.toStdString(),
                      KJDocumentManager::FileFailureMessage(
                          archive, QLatin1String(language) == "enu" ? row.enu : row.arx)
                          .toStdString());
            // The three folders of an empty document are all that may remain: no entry unpacked
            // before the refusal is left behind.
            EXPECT_EQ(KavriTest::TreeOf(Staging()), QStringList({"data", "images", "videos"}));
        }
    }
    // A file that is no archive at all names no entry.
    texts.UseLanguage("enu");
    ASSERT_TRUE(KavriTest::WriteBytes(PathOf("text.kj"), "just text"));
    KJTest::MessageBoxCatcher catcher;
    EXPECT_FALSE(App().OpenExperiment(PathOf("text.kj")));
    // Without an entry to name, the cause falls back to the general text.
    EXPECT_EQ(Shown(catcher), KJDocumentManager::FileFailureMessage(
                                  PathOf("text.kj"), KJStrings::Text(KJStrings::FileDamagedOrUnsafe)));
}

TEST_F(KJFileFailureMessageTest, ASaveTheNextOpenWouldRefuseNamesTheLimitAndKeepsTheOldFile)
{
    StartStore();
    // The root and a million elements, one node more than the tree of a document without data files.
    KavriTest::TextDocument::Content() = QStringLiteral("<KinejumpExperiment>") +
                                         QStringLiteral("<a/>").repeated(1000000) +
                                         QStringLiteral("</KinejumpExperiment>");
    ASSERT_TRUE(KavriTest::WriteBytes(Target(), "old"));
    KJTest::MessageBoxCatcher catcher;
    // The save applies the same node limit as the open, with the same sentence, so the user learns
    // of it while the document is still in memory and the old file intact.
    EXPECT_FALSE(App().SaveExperiment(Target()));
    EXPECT_EQ(Shown(catcher),
              KJDocumentManager::FileFailureMessage(
                  Target(), QStringLiteral("\u202Amain.xml\u202C: more than the 1,000,000 elements "
                                           "and attributes an activity's description may hold.")));
    EXPECT_EQ(KavriTest::ReadBytes(Target()), QByteArray("old"));
}

TEST_F(KJFileFailureMessageTest, ADocumentThatWouldFillTheDiskIsRefusedNamingTheWorkingFolderAndTheRoom)
{
    StageDocumentWithData();
    ASSERT_TRUE(App().SaveExperiment(Target()));
    KJTest::MessageBoxCatcher catcher;
    // Replaced only after the save, which still ran against the real volume. The open needs
    // 1,048,576 + 4,194,304 = 5,242,880 bytes and is told of 3,145,728. The need is rounded up and
    // the room down, so the message never makes the gap look smaller than it is.
    App().GetDocumentManager()->SetFreeSpaceQuery(KavriTest::FreeSpace(3 << 20));
    EXPECT_FALSE(App().OpenExperiment(Target()));
    // 1 MiB of data and 4 MiB left free need 5.2 MB, which counts as 6; 3 MiB are 3 whole MB.
    EXPECT_EQ(
        Shown(catcher),
        KJDocumentManager::FileFailureMessage(
            Target(), KJStrings::Text(KJStrings::DiskFull).arg(KavriTest::LeftToRight(Staging()), "6", "3")));
    EXPECT_EQ(KavriTest::TreeOf(Staging()), QStringList({"data", "images", "videos"}));
}

// The folder stands in the sentence as it is, whatever it holds.
TEST_F(KJFileFailureMessageTest, TheRoomAVolumeLacksNamesItsFolderAsItIs)
{
    // The folder's name contains place markers of QString::arg. If the three values were filled in
    // by one arg call after another, the later ones would land inside the name and turn it into
    // "/tmp/503 of 6"; filling them in together leaves it alone.
    const QString odd = QStringLiteral("/tmp/50%2 of %1");
    EXPECT_EQ(KJDocumentManager::FileFailureCause(FileException(FileException::Room{odd, 6, 3})),
              "The disk is full: " + KavriTest::LeftToRight(odd) +
                  " needs 6 MB of free space, and 3 MB are free.");
}

TEST_F(KJFileFailureMessageTest, AWorkingFolderThatCannotBeMadeIsShownAtStartAndNamedBySaves)
{
    // Readable and searchable but not writable, so the store cannot make a folder below it. This
    // has to happen before StartStore.
    ASSERT_TRUE(QFile::setPermissions(PathOf("xdg-data"), QFile::ReadOwner | QFile::ExeOwner));
    // Lives to the end of the test, because both the start and the later save have to meet the
    // refusal.
    KavriTest::HonourFilePermissions honour;
    StartStore();
    const QString folder = App().GetDocumentManager()->GetStagingErrorPath();
    // Stops the test if the store recorded no failed folder, since the cause expected below is
    // built from this path.
    ASSERT_TRUE(folder.startsWith(PathOf("xdg-data/"))) << folder.toStdString();
    const QString cause = folder + ": " + FileException::SystemText(EACCES);
    {
        // The block ends this catcher before the save gets its own, so each sees exactly one box.
        KJTest::MessageBoxCatcher catcher;
        EXPECT_FALSE(App().ReportStagingFailure());
        EXPECT_EQ(Shown(catcher), KJStrings::Text(KJStrings::WorkingFolderNotPrepared) + "\n\n" + cause);
    }
    KJTest::MessageBoxCatcher catcher;
    EXPECT_FALSE(App().SaveExperiment(Target()));
    // A save without a working folder repeats the cause found at the start, so the user sees which
    // folder is at fault and not just that the save failed.
    EXPECT_EQ(Shown(catcher), KJDocumentManager::FileFailureMessage(Target(), cause));
}

// A size stands beside the limit it broke: with as many decimals as tell the two apart, two digits of a
// small one, in the language's grouping and decimal point.
TEST_F(KJFileFailureMessageTest, SizesInAMessageTellTheLimitApartInTheUsersNumberFormat)
{
    struct Row
    {
        const char* language;
        quint64 bytes;
        // The size that stands next to this one in the message; with 0 there is nothing to tell
        // apart and one decimal is enough.
        quint64 beside;
        const char* shown;
    };
    // 16,898,012 and 16,777,216 already differ at one decimal, 16.9 and 16.8. 16,800,000 would
    // also read 16.8, so it gets a second decimal: 16.80 against 16.78. 207,402 differs from its
    // limit at once, but 0.2 has a single digit, so it becomes 0.21. Six decimals are a single
    // byte, so 5 bytes end at 0.000005 with one digit.
    const Row rows[] = {
        {"enu", 16898012, 16777216, "16.9"},
        {"enu", 16777216, 16898012, "16.8"},
        {"enu", 16800000, 16777216, "16.80"},
        {"enu", 16777216, 16800000, "16.78"},
        {"enu", 207402, 209715200, "0.21"},
        {"enu", 150, 209715200, "0.00015"},
        // Apart only at the last place, which rounds as the others do.
        {"enu", 16777217, 16777216, "16.777217"},
        {"enu", 5, 209715200, "0.000005"},
        {"enu", 17179869184, 0, "17,179.9"},
        {"ptp", 17179869184, 0, "17.179,9"},
        // The language groups with a comma too, which its decimal comma turns into a space.
        {"dex", 17179869184, 0, "17 179,9"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.language) + " " + std::to_string(row.bytes));
        // Chosen before the call, because the separators come from the language in use at that
        // moment.
        texts.UseLanguage(row.language);
        EXPECT_EQ(KJDocumentManager::MegabytesText(row.bytes, row.beside), QString(row.shown));
    }
    // The loop ended in another language, so this one is set again before the grouping of a plain
    // count is checked.
    texts.UseLanguage("ptp");
    EXPECT_EQ(KJDocumentManager::NumberText(65536), "65.536");
}
