/*
 * Fits a function to the x and y columns of a bundle on one long-lived worker thread and reports
 * to an owner through callbacks. EvaluateFit stops any running fit, copies the usable rows into
 * arrays on the calling thread and wakes the worker, which therefore works on the copies and not
 * on the bundle. RunFit solves a straight line with two free parameters directly and sends other
 * cases to a Levenberg-Marquardt minimiser, which calls back into evaluate. The atomic mInProgress
 * doubles as the cancel request, while separate mutexes guard the work flags, the function, the
 * parameters and the results. Changes in the bundle's data, selections or error options come in as
 * events and may start a new fit.
 */
#include "ZCurveFit.h"
#include "ICurveFitOwner.h"
#include "IDataBundle2D.h"
#include "IDataCurveFitFunction.h"
#include "PolynomialFunc.h"
#include "ZCurveFitFunction.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZDoubleHelper.h"
#include "ZErrorOptionsChangedEventArgs.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionUpdatedEventArgs.h"
#include "_DoubleLimits.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace
{
// |value| cut to one significant digit (d·10^k); 0 for a value within DBL_EPSILON of 0.
double OneSignificantDigit(double value)
{
    // For 0.037 the second loop multiplies twice, giving magnitude 3.7 and scale 0.01, so the
    // result is 3 · 0.01 = 0.03. The sign is dropped.
    double magnitude = std::fabs(value);
    if (magnitude <= DBL_EPSILON)
        return 0.0;
    double scale = 1.0;
    while (magnitude >= 10.0 - DBL_EPSILON)
    {
        magnitude /= 10.0;
        scale *= 10.0;
    }
    while (magnitude < 1.0 - DBL_EPSILON)
    {
        magnitude *= 10.0;
        scale /= 10.0;
    }
    double digit = std::floor(magnitude + DBL_EPSILON);
    // A magnitude accepted as 1 within the tolerance could still floor to 0, which would wrongly
    // turn the result into 0.
    if (digit < 1.0)
        digit = 1.0;
    return digit * scale;
}
} // namespace

ZCurveFit::ZCurveFit(ZData::ICurveFitOwner* owner)
    : mProgressCallback(std::make_unique<ZThreadCompletionCallback<ZCurveFitUpdateCallbackArgs>>(
          this, &ZCurveFit::OnUpdateProgress, false)),
      mCompletionCallback(std::make_unique<ZThreadCompletionCallback<ZThreadCompletionArgs>>(
          this, &ZCurveFit::OnCurveFitComplete, false)),
      mOwner(owner)
{
}

ZCurveFit::~ZCurveFit()
{
    // A fit ends at its next residual once the flag is clear; the thread must not outlive the object.
    mInProgress.store(false);
    {
        // mQuit changes under the mutex so that the worker cannot test it, miss the wake-up and
        // then sleep for good.
        QMutexLocker lock(&mWorkMutex);
        mQuit = true;
        mWorkGiven.wakeAll();
    }
    // RunFit invokes both callbacks, so they may be destroyed only after the thread has ended.
    wait();
    if (mInputBundle != nullptr)
        SubscribeToInput(false);
    // Posted calls that have not run are dropped with the callbacks.
    mProgressCallback.reset();
    mCompletionCallback.reset();
}

// Needs a non-null mInputBundle. The two lists must stay in step: a handler added but not removed
// would be called on a destroyed object.
void ZCurveFit::SubscribeToInput(bool subscribe)
{
    ZData::IDataBundle& b = *mInputBundle;
    if (subscribe)
    {
        b.BundleDataChanged.AddDelegate(MakeDelegate(this, &ZCurveFit::OnInputBundleDataChanged));
        b.BundleDeleted.AddDelegate(MakeDelegate(this, &ZCurveFit::OnInputBundleDeleted));
        b.SelectionUpdated.AddDelegate(MakeDelegate(this, &ZCurveFit::OnSelectionUpdated));
        b.SelectionAdded.AddDelegate(MakeDelegate(this, &ZCurveFit::OnSelectionAdded));
        b.SelectionDeleted.AddDelegate(MakeDelegate(this, &ZCurveFit::OnSelectionDeleted));
        b.SelectionActivated.AddDelegate(MakeDelegate(this, &ZCurveFit::OnSelectionActivated));
        b.SelectionDeactivated.AddDelegate(MakeDelegate(this, &ZCurveFit::OnSelectionDeactivated));
        b.ErrorOptionsChanged.AddDelegate(MakeDelegate(this, &ZCurveFit::OnErrorOptionsChanged));
    }
    else
    {
        b.BundleDataChanged.RemoveDelegate(MakeDelegate(this, &ZCurveFit::OnInputBundleDataChanged));
        b.BundleDeleted.RemoveDelegate(MakeDelegate(this, &ZCurveFit::OnInputBundleDeleted));
        b.SelectionUpdated.RemoveDelegate(MakeDelegate(this, &ZCurveFit::OnSelectionUpdated));
        b.SelectionAdded.RemoveDelegate(MakeDelegate(this, &ZCurveFit::OnSelectionAdded));
        b.SelectionDeleted.RemoveDelegate(MakeDelegate(this, &ZCurveFit::OnSelectionDeleted));
        b.SelectionActivated.RemoveDelegate(MakeDelegate(this, &ZCurveFit::OnSelectionActivated));
        b.SelectionDeactivated.RemoveDelegate(MakeDelegate(this, &ZCurveFit::OnSelectionDeactivated));
        b.ErrorOptionsChanged.RemoveDelegate(MakeDelegate(this, &ZCurveFit::OnErrorOptionsChanged));
    }
}

