// A three-parameter exponential fit of 1,000 and 10,000 rows through the curve-fit bundle (rows read as
// points of an x/y bundle, the worker thread, the model behind its interface, the completion announced)
// beside MINPACK's lmdif alone on the same arrays with the same controls. Warm: the rows are made once, and
// one fit of each side runs before timing (the bundle's starts its worker thread, which then serves every
// fit). Both must end at the same parameters. Beside the wall-clock ratio, the ratio of processor time
// leaves out the waits of the worker thread for a processor on a loaded machine.
#include "BenchMain.h"
#include "CurveFitBench.h"
#include "ThreadWithMessageQueue.h"
#include "ZCurveFitFunction.h"

#include <QThread>
#include <benchmark/benchmark.h>

namespace
{
using namespace CurveFitBench;

int ExponentialResiduals(void* p, int m, int, const double* a, double* fvec, int)
{
    const ExponentialRows& rows = *static_cast<const ExponentialRows*>(p);
    for (int i = 0; i < m; ++i)
        fvec[i] = rows.y[i] - (a[0] * std::exp(-a[1] * rows.x[i]) + a[2]);
    return 0;
}

void BM_ExponentialFitBesideLmdif(benchmark::State& state)
{
    const int rowCount = int(state.range(0));
    const ExponentialRows rows(rowCount);
    FitRowsBundle rows2D(rows);
    // The worker posts the end of a fit to the message queue of the thread that made the bundle.
    ThreadWithMessageQueue mainQueue;
    mainQueue.AdoptThread(QThread::currentThread());
    ZDataBundleCurveFit bundle(nullptr, nullptr);
    FitProgressLog log;
    bundle.CurveFitProgress.AddDelegate(MakeDelegate(&log, &FitProgressLog::OnProgress));
    auto model = ZCurveFitFunction::Create(ZData::CurveFit::EXPONENTIAL);
    bundle.SetInputBundle(&rows2D);
    bundle.SetFunction(model.get());
    QVector<ZData::CurveFit::Params> start(3);
    start[0].value = 1.0;
    start[1].value = 1.0;
    start[2].value = 0.0;

    Lmdif bare(rowCount);
    double bundleCpu = 0.0, lmdifCpu = 0.0;
    double bareResult[Lmdif::kParameters] = {0.0, 0.0, 0.0};

    const auto bundleFit = [&] { return TimeBundleFit(bundle, log, start, bundleCpu); };
    const auto lmdifFit = [&]
    {
        double a[Lmdif::kParameters] = {1.0, 1.0, 0.0};
        const double seconds =
            bare.Time(&ExponentialResiduals, const_cast<ExponentialRows*>(&rows), a, lmdifCpu);
        std::copy(a, a + Lmdif::kParameters, bareResult);
        return seconds;
    };
    // Warm: one fit of each before timing, which also starts the worker that serves every later fit.
    bundleFit();
    lmdifFit();
    bundleCpu = lmdifCpu = 0.0;
    ReportPair(state, {"bundle", "lmdif"}, bundleFit, lmdifFit,
               [&] { return UnlessSameParameters(bundle.GetParams(), bareResult); });
    if (lmdifCpu > 0.0)
        state.counters["cpu_ratio"] = bundleCpu / lmdifCpu;
    state.counters["bundle_error"] = double(bundle.GetLastError());
    state.counters["lmdif_evaluations"] = bare.evaluations;
    state.counters["bundle_evaluations"] = log.progress;
}
BENCHMARK(BM_ExponentialFitBesideLmdif)->Arg(1000)->Arg(10000)->Iterations(25)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
