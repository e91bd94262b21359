// A calculated column of c=(a^2/sin(2*pi/b))-a/2 over two recorded sensor columns, end to end as the program
// computes it: the text saved to the document's scope, its calculated measurement recomputing a recorded
// run on its calculation thread until the run's set holds every row (aligning passes on the align timer,
// evaluation, the writes into the data set and the completions handled on this thread, as the program's
// main thread handles them). Beside it, over the same numbers on one thread: muparser per row, muparser's
// bulk mode, and a plain C++ loop. Runs of 10^4, 10^6 and 10^7 rows; the sides take turns in a random order
// every round; pages warm (the column is computed and each baseline run once before the timing starts).
// And the column recomputed on the AVX2 path beside the plain path.
// Every pair checks that its sides computed the same column and ends the program when not. Beside the
// pairs, the longest aligning pass of the recomputes, as the aligner times its own passes.
#include "BenchMain.h"
#include "BenchPair.h"
#include "CalcRepositoryFixture.h"
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "ZBundleAligner.h"
#include "ZCalculationMeasurement.h"
#include "ZCalculationThread.h"
#include "IDataBundlenD.h"
#include "ZDataBundle.h"
#include "ZVectorPath.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" void omp_set_num_threads(int);
extern "C" int omp_get_max_threads();

namespace
{
// The repository and calculator of the calculator's tests, with runs of the two position columns.
class Column : public CalcTest::CalcRepositoryFixture
{
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    void TestBody() override {}

    // The expression in the document's scope over the two columns, as a user types it.
    void Define()
    {
        ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
        parser.ClearParseState(true);
        parser.ParseFromString(QStringLiteral("c=([Position 1]^2/sin(2*pi/[Position 2]))-[Position 1]/2"),
                               false);
        if (parser.SaveExpressionToContainer(ZCalcParserLib::DocumentScope, -1, false, ExperimentUID(),
                                             nullptr) != 0)
            SidesDisagree("calculated column", "the expression was not saved");
        ZCalcScopedExpression* expression =
            ZCalcManager::Instance()->GetDocumentContainer()->GetScopedExpression(0);
        measurement = dynamic_cast<ZCalculationMeasurement*>(
            repo->GetDataMeasurement(expression ? expression->GetDataSourceID() : ExperimentUID()));
        if (!measurement)
            SidesDisagree("calculated column", "the expression has no calculated column");
    }

    // Run `run` of `rows` samples, recorded; answers once the column has computed it.
    void RecordRun(unsigned int run, unsigned int rows)
    {
        std::vector<double> first(rows);
        std::vector<double> second(rows);
        for (unsigned int i = 0; i < rows; ++i)
        {
            first[i] = 1.0 + 0.5 * std::sin(0.001 * i);
            second[i] = 4.0 + std::cos(0.0007 * i);
        }
        sets[run] = Record(run, QStringLiteral("Run %1").arg(run), first, second);
        a[run] = std::move(first);
        b[run] = std::move(second);
        WaitForRows(run);
    }

    ZDataSet* Set(unsigned int run) const
    {
        return measurement->GetDataSet(ZData::DataParameter::DataGroup::Run, run);
    }