// Moves the subscriptions from the old bundle to the new one; null just detaches. No fit is
// started here, and setting the same bundle again leaves a single subscription.
void ZCurveFit::SetInputBundle(ZData::IDataBundle2D* bundle)
{
    if (mInputBundle != nullptr)
        SubscribeToInput(false);
    mInputBundle = bundle;
    if (mInputBundle != nullptr)
        SubscribeToInput(true);
}

void ZCurveFit::SetActiveFunction(ZData::IDataCurveFitFunction* function)
{
    // RunFit holds this mutex from start to end, so the function cannot change under a running
    // fit; the call waits for that fit instead.
    QMutexLocker lock(&mFunctionMutex);
    mFunction = function;
    mIsStraightLine = CheckIsLinearFit(mClosedFormAllowed);
}

// Takes new starting values. They are kept twice: mResultParams is overwritten by fits, while
// mGivenParams stays as the start to go back to. The line check follows because it depends on the
// parameter count and the fixed flags.
void ZCurveFit::SetParams(const ParamList& params)
{
    StopWorkerThread();
    {
        QMutexLocker lock(&mParamMutex);
        mResultParams = params;
        mGivenParams = params;
    }
    mIsStraightLine = CheckIsLinearFit(mClosedFormAllowed);
}

// Restores stored results without a fit and leaves mGivenParams alone. The state mutex is taken
// inside the parameter mutex; code that needs both must keep that order.
void ZCurveFit::SetResultsFromOpen(const ParamList& params, ZData::CurveFit::Error error)
{
    StopWorkerThread();
    QMutexLocker lock(&mParamMutex);
    mResultParams = params;
    QMutexLocker state(&mStateMutex);
    mError = error;
}

ZCurveFit::ParamList ZCurveFit::GetParams() const
{
    // The minimiser runs with this mutex held, so a call during such a fit waits until it ends.
    QMutexLocker lock(&mParamMutex);
    return mResultParams;
}

bool ZCurveFit::IsFitInProgress() const
{
    return mInProgress.load();
}

// Returns at once. The worker may still be busy until its next look at the flag, although
// IsFitInProgress already says false; WaitForFitEnd goes by the work flags instead.
void ZCurveFit::CancelFit()
{
    mInProgress.store(false);
}

void ZCurveFit::StopWorkerThread()
{
    // Clearing the flag first shortens the wait to the worker's next check instead of the rest of
    // the fit.
    mInProgress.store(false);
    WaitForFitEnd(kStopWaitMs);
}

// Returns true once no fit is waiting or running. The worker swaps mFitGiven for mFitTaken under
// one lock, so there is no gap in which a pending fit looks finished. The single deadline covers
// all wake-ups, and the flags are read once more after a timeout.
bool ZCurveFit::WaitForFitEnd(unsigned long ms)
{
    QMutexLocker lock(&mWorkMutex);
    // ULONG_MAX, as for QThread::wait, never expires.
    QDeadlineTimer deadline =
        ms == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(ms));
    while (mFitGiven || mFitTaken)
        if (!mWorkEnded.wait(&mWorkMutex, deadline))
            return !(mFitGiven || mFitTaken);
    return true;
}

ZData::CurveFit::Error ZCurveFit::GetLastError() const
{
    QMutexLocker lock(&mStateMutex);
    return mError;
}

double ZCurveFit::GetMeanSquaredError() const
{
    QMutexLocker lock(&mStateMutex);
    return mMeanSquaredError;
}

