// A class's activity as large as documents grow: the program saves it within the limits its reader keeps,
// and opens what it saved.
#include "AppTestSupport.h"
#include "DocumentFiles.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataRead.h"
#include "IRepository.h"
#include "ManyRunsDocument.h"
#include "ProgramWindowFixture.h"
#include "RecordedRunDocument.h"
#include "WindowTest.h"
#include "ZDataValue.h"
#include "ZDocumentLimits.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <sys/resource.h>

using KJTest::App;

namespace
{
// Raises the soft descriptor limit to the hard limit for each test and restores the old pair
// afterwards, so later tests in the same process run under the limit they expect.
class KJDocumentLimitsProgramTest : public KJTest::ProgramWindowFixture
{
protected:
    void SetUp() override
    {
        ProgramWindowFixture::SetUp();
        getrlimit(RLIMIT_NOFILE, &mOldLimit);
        // The hard limit stays as it was. A process may raise its soft limit that far without
        // privileges, and TearDown can then set the old pair again.
        rlimit raised = mOldLimit;
        raised.rlim_cur = raised.rlim_max;
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    void TearDown() override
    {
        setrlimit(RLIMIT_NOFILE, &mOldLimit);
        ProgramWindowFixture::TearDown();
    }

    // The first run of the column that did not come back with its rows, if any.
    static QString UnlessEveryRunIsWhole(KJTest::ManyRunsDocument& many, const KJTest::RunsShape& shape)
    {
        ZData::IDataMeasurement* column =
            ZData::Repository()->GetDataMeasurement(ExperimentUID(many.ColumnIds().first()));
        if (column == nullptr)
            return QStringLiteral("the column is missing");
        QList<ZData::IDataInfo*> sets;
        column->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
        // Run numbers count from 1, so slot 0 is never set: 6500 runs take 6501 slots.
        QVector<bool> seen(shape.runs + 1, false);
        for (ZData::IDataInfo* set : sets)
        {
            const int run = int(set->GetDataGroupNumber());
            ZData::IDataRead* read = set->GetDataRead();
            // The order of the tests matters: the range check keeps seen[run] inside the vector,
            // and the null check comes before GetDataSize. A run number that comes up twice fails
            // here too.
            if (set->GetDataGroup() != ZData::DataParameter::DataGroup::Run || run < 1 || run > shape.runs ||
                seen[run] || read == nullptr || int(read->GetDataSize()) != shape.rows)
                return QStringLiteral("run %1 is not the one saved").arg(run);
            seen[run] = true;
            for (int row = 0; row < shape.rows; ++row)
            {
                ZDataValue value;
                read->GetDataAtIndex(unsigned(row), value);
                // The comparison is exact, without a tolerance, because a saved number has to come
                // back as the same double.
                if (!value.IsReal() || value.GetValue() != KJTest::ManyRunsDocument::Value(run, 0, row))
                    return QStringLiteral("run %1, row %2: %3").arg(run).arg(row).arg(value.GetValue());
            }
        }
        // The search starts at 1 to pass over the unused slot. It gives -1 when every run was
        // seen, which becomes the empty string that means success; if run 2 of 3 is absent it
        // gives 2.
        const int missing = int(seen.indexOf(false, 1));
        return missing > 0 ? QStringLiteral("run %1 is missing").arg(missing) : QString();
    }

    // Counts the links under /proc/self/fd, one for each open descriptor. Reading the folder takes
    // a descriptor itself, which cancels out when two counts are subtracted. The System filter is
    // needed to list links to sockets and pipes, which do not resolve to a file path.
    static int OpenDescriptors()
    {
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
            .size();
    }

    // The descriptors an opened document of that shape holds, told from one of a tenth of its runs.
    static qint64 DescriptorsToOpen(KJTest::ManyRunsDocument& many, const KJTest::RunsShape& shape,
                                    const QString& path)
    {
        // For 6500 runs the trial document has 650, and the growth in descriptors is multiplied by
        // ten. Whatever an open holds regardless of the number of runs is multiplied too, so the
        // estimate errs on the high side. A failed write or open gives -1.
        const KJTest::RunsShape tenth{shape.runs / 10, shape.columns, shape.rows};
        if (!many.Write(path, tenth))
            return -1;
        App().NewDocument();
        const int before = OpenDescriptors();
        if (!App().OpenExperiment(path))
            return -1;
        const qint64 held = qint64(OpenDescriptors() - before) * 10;
        App().NewDocument();
        return held;
    }

private:
    rlimit mOldLimit{};
};
} // namespace

// Added to the estimate before it is compared with the soft limit: an estimate of 6500 needs a
// limit of at least 7500.
constexpr qint64 kSpareDescriptors = 1000;

// Runs until the saved description passes the 16 MiB that once capped every document.
TEST_F(KJDocumentLimitsProgramTest, AnActivityWhoseDescriptionPassesTheOld16MiBSavesAndReopensWhole)
{
    KAVRI_REQUIRE_WINDOW();
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QString recorded = dir.filePath(QStringLiteral("recorded.kj"));
    const QString large = dir.filePath(QStringLiteral("large.kj"));
    const QString saved = dir.filePath(QStringLiteral("saved.kj"));
    // Many runs of only two rows each, because it is the description that has to grow, not the
    // samples. To pass 16 MiB, 6500 runs must add about 2.6 kB each.
    const KJTest::RunsShape shape{6500, 1, 2};
    auto recorder = std::make_unique<KJTest::RecordedRunDocument>();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   ASSERT_TRUE(recorder->Save(window, recorded)) << recorder->Problem().toStdString();
                   KJTest::ManyRunsDocument many(recorded);
                   ASSERT_TRUE(many.IsValid()) << many.Problem().toStdString();
                   // Where every block file holds a descriptor, the document needs more than a process may
                   // have here.
                   const qint64 descriptors = DescriptorsToOpen(many, shape, dir.filePath("tenth.kj"));
                   ASSERT_GE(descriptors, 0);
                   rlimit limit{};
                   getrlimit(RLIMIT_NOFILE, &limit);
                   if (descriptors + kSpareDescriptors > qint64(limit.rlim_cur))
                       GTEST_SKIP() << "the opened document would hold " << descriptors
                                    << " descriptors, and this process may have " << limit.rlim_cur;
                   ASSERT_TRUE(many.Write(large, shape)) << many.Problem().toStdString();
                   // Made after the trial document, so only message boxes from the large
                   // document's opens and save count in the check at the end.
                   KJTest::MessageBoxCatcher catcher;
                   ASSERT_TRUE(App().OpenExperiment(large));
                   ASSERT_TRUE(App().SaveExperiment(saved));
                   const QByteArray description = KJTest::MainXmlOf(saved);
                   // Without this check the test could pass on a description too small to reach
                   // the limit it is about.
                   ASSERT_GT(quint64(description.size()), ZDocumentLimits::kMainFileBaseSize);
                   RecordProperty("SavedMainXmlBytes", int(description.size()));

                   // Starts a new activity so that the runs compared below come from the saved
                   // file and not from the large document still loaded.
                   App().NewDocument();
                   ASSERT_TRUE(App().OpenExperiment(saved));
                   EXPECT_EQ(UnlessEveryRunIsWhole(many, shape).toStdString(), "");
                   EXPECT_TRUE(catcher.boxes.isEmpty());
               });
}
