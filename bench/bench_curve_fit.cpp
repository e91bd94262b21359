// A three-parameter exponential fit of 1,000 and 10,000 rows through the curve-fit bundle (rows read as
// points of an x/y bundle, the worker thread, the model behind its interface, the completion announced)
// beside MINPACK's lmdif alone on the same arrays with the same controls. Warm: the rows are made once, and
// one fit of each side runs before timing (the bundle's starts its worker thread, which then serves every
// fit). Beside the wall-clock ratio, the ratio of processor time leaves out the waits of the worker thread
// for a processor on a loaded machine.
#include "BenchMain.h"
#include "BenchPair.h"
#include "ZCurveFit.h"
#include "ZCurveFitFunction.h"
#include "ZDataBundle2D.h"
#include "ThreadWithMessageQueue.h"
#include "ZDataBundleCurveFit.h"

#include <algorithm>
#include <climits>
#include <QCoreApplication>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cminpack.h>
#include <ctime>
#include <vector>

namespace
{
struct ExponentialRows
{
    explicit ExponentialRows(int rows)
    {
        for (int i = 0; i < rows; ++i)
        {
            x.push_back(0.001 * i);
            y.push_back(3.0 * std::exp(-0.7 * x.back()) + 0.5 + 0.02 * std::sin(3.1 * i));
        }
    }
    std::vector<double> x, y;
};

class FitRowsBundle : public ZDataBundle2D
{
public:
    explicit FitRowsBundle(const ExponentialRows& rows) : ZDataBundle2D(nullptr)
    {
        for (size_t i = 0; i < rows.x.size(); ++i)
        {
            columns[0].append(ZDataValue(rows.x[i]));
            columns[1].append(ZDataValue(rows.y[i]));
        }
    }
    unsigned int GetAlignedDataSize() const override { return unsigned(columns[0].size()); }
    ZData::DataError::Enum GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                    QVector<ZDataValue>& xs,
                                                    QVector<ZDataValue>& ys) const override
    {
        for (QVector<ZDataValue>* side : {&xs, &ys})
        {
            const QVector<ZDataValue>& column = columns[side == &xs ? 0 : 1];
            side->resize(int(count));
            std::copy(column.cbegin() + row, column.cbegin() + row + count, side->begin());
        }
        return ZData::DataError::NoError;
    }
    QVector<ZDataValue> columns[2];
};

// The end of each fit as the bundle announces it.
class FitProgressLog : public ZEventHandlerHost
{
public:
    void OnProgress(ZData::IDataBundleCurveFit&, ZData::ZCurveFitBundleProgressEventArgs& args)
    {
        progress = args.GetProgress();
        ++fits;
    }
    unsigned int progress = 0;
    int fits = 0;
};

// Processor seconds of the whole process: the worker's own cost, without the time its thread waits for a
// processor on a loaded machine.
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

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
    ZDataBundleCurveFit bundle(nullptr);
    FitProgressLog log;
    bundle.CurveFitProgress.AddDelegate(MakeDelegate(&log, &FitProgressLog::OnProgress));
    auto model = ZCurveFitFunction::Create(ZData::CurveFit::EXPONENTIAL);
    bundle.SetInputBundle(&rows2D);
    bundle.SetFunction(model.get());
    QVector<ZData::CurveFit::Params> start(3);
    start[0].value = 1.0;
    start[1].value = 1.0;
    start[2].value = 0.0;

    const int n = 3;
    std::vector<double> fvec(rowCount), fjac(size_t(rowCount) * n), wa4(rowCount);
    double diag[n], qtf[n], wa1[n], wa2[n], wa3[n];
    int ipvt[n];
    const lmmin::lm_control_struct& c = lmmin::lm_control_double;
    int bareEvaluations = 0;
    double bundleCpu = 0.0, lmdifCpu = 0.0;

    const auto bundleFit = [&]
    {
        return SecondsOf(
            [&]
            {
                const double cpu = ProcessSeconds();
                bundle.SetParams(start);
                bundle.EvaluateFit();
                bundle.GetWorker()->WaitForFitEnd(ULONG_MAX);
                // The end of the fit reaches the bundle's thread as posted calls.
                const int before = log.fits;
                while (log.fits == before)
                {
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                    QCoreApplication::sendPostedEvents();
                }
                bundleCpu += ProcessSeconds() - cpu;
            });
    };
    const auto lmdifFit = [&]
    {
        double a[n] = {1.0, 1.0, 0.0};
        return SecondsOf(
            [&]
            {
                const double cpu = ProcessSeconds();
                lmdif(&ExponentialResiduals, const_cast<ExponentialRows*>(&rows), rowCount, n, a, fvec.data(),
                      c.ftol, c.xtol, c.gtol, (n + 1) * int(ZCurveFit::kDefaultMaxIterations), c.epsilon,
                      diag, 1, c.stepbound, 0, &bareEvaluations, fjac.data(), rowCount, ipvt, qtf, wa1, wa2,
                      wa3, wa4.data());
                lmdifCpu += ProcessSeconds() - cpu;
            });
    };
    // Warm: one fit of each before timing, which also starts the worker that serves every later fit.
    bundleFit();
    lmdifFit();
    bundleCpu = lmdifCpu = 0.0;
    ReportPair(state, "bundle", bundleFit, "lmdif", lmdifFit);
    if (lmdifCpu > 0.0)
        state.counters["cpu_ratio"] = bundleCpu / lmdifCpu;
    state.counters["bundle_error"] = double(bundle.GetLastError());
    state.counters["lmdif_evaluations"] = bareEvaluations;
    state.counters["bundle_evaluations"] = log.progress;
}
BENCHMARK(BM_ExponentialFitBesideLmdif)->Arg(1000)->Arg(10000)->Iterations(25)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
