// Activities whose columns keep their values in block files, opened and saved by the program.
#include "AppTestSupport.h"
#include "DocumentFiles.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataRead.h"
#include "IRepository.h"
#include "KJDocumentManager.h"
#include "KJStrings.h"
#include "ManyRunsDocument.h"
#include "ProgramWindowFixture.h"
#include "RecordedRunDocument.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

using KJTest::App;

namespace
{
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
};
} // namespace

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
                   QList<QPair<QString, int>> blockFiles;
                   many.MainXml({1, 2, 5}, &blockFiles);
                   ASSERT_EQ(blockFiles.size(), 2);
                   QStringList names{QString(), QString()};
                   for (const auto& file : blockFiles)
                       names[file.second] = file.first;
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