    void WaitForRows(unsigned int run)
    {
        const unsigned int rows = unsigned(a[run].size());
        for (;;)
        {
            ZDataSet* set = Set(run);
            if (set && set->GetDataSize() == rows)
                return;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }

    // The aligner of the run's calculation bundle.
    ZBundleAligner* Aligner(unsigned int run) const
    {
        ZDataSet* set = Set(run);
        auto* bundle =
            dynamic_cast<ZDataBundle*>(set ? measurement->GetDataBundle(set->GetDataSetID()) : nullptr);
        if (!bundle)
            SidesDisagree("calculated column", "the run has no calculation bundle");
        return &bundle->GetAligner();
    }

    // The whole column of the run computed again, as after a change of what it reads.
    double Recompute(unsigned int run)
    {
        ZDataSet* set = Set(run);
        return SecondsOf(
            [&]
            {
                measurement->RecomputeDataSet(set->GetDataSetID(), false);
                WaitForRows(run);
            });
    }

    std::vector<double> Values(unsigned int run) const
    {
        ZDataSet* set = Set(run);
        QVector<ZDataValue> values;
        unsigned int count = set->GetDataSizeFullAccess();
        set->GetDataRangeAtIndexFullAccess(0, count, values);
        std::vector<double> out;
        for (const ZDataValue& value : values)
            out.push_back(value.GetValue());
        return out;
    }

    ZCalculationMeasurement* measurement = nullptr;
    ExperimentUID sets[3];
    std::vector<double> a[3];
    std::vector<double> b[3];
};

// The same text in muparser, per row and in bulk over the run's arrays.
struct Muparser
{
    Muparser(std::vector<double>& aColumn, std::vector<double>& bColumn)
        : a(aColumn), b(bColumn), out(aColumn.size())
    {
        perRow.DefineVar(_T("a"), &rowA);
        perRow.DefineVar(_T("b"), &rowB);
        perRow.SetExpr(_T("(a^2/sin(2*_pi/b))-a/2"));
        bulk.DefineVar(_T("a"), a.data());
        bulk.DefineVar(_T("b"), b.data());
        bulk.SetExpr(_T("(a^2/sin(2*_pi/b))-a/2"));
    }
    double Rows()
    {
        return SecondsOf(
            [&]
            {
                for (size_t row = 0; row < out.size(); ++row)
                {
                    rowA = a[row];
                    rowB = b[row];
                    out[row] = perRow.Eval();
                }
            });
    }
    double Bulk()
    {
        return SecondsOf([&] { bulk.Eval(out.data(), int(out.size())); });
    }
    std::vector<double>& a;
    std::vector<double>& b;
    std::vector<double> out;
    double rowA = 0.0;
    double rowB = 0.0;
    mu::Parser perRow;
    mu::Parser bulk;
};

double PlainLoop(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& out)
{
    return SecondsOf(
        [&]
        {
            const size_t rows = out.size();
            for (size_t row = 0; row < rows; ++row)
                out[row] = (a[row] * a[row] / std::sin(2 * M_PI / b[row])) - a[row] / 2;
            benchmark::DoNotOptimize(out.data());
        });
}

std::string UnlessSameColumn(const std::string& what, const std::vector<double>& ours,
                             const std::vector<double>& baseline)
{
    if (ours.size() != baseline.size())
        return UnlessClose(what + ": the rows", double(ours.size()), double(baseline.size()), 0.0);
    for (size_t row = 0; row < ours.size(); ++row)
    {
        // The row's name only for a row that differs: a million names would outlast the timing.
        if (!UnlessClose(std::string(), ours[row], baseline[row], 1e-12, 1e-12).empty())
            return UnlessClose(what + ", row " + std::to_string(row), ours[row], baseline[row], 1e-12, 1e-12);
    }
    return Agreed();
}

void Check(const std::string& pair, const std::string& differs)
{
    if (!differs.empty())
        SidesDisagree(pair, differs);
}

// The time the align timer's passes may take from the main thread: the pass budget, which holds the
// pass's flush and report too.
constexpr double kLongestPassMs = ZBundleAligner::kPassBudgetMs;
// What every recompute pays before its first row whatever the rows: the align timer's first tick, the
// first pass and the calculation thread's wake for its first order.
constexpr double kFixedStartMs = 1.5;

void BM_CalculatedColumn(benchmark::State& state)
{
    const unsigned int rows = unsigned(state.range(0));
    Column column;
    column.Start();
    column.Define();
    column.RecordRun(1, rows);
    Muparser muparser(column.a[1], column.b[1]);
    std::vector<double> plain(rows);

    // Warm-up and agreement of every side before the timing.
    column.Recompute(1);
    muparser.Rows();
    const std::vector<double> perRow = muparser.out;
    muparser.Bulk();
    const std::vector<double> bulk = muparser.out;
    PlainLoop(column.a[1], column.b[1], plain);
    const std::vector<double> ours = column.Values(1);
    Check("column beside muparser_rows", UnlessSameColumn("the column", ours, perRow));
    Check("column beside muparser_bulk", UnlessSameColumn("the column", ours, bulk));
    Check("column beside plain_loop", UnlessSameColumn("the column", ours, plain));

    std::vector<double> seconds[4];
    int order[4] = {0, 1, 2, 3};
    std::mt19937 random(47);
    column.Aligner(1)->ResetLongestPass();
    for (auto _ : state)
    {
        std::shuffle(std::begin(order), std::end(order), random);
        for (int side : order)
        {
            switch (side)
            {
            case 0:
                seconds[0].push_back(column.Recompute(1));
                break;
            case 1:
                seconds[1].push_back(muparser.Rows());
                break;
            case 2:
                seconds[2].push_back(muparser.Bulk());
                break;
            default:
                seconds[3].push_back(PlainLoop(column.a[1], column.b[1], plain));
                break;
            }
        }
    }
    const double longestPass = column.Aligner(1)->GetLongestPassMs();
    // What the timed rounds left must still agree.
    const std::vector<double> last = column.Values(1);
    Check("column beside plain_loop", UnlessSameColumn("the column", last, plain));
    column.Stop();

    const double perRowScale = 1e9 / double(rows);
    PairTarget rowsTarget = RatioAtMost(1.0);
    PairTarget bulkTarget = RatioAtMost(1.5);
    if (rows < 1000000)
    {
        // A few thousand rows take less than the fixed start of a recompute: the target adds it.
        const double start = kFixedStartMs * 1e6 / double(rows);
        rowsTarget = OursAtMost(1.0 * perRowScale * BenchPairs::Quantile(seconds[1], 0.5) + start);
        bulkTarget = OursAtMost(2.0 * perRowScale * BenchPairs::Quantile(seconds[2], 0.5) + start);
    }
    else if (rows > 1000000)
    {
        rowsTarget = {};
    }
    ReportPairRounds(state, {"column", "muparser_rows", rowsTarget, "ns_per_row", perRowScale}, seconds[0],
                     seconds[1], "/muparser_rows");
    ReportPairRounds(state, {"column", "muparser_bulk", bulkTarget, "ns_per_row", perRowScale}, seconds[0],
                     seconds[2], "/muparser_bulk");
    ReportPairRounds(state, {"column", "plain_loop", {}, "ns_per_row", perRowScale}, seconds[0], seconds[3],
                     "/plain_loop");
    ReportBudget(state, "longest_aligning_pass", longestPass, kLongestPassMs, "ms");
}

// The cost of a row of the column at 10^7 rows beside at 10^6, both runs of one column computed in turns.
void BM_CalculatedColumnCostIsLinear(benchmark::State& state)
{
    constexpr unsigned int kSmall = 1000000;
    constexpr unsigned int kLarge = 10000000;
    Column column;
    column.Start();
    column.Define();
    column.RecordRun(1, kSmall);
    column.RecordRun(2, kLarge);
    column.Recompute(1);
    column.Recompute(2);
    std::vector<double> plain(kLarge);
    PlainLoop(column.a[2], column.b[2], plain);
    Check("rows of 10^7 beside rows of 10^6",
          UnlessSameColumn("the column of 10^7 rows", column.Values(2), plain));
    plain.resize(kSmall);
    PlainLoop(column.a[1], column.b[1], plain);
    Check("rows of 10^7 beside rows of 10^6",
          UnlessSameColumn("the column of 10^6 rows", column.Values(1), plain));

    std::vector<double> large;
    std::vector<double> small;
    for (auto _ : state)
    {
        // Per row; the small run three times per round, so that its share of noise is alike.
        const bool smallFirst = large.size() % 2 == 0;
        double smallSeconds = 0.0;
        if (smallFirst)
            for (int i = 0; i < 3; ++i)
                smallSeconds += column.Recompute(1);
        large.push_back(column.Recompute(2) / kLarge);
        if (!smallFirst)
            for (int i = 0; i < 3; ++i)
                smallSeconds += column.Recompute(1);
        small.push_back(smallSeconds / 3.0 / kSmall);
    }
    // What the timed rounds left must still agree.
    Check("rows of 10^7 beside rows of 10^6",
          UnlessSameColumn("the column of 10^6 rows", column.Values(1), plain));
    column.Stop();
    ReportPairRounds(state, {"per_row_at_1e7", "per_row_at_1e6", RatioAtMost(1.2), "ns_per_row", 1e9}, large,
                     small);
}

// The column of 10^6 rows recomputed on the AVX2 path beside the same on the plain path, the two in turns:
// the vector path stays only where it pays. Both must compute the same column, bit for bit.
void BM_CalculatedColumnOnTheVectorPath(benchmark::State& state)
{
    constexpr unsigned int kRows = 1000000;
    if (!ZVectorPath::Limit(ZVectorPath::Avx2).Holds())
    {
        state.SkipWithError("this processor lacks AVX2");
        return;
    }
    Column column;
    column.Start();
    column.Define();
    column.RecordRun(1, kRows);
    std::vector<double> values[2];
    const auto recompute = [&](int side)
    {
        const ZVectorPath::Limit limit(side == 0 ? ZVectorPath::Avx2 : ZVectorPath::Plain);
        const double seconds = column.Recompute(1);
        values[side] = column.Values(1);
        return seconds;
    };
    recompute(0);
    recompute(1);
    ReportPair(
        state, {"column_avx2", "column_plain", {}, "ns_per_row", 1e9 / kRows}, [&] { return recompute(0); },
        [&] { return recompute(1); },
        [&]
        {
            return UnlessSame(
                values[0].size() == values[1].size() &&
                    std::memcmp(values[0].data(), values[1].data(), values[0].size() * sizeof(double)) == 0,
                "the two paths' columns differ");
        });
    column.Stop();
}
} // namespace

BENCHMARK(BM_CalculatedColumn)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(4.0);
BENCHMARK(BM_CalculatedColumn)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(BM_CalculatedColumnCostIsLinear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);
BENCHMARK(BM_CalculatedColumnOnTheVectorPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv)
{
    // muparser's bulk mode on one thread, as the column computes on one.
    omp_set_num_threads(1);
    if (omp_get_max_threads() != 1)
    {
        std::fprintf(stderr, "muparser's bulk mode would not run on one thread\n");
        return 3;
    }
    return RunDataSideBenchmarks(argc, argv);
}
