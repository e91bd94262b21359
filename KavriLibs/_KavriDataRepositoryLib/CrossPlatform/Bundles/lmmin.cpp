#include "lmmin.h"
#include "ZDataEnums.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cminpack.h>
#include <new>
#include <vector>

const lmmin::lm_control_struct lmmin::lm_control_double = {
    30 * DBL_EPSILON, 30 * DBL_EPSILON, 30 * DBL_EPSILON, 30 * DBL_EPSILON, 100.0, 100, 1, 0};

void lmmin::lm_printout(int, const double*, int, const double*, int, int, int, int) {}

int lmmin::Residuals(void* self, int m, int n, const double* x, double* fvec, int iflag)
{
    lmmin* me = static_cast<lmmin*>(self);
    if (iflag == 0)
    {
        // cminpack's progress call, made every printflags iterations.
        ++me->mIterations;
        me->lm_printout(n, x, m, fvec, me->mPrintflags, 0, me->mIterations, int(me->mEvaluations));
        return 0;
    }
    int info = 0;
    me->evaluate(x, m, fvec, &info, me->mEvaluations++);
    return info < 0 ? -1 : 0;
}

void lmmin::minimize(int n, double* par, unsigned int m, double* perror, const lm_control_struct* control,
                     lm_status_struct* status)
{
    status->info = 0;
    status->nfev = 0;
    status->fnorm = 0.0;
    mResidualsAtResult = false;
    if (perror != nullptr)
        for (int j = 0; j < n; ++j)
            perror[j] = 0.0;
    if (n <= 0 || m > unsigned(INT_MAX) || int(m) < n)
    {
        status->info = ZData::CurveFit::ImproperInput;
        return;
    }
    const int rows = int(m);
    // The work arrays stay with the object, so that repeated fits run on warm pages.
    std::vector<double>& fvec = mWork.fvec;
    std::vector<double>& fjac = mWork.fjac;
    try
    {
        fvec.assign(rows, 0.0);
        mWork.diag.assign(n, 1.0);
        mWork.qtf.assign(n, 0.0);
        // The Jacobian and the fourth work array are written before they are read: not cleared again.
        fjac.resize(size_t(rows) * size_t(n));
        mWork.wa1.assign(n, 0.0);
        mWork.wa2.assign(n, 0.0);
        mWork.wa3.assign(n, 0.0);
        mWork.wa4.resize(rows);
        // cminpack numbers pivots from 1: 0 marks one that was never set.
        mWork.ipvt.assign(n, 0);
    }
    catch (const std::bad_alloc&)
    {
        mWork = WorkArrays();
        status->info = ZData::CurveFit::OutOfMemory;
        return;
    }
    std::vector<int>& ipvt = mWork.ipvt;

    mPrintflags = control->printflags;
    mIterations = 0;
    mEvaluations = 0;
    const long long maxfev = (long long)(n + 1) * (long long)control->maxcall;
    int nfev = 0;
    int info = lmdif(&lmmin::Residuals, this, rows, n, par, fvec.data(), control->ftol, control->xtol,
                     control->gtol, int(maxfev > INT_MAX ? INT_MAX : maxfev), control->epsilon,
                     mWork.diag.data(), control->scale_diag != 0 ? 1 : 2, control->stepbound,
                     control->printflags, &nfev, fjac.data(), rows, ipvt.data(), mWork.qtf.data(),
                     mWork.wa1.data(), mWork.wa2.data(), mWork.wa3.data(), mWork.wa4.data());

    // A positive code is a normal end: fvec then holds the residuals at par.
    mResidualsAtResult = info > 0;
    lm_printout(n, par, rows, fvec.data(), control->printflags, -1, mIterations, nfev);
    status->fnorm = enorm(rows, fvec.data());
    status->nfev = nfev;
    // lmfit's codes: cminpack answers a break with the negative flag and improper input with 0, and
    // does not stop early on a zero sum of squares as lmfit does.
    if (info < 0)
        info = ZData::CurveFit::BreakRequested;
    else if (info == 0)
        info = ZData::CurveFit::ImproperInput;
    else if (status->fnorm <= DBL_MIN)
        info = ZData::CurveFit::SumOfSquaresUnderflow;
    status->info = info;

    if (perror == nullptr || info > int(ZData::CurveFit::ReductionAndStepWithinTolerance))
        return;
    for (int p : ipvt)
        if (p < 1 || p > n)
            return;
    covar(n, fjac.data(), rows, ipvt.data(), kCovarianceTolerance, mWork.wa1.data());
    for (int j = 0; j < n; ++j)
    {
        const double c = fjac[size_t(j) * size_t(rows) + size_t(j)];
        perror[j] = c > 0.0 ? std::sqrt(c) : 0.0;
    }
}
