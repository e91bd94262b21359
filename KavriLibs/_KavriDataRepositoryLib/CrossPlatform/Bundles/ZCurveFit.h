#pragma once
#include "ZCurveFitUpdateCallbackArgs.h"
#include "ZDataEnums.h"
#include "ZDataValue.h"
#include "ZEventHandlerHost.h"
#include "ZThreadCompletionArgs.h"
#include "ZThreadCompletionCallback.h"
#include "lmmin.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <QVector>
#include <atomic>
#include <cfloat>
#include <memory>
#include <vector>

namespace ZData
{
class ICurveFitOwner;
class IDataBundle;
class IDataBundle2D;
class IDataCurveFitFunction;
class ZBundleDataChangedEventArgs;
class ZDataBundleDeletedEventArgs;
class ZErrorOptionsChangedEventArgs;
class ZSelectionEventArgs;
class ZSelectionUpdatedEventArgs;
} // namespace ZData

// Fits a model to the (x, y) rows of a two-input bundle: the rows, their statistics and the starting
// estimates are prepared on the owner's thread, the least squares run on this thread. A straight line
// with both coefficients free is solved in closed form, everything else by Levenberg-Marquardt. The
// owner hears of the end of each fit through two calls posted to its thread. The thread starts with the
// first fit and waits between fits for the next one until the object goes.
class ZCurveFit : public QThread, public lmmin, public ZEventHandlerHost
{
public:
    typedef QVector<ZData::CurveFit::Params> ParamList;

    static constexpr unsigned int kDefaultMaxIterations = 10000;
    static constexpr unsigned int kReadBlockRows = 10000;
    // Rows of a built-in model evaluated between two looks at a cancel.
    static constexpr int kCancelCheckRows = 1024;
    static constexpr unsigned long kStopWaitMs = 5000;
    // A zero y error in a weighted line stands for the smallest non-zero error divided by this.
    static constexpr double kZeroErrorDivisor = 1000.0;
    // Below this, N·Σx² − (Σx)² or N·Σy² − (Σy)² counts as zero in the correlation.
    static constexpr double kCorrelationZeroSpread = 5 * DBL_EPSILON;

    // The sums of a straight-line fit (each weighted when weighted).
    struct LinearFitStats
    {
        bool weighted = false;
        double sumOfWeights = 0.0;
        double sumX = 0.0;
        double sumY = 0.0;
        double sumXX = 0.0;
        double sumYY = 0.0;
        double sumXY = 0.0;
        double meanX = 0.0;
        double sxx = 0.0;
        unsigned int pointCount = 0;
        double determinant = 0.0;
    };

    // Built on the owner's thread: the completion calls come back to it.
    explicit ZCurveFit(ZData::ICurveFitOwner* owner);
    ~ZCurveFit() override;
    ZCurveFit(const ZCurveFit&) = delete;
    ZCurveFit& operator=(const ZCurveFit&) = delete;

    void SetInputBundle(ZData::IDataBundle2D* bundle);
    ZData::IDataBundle2D* GetInputBundle() const { return mInputBundle; }
    // Not owned; blocks until a running fit has ended.
    void SetActiveFunction(ZData::IDataCurveFitFunction* function);
    ZData::IDataCurveFitFunction* GetActiveFunction() const { return mFunction; }
    void SetParams(const ParamList& params);
    // Restores a saved fit without running it.
    void SetResultsFromOpen(const ParamList& params, ZData::CurveFit::Error error);
    ParamList GetParams() const;
    bool IsFitInProgress() const;
    void CancelFit();
    // Cancels a running fit and waits (at most kStopWaitMs) until the worker has let go of it.
    void StopWorkerThread();
    void EvaluateFit();
    // Waits (at most `ms`) until the worker has ended the fit it was given; false on time-out.
    bool WaitForFitEnd(unsigned long ms);

    // FitNotFinished before the first fit.
    ZData::CurveFit::Error GetLastError() const;
    double GetMeanSquaredError() const;
    double GetLinearCorrelationCoefficient() const;
    bool GetIgnorePreviewData() const { return mIgnorePreviewData; }
    void SetIgnorePreviewData(bool ignore) { mIgnorePreviewData = ignore; }
    unsigned int GetMaxIterations() const { return mMaxIterations; }
    void SetMaxIterations(unsigned int iterations) { mMaxIterations = iterations; }

    void UpdateProgress(unsigned int progress);
    void CurveFitComplete();
    void OnUpdateProgress(ZCurveFitUpdateCallbackArgs args);
    void OnCurveFitComplete(ZThreadCompletionArgs args);

