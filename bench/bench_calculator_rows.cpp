// Evaluation of (a^2/sin(2*pi/b))-a/2 over two columns, the way a calculated column computes its samples:
// our evaluator, over the tree our parser makes of that text, reading both columns from an n-input bundle
// row by row, and the same in blocks of rows as the calculation thread asks for them, beside muparser
// evaluating the same expression per row from the same numbers, and a plain C++ loop. The four run in turns
// within every iteration (in a random order), at 10^3 and 10^6 rows. Pages warm: the columns are made once
// and each side has run over them before the timing starts.
#include "BenchMain.h"
#include "CalcTestSupport.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcEvaluator.h"
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "symbol.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <muParser.h>
#include <random>
#include <vector>

using namespace ZCalcParserLib;

namespace
{
struct Columns
{
    explicit Columns(int rows) : a(rows), b(rows), out(rows)
    {
        QVector<ZDataValue> aValues(rows);
        QVector<ZDataValue> bValues(rows);
        for (int i = 0; i < rows; ++i)
        {
            a[i] = 1.0 + 0.5 * std::sin(0.001 * i);
            b[i] = 4.0 + std::cos(0.0007 * i);
            aValues[i] = ZDataValue(a[i]);
            bValues[i] = ZDataValue(b[i]);
        }
        bundle = std::make_unique<CalcTest::VectorBundle>(QVector<QVector<ZDataValue>>{aValues, bValues});
    }
    std::vector<double> a, b, out;
    std::unique_ptr<CalcTest::VectorBundle> bundle;
};

// The parser's tree of the text, over the column symbols a and b of the document's scope, its reads of
// them marked as reads of bundle inputs 0 and 1, as the expression objects prepare a calculated column.
// One copy for the row-by-row side and one for the block side, so neither sees the other's node states.
struct OurExpressions
{
    OurExpressions()
    {
        ZCalcManager::Start();
        ZCalcManager::Instance()->Reset();
        ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
        ZCalcScopeContainer* document = parser.GetCalculationContainer(DocumentScope);
        symbol* a = document->AddNewSymbol("a");
        symbol* b = document->AddNewSymbol("b");
        a->type = b->type = SensorColumnSymbol;
        parser.ClearParseState(true);
        parser.ParseFromString("(a^2/sin(2*pi/b))-a/2", false);
        if (parser.GetStagedExpressionResultInfo().validity != Valid)
        {
            std::fprintf(stderr, "the benchmark's text does not parse\n");
            std::abort();
        }
        rows.reset(ZCalcNodeHelper::RecCloneCalcNode(parser.GetStagedExpressionRoot()));
        blocks.reset(ZCalcNodeHelper::RecCloneCalcNode(parser.GetStagedExpressionRoot()));
        MarkColumns(rows.get(), a, b);
        MarkColumns(blocks.get(), a, b);
    }
    ~OurExpressions()
    {
        rows.reset();
        blocks.reset();
        ZCalcManager::Stop();
    }

    static void MarkColumns(ASTNode* node, const symbol* a, const symbol* b)
    {
        if (!node)
            return;
        if (node->type == Reference)
        {
            if (node->left.sym == a || node->left.sym == b)
                CalcTest::TreeBuilder::Mark(node, node->left.sym == a ? 0 : 1);
            return;
        }
        if (UsesLeftNode(node))
            MarkColumns(node->left.node, a, b);
        if (UsesRightNode(node))
            MarkColumns(node->right.node, a, b);
    }

