/*
 * Records runs from a simulated cart sensor, saves them through a KJDocumentManager and opens the
 * files again, comparing samples, main XML and archive entries with what was recorded or staged.
 * The tests share the fixture's store, repository and recording control: recording fills a column,
 * SaveExperiment writes it to an archive, and OpenExperiment brings it back. Opening a document or
 * starting a new one replaces the recorded objects, so a column is kept by its ExperimentUID and
 * looked up again afterwards. The journal test also registers a workspace, so that its saves
 * include the main window's part.
 */
#include "DocumentFiles.h"
#include "Exports/ExportTestSupport.h"
#include "IWorkspace.h"
#include "KJDocumentManager.h"
#include "KJWorkspaceElement.h"
#include "ZAppDocumentModel.h"
#include "ZModuleInstance.h"
#include "ZSnapshotManager.h"
#include "ZStorageCacheBase.h"

#include <QColor>
#include <QDateTime>
#include <QDomDocument>
#include <QPixmap>
#include <QSet>
#include <QTemporaryDir>

namespace
{
// A run recorded over the simulated cart, in the application's store, whose folders lie in the test's.
class KJDocumentRoundTripTest : public ExportTest::ExportFixture
{
protected:
    // The data home is redirected before the base fixture and the store are set up, so that
    // folders they derive from it lie in the temporary one. The control is inherited from the base
    // fixture, so it is handed to the document model only after that fixture's SetUp.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        mOldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        ExportFixture::SetUp();
        ZAppDocumentModel::SetResetSubsystems(control, nullptr);
        store.reset(KJDocumentManager::Create(nullptr, nullptr));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the store goes while the subsystems it works with still exist,
        // and the document model drops its pointer to the control before the base fixture is torn
        // down.
        store.reset();
        ZAppDocumentModel::SetResetSubsystems(nullptr, nullptr);
        ExportFixture::TearDown();
        // A variable that was unset comes back empty, which the XDG convention treats the same
        // way.
        qputenv("XDG_DATA_HOME", mOldDataHome);
    }

    // The values of the column's first run.
    static std::vector<double> FirstRun(ZSensorMeasurement* column)
    {
        // Entries that are not a ZDataSet are passed over, and the loop ends after the first that
        // is. A column without one gives an empty vector, so callers check the size before
        // comparing. The column itself must not be null.
        std::vector<double> values;
        QList<ZData::IDataInfo*> sets;
        column->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
        for (ZData::IDataInfo* info : sets)
            if (auto* set = dynamic_cast<ZDataSet*>(info))
            {
                for (unsigned int i = 0; i < set->GetDataSizeFullAccess(); ++i)
                {
                    ZDataValue value;
                    set->GetDataAtIndexFullAccess(i, value);
                    values.push_back(value.GetValue());
                }
                break;
            }
        return values;
    }

    // As a member it is made before SetUp and removed after TearDown, so the folder exists for as
    // long as the store uses it.
    QTemporaryDir home;
    std::unique_ptr<KJDocumentManager> store;

private:
    QByteArray mOldDataHome;
};

// The main window's part of a document: a journal that lists the snapshots a second time.
class JournalWorkspace : public IWorkspace
{
public:
    // Registers itself as the one workspace for its lifetime, so it must be in scope while the
    // store saves. The destructor leaves no workspace registered and does not bring back an
    // earlier one.
    JournalWorkspace() { sInstance = this; }
    ~JournalWorkspace() override { sInstance = nullptr; }
    void Save(QDomElement& element) override { KJWorkspaceElement::Save(element, nullptr); }
    void TaskStarted(ZProgressTask*) override {}
    void TaskCompleted(ZProgressTask*) override {}
    void TaskUpdated(ZProgressTask*) override {}
};
} // namespace