double ZCurveFit::GetLinearCorrelationCoefficient() const
{
    QMutexLocker lock(&mStateMutex);
    return mCorrelation;
}

// A straight line is a PolynomialFunc with two given parameters. The output tells whether both are
// free; a line with a fixed parameter still counts as straight but has to go through the
// minimiser. A null function fails the cast and gives false.
bool ZCurveFit::CheckIsLinearFit(bool& closedFormAllowed) const
{
    closedFormAllowed = false;
    if (dynamic_cast<const PolynomialFunc*>(mFunction) == nullptr || mGivenParams.size() != 2)
        return false;
    closedFormAllowed = !mGivenParams[0].fixed && !mGivenParams[1].fixed;
    return true;
}

// Decides whether ReadRows keeps just the selected rows. The first selection on each axis is
// examined: one of them must be non-empty, and the one on y must be active.
bool ZCurveFit::UsingSelections() const
{
    ZData::IDataBundle& b = *mInputBundle;
    if (b.GetNumberOfInputs() < 2 || (b.GetNumberOfSelections(0) == 0 && b.GetNumberOfSelections(1) == 0))
        return false;
    const QList<ZSelection> xs = b.GetSelectionList(0);
    const QList<ZSelection> ys = b.GetSelectionList(1);
    const bool anyNonEmpty =
        (!xs.isEmpty() && !xs.first().IsEmpty()) || (!ys.isEmpty() && !ys.first().IsEmpty());
    return anyNonEmpty && !ys.isEmpty() && ys.first().active;
}

void ZCurveFit::ReleaseArrays()
{
    // Emptied, not freed: the next fit reads into warm pages.
    mX.clear();
    mY.clear();
    mLowerError.clear();
    mUpperError.clear();
    mPointCount = 0;
}

// Starts a fit from the current bundle, function and parameters, replacing one that is under way.
// Without a bundle or a function it stops the old fit and leaves its results as they are.
void ZCurveFit::EvaluateFit()
{
    StopWorkerThread();
    if (mInputBundle == nullptr || mFunction == nullptr)
        return;
    // Must be set before the worker is woken, because evaluate takes a clear flag as a cancel.
    mInProgress.store(true);
    {
        QMutexLocker lock(&mStateMutex);
        mError = ZData::CurveFit::FitNotFinished;
    }
    {
        QMutexLocker lock(&mParamMutex);
        // Parameters marked automaticStart return to their given values, and the others go on from
        // the last result. If 1.0 was given and 2.5 fitted, the next fit starts at 1.0 with the
        // mark and at 2.5 without it.
        for (int i = 0; i < mResultParams.size() && i < mGivenParams.size(); ++i)
            if (mResultParams[i].automaticStart)
                mResultParams[i] = mGivenParams[i];
    }
    if (!ReadRows())
    {
        ReleaseArrays();
        mInProgress.store(false);
        QMutexLocker lock(&mStateMutex);
        mError = ZData::CurveFit::ImproperInput;
        return;
    }
    CheckEstimateInitialGuess();
    {
        QMutexLocker lock(&mWorkMutex);
        // The flag stays set until the worker takes it, so a thread that is only started below
        // finds the work at its first check and does not depend on the wake-up.
        mFitGiven = true;
        mWorkGiven.wakeAll();
    }
    // One thread serves every fit: starting one per fit costs as much as a small fit.
    if (!isRunning())
        start(QThread::currentThread()->priority());
}

