/*
 * Connects the bundle to its fit worker and turns the worker's reports into bundle events. Setters
 * do nothing without a worker, and getters then return a neutral value such as null, zero or an
 * empty list. EvaluateAt does not start a fit: it runs the active function with the parameters the
 * worker holds at that moment. The input bundle supplies only the name and information of the
 * independent input here.
 */
#include "IDataSource.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZCurveFit.h"
#include "ZDataBundleCurveFit.h"

#include <cmath>

using ZData::DataError;

// The base classes are complete when this is passed on, so the cast to the owner interface is
// valid. mWorker itself is not set until make_unique returns, so the worker's constructor must not
// call back into the bundle.
ZDataBundleCurveFit::ZDataBundleCurveFit(ZData::IDataStore* store, ZData::IDataBundleOwner* owner)
    : ZDataBundleSeam(store, owner, ZData::BundleType::CurveFit),
      mWorker(std::make_unique<ZCurveFit>(static_cast<ZData::ICurveFitOwner*>(this)))
{
}

// Resetting a unique_ptr clears it before it deletes the object. A call that reaches the bundle
// while the worker shuts down therefore finds mWorker null and takes the branch without a worker.
ZDataBundleCurveFit::~ZDataBundleCurveFit()
{
    // The worker stops its thread and leaves the input bundle before the bundle announces its deletion.
    mWorker.reset();
}

void ZDataBundleCurveFit::SetInputBundle(ZData::IDataBundle2D* bundle)
{
    if (mWorker)
        mWorker->SetInputBundle(bundle);
}

ZData::IDataBundle2D* ZDataBundleCurveFit::GetInputBundle()
{
    return mWorker ? mWorker->GetInputBundle() : nullptr;
}

QString ZDataBundleCurveFit::GetIndependentInputShortName()
{
    // Input 0 is the independent one, the same index QueryIndependentInfo uses.
    ZData::IDataBundle2D* input = GetInputBundle();
    ZData::IDataSource* source = input != nullptr ? input->GetDataSourceAccess(0) : nullptr;
    return source != nullptr ? source->GetSymbolName() : QString();
}

void ZDataBundleCurveFit::SetFunction(ZData::IDataCurveFitFunction* function)
{
    if (mWorker)
        mWorker->SetActiveFunction(function);
}

ZData::IDataCurveFitFunction* ZDataBundleCurveFit::GetFunction()
{
    return mWorker ? mWorker->GetActiveFunction() : nullptr;
}

void ZDataBundleCurveFit::SetParams(const QVector<ZData::CurveFit::Params>& params)
{
    if (mWorker)
        mWorker->SetParams(params);
}

void ZDataBundleCurveFit::SetResultsFromOpen(const QVector<ZData::CurveFit::Params>& params,
                                             ZData::CurveFit::Error error)
{
    if (mWorker)
        mWorker->SetResultsFromOpen(params, error);
}

QVector<ZData::CurveFit::Params> ZDataBundleCurveFit::GetParams() const
{
    return mWorker ? mWorker->GetParams() : QVector<ZData::CurveFit::Params>();
}

bool ZDataBundleCurveFit::GetIgnorePreviewData() const
{
    return mWorker && mWorker->GetIgnorePreviewData();
}

void ZDataBundleCurveFit::SetIgnorePreviewData(bool ignore)
{
    if (mWorker)
        mWorker->SetIgnorePreviewData(ignore);
}

void ZDataBundleCurveFit::SetMaxIterations(unsigned int iterations)
{
    if (mWorker)
        mWorker->SetMaxIterations(iterations);
}

unsigned int ZDataBundleCurveFit::GetMaxIterations() const
{
    return mWorker ? mWorker->GetMaxIterations() : 0;
}

ZData::CurveFit::Error ZDataBundleCurveFit::GetLastError() const
{
    // Without a worker there is no error to report, so a value with all bits set is returned
    // instead of NoError or any other named result.
    return mWorker ? mWorker->GetLastError() : static_cast<ZData::CurveFit::Error>(0xFFFFFFFFu);
}

double ZDataBundleCurveFit::GetMeanSquaredError() const
{
    return mWorker ? mWorker->GetMeanSquaredError() : 0.0;
}

double ZDataBundleCurveFit::GetLinearCorrelationCoefficient() const
{
    return mWorker ? mWorker->GetLinearCorrelationCoefficient() : 0.0;
}

void ZDataBundleCurveFit::CancelFit()
{
    if (mWorker)
        mWorker->CancelFit();
}

bool ZDataBundleCurveFit::IsFitting()
{
    return mWorker && mWorker->IsFitInProgress();
}

void ZDataBundleCurveFit::EvaluateFit()
{
    if (mWorker)
        mWorker->EvaluateFit();
}

ZData::IDataInfo* ZDataBundleCurveFit::QueryIndependentInfo()
{
    ZData::IDataBundle2D* input = GetInputBundle();
    return input != nullptr ? input->GetInputDataInfo(0) : nullptr;
}

void ZDataBundleCurveFit::CurveFitFinished()
{
    // No single input is named: kNoIndex is passed, and the first two arguments are zero.
    ZData::ZBundleDataChangedEventArgs args(0, 0, kNoIndex, ZData::DataValueChangeAction::Modified,
                                            ZData::BundleDataChangeAction::CurveFitComplete,
                                            ZData::DataValueChangeAction::Modified, false);
    RaiseBundleDataChangedEvent(args);
}

void ZDataBundleCurveFit::UpdateProgress(unsigned int progress)
{
    // The error is read once and travels with the progress value, so a listener need not ask the
    // bundle for it.
    const ZData::CurveFit::Error error = GetLastError();
    if (IsEventSuppressed() || !CurveFitProgress.HasDelegates())
        return;
    ZData::ZCurveFitBundleProgressEventArgs args(error, progress);
    CurveFitProgress.Raise(*this, args);
}

ZData::DataError::Enum ZDataBundleCurveFit::EvaluateAt(const ZDataValue& x, ZDataValue& y) const
{
    ZData::IDataCurveFitFunction* function = mWorker ? mWorker->GetActiveFunction() : nullptr;
    if (function == nullptr)
        return DataError::UndefinedResult;
    // function can be non-null only when mWorker is set, so the worker needs no second test. The
    // size check and the evaluation use this same local list.
    const QVector<ZData::CurveFit::Params> params = mWorker->GetParams();
    // The model reads as many parameters as it has: fewer cannot be evaluated.
    if (params.size() < function->GetNumberOfParameters())
        return DataError::UndefinedResult;
    // With a three-parameter function and two parameters the method has already returned. With
    // enough of them, a model such as 1/x at x = 0 gives infinity, and the next line turns that
    // into a default ZDataValue, so infinities and NaN never reach the caller as numbers.
    const double result = function->Evaluate(x.GetRealOrNaN(), params);
    y = std::isfinite(result) ? ZDataValue(result) : ZDataValue();
    return DataError::NoError;
}

// Nothing of the fit is saved with the bundle: its owner stores the results and gives them back.
void ZDataBundleCurveFit::Save(QDomElement&) {}

// Reads nothing; stored results come back through SetResultsFromOpen.
void ZDataBundleCurveFit::Open(QDomElement&) {}