TEST_F(KJDocumentRoundTripTest, ARecordedRunSavedAndOpenedAgainKeepsItsSamples)
{
    KavriSensor* cart = PlugSensor(ExportTest::kCartPositionSensor);
    ASSERT_NE(cart, nullptr);
    std::vector<int> counts;
    // Gives 40, 93, 146 and so on up to 1047. All values differ, so a lost or swapped sample
    // shows; the mask keeps counts within 15 bits and changes nothing at this length.
    for (int i = 0; i < 20; ++i)
        counts.push_back((40 + 53 * i) & 0x7FFF);
    ASSERT_TRUE(RecordRun({{ExportTest::kCartPositionSensor, KavriSensorTest::Records16(counts)}}));
    KavriMeasurement* position = cart->FindMeasurement(1);
    ASSERT_NE(position, nullptr);
    const ExperimentUID id = position->GetEUID();
    const std::vector<double> recorded = FirstRun(Column(cart, 1));
    // Every count must have become a sample. Otherwise a loss while recording would go unnoticed,
    // as both sides of the later comparison would be equally short.
    ASSERT_EQ(recorded.size(), counts.size());

    const QString target = output.path() + QStringLiteral("/run.kj");
    int error = -1;
    ASSERT_TRUE(store->SaveExperiment(target, error)) << error;
    // Keeps a copy of the document when the variable names a folder. An existing copy stays,
    // because QFile::copy does not overwrite.
    if (qEnvironmentVariableIsSet("KAVRI_SEED_FOLDER"))
        QFile::copy(target, qEnvironmentVariable("KAVRI_SEED_FOLDER") + QStringLiteral("/recorded_run.kj"));

    // A new activity forgets the run; opening the document brings it back from the archive.
    store->NewDocument();
    // Shows that the run has left the repository, so the values read below can only come from the
    // file.
    EXPECT_EQ(repo->FindDataSource(id), nullptr);
    ASSERT_TRUE(store->OpenExperiment(target, error)) << error;
    auto* reopened = dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(id));
    ASSERT_NE(reopened, nullptr);
    const std::vector<double> values = FirstRun(reopened);
    ASSERT_EQ(values.size(), recorded.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_DOUBLE_EQ(values[i], recorded[i]) << i;
}

TEST_F(KJDocumentRoundTripTest, ARecordedRunHasItsSymbolAtOnceAndItsDocumentSavesAlikeAtEveryCycle)
{
    KavriSensor* cart = PlugSensor(ExportTest::kCartPositionSensor);
    ASSERT_NE(cart, nullptr);
    ASSERT_TRUE(
        RecordRun({{ExportTest::kCartPositionSensor, KavriSensorTest::Records16({40, 93, 146, 199})}}));
    QList<ZData::IDataInfo*> sets;
    Column(cart, 1)->GetDataSetList(sets, ZData::DataSetFilter::NotAutoSet);
    ASSERT_FALSE(sets.isEmpty());
    auto* run = dynamic_cast<ZDataSet*>(sets.first());
    ASSERT_NE(run, nullptr);
    // Taken as the run was made: no view has drawn it, and none must for the saved document to hold it.
    EXPECT_TRUE(run->HasDataSetSymbol());

    int error = -1;
    QStringList saves;
    // Each save after the first is made from the document just opened: save0 holds the recorded
    // state, save1 what came back from save0, and save2 what came back from save1. Only the last
    // two are compared, as both come from an opened document.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        saves << output.path() + QStringLiteral("/save%1.kj").arg(cycle);
        ASSERT_TRUE(store->SaveExperiment(saves.last(), error)) << error;
        ASSERT_TRUE(store->OpenExperiment(saves.last(), error)) << error;
    }
    const QString first = KJTest::WithoutIdentities(KJTest::MainXmlOf(saves[1]));
    EXPECT_EQ(first.toStdString(), KJTest::WithoutIdentities(KJTest::MainXmlOf(saves[2])).toStdString());
    // Two saves that both lacked the symbol would also be equal, so its presence is checked
    // separately.
    EXPECT_TRUE(first.contains(QStringLiteral("<DataSymbol Shape=")));
}