// Copies the usable rows and gathers their extremes, means and midpoints. Returns false when a
// block cannot be read in full; a bundle with no usable rows returns true with mPointCount 0.
bool ZCurveFit::ReadRows()
{
    // The extremes start at the far ends so that the first row replaces them. lowest() is needed
    // for the maxima, since min() of a double is the smallest positive number.
    mMaxX = mMaxY = std::numeric_limits<double>::lowest();
    mMinX = mMinY = DBL_MAX;
    mMeanX = mMeanY = mMidX = mMidY = mSpreadX = 0.0;
    {
        QMutexLocker lock(&mStateMutex);
        mCorrelation = 0.0;
    }
    // DBL_MAX stands for "no non-zero error seen", which CalculateLinearFitStats tests for.
    mSmallestError = DBL_MAX;

    ZData::IDataBundle2D& b = *mInputBundle;
    const unsigned int size = b.GetAlignedDataSize();
    const bool selections = UsingSelections();
    const bool weighted = mIsStraightLine && mFunction->UsesErrorWeighting();
    mPointCount = 0;
    // Sized for every row although some may be skipped: the first mPointCount entries are the
    // data, and the zeros behind them must not be read as points.
    mX.assign(size, 0.0);
    mY.assign(size, 0.0);
    mLowerError.assign(weighted ? size : 0, 0.0);
    mUpperError.assign(weighted ? size : 0, 0.0);
    // A date-time column is shifted by this offset, so the fit works on relative times.
    const double xOffset = b.IsInputConnectedToDateTime(0) ? b.GetDateTimeToRelativeTimeConversion(0) : 0.0;
    const double yOffset = b.IsInputConnectedToDateTime(1) ? b.GetDateTimeToRelativeTimeConversion(1) : 0.0;

    // A row with either value excluded is left out, and so is a preview row when previews are ignored.
    const unsigned int refused =
        ZDataValue::ExcludedFlag | (mIgnorePreviewData ? ZDataValue::PreviewFlag : 0u);
    // Sums and extremes in locals: stores to the members could alias the rows in the compiler's view.
    double sumX = 0.0, sumY = 0.0;
    double maxX = mMaxX, minX = mMinX, maxY = mMaxY, minY = mMinY;
    unsigned int taken = 0;
    double* const xOut = mX.data();
    double* const yOut = mY.data();
    QVector<ZDataValue>& xs = mBlockX;
    QVector<ZDataValue>& ys = mBlockY;
    for (unsigned int start = 0; start < size; start += kReadBlockRows)
    {
        const unsigned int requested = qMin(kReadBlockRows, size - start);
        unsigned int count = requested;
        // count goes in as the request and comes back as the number delivered. A short block fails
        // the whole read rather than pairing x and y values of different rows.
        if (b.GetDataPointRangeAtIndex(start, count, xs, ys) != ZData::DataError::NoError ||
            count != requested || unsigned(xs.size()) != count || unsigned(ys.size()) != count)
            return false;
        // Constant pointers: indexing the blocks would check for a detach at every value.
        const ZDataValue* xRow = xs.constData();
        const ZDataValue* yRow = ys.constData();
        for (unsigned int i = 0; i < count; ++i)
        {
            const ZDataValue& xv = xRow[i];
            const ZDataValue& yv = yRow[i];
            if (xv.HasFlag(refused) || yv.HasFlag(refused) || xv.IsEmpty() || yv.IsEmpty())
                continue;
            const double x = xv.GetRealOrNaN() - xOffset;
            const double y = yv.GetRealOrNaN() - yOffset;
            if (!ZDoubleHelper::IsValid(x) || !ZDoubleHelper::IsValid(y))
                continue;
            // With selections in use, a selected flag on either value is enough to keep the row.
            if (selections && !xv.HasFlag(ZDataValue::SelectedFlag) && !yv.HasFlag(ZDataValue::SelectedFlag))
                continue;
            if (weighted)
            {
                const auto errorAt = [&](ZData::ErrorUncertaintyValue::Enum side)
                {
                    // The bundle is asked by its own row, start + i, while the result is stored at
                    // taken. If row 1 is excluded, row 2 fills slot 1 but its error still comes
                    // from row 2.
                    const double e = b.GetErrorUncertaintyValueAtIndexFromInput(1, start + i, side);
                    return ZDoubleHelper::IsValid(e) ? e : 0.0;
                };
                const double lower = errorAt(ZData::ErrorUncertaintyValue::Minimum);
                const double upper = errorAt(ZData::ErrorUncertaintyValue::Maximum);
                mLowerError[taken] = lower;
                mUpperError[taken] = upper;
                for (const double e : {lower, upper})
                {
                    if (e != 0.0 && e < mSmallestError)
                        mSmallestError = e;
                }
            }
            xOut[taken] = x;
            yOut[taken] = y;
            ++taken;
            maxX = qMax(maxX, x);
            minX = qMin(minX, x);
            maxY = qMax(maxY, y);
            minY = qMin(minY, y);
            sumX += x;
            sumY += y;
        }
    }
    mPointCount = taken;
    mMaxX = maxX;
    mMinX = minX;
    mMaxY = maxY;
    mMinY = minY;
    if (mPointCount > 0)
    {
        mMeanX = sumX / mPointCount;
        mMeanY = sumY / mPointCount;
        mMidX = (mMaxX - mMinX) / 2.0 + mMinX;
        mMidY = (mMaxY - mMinY) / 2.0 + mMinY;
        const ZData::CurveFit::Enum kind = mFunction->GetFunctionType();
        if ((kind == ZData::CurveFit::GAUSSIAN || kind == ZData::CurveFit::GAUSSIAN_NORMALIZED) &&
            mPointCount > 1)
        {
            // Sample standard deviation of x, which is why more than one point is required. For x
            // = 1, 2, 3 the squares add up to 2, and 2 / 2 gives a spread of 1. Other kinds of
            // function leave it at 0.
            double squares = 0.0;
            for (unsigned int i = 0; i < mPointCount; ++i)
                squares += (mX[i] - mMeanX) * (mX[i] - mMeanX);
            mSpreadX = std::sqrt(squares / (mPointCount - 1));
        }
    }
    return true;
}

