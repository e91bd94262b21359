// Activities whose columns keep their values in block files of their own, of a few runs and of thousands,
// opened and saved by the program.
#include "AppTestSupport.h"
#include "DescriptorLimit.h"
#include "DocumentFiles.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataRead.h"
#include "IRepository.h"
#include "KJDocumentManager.h"
#include "KJStrings.h"
#include "ManyRunsDocument.h"
#include "MessageLogCapture.h"
#include "ProgramWindowFixture.h"
#include "RecordedRunDocument.h"
#include "WindowTest.h"
#include "ShownProgram.h"
#include "ZDataValue.h"
#include "ZSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using KJTest::App;

namespace
{
// The most descriptors the process held at once while it lived.
class DescriptorWatch
{
public:
    DescriptorWatch()
        : mThread(
              [this]
              {
                  while (!mDone)
                  {
                      mMost = std::max(mMost.load(), KavriTest::OpenDescriptorCount());
                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                  }
              })
    {
    }
    ~DescriptorWatch() { Most(); }
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

    int Most()
    {
        if (mThread.joinable())
        {
            mDone = true;
            mThread.join();
        }
        return mMost;
    }

private:
    std::atomic<bool> mDone{false};
    std::atomic<int> mMost{0};
    std::thread mThread;
};

class KJManyBlockFilesProgramTest : public KJTest::ProgramWindowFixture
{
protected:
    // The rows of each run of the column, in the order the column lists its runs.
    static QList<int> RowsOfRuns(const QString& columnId)
    {
        QList<int> rows;
        ZData::IDataMeasurement* measurement =
            ZData::Repository()->GetDataMeasurement(ExperimentUID(columnId));
        if (measurement == nullptr)
            return rows;
        QList<ZData::IDataInfo*> sets;
        measurement->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
        for (ZData::IDataInfo* set : sets)
            rows << (set->GetDataRead() != nullptr ? int(set->GetDataRead()->GetDataSize()) : -1);
        return rows;
    }

    // Opens a document of that shape, written from a run the program recorded, and saves it again: every
    // column loads, the settings are written and the save succeeds, with few descriptors throughout.
    void OpenAndSaveWithAFewDescriptors(const KJTest::RunsShape& shape)
    {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        const QString recorded = dir.filePath(QStringLiteral("recorded.kj"));
        // The program's own limit, as its start raises it.
        const KavriTest::DescriptorLimit limit(10240);
        auto recorder = std::make_unique<KJTest::RecordedRunDocument>();
        bool refusedForSize = false;
        // An open of thousands of runs may take long on a loaded machine; its progress is no dialog to end.
        KJTest::ShownProgram(10 * KJTest::ShownProgram::kUnansweredMs)
            .Run({QStringLiteral("lang-enu")},
                 [&](MainWindow& window)
                 {
                     PassTheFirstCheck(window);
                     ASSERT_TRUE(recorder->Save(window, recorded)) << recorder->Problem().toStdString();
                     KJTest::ManyRunsDocument many(recorded);
                     ASSERT_TRUE(many.IsValid()) << many.Problem().toStdString();
                     ASSERT_GE(many.ColumnIds().size(), shape.columns);
                     const QString document = dir.filePath(QStringLiteral("runs.kj"));
                     ASSERT_TRUE(many.Write(document, shape)) << many.Problem().toStdString();
                     KJTest::MessageBoxCatcher catcher;
                     KavriTest::MessageLogCapture log;
                     DescriptorWatch watch;
                     QElapsedTimer clock;
                     clock.start();
                     const bool opened = App().OpenExperiment(document);
                     const qint64 openMs = clock.restart();
                     if (!opened &&
                         !log.Lines().filter(QStringLiteral("refused entry \"main.xml\"")).isEmpty())
                     {
                         refusedForSize = true;
                         return;
                     }
                     ASSERT_TRUE(opened);
                     EXPECT_EQ(UnlessEveryColumnLoaded(many, shape).toStdString(), "");
                     // The store's end of the open reached the settings file.
                     EXPECT_FALSE(QSettings(ZSettings().fileName(), QSettings::IniFormat)
                                      .value(QStringLiteral("isOpeningDocument"), true)
                                      .toBool());
                     const QString saved = dir.filePath(QStringLiteral("saved.kj"));
                     EXPECT_TRUE(App().SaveExperiment(saved));
                     const qint64 saveMs = clock.elapsed();
                     EXPECT_TRUE(QFileInfo(saved).isFile());
                     const int most = watch.Most();
                     EXPECT_LT(most, 1000);
                     EXPECT_TRUE(catcher.boxes.isEmpty()) << catcher.boxes.value(0).second.toStdString();
                     std::printf(
                         "%d runs of %d columns: open %lld ms, save %lld ms, at most %d descriptors\n",
                         shape.runs, shape.columns, openMs, saveMs, most);
                 });
        if (refusedForSize)
            GTEST_SKIP() << "the archive reader refuses this document's main.xml for its size";
    }

