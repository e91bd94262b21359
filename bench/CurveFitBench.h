#pragma once
// What the curve-fit benchmarks share: exponential rows, the bundle that serves them as x/y points, one
// timed fit through the curve-fit bundle and one timed run of MINPACK's lmdif on the same arrays with the
// same controls.
#include "BenchPair.h"
#include "ZCurveFit.h"
#include "ZCurveFitBundleProgressEventArgs.h"
#include "ZDataBundle2D.h"
#include "ZDataBundleCurveFit.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cminpack.h>
#include <ctime>
#include <string>
#include <vector>

namespace CurveFitBench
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
    explicit FitRowsBundle(const ExponentialRows& rows) : ZDataBundle2D(nullptr, nullptr)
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
inline double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// One fit through the bundle from the start values, until its end reaches this thread; the seconds it
// took, its processor seconds added to cpu.
inline double TimeBundleFit(ZDataBundleCurveFit& bundle, const FitProgressLog& log,
                            const QVector<ZData::CurveFit::Params>& start, double& cpu)
{
    return SecondsOf(
        [&]
        {
            const double before = ProcessSeconds();
            bundle.SetParams(start);
            bundle.EvaluateFit();
            bundle.GetWorker()->WaitForFitEnd(ULONG_MAX);
            // The end of the fit reaches the bundle's thread as posted calls.
            const int fits = log.fits;
            while (log.fits == fits)
            {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                QCoreApplication::sendPostedEvents();
            }
            cpu += ProcessSeconds() - before;
        });
}

// The bundle's fitted parameters beside lmdif's: the same minimisation from the same start, so they agree
// to far below the fit's own tolerance.
inline std::string UnlessSameParameters(const QVector<ZData::CurveFit::Params>& fitted, const double* bare)
{
    constexpr int kParameters = 3;
    if (fitted.size() != kParameters)
        return UnlessClose("the parameter count", fitted.size(), kParameters, 0.0);
    for (int i = 0; i < kParameters; ++i)
    {
        std::string differs = UnlessClose("parameter " + std::to_string(i), fitted[i].value, bare[i], 1e-9);
        if (!differs.empty())
            return differs;
    }
    return std::string();
}

// lmdif's work arrays for a number of rows and three parameters.
class Lmdif
{
public:
    static constexpr int kParameters = 3;

    explicit Lmdif(int rows)
        : mRows(rows), mFvec(static_cast<size_t>(rows)), mFjac(static_cast<size_t>(rows) * kParameters),
          mWa4(static_cast<size_t>(rows))
    {
    }

    // One minimisation from the start values in a, with the bundle's controls; the seconds it took, its
    // processor seconds added to cpu.
    double Time(cminpack_func_mn residuals, void* data, double* a, double& cpu)
    {
        const lmmin::lm_control_struct& c = lmmin::lm_control_double;
        return SecondsOf(
            [&]
            {
                const double before = ProcessSeconds();
                lmdif(residuals, data, mRows, kParameters, a, mFvec.data(), c.ftol, c.xtol, c.gtol,
                      (kParameters + 1) * int(ZCurveFit::kDefaultMaxIterations), c.epsilon, mDiag, 1,
                      c.stepbound, 0, &evaluations, mFjac.data(), mRows, mIpvt, mQtf, mWa1, mWa2, mWa3,
                      mWa4.data());
                cpu += ProcessSeconds() - before;
            });
    }

    int evaluations = 0;

private:
    int mRows;
    std::vector<double> mFvec, mFjac, mWa4;
    double mDiag[kParameters], mQtf[kParameters], mWa1[kParameters], mWa2[kParameters], mWa3[kParameters];
    int mIpvt[kParameters];
};
} // namespace CurveFitBench