// The worker's loop: sleep until a fit is given, run it, announce its end. The mutex is held
// throughout except during RunFit, so that other threads can cancel, wait or hand over the next
// fit meanwhile.
void ZCurveFit::run()
{
    QMutexLocker lock(&mWorkMutex);
    for (;;)
    {
        while (!mFitGiven && !mQuit)
            mWorkGiven.wait(&mWorkMutex);
        // Quitting goes before a fit that was given but not yet taken; the flag of that fit is
        // cleared after the loop so that nobody waits for it.
        if (mQuit)
            break;
        mFitGiven = false;
        mFitTaken = true;
        lock.unlock();
        RunFit();
        lock.relock();
        mFitTaken = false;
        mWorkEnded.wakeAll();
    }
    mFitGiven = false;
    mWorkEnded.wakeAll();
}

// Runs one fit on the worker thread: solve, sum the squared residuals, scale the uncertainties,
// publish the results, then notify.
void ZCurveFit::RunFit()
{
    QMutexLocker functionLock(&mFunctionMutex);
    int paramCount;
    {
        QMutexLocker lock(&mParamMutex);
        paramCount = mResultParams.size();
    }
    // A parameter list that does not match the function cannot be evaluated. The completion
    // callback still runs, so the owner learns that the fit is over.
    if (mFunction == nullptr || paramCount != mFunction->GetNumberOfParameters())
    {
        ReleaseArrays();
        mInProgress.store(false);
        functionLock.unlock();
        mCompletionCallback->Invoke(ZThreadCompletionArgs());
        return;
    }

    int info = 0;
    unsigned int progress = 0;
    int freeCount = 0;
    double correlation = 0.0;
    if (mIsStraightLine && mClosedFormAllowed)
    {
        FitClosedForm(info);
        QMutexLocker lock(&mStateMutex);
        correlation = mCorrelation;
    }
    else
        FitLevenbergMarquardt(info, progress, freeCount);

    double squares = 0.0;
    unsigned int residuals = 0;
    // A minimisation's last residuals are those at the parameters it returned: not evaluated again.
    const double* minimised = freeCount > 0 ? ResidualsAtResult() : nullptr;
    if (minimised != nullptr)
    {
        // After a cancel the residuals may be incomplete, so none are counted and the mean squared
        // error becomes NaN.
        if (mInProgress.load())
        {
            for (unsigned int i = 0; i < mPointCount; ++i)
                squares += minimised[i] * minimised[i];
            residuals = mPointCount;
        }
    }
    else
    {
        // Reached after a closed-form fit, when every parameter is fixed, or when the minimiser
        // has no residuals to offer. A cancel here leaves an error averaged over the rows done so
        // far.
        const ParamList params = GetParams();
        for (unsigned int i = 0; i < mPointCount; ++i)
        {
            if (mFunction->GetNumberOfParameters() != params.size() || !mInProgress.load())
                break;
            const double r = mFunction->Evaluate(mX[i], params) - mY[i];
            squares += r * r;
            ++residuals;
        }
    }

    if (!mIsStraightLine)
    {
        QMutexLocker lock(&mParamMutex);
        // The degrees of freedom are signed: with no more residuals than free parameters the scale is
        // undefined, not the wrapped or infinite one.
        const long long dof = (long long)residuals - freeCount;
        // With squares 2, ten residuals and two free parameters the scale is sqrt(2 / 8) = 0.5.
        const double scale = dof > 0 ? std::sqrt(squares / double(dof)) : kNaN;
        for (ZData::CurveFit::Params& p : mResultParams)
            p.uncertainty *= scale;
        // An exact fit scales its uncertainties to 0, which the check below would reject, so it is
        // skipped. Otherwise one doubtful parameter discards the uncertainties of all of them.
        if (squares != 0.0)
            for (const ZData::CurveFit::Params& p : mResultParams)
                if (UncertaintyIsUntrustworthy(p))
                {
                    for (ZData::CurveFit::Params& q : mResultParams)
                        q.uncertainty = kNaN;
                    break;
                }
    }

    ReleaseArrays();
    const double meanSquaredError = residuals > 0 ? squares / residuals : kNaN;
    {
        // The flag is cleared inside the lock that guards the results: a reader who sees the fit
        // finish and then asks for the error waits here until the new values are in.
        QMutexLocker lock(&mStateMutex);
        mInProgress.store(false);
        // A free count of 0 also occurs after a closed-form fit, which has its own code in info.
        // In the other case all parameters were fixed, and that counts as converged.
        mError = freeCount == 0 && !(mIsStraightLine && mClosedFormAllowed)
                     ? ZData::CurveFit::ReductionAndStepWithinTolerance
                     : ZData::CurveFit::Error(info);
        mMeanSquaredError = meanSquaredError;
        mCorrelation = correlation;
    }
    // Released before the callbacks, so the function is not locked while others are being
    // notified.
    functionLock.unlock();
    ZCurveFitUpdateCallbackArgs args;
    args.progress = progress;
    mProgressCallback->Invoke(args);
    mCompletionCallback->Invoke(ZThreadCompletionArgs());
}