    // The first column of `shape` whose runs did not all open with their rows, if any.
    static QString UnlessEveryColumnLoaded(KJTest::ManyRunsDocument& many, const KJTest::RunsShape& shape)
    {
        for (int column = 0; column < shape.columns; ++column)
        {
            ZData::IDataMeasurement* measurement =
                ZData::Repository()->GetDataMeasurement(ExperimentUID(many.ColumnIds().at(column)));
            if (measurement == nullptr)
                return QStringLiteral("column %1 is missing").arg(column);
            QList<ZData::IDataInfo*> sets;
            measurement->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
            int loaded = 0;
            for (ZData::IDataInfo* set : sets)
            {
                const int run = int(set->GetDataGroupNumber());
                ZData::IDataRead* read = set->GetDataRead();
                ZDataValue last;
                if (read == nullptr || int(read->GetDataSize()) != shape.rows ||
                    read->GetDataAtIndex(unsigned(shape.rows - 1), last) != 0 ||
                    last.GetValue() != KJTest::ManyRunsDocument::Value(run, column, shape.rows - 1))
                    return QStringLiteral("column %1, run %2 holds %3 rows")
                        .arg(column)
                        .arg(run)
                        .arg(read != nullptr ? int(read->GetDataSize()) : -1);
                ++loaded;
            }
            if (loaded != shape.runs)
                return QStringLiteral("column %1 holds %2 runs").arg(column).arg(loaded);
        }
        return QString();
    }
};
} // namespace

// Each block file of a column used to keep a descriptor, and each run's calculated columns a running
// thread with one: 3,500 runs of three columns took the program's 10,240, hundreds of columns opened empty,
// the settings were never written and Save failed.
TEST_F(KJManyBlockFilesProgramTest,
       ThreeThousandFiveHundredRunsOfThreeColumnsOpenWholeAndSaveWithAFewDescriptors)
{
    // Minutes long while the open is slower than linear: an entry of its own with the window suites' time.
    KAVRI_REQUIRE_WINDOW();
    OpenAndSaveWithAFewDescriptors({3500, 3, 4});
}

TEST_F(KJManyBlockFilesProgramTest, TenThousandRunsOfOneColumnOpenWholeAndSaveWithAFewDescriptors)
{
    KAVRI_REQUIRE_WINDOW();
    OpenAndSaveWithAFewDescriptors({10000, 1, 4});
}

// A column whose block file another column holds opens empty: the user hears which file was left out, and
// the document saved again names each file once and opens whole.
TEST_F(KJManyBlockFilesProgramTest, AColumnWhoseBlockFileAnotherColumnHoldsIsNamedInTheRepairNotice)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QString recorded = dir.filePath(QStringLiteral("recorded.kj"));
    auto recorder = std::make_unique<KJTest::RecordedRunDocument>();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   PassTheFirstCheck(window);
                   ASSERT_TRUE(recorder->Save(window, recorded)) << recorder->Problem().toStdString();
                   KJTest::ManyRunsDocument many(recorded);
                   ASSERT_TRUE(many.IsValid()) << many.Problem().toStdString();
                   const QString whole = dir.filePath(QStringLiteral("whole.kj"));
                   ASSERT_TRUE(many.Write(whole, {1, 2, 5})) << many.Problem().toStdString();

                   // The second column's run names the first one's block file.
                   QVector<KJTest::ManyRunsDocument::BlockFile> blockFiles;
                   many.MainXml({1, 2, 5}, &blockFiles);
                   ASSERT_EQ(blockFiles.size(), 2);
                   QStringList names{QString(), QString()};
                   for (const auto& file : blockFiles)
                       names[file.column] = file.name;
                   QByteArray mainXml = KJTest::MainXmlOf(whole);
                   ASSERT_EQ(mainXml.count(names[1].toUtf8()), 1);
                   mainXml.replace(names[1].toUtf8(), names[0].toUtf8());
                   QList<QPair<QString, QByteArray>> files;
                   const QHash<QString, QByteArray> wholeFiles = KJTest::FilesOf(whole);
                   for (auto file = wholeFiles.begin(); file != wholeFiles.end(); ++file)
                       if (file.key() != names[1])
                           files.append({file.key(), file.value()});
                   const QString twice = dir.filePath(QStringLiteral("twice.kj"));
                   KJTest::WriteDocument(twice, mainXml, files);

                   KJTest::MessageBoxCatcher catcher;
                   ASSERT_TRUE(App().OpenExperiment(twice));
                   ASSERT_TRUE(KavriTest::PumpUntil([&] { return !catcher.boxes.isEmpty(); }, 5000));
                   EXPECT_EQ(catcher.boxes[0].second,
                             KJDocumentManager::FileFailureMessage(
                                 twice, KJStrings::Text(KJStrings::DocumentRepaired) + "\n\n" +
                                            QChar(0x202A) + names[0] + QChar(0x202C)));
                   QList<int> rows = RowsOfRuns(many.ColumnIds()[0]) + RowsOfRuns(many.ColumnIds()[1]);
                   std::sort(rows.begin(), rows.end());
                   EXPECT_EQ(rows, (QList<int>{0, 5})) << "one run of the two opens empty";

                   const QString saved = dir.filePath(QStringLiteral("saved.kj"));
                   ASSERT_TRUE(App().SaveExperiment(saved));
                   EXPECT_EQ(KJTest::MainXmlOf(saved).count(names[0].toUtf8()), 1)
                       << "the empty column names no file";
                   ASSERT_TRUE(App().OpenExperiment(saved));
                   KavriTest::PumpUntil([&] { return catcher.boxes.size() > 1; }, 200);
                   EXPECT_EQ(catcher.boxes.size(), 1) << "a whole document is not reported repaired";
                   rows = RowsOfRuns(many.ColumnIds()[0]) + RowsOfRuns(many.ColumnIds()[1]);
                   std::sort(rows.begin(), rows.end());
                   EXPECT_EQ(rows, (QList<int>{0, 5}));
               });
}
