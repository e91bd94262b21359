// A user's three-parameter model, "a*exp(-b*x)+c", fitted to 1,000 and 10,000 rows through the curve-fit
// bundle (rows read as points of an x/y bundle, the worker thread, the calculator evaluating the model's
// tree row by row, the completion announced) beside MINPACK's lmdif alone on the same arrays with the same
// controls, its residuals evaluated by muparser from the same text. Warm: the rows are made once, and one
// fit of each side runs before timing (the bundle's starts its worker thread, which then serves every fit).
// Both must end at the same parameters. Beside the wall-clock ratio, the ratio of processor time leaves out
// the waits of the worker thread for a processor on a loaded machine.
#include "BenchMain.h"
#include "CurveFitBench.h"
#include "ThreadWithMessageQueue.h"
#include "ZCalcManager.h"
#include "ZUserCurveFitFunction.h"

#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <muParser.h>

namespace
{
using namespace CurveFitBench;

const char kModel[] = "a*exp(-b*x)+c";

// muparser's side: the same text over its own variables.
struct MuparserModel
{
    explicit MuparserModel(const ExponentialRows& rows) : rows(rows)
    {
        parser.DefineVar(_T("a"), &a);
        parser.DefineVar(_T("b"), &b);
        parser.DefineVar(_T("c"), &c);
        parser.DefineVar(_T("x"), &x);
        parser.SetExpr(_T(kModel));
    }
    static int Residuals(void* p, int m, int, const double* par, double* fvec, int)
    {
        MuparserModel& model = *static_cast<MuparserModel*>(p);
        model.a = par[0];
        model.b = par[1];
        model.c = par[2];
        for (int i = 0; i < m; ++i)
        {
            model.x = model.rows.x[size_t(i)];
            fvec[i] = model.rows.y[size_t(i)] - model.parser.Eval();
        }
        return 0;
    }
    const ExponentialRows& rows;
    mu::Parser parser;
    double a = 0.0, b = 0.0, c = 0.0, x = 0.0;
};

void BM_UserModelFitBesideLmdifWithMuparser(benchmark::State& state)
{
    const int rowCount = int(state.range(0));
    const ExponentialRows rows(rowCount);
    FitRowsBundle rows2D(rows);
    ThreadWithMessageQueue mainQueue;
    mainQueue.AdoptThread(QThread::currentThread());
    ZCalcManager::Start(nullptr);
    ZCalcManager* manager = ZCalcManager::Instance();
    manager->Reset();
    {
        ZUserCurveFitFunction model(manager, manager->CreateUserCurveFitExpression());
        if (!model.SetModel(QString::fromLatin1(kModel), QStringLiteral("x")) ||
            model.GetNumberOfParameters() != 3)
        {
            std::fprintf(stderr, "the benchmark's model does not parse\n");
            std::abort();
        }
        ZDataBundleCurveFit bundle(nullptr, nullptr);
        FitProgressLog log;
        bundle.CurveFitProgress.AddDelegate(MakeDelegate(&log, &FitProgressLog::OnProgress));
        bundle.SetInputBundle(&rows2D);
        bundle.SetFunction(&model);
        QVector<ZData::CurveFit::Params> start(3);
        start[0].value = 1.0;
        start[1].value = 1.0;
        start[2].value = 0.0;

        MuparserModel muparser(rows);
        Lmdif bare(rowCount);
        double bareResult[Lmdif::kParameters] = {0.0, 0.0, 0.0};
        double bundleCpu = 0.0, lmdifCpu = 0.0;

        const auto bundleFit = [&] { return TimeBundleFit(bundle, log, start, bundleCpu); };
        const auto lmdifFit = [&]
        {
            double a[Lmdif::kParameters] = {1.0, 1.0, 0.0};
            const double seconds = bare.Time(&MuparserModel::Residuals, &muparser, a, lmdifCpu);
            std::copy(a, a + Lmdif::kParameters, bareResult);
            return seconds;
        };
        bundleFit();
        lmdifFit();
        bundleCpu = lmdifCpu = 0.0;
        ReportPair(state, {"user_bundle", "lmdif_muparser"}, bundleFit, lmdifFit,
                   [&] { return UnlessSameParameters(bundle.GetParams(), bareResult); });
        if (lmdifCpu > 0.0)
            state.counters["cpu_ratio"] = bundleCpu / lmdifCpu;
        state.counters["bundle_error"] = double(bundle.GetLastError());
        state.counters["lmdif_evaluations"] = bare.evaluations;
        state.counters["bundle_evaluations"] = log.progress;
        bundle.SetFunction(nullptr);
    }
    ZCalcManager::Stop();
}
BENCHMARK(BM_UserModelFitBesideLmdifWithMuparser)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(25)
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
