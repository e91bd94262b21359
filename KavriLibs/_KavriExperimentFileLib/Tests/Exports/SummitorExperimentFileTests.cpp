/*
 * Tests the export of an activity to a Summitor archive: the default workspace XML, the archive's
 * entries, refused references, an empty target and a save killed midway. SummitorWithReference
 * plants one extra file name in the workspace, so a test can choose which file the writer must
 * gather. References are relative to the staging folder that ZModuleInstance keeps for the whole
 * process, so files have to be staged before CreateFile runs. The finished archives are read back
 * and compared with the staged bytes or with a reference export.
 */
#include "ExportTestSupport.h"
#include "FileException.h"
#include "SummitorExperimentFile.h"
#include "ZArchiveReader.h"
#include "ZAppDocumentManager.h"
#include "ZModuleInstance.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QDomElement>
#include <QJsonArray>

#include <algorithm>

using namespace ExportTest;

namespace
{
const QString kTimeInput = QStringLiteral("{33128559-324b-4f2b-a1e8-0ff9876ec1b9}");
const QString kPositionInput = QStringLiteral("{57c05ca9-802b-4d39-9323-8b9946387ac0}");

// Lists direct child elements in document order, so comparing the result checks the order as well
// as the presence of elements; text and comments between them are skipped.
QStringList SummitorChildNames(const QDomElement& element)
{
    QStringList names;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        names << child.tagName();
    return names;
}

// The writer with one more file named in its workspace, as a video or a stray reference would be.
class SummitorWithReference : public SummitorExperimentFile
{
public:
    SummitorWithReference(const QString& target, const QString& reference)
        : SummitorExperimentFile(target), mReference(reference)
    {
    }
    void WriteDefaultXML(QDomDocument& document) override
    {
        // The base must run first, since it creates the root and the first child, Workspace, to
        // which the clip is appended.
        SummitorExperimentFile::WriteDefaultXML(document);
        QDomElement clip = document.createElement(QStringLiteral("Clip"));
        clip.setAttribute(QStringLiteral("FileName"), mReference);
        document.documentElement().firstChildElement().appendChild(clip);
    }

private:
    QString mReference;
};

class SummitorExportTest : public ExportFixture
{
protected:
    // Records a run of five values and then one of four from the same sensor. It returns void
    // because the ASSERT macros leave a function with a plain return.
    void RecordTwoRuns()
    {
        cart = PlugSensor(kCartPositionSensor);
        ASSERT_NE(cart, nullptr);
        ASSERT_TRUE(RecordRun({{kCartPositionSensor, KavriSensorTest::Records16({3, 9, 27, 81, 243})}}));
        ASSERT_TRUE(RecordRun({{kCartPositionSensor, KavriSensorTest::Records16({5, 25, 125, 625})}}));
    }

    static QString Staged(const QString& relative)
    {
        return ZModuleInstance::GetAbsoluteStagingFilePath(relative);
    }

    // Null until RecordTwoRuns has plugged the sensor in.
    KavriSensor* cart = nullptr;
};
} // namespace

TEST(SummitorDefaultWorkspaceTest, HoldsOnlyTheWorkspaceGraphingTheActivitysPositionAgainstTime)
{
    // An empty target is enough here, because WriteDefaultXML only fills the document and
    // CreateFile is not called.
    SummitorExperimentFile file{QString()};
    QDomDocument document;
    file.WriteDefaultXML(document);
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), "LedgraExperiment");
    EXPECT_EQ(SummitorChildNames(root), QStringList{"Workspace"});
    // A missing element anywhere in this chain gives a null QDomElement whose attributes read as
    // empty, so a wrong structure fails the comparisons below instead of crashing.
    const QDomElement plot = root.firstChildElement("Workspace")
                                 .firstChildElement("Workbook")
                                 .firstChildElement("WorkbookPage")
                                 .firstChildElement("WorkbookItem")
                                 .firstChildElement("SMLineGraph")
                                 .firstChildElement("LineGraphPlotAreaElement");
    const QDomElement area = plot.firstChildElement("ZPlotArea");
    const QDomElement time = area.firstChildElement("ZLinearAxis").firstChildElement("BundleInput");
    EXPECT_EQ(time.attribute("BundleMeasID"), kTimeInput);
    EXPECT_EQ(time.attribute("BundleIndex"), "0");
    const QDomElement set = area.firstChildElement("ZPlotAreaRenderSet").firstChildElement("ZRenderSet");
    // The position is the second BundleInput of the render set's axis, so the order of the two
    // inputs matters.
    const QDomElement position = set.firstChildElement("ZLinearAxis")
                                     .firstChildElement("BundleInput")
                                     .nextSiblingElement("BundleInput");
    EXPECT_EQ(position.attribute("BundleMeasID"), kPositionInput);
    EXPECT_EQ(position.firstChildElement("DataAdapter").attribute("ConverterBaseUnit"), "1280");
    const QString legend = plot.firstChildElement("LineGraphLegendElement")
                               .firstChildElement("LineGraphLegendDataSourceHeaderElement")
                               .attribute("LGLDSHDataSourceIdentifier");
    EXPECT_EQ(legend, "{ddc126d9-bc2e-4db8-8740-34cae17d9066}");
    // The legend row and the render set must carry the same identifier, so this compares them with
    // each other and not with a second literal.
    EXPECT_EQ(set.firstChildElement("ZRSNonDataSelectorProvidedInputs").attribute("EUID"), legend);
}

