#pragma once
#include "ICurveFitOwner.h"
#include "IDataBundle2D.h"
#include "IDataCurveFitFunction.h"
#include "ZCurveFitBundleProgressEventArgs.h"

namespace ZData
{
// A model fitted to the rows of another x/y bundle: the curve is read through EvaluateAt, the fitted values
// through GetParams; the bundle has no rows of its own. Without a worker every operation answers empty.
class IDataBundleCurveFit : public IDataBundle2D, public ICurveFitOwner
{
public:
    ~IDataBundleCurveFit() override = default;

    virtual void SetInputBundle(IDataBundle2D* bundle) = 0;
    virtual IDataBundle2D* GetInputBundle() = 0;
    // The symbol of the input bundle's x source; empty without one.
    virtual QString GetIndependentInputShortName() = 0;
    virtual void SetFunction(IDataCurveFitFunction* function) = 0;
    virtual IDataCurveFitFunction* GetFunction() = 0;
    virtual void SetParams(const QVector<CurveFit::Params>& params) = 0;
    // Restores a saved fit without running it.
    virtual void SetResultsFromOpen(const QVector<CurveFit::Params>& params, CurveFit::Error error) = 0;
    virtual QVector<CurveFit::Params> GetParams() const = 0;
    virtual bool GetIgnorePreviewData() const = 0;
    virtual void SetIgnorePreviewData(bool ignore) = 0;
    virtual void SetMaxIterations(unsigned int iterations) = 0;
    virtual unsigned int GetMaxIterations() const = 0;
    virtual CurveFit::Error GetLastError() const = 0;
    virtual double GetMeanSquaredError() const = 0;
    virtual double GetLinearCorrelationCoefficient() const = 0;
    virtual void CancelFit() = 0;
    virtual bool IsFitting() = 0;
    virtual void EvaluateFit() = 0;
    // The input bundle's x column; null without one.
    virtual IDataInfo* QueryIndependentInfo() = 0;

    ZEvent<IDataBundleCurveFit&, ZCurveFitBundleProgressEventArgs&> CurveFitProgress;
};
} // namespace ZData
