/*
 * Presents a curve fit as a bundle, so that code working with bundles can hold it, listen to it
 * and evaluate it. Settings and results pass straight through to the worker, and the worker
 * reports back through CurveFitFinished and UpdateProgress, which become bundle events. A usual
 * order is to set the input bundle, the function and the parameters, call EvaluateFit, and read
 * the curve with EvaluateAt after the completion event. Most of the remaining overrides are fixed
 * answers that the two-dimensional interface requires.
 */
#pragma once
#include "IDataBundleCurveFit.h"
#include "ZDataBundleSeam.h"

#include <memory>

// The forward declaration is enough for the unique_ptr member because the constructor and
// destructor are defined in a source file that includes the full type. An inline destructor here
// would not compile.
class ZCurveFit;

// A curve fitted to the rows of a two-dimensional bundle. The fit and its results live in the worker; the
// bundle has no rows of its own and answers the x/y reads as a bundle without data does.
class ZDataBundleCurveFit : public ZDataBundleSeam, public ZData::IDataBundleCurveFit
{
public:
    // The worker is made on the constructing thread, where its completion calls come back.
    ZDataBundleCurveFit(ZData::IDataStore* store, ZData::IDataBundleOwner* owner);
    ~ZDataBundleCurveFit() override;

    // The bundle keeps ownership: the pointer is valid only while the bundle lives, and is null
    // once its destructor has released the worker.
    ZCurveFit* GetWorker() const { return mWorker.get(); }

    // --- ZData::IDataBundleCurveFit ---
    void SetInputBundle(ZData::IDataBundle2D* bundle) override;
    // Null when there is no worker, or when the worker has no input bundle to give.
    ZData::IDataBundle2D* GetInputBundle() override;
    // Built from the symbol name of input 0 of the input bundle; empty when the bundle or its data
    // source is missing.
    QString GetIndependentInputShortName() override;
    void SetFunction(ZData::IDataCurveFitFunction* function) override;
    ZData::IDataCurveFitFunction* GetFunction() override;
    void SetParams(const QVector<ZData::CurveFit::Params>& params) override;
    // Takes results that were stored elsewhere, since Save and Open of this class neither write
    // nor read them.
    void SetResultsFromOpen(const QVector<ZData::CurveFit::Params>& params,
                            ZData::CurveFit::Error error) override;
    QVector<ZData::CurveFit::Params> GetParams() const override;
    bool GetIgnorePreviewData() const override;
    void SetIgnorePreviewData(bool ignore) override;
    void SetMaxIterations(unsigned int iterations) override;
    unsigned int GetMaxIterations() const override;
    ZData::CurveFit::Error GetLastError() const override;
    double GetMeanSquaredError() const override;
    double GetLinearCorrelationCoefficient() const override;
    void CancelFit() override;
    bool IsFitting() override;
    void EvaluateFit() override;
    // Information about input 0 of the input bundle, or null without an input bundle. This bundle
    // has no such input of its own.
    ZData::IDataInfo* QueryIndependentInfo() override;
    // Raises a bundle data change marked CurveFitComplete, which lets listeners tell a finished
    // fit from changed rows.
    void CurveFitFinished() override;
    // Raises CurveFitProgress with the worker's last error beside the progress value, unless
    // events are suppressed or nobody listens.
    void UpdateProgress(unsigned int progress) override;

    // --- The bundle's own answers ---
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    void SetFrameMode(ZData::FrameMode::Enum mode) override;
    ZData::FrameMode::Enum GetBurstMode() const override;
    // Refused without writing minimum, maximum or isEmpty, so none of them may be read after the
    // call.
    ZData::DataError::Enum GetDataRangeForInput(unsigned int input, ZDataValue& minimum, ZDataValue& maximum,
                                                bool& isEmpty) const override;