TEST_F(SummitorExportTest, TheArchiveHoldsItsOwnMainXmlThenEveryNamedFileAndLeavesTheStagedOneAlone)
{
    RecordTwoRuns();
    // The staged main.xml has a different root element, which shows whether the writer generates
    // its own main.xml or copies this one, and whether it overwrites the staged file.
    ASSERT_TRUE(KavriTest::WriteBytes(Staged("main.xml"), "<KinejumpExperiment/>"));
    // These 4096 equal bytes would deflate very well, so finding them stored later proves that the
    // method was not chosen by size gained.
    ASSERT_TRUE(KavriTest::WriteBytes(Staged("videos/clip.mov"), QByteArray(4096, 'v')));

    SummitorWithReference file(Target("activity.smt"), QStringLiteral("videos/clip.mov"));
    ASSERT_TRUE(file.CreateFile());
    EXPECT_EQ(KavriTest::ReadBytes(Staged("main.xml")), QByteArray("<KinejumpExperiment/>"));

    const QVector<KavriTest::OracleEntry> entries = KavriTest::ReadWithZipfile(Target("activity.smt"));
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries[0].name, "main.xml");
    // In a ZIP archive method 8 is deflate and method 0 is stored without compression.
    EXPECT_EQ(entries[0].method, 8);
    EXPECT_TRUE(entries[0].content.startsWith("<LedgraExperiment")) << "no declaration";
    QDomDocument xml;
    ASSERT_TRUE(xml.setContent(entries[0].content));
    const QDomElement root = xml.documentElement();
    // WriteDefaultXML alone yields just the Workspace; CreateFile has to add the other six
    // elements in this order.
    EXPECT_EQ(SummitorChildNames(root),
              (QStringList{"Workspace", "Header", "NameFactory", "AVDeviceEnumerator", "Hardware",
                           "DataRepository", "ExperimentControl"}));
    EXPECT_EQ(SummitorChildNames(root.firstChildElement("DataRepository")).last(), "CalculationManager");
    EXPECT_FALSE(root.firstChildElement("AVDeviceEnumerator").hasChildNodes());
    const QDomElement header = root.firstChildElement("Header");
    // Reading a missing attribute also gives an empty string, so its presence needs a check of its
    // own.
    EXPECT_TRUE(header.hasAttribute("ImportedFileName"));
    EXPECT_EQ(header.attribute("ImportedFileName"), QString());
    EXPECT_EQ(header.attribute("Version"), "1.0");

    QStringList references;
    ZAppDocumentManager::FindAllFileReferences(root, references);
    ASSERT_GE(references.size(), 3) << "the runs' data files and the clip";
    // This is an ASSERT because the loop reads entries[i + 1]: three references need four entries,
    // with main.xml at index 0.
    ASSERT_EQ(entries.size(), references.size() + 1);
    for (int i = 0; i < references.size(); ++i)
    {
        // Entries have to follow the order in which the references are found in the XML.
        EXPECT_EQ(entries[i + 1].name, references[i]);
        EXPECT_EQ(entries[i + 1].content, KavriTest::ReadBytes(Staged(references[i])))
            << references[i].toStdString();
        // Data files shorter than five bytes are left out, so the test demands no particular
        // method for them.
        if (references[i].startsWith("data/") && entries[i + 1].content.size() >= 5)
        {
            EXPECT_EQ(entries[i + 1].method, 8) << references[i].toStdString();
        }
    }
    const auto clip =
        std::find_if(entries.begin(), entries.end(),
                     [](const KavriTest::OracleEntry& e) { return e.name == "videos/clip.mov"; });
    ASSERT_NE(clip, entries.end());
    EXPECT_EQ(clip->method, 0) << "videos are stored";

    const QJsonObject report = InspectArchive(Target("activity.smt"));
    // The default of -1 makes an absent result fail, where the usual default of 0 would pass as
    // success.
    EXPECT_EQ(report.value("xmllint").toObject().value("main.xml").toInt(-1), 0);

    // A second export replaces the first and writes the same text.
    SummitorWithReference again(Target("activity.smt"), QStringLiteral("videos/clip.mov"));
    ASSERT_TRUE(again.CreateFile());
    const QVector<KavriTest::OracleEntry> second = KavriTest::ReadWithZipfile(Target("activity.smt"));
    ASSERT_FALSE(second.isEmpty());
    // A value made afresh on each export, such as a random identifier or the current time, would
    // make these two texts differ.
    EXPECT_EQ(second[0].content, entries[0].content);
}