// Each file a saved document holds is there once, however many elements name it, and of a block file only
// the records the document counts, also when it is saved while the run still records.
TEST_F(KJDocumentRoundTripTest, ASavedDocumentHoldsEachFileOnceAndOfABlockFileOnlyItsRecords)
{
    JournalWorkspace workspace;
    ZSnapshotManager* journal = SnapshotManager();
    // The journal is reached through a global function and outlives the test, so it is cleared
    // here and again at the end.
    journal->ClearSnapshots();
    for (int i = 0; i < 3; ++i)
    {
        QPixmap picture(16, 12);
        // The red part is 0, 80 and 160, so the three images differ and a mix-up between their
        // files would show.
        picture.fill(QColor(80 * i, 40, 200));
        ASSERT_TRUE(journal->AddSnapshot(picture, QStringLiteral("Ann"), QDateTime::currentDateTime()));
    }
    KavriSensor* cart = PlugSensor(ExportTest::kCartPositionSensor);
    ASSERT_NE(cart, nullptr);
    const ExperimentUID id = cart->FindMeasurement(1)->GetEUID();
    // Queues one batch of counts and polls for it. The arguments continue one series: feed(0, 20)
    // ends at 1047, and feed(20, 30) goes on from 1100 to 2637.
    const auto feed = [&](int first, int count)
    {
        std::vector<int> counts;
        for (int i = first; i < first + count; ++i)
            counts.push_back((40 + 53 * i) & 0x7FFF);
        interfaces[ExportTest::kCartPositionSensor]->pending << KavriSensorTest::Records16(counts);
        for (int poll = 0; poll < 4; ++poll)
            hardware->PollForData();
    };
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    feed(0, 20);
    int error = -1;
    const QString during = Target(QStringLiteral("during.kj"));
    ASSERT_TRUE(store->SaveExperiment(during, error)) << error;
    // Read before any further poll, so these are the samples the save has just counted.
    const std::vector<double> savedDuring = FirstRun(Column(cart, 1));
    ASSERT_FALSE(savedDuring.empty());
    feed(20, 30);
    control->StopActivity();
    const QString after = Target(QStringLiteral("after.kj"));
    ASSERT_TRUE(store->SaveExperiment(after, error)) << error;

    const QString staging = ZModuleInstance::GetExperimentStagingPath().absolutePath();
    for (const QString& path : {during, after})
    {
        SCOPED_TRACE(qPrintable(path));
        QHash<QString, QByteArray> entries;
        for (const KavriTest::OracleEntry& entry : KavriTest::ReadWithZipfile(path))
        {
            // The reader gives a list, so a name stored twice is still visible here; the hash
            // alone would hide it.
            EXPECT_FALSE(entries.contains(entry.name)) << qPrintable(entry.name);
            entries.insert(entry.name, entry.content);
        }
        QDomDocument xml;
        ASSERT_TRUE(xml.setContent(entries.value(QStringLiteral("main.xml"))));
        int blockFiles = 0;
        int images = 0;
        // The callback runs for each reference, not for each file, so an image named by two
        // elements is counted and compared twice.
        ZAppDocumentManager::ForEachFileReference(
            xml.documentElement(),
            [&](const QDomElement& element, const QString& name)
            {
                const QByteArray staged = KavriTest::ReadBytes(staging + QLatin1Char('/') + name);
                if (name.startsWith(QLatin1String("images/")))
                {
                    ++images;
                    EXPECT_EQ(entries.value(name), staged) << qPrintable(name);
                    return;
                }
                ++blockFiles;
                const int records = element.attribute(QStringLiteral("DataCacheDataSize")).toInt();
                // A block file is expected to hold one entry for each record, and a single entry
                // when there are no records. The staged file of during.kj has grown since that
                // save, so only its first bytes are compared: 20 records mean 20 times the entry
                // size.
                const int bytes = qMax(records, 1) * int(ZStorageCacheBase::kNumberEntrySize);
                EXPECT_EQ(entries.value(name), staged.left(bytes)) << qPrintable(name);
            });
        EXPECT_GT(blockFiles, 0);
        // Three snapshots, each named by the snapshot manager and by the journal, make six
        // references to three stored files.
        EXPECT_EQ(images, 6) << "each snapshot is named twice";
        EXPECT_EQ(entries.keys().filter(QStringLiteral("images/")).size(), 3);
    }

    // The document saved while the run recorded opens with the samples it counted.
    store->NewDocument();
    ASSERT_TRUE(store->OpenExperiment(during, error)) << error;
    auto* reopened = dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(id));
    ASSERT_NE(reopened, nullptr);
    // The 30 counts fed after this save must not appear, although the staged file held them by the
    // time recording stopped.
    EXPECT_EQ(FirstRun(reopened), savedDuring);
    journal->ClearSnapshots();
}