bool ZCurveFit::UncertaintyIsUntrustworthy(const ZData::CurveFit::Params& p)
{
    if (std::isnan(p.uncertainty))
        return true;
    if (p.fixed)
        return false;
    // An uncertainty of practically 0, or one at least ten times the leading digit of the value,
    // says nothing useful. For a value of 47 the leading part is 40, so 399 passes and 400 does
    // not.
    return std::fabs(p.uncertainty) <= DBL_EPSILON || p.uncertainty >= 10.0 * OneSignificantDigit(p.value);
}

// Solves the line from sums over the rows. It needs exactly two parameters, and the parameter
// mutex must be free. Input that cannot be solved overwrites both parameters with zeros and
// reports ImproperInput.
void ZCurveFit::FitClosedForm(int& info)
{
    LinearFitStats stats;
    stats.weighted = mFunction->UsesErrorWeighting() && !mLowerError.empty();
    CalculateLinearFitStats(mX.data(), mY.data(), stats.weighted ? mLowerError.data() : nullptr, mPointCount,
                            mSmallestError, stats);
    double intercept = 0.0, slope = 0.0, interceptUncertainty = 0.0, slopeUncertainty = 0.0, r = 0.0;
    // The determinant is 0 when all x are equal: for x = 3, 3 it is 2 · 18 - 6 · 6. No slope
    // exists then, and the divisions below would fail.
    if (mPointCount < 2 || stats.determinant == 0.0)
        info = ZData::CurveFit::ImproperInput;
    else
    {
        info = ZData::CurveFit::SumOfSquaresUnderflow;
        const double n = stats.weighted ? stats.sumOfWeights : double(stats.pointCount);
        // For (0,1), (1,3), (2,5) the sums are X 3, Y 9, XX 5 and XY 13, with determinant 6. The
        // intercept is (45 - 39) / 6 = 1 and the slope (39 - 27) / 6 = 2.
        intercept = (stats.sumXX * stats.sumY - stats.sumX * stats.sumXY) / stats.determinant;
        slope = (n * stats.sumXY - stats.sumX * stats.sumY) / stats.determinant;
        r = CalculateLinearCorrelationCoefficient(stats, slope);
        CalculateLinearParameterUncertainties(stats, mX.data(), mY.data(), slope, intercept, slopeUncertainty,
                                              interceptUncertainty);
    }
    {
        QMutexLocker lock(&mParamMutex);
        // Index 0 is the constant term and index 1 the slope.
        mResultParams[0].value = intercept;
        mResultParams[0].uncertainty = interceptUncertainty;
        mResultParams[1].value = slope;
        mResultParams[1].uncertainty = slopeUncertainty;
    }
    QMutexLocker lock(&mStateMutex);
    mCorrelation = r;
}

