// The documents of many runs that tests and benchmarks write, opened by the program.
#include "AppTestSupport.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataRead.h"
#include "IRepository.h"
#include "ManyRunsDocument.h"
#include "ProgramWindowFixture.h"
#include "RecordedRunDocument.h"
#include "ZDataValue.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

using KJTest::App;

namespace
{
// The comparison returns text instead of asserting, so one expectation in the test reports the
// first mismatch together with the shape being tried.
class KJManyRunsDocumentTest : public KJTest::ProgramWindowFixture
{
protected:
    // The first difference between the runs of the opened document and those of `shape`, if any.
    static QString UnlessEveryRunOpened(KJTest::ManyRunsDocument& many, const KJTest::RunsShape& shape)
    {
        // Columns are positions in ColumnIds(), and at() needs a valid index, so firstColumn +
        // columns may not exceed the number of ids.
        for (int column = shape.firstColumn; column < shape.firstColumn + shape.columns; ++column)
        {
            const QString id = many.ColumnIds().at(column);
            ZData::IDataMeasurement* measurement = ZData::Repository()->GetDataMeasurement(ExperimentUID(id));
            if (measurement == nullptr)
                return QStringLiteral("column %1 is missing").arg(id);
            QList<ZData::IDataInfo*> sets;
            measurement->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
            // One slot more than there are runs lets a run number serve as the index: 40 runs give
            // 41 slots, of which 1 to 40 are used and 0 stays null.
            QVector<ZData::IDataInfo*> runs(shape.runs + 1, nullptr);
            for (ZData::IDataInfo* set : sets)
            {
                const int run = int(set->GetDataGroupNumber());
                // The range is tested before runs[run] is read, which keeps the index inside the
                // vector. With 25 runs, a set numbered 0 or 26 is refused here, as is a second set
                // with a number already taken.
                if (set->GetDataGroup() != ZData::DataParameter::DataGroup::Run || run < 1 ||
                    run > shape.runs || runs[run] != nullptr)
                    return QStringLiteral("column %1 holds an unexpected set of run %2").arg(column).arg(run);
                runs[run] = set;
            }
            // The pass above refuses surplus and duplicate sets; this one finds the gaps, so
            // together they demand exactly one set for each run.
            for (int run = 1; run <= shape.runs; ++run)
            {
                ZData::IDataInfo* set = runs[run];
                ZData::IDataRead* read = set != nullptr ? set->GetDataRead() : nullptr;
                if (read == nullptr)
                    return QStringLiteral("column %1 lacks run %2").arg(column).arg(run);
                if (set->GetName() != many.RunName(run))
                    return QStringLiteral("run %1 is named '%2'").arg(run).arg(set->GetName());
                if (int(read->GetDataSize()) != shape.rows)
                    return QStringLiteral("column %1, run %2: %3 rows")
                        .arg(column)
                        .arg(run)
                        .arg(read->GetDataSize());
                // With no rows expected this loop does nothing, and the size check above is the
                // whole test of the run's data.
                for (int row = 0; row < shape.rows; ++row)
                {
                    ZDataValue value;
                    read->GetDataAtIndex(unsigned(row), value);
                    // Values are compared without a tolerance, so writing and opening must bring
                    // back the very number that Value() gives.
                    if (!value.IsReal() ||
                        value.GetValue() != KJTest::ManyRunsDocument::Value(run, column, row))
                        return QStringLiteral("column %1, run %2, row %3: %4")
                            .arg(column)
                            .arg(run)
                            .arg(row)
                            .arg(value.GetValue());
                }
            }
        }
        // A null string stands for "no difference"; toStdString() turns it into the empty text
        // that the test expects.
        return QString();
    }
};
} // namespace

TEST_F(KJManyRunsDocumentTest, EveryRunOfEveryColumnOpensWithItsRows)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QString recorded = dir.filePath(QStringLiteral("recorded.kj"));
    auto recorder = std::make_unique<KJTest::RecordedRunDocument>();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   // An ASSERT_ macro returns from the lambda only. The recorded document must be
                   // saved before ManyRunsDocument is built from its path.
                   ASSERT_TRUE(recorder->Save(window, recorded)) << recorder->Problem().toStdString();
                   KJTest::ManyRunsDocument many(recorded);
                   ASSERT_TRUE(many.IsValid()) << many.Problem().toStdString();
                   ASSERT_GE(many.ColumnIds().size(), 4) << "position, velocity, acceleration and more";
                   ASSERT_FALSE(many.RunName(7).isEmpty());
                   const KJTest::RunsShape shapes[] = {{1, 1, 201}, {40, 3, 7}, {25, 1, 0}, {30, 2, 5, 2}};
                   for (const KJTest::RunsShape& shape : shapes)
                   {
                       SCOPED_TRACE(QStringLiteral("%1 runs of %2 columns from the %3th of %4 rows")
                                        .arg(shape.runs)
                                        .arg(shape.columns)
                                        .arg(shape.firstColumn)
                                        .arg(shape.rows)
                                        .toStdString());
                       // The name is made of the run count and the first column, so a new shape
                       // needs a different pair to get a file of its own.
                       const QString document = dir.filePath(
                           QStringLiteral("runs%1-%2.kj").arg(shape.runs).arg(shape.firstColumn));
                       ASSERT_TRUE(many.Write(document, shape)) << many.Problem().toStdString();
                       // The comparison reads the global repository, not the file, so the document
                       // has to be opened before it.
                       ASSERT_TRUE(App().OpenExperiment(document));
                       // A mismatch still lets the remaining shapes run, whereas a failed write or
                       // open ends the loop.
                       EXPECT_EQ(UnlessEveryRunOpened(many, shape).toStdString(), "");
                   }
               });
}