    CalcTest::Tree rows;
    CalcTest::Tree blocks;
};

double Ours(OurExpressions& expression, ZCalcEvaluator& evaluator, Columns& columns,
            QList<ZExpressionDataDependencyInfo>& dependencies)
{
    const ExperimentUID run(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    const unsigned int rows = unsigned(columns.out.size());
    const auto start = std::chrono::steady_clock::now();
    for (unsigned int row = 0; row < rows; ++row)
    {
        const ZCalcResultData result =
            evaluator.Evaluate(expression.rows.get(), run, row, ZCalcEvaluationData::NoInput, &dependencies,
                               columns.bundle.get());
        columns.out[row] = result.y.GetValue();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rows per call of the block form.
constexpr unsigned int kBlockCall = 1024;

double OursInBlocks(OurExpressions& expression, ZCalcEvaluator& evaluator, Columns& columns,
                    QList<ZExpressionDataDependencyInfo>& dependencies, std::vector<ZCalcResultData>& results)
{
    const ExperimentUID run(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    const unsigned int rows = unsigned(columns.out.size());
    const auto start = std::chrono::steady_clock::now();
    for (unsigned int first = 0; first < rows; first += kBlockCall)
    {
        const unsigned int count = std::min(kBlockCall, rows - first);
        evaluator.EvaluateRows(expression.blocks.get(), run, first, count, ZCalcEvaluationData::NoInput,
                               &dependencies, columns.bundle.get(), results.data());
        for (unsigned int i = 0; i < count; ++i)
            columns.out[first + i] = results[i].y.GetValue();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Muparser(mu::Parser& parser, double& a, double& b, Columns& columns)
{
    const size_t rows = columns.out.size();
    const auto start = std::chrono::steady_clock::now();
    for (size_t row = 0; row < rows; ++row)
    {
        a = columns.a[row];
        b = columns.b[row];
        columns.out[row] = parser.Eval();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PlainLoop(Columns& columns)
{
    const size_t rows = columns.out.size();
    const double* a = columns.a.data();
    const double* b = columns.b.data();
    double* out = columns.out.data();
    const auto start = std::chrono::steady_clock::now();
    for (size_t row = 0; row < rows; ++row)
        out[row] = (a[row] * a[row] / std::sin(2 * M_PI / b[row])) - a[row] / 2;
    benchmark::DoNotOptimize(out);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Check(const Columns& columns, const char* side)
{
    for (size_t row = 0; row < columns.out.size(); ++row)
    {
        const double a = columns.a[row];
        const double expected = (a * a / std::sin(2 * M_PI / columns.b[row])) - a / 2;
        if (std::fabs(columns.out[row] - expected) > 1e-12 * std::fabs(expected) + 1e-12)
        {
            std::fprintf(stderr, "%s: row %zu gives %.17g, not %.17g\n", side, row, columns.out[row],
                         expected);
            std::abort();
        }
    }
}

void BM_RowEvaluation(benchmark::State& state)
{
    Columns columns(int(state.range(0)));
    OurExpressions expression;
    ZCalcEvaluator evaluator(false);
    ZCalcEvaluator blockEvaluator(false);
    std::vector<ZCalcResultData> results(kBlockCall);
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);
    double a = 0.0;
    double b = 0.0;
    mu::Parser parser;
    parser.DefineVar(_T("a"), &a);
    parser.DefineVar(_T("b"), &b);
    parser.SetExpr(_T("(a^2/sin(2*_pi/b))-a/2"));

    // Warm-up and a check that all four compute the same column.
    Ours(expression, evaluator, columns, dependencies);
    Check(columns, "ours");
    OursInBlocks(expression, blockEvaluator, columns, dependencies, results);
    Check(columns, "ours in blocks");
    Muparser(parser, a, b, columns);
    Check(columns, "muparser");
    PlainLoop(columns);
    Check(columns, "plain loop");

    double seconds[4] = {0.0, 0.0, 0.0, 0.0};
    int order[4] = {0, 1, 2, 3};
    std::mt19937 random(47);
    long long rounds = 0;
    for (auto _ : state)
    {
        std::shuffle(std::begin(order), std::end(order), random);
        for (int side : order)
        {
            switch (side)
            {
            case 0:
                seconds[0] += Ours(expression, evaluator, columns, dependencies);
                break;
            case 1:
                seconds[1] += OursInBlocks(expression, blockEvaluator, columns, dependencies, results);
                break;
            case 2:
                seconds[2] += Muparser(parser, a, b, columns);
                break;
            default:
                seconds[3] += PlainLoop(columns);
                break;
            }
        }
        ++rounds;
    }
    const double rows = double(state.range(0)) * double(rounds);
    state.counters["ours_Mrows_per_s"] = rows / seconds[0] / 1e6;
    state.counters["ours_blocks_Mrows_per_s"] = rows / seconds[1] / 1e6;
    state.counters["muparser_Mrows_per_s"] = rows / seconds[2] / 1e6;
    state.counters["plain_loop_Mrows_per_s"] = rows / seconds[3] / 1e6;
    // Rows per second of ours over muparser's: at least 1 is the target.
    state.counters["ours_over_muparser"] = seconds[2] / seconds[0];
    state.counters["ours_blocks_over_muparser"] = seconds[2] / seconds[1];
    state.counters["ours_blocks_over_plain_loop"] = seconds[3] / seconds[1];
}
BENCHMARK(BM_RowEvaluation)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