    // --- ZData::IDataBundle2D: the curve is read through EvaluateAt only ---
    unsigned int GetAlignedNonPreviewDataSize() const override;
    ZData::DataError::Enum GetDataPoint(unsigned int row, ZDataValue& x, ZDataValue& y) const override;
    ZData::DataError::Enum GetDataPoint(unsigned int row, ZStringValue& x, ZStringValue& y) const override;
    ZData::DataError::Enum GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                    QVector<ZDataValue>& xs,
                                                    QVector<ZDataValue>& ys) const override;
    // Needs an active function and at least as many parameters as that function takes; otherwise
    // it returns UndefinedResult and leaves y alone. A result that is not finite still returns
    // NoError, with y set to a default ZDataValue.
    ZData::DataError::Enum EvaluateAt(const ZDataValue& x, ZDataValue& y) const override;
    ZData::DataError::Enum GetCurrentDataPoint(ZDataValue& x, ZDataValue& y) const override;
    void RequestInterpolatedValuesForInputAt(ZData::InterpolationMethod::Enum method, const ZDataValue& at,
                                             unsigned int input) override;
    void CancelInterpolatedValuesRequest() override;
    // Unlike the other x/y operations, the two overloads are neither refused nor ignored here:
    // they go on to ZDataBundle.
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent,
                                                  const ZDataValue& value) override;
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent,
                                                  const ZStringValue& value) override;
    void SetBundleKindWord(unsigned int word) override;
    unsigned int GetBundleKindWord() const override;
    bool BundleHasRegularInterval() const override;
    double GetBundleRegularInterval() const override;
    unsigned int ConnectToNaturalIndependent() override;
    ZData::DataError::Enum SnapshotData(ExperimentUID& set, unsigned int number,
                                        const QString& name) override;
    void StartFindNearestDataPoint(double x, double y, double xWeight, double yWeight, bool flag) override;
    void StopFindNearestDataPoint() override;
    void AddSelections(unsigned int firstInput, ZDataValue& firstBegin, ZDataValue& firstEnd,
                       ZSelection& first, unsigned int secondInput, ZDataValue& secondBegin,
                       ZDataValue& secondEnd, ZSelection& second) override;
    void AddSelections(ZSelection& first, ZSelection& second) override;
    void UpdateSelections(unsigned int firstInput, ZSelection& first, unsigned int secondInput,
                          ZSelection& second, bool force) override;
    void DeleteSelections(const ExperimentUID& first, const ExperimentUID& second) override;
    ZData::DataError::Enum ExcludeCurrentSelection() override;
    ZData::DataError::Enum ReverseLastExcludeCurrentSelection() override;
    bool CanDeleteData() const override;
    bool HasExcludedData() const override;
    bool CurrentSelectionHasExcludedData() const override;
    bool CurrentSelectionHasNonExcludedData() const override;
    ZData::DataError::Enum IncludeCurrentSelection() override;
    ZData::DataError::Enum IncludeAllData() override;
    ZData::DataError::Enum ReverseLastIncludeCurrentSelection() override;
    ZData::DataError::Enum DeleteSelectedData() override;
    ZData::DataError::Enum DeleteExcludedData() override;
    ZData::DataError::Enum ReverseLastDeleteData() override;
    void CreateAndConnectToPredictionDataSets() override;
    ZData::DataError::Enum AppendPredictionData(QVector<ZDataValue>& xs, QVector<ZDataValue>& ys) override;
    ZData::DataError::Enum AppendPredictionData(const ZDataValue& x, const ZDataValue& y) override;
    ZData::DataError::Enum ReverseLastPredictionDataAppend() override;
    ZData::DataError::Enum DeleteCurrentPredictionDataSets() override;
    // Answers NoError, while the other prediction operations that return a result answer
    // InvalidOperation.
    ZData::DataError::Enum ReverseLastPredictionDataSetsDelete() override;
    ZData::DataError::Enum GetCurrentPreviewPoint(ZDataValue& x, ZDataValue& y) const override;

private:
    // Sole owner of the worker. Methods test it before use, because it is already null while the
    // worker is being destroyed.
    std::unique_ptr<ZCurveFit> mWorker;
};