TEST_F(SummitorExportTest, AReferenceOutsideTheStagingFoldersOrMissingFailsAndKeepsTheOldFile)
{
    ASSERT_TRUE(KavriTest::WriteBytes(Staged("main.xml"), "<KinejumpExperiment/>"));
    ASSERT_TRUE(KavriTest::WriteBytes(output.path() + "/secret.txt", "secret"));
    const QByteArray old = "the previous export";
    // The cases are a climb out of the staging folder, an absolute path, a climb behind a valid
    // prefix (data/../../secret.txt comes down to ../secret.txt), the name the archive keeps for
    // its own XML, and a file that does not exist. The main.xml staged above exists, so its
    // refusal cannot come from a missing file.
    for (const QString& reference : {QStringLiteral("../secret.txt"), output.path() + "/secret.txt",
                                     QStringLiteral("data/../../secret.txt"), QStringLiteral("main.xml"),
                                     QStringLiteral("data/missing.tmp")})
    {
        SCOPED_TRACE(reference.toStdString());
        // The old export is written anew for each case, so damage done by one reference cannot
        // carry over to the next.
        ASSERT_TRUE(KavriTest::WriteBytes(Target("old.smt"), old));
        KavriTest::ArchiveLogCapture log;
        SummitorWithReference file(Target("old.smt"), reference);
        EXPECT_FALSE(file.CreateFile());
        EXPECT_EQ(KavriTest::ReadBytes(Target("old.smt")), old);
        EXPECT_TRUE(log.Contains("SummitorExperimentFile::CreateFile"));
    }
    // Listing the whole folder also catches a temporary file left behind by a failed export.
    EXPECT_EQ(KavriTest::TreeOf(output.path()), (QStringList{"old.smt", "secret.txt"}));
}

TEST_F(SummitorExportTest, AnEmptyTargetWritesNothing)
{
    SummitorExperimentFile file{QString()};
    EXPECT_FALSE(file.CreateFile());
    EXPECT_TRUE(KavriTest::TreeOf(output.path()).isEmpty());
}

TEST(SummitorKilledExportTest, AnExportKilledAtAnyPointLeavesTheOldFileOrTheCompleteNewOne)
{
    QTemporaryDir staging;
    QTemporaryDir out;
    ASSERT_TRUE(staging.isValid() && out.isValid());
    // There is no fixture here, so the staging path is set by hand, and its subfolders must exist
    // before data/big.tmp is written.
    ZModuleInstance::SetExperimentStagingPath(QDir(staging.path()));
    ZModuleInstance::CreateStagingSubDirectories();
    // Two mebibytes of random data, filled as 524288 words of four bytes, hardly compress, which
    // keeps the save long enough to be interrupted. The fixed seed gives the same bytes on every
    // run.
    QByteArray noise(2 << 20, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    ASSERT_TRUE(KavriTest::WriteBytes(staging.path() + "/data/big.tmp", noise));
    const QString target = out.path() + "/activity.smt";
    const auto save = [&](const QString& path)
    {
        SummitorWithReference file(path, QStringLiteral("data/big.tmp"));
        return file.CreateFile();
    };
    ASSERT_TRUE(save(out.path() + "/reference.smt"));
    // Entries carry the time they were written, so a new archive is told by its entries.
    const auto entriesOf = [](const QByteArray& archive)
    {
        QList<QPair<QString, QByteArray>> entries;
        try
        {
            ZArchiveReader reader;
            reader.OpenData(archive);
            for (int i = 0; i < reader.GetEntryCount(); ++i)
                entries.append({reader.GetEntryName(i), reader.ReadEntry(i)});
        }
        catch (const FileException&)
        {
            // Entries read before the error are dropped, so a damaged archive compares as empty
            // and cannot equal the expected two entries.
            entries.clear();
        }
        return entries;
    };
    const auto expected = entriesOf(KavriTest::ReadBytes(out.path() + "/reference.smt"));
    // The two entries are main.xml and data/big.tmp.
    ASSERT_EQ(expected.size(), 2);

    QElapsedTimer clock;
    clock.start();
    // A full save is timed in a child process, so the measured span includes the cost of starting
    // one.
    ASSERT_EQ(KavriTest::RunInChild([&] { return save(out.path() + "/timing.smt") ? 0 : 1; }), 0);
    // Nanoseconds become microseconds, with a floor of 1000: 45000000 ns gives 45000, and 200000
    // ns gives 1000 instead of 200.
    const qint64 span = qMax<qint64>(clock.nsecsElapsed() / 1000, 1000);

    const KavriTest::KilledSaves killed = KavriTest::KillSavesMidway(
        [&] { return save(target); }, target, "the previous export",
        [&](const QByteArray& found) { return entriesOf(found) == expected; }, span, 20);
    EXPECT_EQ(killed.broken, QStringList());
    // Both outcomes must occur. If every kill fell on the same side of the replacement, the empty
    // list of broken files would prove little.
    EXPECT_GT(killed.keptOld, 0);
    EXPECT_GT(killed.foundNew, 0);
}