// Runs the minimiser over the free parameters and writes values and raw uncertainties back; RunFit
// scales the latter for functions other than a line.
void ZCurveFit::FitLevenbergMarquardt(int& info, unsigned int& progress, int& freeCount)
{
    lm_control_struct control = lm_control_double;
    control.maxcall = int(qMin(mMaxIterations, unsigned(INT_MAX)));
    // Held for the whole minimisation, because evaluate changes mResultParams at every step
    // without locking.
    QMutexLocker lock(&mParamMutex);
    // The minimiser sees a packed list. With parameter 1 of three fixed, the indexes are 0 and 2,
    // so values[1] belongs to parameter 2.
    mFreeIndexes.clear();
    for (int i = 0; i < mResultParams.size(); ++i)
        if (!mResultParams[i].fixed)
            mFreeIndexes.push_back(i);
    freeCount = int(mFreeIndexes.size());
    if (freeCount == 0)
    {
        info = ZData::CurveFit::ReductionAndStepWithinTolerance;
        return;
    }
    std::vector<double> values(freeCount), uncertainties(freeCount, 0.0);
    for (int j = 0; j < freeCount; ++j)
        values[j] = mResultParams[mFreeIndexes[j]].value;
    lm_status_struct status{};
    minimize(freeCount, values.data(), mPointCount, uncertainties.data(), &control, &status);
    for (int j = 0; j < freeCount; ++j)
    {
        // evaluate leaves its last trial values in mResultParams, and these need not be the best
        // ones, so the returned values replace them.
        mResultParams[mFreeIndexes[j]].value = values[j];
        mResultParams[mFreeIndexes[j]].uncertainty = uncertainties[j];
    }
    info = status.info;
    progress = unsigned(status.nfev);
}

// Called by the minimiser for each trial: puts the free parameters in place and fills fvec with y
// minus the model for all m rows. A negative info makes the minimiser stop, which is how a cancel
// gets through.
void ZCurveFit::evaluate(const double* par, int m, double* fvec, int* info, unsigned int)
{
    // Relaxed order is enough, as the flag is a bare request to stop and no other data is read on
    // the strength of it.
    if (!mInProgress.load(std::memory_order_relaxed))
    {
        *info = -1;
        return;
    }
    // The parameter mutex is held by the minimisation that calls this.
    for (size_t j = 0; j < mFreeIndexes.size(); ++j)
        mResultParams[mFreeIndexes[j]].value = par[j];
    const ParamList& params = mResultParams;
    if (const auto* builtIn = dynamic_cast<const ZCurveFitFunction*>(mFunction))
    {
        // A built-in model goes through blocks of rows in one call; a cancel is seen between blocks.
        for (int first = 0; first < m; first += kCancelCheckRows)
        {
            const int count = std::min(kCancelCheckRows, m - first);
            builtIn->Residuals(mX.data() + first, mY.data() + first, count, params, fvec + first);
            if (!mInProgress.load(std::memory_order_relaxed))
            {
                *info = -1;
                return;
            }
        }
        return;
    }
    for (int i = 0; i < m; ++i)
    {
        fvec[i] = mY[i] - mFunction->Evaluate(mX[i], params);
        if (!mInProgress.load(std::memory_order_relaxed))
        {
            *info = -1;
            return;
        }
    }
}

// Gathers the sums that the other closed-form steps share. A null lowerError gives every row the
// weight 1, and the sums then are plain ones.
void ZCurveFit::CalculateLinearFitStats(const double* x, const double* y, const double* lowerError,
                                        unsigned int n, double smallestError, LinearFitStats& stats)
{
    stats = LinearFitStats();
    stats.weighted = lowerError != nullptr;
    stats.pointCount = n;
    // An error of 0 would make the weight infinite. It is replaced by a fraction of the smallest
    // non-zero error, or by DBL_EPSILON if there is none.
    const double zeroError = smallestError < DBL_MAX ? smallestError / kZeroErrorDivisor : DBL_EPSILON;
    for (unsigned int i = 0; i < n; ++i)
    {
        double w = 1.0;
        if (stats.weighted)
        {
            const double e = lowerError[i] == 0.0 ? zeroError : lowerError[i];
            // An error of 0.5 gives the weight 4, so precise rows pull harder on the line.
            w = 1.0 / (e * e);
        }
        stats.sumOfWeights += w;
        stats.sumX += w * x[i];
        stats.sumY += w * y[i];
        stats.sumXX += w * x[i] * x[i];
        stats.sumYY += w * y[i] * y[i];
        stats.sumXY += w * x[i] * y[i];
    }
    if (n == 0)
        return;
    stats.meanX = stats.sumX / n;
    for (unsigned int i = 0; i < n; ++i)
        stats.sxx += (x[i] - stats.meanX) * (x[i] - stats.meanX);
    const double count = stats.weighted ? stats.sumOfWeights : double(n);
    stats.determinant = count * stats.sumXX - stats.sumX * stats.sumX;
}