    static void CalculateLinearFitStats(const double* x, const double* y, const double* lowerError,
                                        unsigned int n, double smallestError, LinearFitStats& stats);
    static double CalculateLinearCorrelationCoefficient(const LinearFitStats& stats, double slope);
    static void CalculateLinearParameterUncertainties(const LinearFitStats& stats, const double* x,
                                                      const double* y, double slope, double intercept,
                                                      double& slopeUncertainty, double& interceptUncertainty);
    // An angular frequency from the strongest harmonic of the values; 0 when none can be found.
    static double EstimateFrequencyUsingFFTMethod(const double* values, unsigned int n, double spacing);
    // The phase and, when *frequency is 0, the angular frequency of periodic rows; both in-out.
    static void AnalyzePeriodicData(const double* x, const double* y, unsigned int n, double minimumX,
                                    double maximumX, double midY, double* phase, double* frequency);

protected:
    void run() override;
    void evaluate(const double* par, int m, double* fvec, int* info, unsigned int evaluation) override;

private:
    // The fit proper, on the worker thread.
    void RunFit();
    bool CheckIsLinearFit(bool& closedFormAllowed) const;
    bool UsingSelections() const;
    // False when a block of rows cannot be read.
    bool ReadRows();
    void ReleaseArrays();
    void SubscribeToInput(bool subscribe);
    // The starting estimates of the kind, under the parameter mutex.
    void CheckEstimateInitialGuess();
    void EstimateInverseSquareFitInitialGuess();
    void EstimateInverseExponentialFitInitialGuess();
    void EstimateGaussianFitInitialGuess();
    void EstimateNormalizedGaussianFitInitialGuess();
    void EstimateSineFitInitialGuess();
    void EstimateCosineFitInitialGuess();
    // Worker thread: the fit proper, with lmfit's status code; the minimisation also gives the evaluation
    // count and the number of free parameters.
    void FitClosedForm(int& info);
    void FitLevenbergMarquardt(int& info, unsigned int& progress, int& freeCount);
    static bool UncertaintyIsUntrustworthy(const ZData::CurveFit::Params& p);

    void OnInputBundleDataChanged(ZData::IDataBundle& sender, ZData::ZBundleDataChangedEventArgs& args);
    void OnInputBundleDeleted(ZData::IDataBundle& sender, ZData::ZDataBundleDeletedEventArgs& args);
    void OnSelectionUpdated(ZData::IDataBundle& sender, ZData::ZSelectionUpdatedEventArgs& args);
    void OnSelectionAdded(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnSelectionDeleted(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnSelectionActivated(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnSelectionDeactivated(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnErrorOptionsChanged(ZData::IDataBundle& sender, ZData::ZErrorOptionsChangedEventArgs& args);

    std::unique_ptr<ZThreadCompletionCallback<ZCurveFitUpdateCallbackArgs>> mProgressCallback;
    std::unique_ptr<ZThreadCompletionCallback<ZThreadCompletionArgs>> mCompletionCallback;
    ZData::ICurveFitOwner* mOwner;
    ZData::IDataBundle2D* mInputBundle = nullptr;
    ZData::IDataCurveFitFunction* mFunction = nullptr;
    ParamList mResultParams;
    ParamList mGivenParams;
    mutable QMutex mStateMutex;
    mutable QMutex mParamMutex;
    QMutex mFunctionMutex;

    // The accepted rows of the current fit; the errors only for a weighted line.
    std::vector<double> mX;
    std::vector<double> mY;
    std::vector<double> mLowerError;
    std::vector<double> mUpperError;
    // One block of each input as the bundle answers it.
    QVector<ZDataValue> mBlockX;
    QVector<ZDataValue> mBlockY;
    double mSmallestError = DBL_EPSILON;
    unsigned int mPointCount = 0;
    unsigned int mMaxIterations = kDefaultMaxIterations;
    // Clearing it cancels the run: read before every residual.
    std::atomic<bool> mInProgress{false};
    // The hand-over of fits to the worker: a fit given and not yet taken, one being worked on, the end.
    QMutex mWorkMutex;
    QWaitCondition mWorkGiven;
    QWaitCondition mWorkEnded;
    bool mFitGiven = false;
    bool mFitTaken = false;
    bool mQuit = false;
    ZData::CurveFit::Error mError = ZData::CurveFit::FitNotFinished;
    double mMeanSquaredError = 0.0;
    double mCorrelation = 0.0;
    bool mIsStraightLine = false;
    bool mClosedFormAllowed = false;
    bool mIgnorePreviewData = false;
    // The free parameters' positions in the result vector during a minimisation.
    std::vector<int> mFreeIndexes;

    double mMaxY = 0.0;
    double mMinY = 0.0;
    double mMaxX = 0.0;
    double mMinX = 0.0;
    double mMeanY = 0.0;
    double mMeanX = 0.0;
    double mMidY = 0.0;
    double mMidX = 0.0;
    double mSpreadX = 0.0;
};
