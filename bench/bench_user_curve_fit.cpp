// A user's three-parameter model, "a*exp(-b*x)+c", fitted to 1,000 and 10,000 rows through the curve-fit
// bundle (rows read as points of an x/y bundle, the worker thread, the calculator evaluating the model's
// tree row by row, the completion announced) beside MINPACK's lmdif alone on the same arrays with the same
// controls, its residuals evaluated by muparser from the same text. Warm: the rows are made once, and one
// fit of each side runs before timing (the bundle's starts its worker thread, which then serves every fit).
// Beside the wall-clock ratio, the ratio of processor time leaves out the waits of the worker thread for
// a processor on a loaded machine.
#include "BenchMain.h"
#include "BenchPair.h"
#include "ThreadWithMessageQueue.h"
#include "ZCalcManager.h"
#include "ZCurveFit.h"
#include "ZCurveFitBundleProgressEventArgs.h"
#include "ZDataBundle2D.h"
#include "ZDataBundleCurveFit.h"
#include "ZUserCurveFitFunction.h"

#include <QCoreApplication>
#include <QThread>
#include <benchmark/benchmark.h>
#include <climits>
#include <cmath>
#include <cminpack.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <muParser.h>
#include <vector>

namespace
{
const char kModel[] = "a*exp(-b*x)+c";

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

class UserFitRowsBundle : public ZDataBundle2D
{
public:
    explicit UserFitRowsBundle(const ExponentialRows& rows) : ZDataBundle2D(nullptr)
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

class UserFitProgressLog : public ZEventHandlerHost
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

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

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
    UserFitRowsBundle rows2D(rows);
    ThreadWithMessageQueue mainQueue;
    mainQueue.AdoptThread(QThread::currentThread());
    ZCalcManager::Start();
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
        ZDataBundleCurveFit bundle(nullptr);
        UserFitProgressLog log;
        bundle.CurveFitProgress.AddDelegate(MakeDelegate(&log, &UserFitProgressLog::OnProgress));
        bundle.SetInputBundle(&rows2D);
        bundle.SetFunction(&model);
        QVector<ZData::CurveFit::Params> start(3);
        start[0].value = 1.0;
        start[1].value = 1.0;
        start[2].value = 0.0;

        MuparserModel muparser(rows);
        const int n = 3;
        const size_t rowsAsSize = static_cast<size_t>(rowCount);
        std::vector<double> fvec(rowsAsSize), fjac(rowsAsSize * n), wa4(rowsAsSize);
        double diag[n], qtf[n], wa1[n], wa2[n], wa3[n];
        int ipvt[n];
        const lmmin::lm_control_struct& control = lmmin::lm_control_double;
        int bareEvaluations = 0;
        double bareResult[n] = {0.0, 0.0, 0.0};
        double bundleCpu = 0.0, lmdifCpu = 0.0;

        const auto bundleFit = [&]
        {
            return SecondsOf(
                [&]
                {
                    const double cpu = CpuSeconds();
                    bundle.SetParams(start);
                    bundle.EvaluateFit();
                    bundle.GetWorker()->WaitForFitEnd(ULONG_MAX);
                    const int before = log.fits;
                    while (log.fits == before)
                    {
                        QCoreApplication::processEvents(QEventLoop::AllEvents);
                        QCoreApplication::sendPostedEvents();
                    }
                    bundleCpu += CpuSeconds() - cpu;
                });
        };
        const auto lmdifFit = [&]
        {
            double a[n] = {1.0, 1.0, 0.0};
            const double seconds = SecondsOf(
                [&]
                {
                    const double cpu = CpuSeconds();
                    lmdif(&MuparserModel::Residuals, &muparser, rowCount, n, a, fvec.data(), control.ftol,
                          control.xtol, control.gtol, (n + 1) * int(ZCurveFit::kDefaultMaxIterations),
                          control.epsilon, diag, 1, control.stepbound, 0, &bareEvaluations, fjac.data(),
                          rowCount, ipvt, qtf, wa1, wa2, wa3, wa4.data());
                    lmdifCpu += CpuSeconds() - cpu;
                });
            std::copy(a, a + n, bareResult);
            return seconds;
        };
        bundleFit();
        lmdifFit();
        bundleCpu = lmdifCpu = 0.0;
        ReportPair(state, "user_bundle", bundleFit, "lmdif_muparser", lmdifFit);
        if (lmdifCpu > 0.0)
            state.counters["cpu_ratio"] = bundleCpu / lmdifCpu;
        const QVector<ZData::CurveFit::Params> fitted = bundle.GetParams();
        double largestDifference = 0.0;
        for (int i = 0; i < n && i < fitted.size(); ++i)
            largestDifference = std::max(largestDifference, std::fabs(fitted[i].value - bareResult[i]));
        state.counters["parameter_difference"] = largestDifference;
        state.counters["bundle_error"] = double(bundle.GetLastError());
        state.counters["lmdif_evaluations"] = bareEvaluations;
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