double ZCurveFit::CalculateLinearCorrelationCoefficient(const LinearFitStats& stats, double slope)
{
    if (stats.pointCount < 2)
        return 0.0;
    const double n = stats.weighted ? stats.sumOfWeights : double(stats.pointCount);
    const double a = n * stats.sumXX - stats.sumX * stats.sumX;
    const double b = n * stats.sumYY - stats.sumY * stats.sumY;
    const double d = std::sqrt(a * b);
    // Without real spread in x or y the quotient is undefined or mere rounding noise, so the
    // answer is 1 or -1 by the sign of the slope.
    if (d == 0.0 || std::fabs(a) <= kCorrelationZeroSpread || std::fabs(b) <= kCorrelationZeroSpread ||
        stats.sxx == 0.0)
        return slope >= 0.0 ? 1.0 : -1.0;
    // For (0,1), (1,3), (2,5), a is 6 and b is 105 - 81 = 24, so d is 12 and the result is 12 / 12
    // = 1.
    return (n * stats.sumXY - stats.sumX * stats.sumY) / d;
}

// The caller must have ruled out a zero determinant, which divides every result here.
void ZCurveFit::CalculateLinearParameterUncertainties(const LinearFitStats& stats, const double* x,
                                                      const double* y, double slope, double intercept,
                                                      double& slopeUncertainty, double& interceptUncertainty)
{
    slopeUncertainty = interceptUncertainty = 0.0;
    // Two points fix the line exactly and leave n - 2 = 0 to divide by, so the uncertainties stay
    // 0.
    if (stats.pointCount < 3)
        return;
    if (stats.weighted)
    {
        // With weights, the given errors alone set the uncertainties, and the scatter of the
        // points around the line plays no part.
        slopeUncertainty = std::sqrt(stats.sumOfWeights / stats.determinant);
        interceptUncertainty = std::sqrt(stats.sumXX / stats.determinant);
        return;
    }
    double squares = 0.0;
    for (unsigned int i = 0; i < stats.pointCount; ++i)
    {
        const double r = y[i] - intercept - slope * x[i];
        squares += r * r;
    }
    const double n = stats.pointCount;
    // Two is subtracted because slope and intercept were themselves taken from the data.
    const double s = std::sqrt(squares / (n - 2.0));
    slopeUncertainty = std::sqrt(n / stats.determinant) * s;
    interceptUncertainty = std::sqrt(stats.sumXX / stats.determinant) * s;
}

void ZCurveFit::UpdateProgress(unsigned int progress)
{
    if (mOwner != nullptr)
        mOwner->UpdateProgress(progress);
}

void ZCurveFit::CurveFitComplete()
{
    if (mOwner != nullptr)
        mOwner->CurveFitFinished();
}

void ZCurveFit::OnUpdateProgress(ZCurveFitUpdateCallbackArgs args)
{
    UpdateProgress(args.progress);
}

void ZCurveFit::OnCurveFitComplete(ZThreadCompletionArgs)
{
    CurveFitComplete();
}

void ZCurveFit::OnInputBundleDataChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs&)
{
    EvaluateFit();
}

// The worker is stopped and the pointer dropped, after which EvaluateFit and the destructor treat
// the bundle as absent. No handler is removed, as the bundle is going away.
void ZCurveFit::OnInputBundleDeleted(ZData::IDataBundle&, ZData::ZDataBundleDeletedEventArgs&)
{
    StopWorkerThread();
    mInputBundle = nullptr;
}

void ZCurveFit::OnSelectionUpdated(ZData::IDataBundle&, ZData::ZSelectionUpdatedEventArgs&)
{
    EvaluateFit();
}

void ZCurveFit::OnSelectionAdded(ZData::IDataBundle&, ZData::ZSelectionEventArgs&) {}

// Refits when the event comes from the current input, since the set of rows that ReadRows keeps
// may have changed.
void ZCurveFit::OnSelectionDeleted(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs&)
{
    if (mInputBundle != nullptr && sender.GetBundleID() == mInputBundle->GetBundleID())
        EvaluateFit();
}

void ZCurveFit::OnSelectionActivated(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs&)
{
    if (mInputBundle != nullptr && sender.GetBundleID() == mInputBundle->GetBundleID() &&
        mInputBundle->AnyInputHasSelections())
        EvaluateFit();
}

void ZCurveFit::OnSelectionDeactivated(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args)
{
    OnSelectionDeleted(sender, args);
}

// Error options affect the fit through the weights, which ReadRows loads under this same
// condition; other fits need no new run.
void ZCurveFit::OnErrorOptionsChanged(ZData::IDataBundle&, ZData::ZErrorOptionsChangedEventArgs&)
{
    if (mIsStraightLine && mFunction != nullptr && mFunction->UsesErrorWeighting())
        EvaluateFit();
}
