/*
 * Declares a bundle that turns the samples of a source bundle into rows of frequency against
 * amplitude. It plays two parts: towards its users it is an FFT bundle with two inputs, and
 * towards the source it is the owner that listens to its events. Changes in the source or its
 * selections arrive at the handlers, samples pass through one work buffer, and the resulting rows
 * are what the data queries answer from. The sample count, the sampling frequency and the axis
 * settings are shared state, so a change to one of them calls for a new computation.
 */
#pragma once
#include "IDataBundleFFT.h"
#include "ZDataBundleComputed.h"
#include "ZPhysicalQuantity.h"
#include <QList>
#include <QVector>
#include <memory>
#include <vector>

// A forward declaration is enough for the unique_ptr member below, but only while no code in this
// header destroys the object. Code that creates or destroys a bundle's members needs the complete
// type.
class ZNearestDataPoint;

namespace ZData
{
class ZDataBundleDeletedEventArgs;
class ZFindNearestPointEventArgs;
} // namespace ZData

// The amplitude spectrum of a source x/y bundle that it owns: the source reads time (input 0) and the
// measured column (input 1); the spectrum rows go into the buffered storage of this bundle's own inputs.
// Most per-input questions are the source bundle's.
class ZDataBundleFFT : public ZDataBundleComputed<ZData::IDataBundleFFT>
{
public:
    // The three counts are powers of two: 16 is 2^4, 8192 is 2^13 and 512 is 2^9. A replacement
    // has to be one as well, because ValidSampleCount accepts no other kind, and the default has
    // to lie between the other two since it is the fallback value.
    static constexpr unsigned int kMinimumSampleCount = 16;
    static constexpr unsigned int kLargestSampleCount = 8192;
    static constexpr unsigned int kDefaultSampleCount = 512;
    // Room for the largest sample count plus the transform's one-based slot.
    static constexpr unsigned int kWorkBufferSize = 16384;
    static constexpr double kDefaultBinsPerSpan = 220.0;
    static constexpr double kDefaultSamplingFrequency = 10.0;
    static constexpr double kDefaultMaximumXAxis = 100.0;
    // The highest update mode is also the one a new bundle starts in, because mUpdateMode is
    // initialised from this constant. Changing the number therefore changes the starting mode too.
    static constexpr unsigned int kLastUpdateMode = 3;

    // Defined out of line like the destructor, because both need the complete ZNearestDataPoint
    // for the unique_ptr member.
    ZDataBundleFFT(ZData::IDataStore* store, ZData::IDataBundleOwner* owner);
    ~ZDataBundleFFT() override;

    ZData::IDataBundle* GetDataBundle() override { return this; }
    // The source bundle goes back to the store with this bundle.
    void BundleHasBeenReleased() override;
    double GetSamplingFrequency() const { return mSamplingFrequency; }
    // This is the width before the axis divisor is applied. GetBundleRegularInterval gives the
    // same width in axis units, so the two agree only while the divisor is 1.
    double GetBinWidth() const { return mBinWidth; }
    double GetUnitDivisor() const { return mUnitDivisor; }
    unsigned int GetMaximumSampleCount() const { return mMaximumSampleCount; }
    double GetPeakAmplitude() const { return mPeakAmplitude; }
    bool IsSelectionMode() const { return mSelectionMode; }

    // --- ZData::IDataBundleOwner, as the source bundle's owner ---
    QString GetBundleOwnerDescription() override;

    // --- ZData::IDataBundleFFT ---
    void SetNormalization(bool normalize) override;
    void IncreaseSampleSize() override;
    void DecreaseSampleSize() override;
    // The ideal count is the full transform length, while GetCurrentSampleRequired returns the
    // threshold in force at the moment. A new bundle answers 512 here and 16 there, so a caller
    // that reports progress must choose between them deliberately.
    unsigned int GetIdealSampleRequired() const override { return mSampleCount; }
    bool GetNormalization() const override { return mNormalization; }
    unsigned int GetLastBuffPos() const override { return mLastPosition; }
    void SetBinSizeBasedOnXAxis(double minimum, double maximum, ZDataValue samplingFrequency,
                                bool force) override;
    unsigned int GetBuffPosSize() const override { return mWindowCount; }
    bool IsBufferFilling() const override { return mBufferFilling; }
    unsigned int GetCurrentSampleRequired() const override { return mSampleThreshold; }
    void NextUpdateMode() override;
    bool GetAuxiliaryFlag() const override { return mAuxiliaryFlag; }
    unsigned int GetUpdateMode() const override { return mUpdateMode; }
    void ResetBufferCounters() override;
    void CalculateFFTWithExistingData() override;
    ZData::DataError::Enum GetDataAtFrequency(double frequency, ZDataValue& x, ZDataValue& y) const override;
    void SetMaxPossibleNumberOfSamples(int maximum) override;
    bool SetBinCount(unsigned int count) override;
    ZData::IDataBundle* GetSourceBundle() const override { return mSource; }

    // --- ZData::IDataBundle2D ---
    unsigned int GetAlignedNonPreviewDataSize() const override;
    ZData::DataError::Enum GetDataPoint(unsigned int row, ZDataValue& x, ZDataValue& y) const override;
    ZData::DataError::Enum GetDataPoint(unsigned int row, ZStringValue& x, ZStringValue& y) const override;
    // The count is passed by reference next to the two result vectors, so a caller should hand in
    // a variable of its own and read it again afterwards instead of relying on the number it asked
    // for.
    ZData::DataError::Enum GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                    QVector<ZDataValue>& xs,
                                                    QVector<ZDataValue>& ys) const override;
    ZData::DataError::Enum EvaluateAt(const ZDataValue& x, ZDataValue& y) const override;
    ZData::DataError::Enum GetCurrentDataPoint(ZDataValue& x, ZDataValue& y) const override;
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent,
                                                  const ZDataValue& value) override;
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent,
                                                  const ZStringValue& value) override;
    void SetBundleKindWord(unsigned int word) override { mBundleKind = word; }
    unsigned int GetBundleKindWord() const override { return mBundleKind; }
    // The spacing of the rows on the axis is the bin width over the unit divisor. A width of 0.5
    // with a divisor of 1000 gives 0.0005. Before any width is set it is 0, so a caller must not
    // divide by it unchecked. The divisor itself must stay non-zero.
    double GetBundleRegularInterval() const override { return mBinWidth / mUnitDivisor; }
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
    // Nothing is reversed and no state changes here. The call reports success so that code which
    // treats all bundles alike can go on.
    ZData::DataError::Enum ReverseLastPredictionDataSetsDelete() override
    {
        return ZData::DataError::NoError;
    }

    // --- Answered by this bundle ---
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    ZData::DataError::Enum ConnectInputToData(unsigned int input, const ZDataToken& token) override;
    // Before any spectrum the input's default range, with `isDefault` set; the spectrum's range leaves the
    // flag alone. Always NoError; other inputs are left alone.
    ZData::DataError::Enum GetDataRangeForInput(unsigned int input, ZDataValue& minimum, ZDataValue& maximum,
                                                bool& isDefault) const override;
    bool GetStatistics(unsigned int input, ZStatisticsInfo& statistics) const override;
    void SetUnitForInput(unsigned int input, ZData::UnitType::Enum unit) override;
    ZData::UnitType::Enum GetCurrentUnitForInput(unsigned int input) const override;
    ZData::UnitType::Enum GetCurrentUnitForInput(unsigned int input, QString& unitName) const override;
    unsigned int GetAlignedDataSize() const override;
    ZData::DataSourceType::Enum GetSourceTypeOfInput(unsigned int input) const override;
    // The rows are written by the computation, never aligned.
    void CompleteAlignment() override {}

    // --- Passed on to the source bundle ---
    ZData::ZAlignmentMode::Enum GetAlignmentMode() const override;
    void SetAlignmentMode(ZData::ZAlignmentMode::Enum mode) override;
    void SetLockAllInputs(bool lock) override;
    bool IsActivelyCollectingData() const override;
    bool IsActivelyReplayingData() const override;
    ZData::DataError::Enum DisconnectInputFromData(unsigned int input) override;
    ZData::DataError::Enum ChangeInputDataConnection(unsigned int input, const ExperimentUID& setID) override;
    ZData::DataError::Enum ChangeInputMeasurementConnection(unsigned int input,
                                                            const ExperimentUID& sourceID) override;
    ZData::DataError::Enum ProcessAdapterToken(unsigned int input, const ZAdapterToken& token) override;
    void LockInputDataSetTracking(unsigned int input) override;
    void UnlockInputDataSetTracking(unsigned int input) override;
    bool IsInputTrackingDataSets(unsigned int input) const override;
    void SetLatestDataSetTrackingModeForInput(unsigned int input,
                                              ZData::InputLatestDataSetTrackingMode::Enum mode) override;
    ZData::InputLatestDataSetTrackingMode::Enum
    GetLatestDataSetTrackingModeForInput(unsigned int input) const override;
    void SetAllInputsTrackingModeForLatestDataSet(ZData::InputLatestDataSetTrackingMode::Enum mode) override;
    ZData::InputLatestDataSetTrackingMode::Enum GetAllInputsTrackingMode() const override;
    bool IsInputConnectedToDataSource(unsigned int input) const override;
    bool IsInputConnectedToData(unsigned int input) const override;
    ZDataToken GetDataTokenForInput(unsigned int input) const override;
    ZDataToken GetDataTokenForInput(unsigned int input, bool withDataSet) const override;
    void SetNumberFormatterForInput(unsigned int input, const ZNumberFormatter& formatter) override;
    ZNumberFormatter GetCurrentNumberFormatterForInput(unsigned int input) const override;
    ZNumberFormatter GetDefaultNumberFormatterForInput(unsigned int input) const override;
    void SetDefaultNumberFormatterForInput(unsigned int input) override;
    bool IsInputUsingDefaultFormatter(unsigned int input) const override;
    ZData::ISensorMeasurement* GetSensorMeasurementAccess(unsigned int input) const override;
    ZData::IDataMeasurement* GetDataMeasurementAccess(unsigned int input) const override;
    ZData::IDataSource* GetDataSourceAccess(unsigned int input) const override;
    ZData::IDataInfo* GetInputDataInfo(unsigned int input) const override;
    void SetSelectionScope(const ExperimentUID& scope) override;
    ZSelection AddSelection(unsigned int input, unsigned int first, unsigned int last) override;
    ZSelection AddSelection(unsigned int input, ZDataValue& first, ZDataValue& last) override;
    ZSelection AddSelection(unsigned int input) override;
    void UpdateSelection(unsigned int input, ZSelection& selection, bool activate) override;
    void DeleteSelection(unsigned int input, const ExperimentUID& selectionID) override;
    bool AnyInputHasSelections() const override;
    unsigned int GetNumberOfSelections(unsigned int input) const override;
    QList<ZSelection> GetSelectionList(unsigned int input) const override;
    bool IsDataManuallySelected(unsigned int input, unsigned int row) const override;
    ExperimentUID GetSelectionScope() const override;
    void SetFrameMode(ZData::FrameMode::Enum mode) override;
    ZData::FrameMode::Enum GetFrameMode() const override;
    // Burst mode has no state of its own in this class. It is whatever GetFrameMode answers, so
    // SetFrameMode changes both.
    ZData::FrameMode::Enum GetBurstMode() const override { return GetFrameMode(); }

    // --- Handlers of the source bundle's events ---
    void OnBundleDataChanged(ZData::IDataBundle& sender, ZData::ZBundleDataChangedEventArgs& args);
    void OnInputSelectionAdded(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnInputSelectionUpdated(ZData::IDataBundle& sender, ZData::ZSelectionUpdatedEventArgs& args);
    void OnInputSelectionActivated(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnInputSelectionDeactivated(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnInputSelectionDeleted(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void UpdateFFTForSelection();

private:
    bool IsFromSource(const ZData::IDataBundle& sender) const;
    void SelectionShown();
    // N becomes a usable sample count: a power of two in [minimum, maximum]; else the default.
    unsigned int ValidSampleCount(unsigned int count) const;
    // Flags and counters after N was chosen anew, then a recomputation when the source is idle.
    void SampleCountChosen(unsigned int previous, bool selectionAware);
    void RecomputeIfIdle();
    // Rows are read in blocks of kSourceReadBlock, so the largest sample count of 8192 takes four
    // blocks of 2048. The result has to be checked before a transform, since a failed load gives
    // no new samples to work on.
    bool LoadSourceDataToBuffer();
    bool LoadSelectionSourceDataToBuffer();
    // Takes rows P-1 and P-2 of the source for the time step; false (nothing changed) when unusable.
    bool SetSamplingFromTimes(const ZDataValue& later, const ZDataValue& earlier);
    void TransformAndWrite();
    void CopyFFTDataToInputandAdjust();
    // The events followed from construction on, or those followed once a column is connected.
    void Subscribe(bool connected, bool add);
    // Delegates have to be removed while the source still exists, so this must happen before the
    // pointers to it are cleared.
    void ReleaseSource();

    void OnSourceDataSourceDeleted(ZData::IDataBundle&, ZData::ZInputDataSourceDeletedEventArgs& args);
    void OnSourceDataSourceRecovered(ZData::IDataBundle&, ZData::ZInputDataSourceChangedEventArgs& args);
    void OnSourceTrackedNewDataSet(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs& args);
    void OnSourceDataSourceChanged(ZData::IDataBundle&, ZData::ZInputDataSourceChangedEventArgs& args);
    void OnSourceDataSetChanged(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs& args);
    void OnSourceNumberFormatterChanged(ZData::IDataBundle&,
                                        ZData::ZInputNumberFormatterChangedEventArgs& args);
    void OnSourceDataSetDeleted(ZData::IDataBundle&, ZData::ZInputDataSetDeletedEventArgs& args);
    void OnSourceDataSetRecovered(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs& args);
    void OnSourceDeleted(ZData::IDataBundle&, ZData::ZDataBundleDeletedEventArgs& args);
    void OnNearestPointFound(ZData::IDataBundle&, ZData::ZFindNearestPointEventArgs& args);

    // Source rows read at a time: a block stays in the cache while it is turned into samples.
    static constexpr unsigned int kSourceReadBlock = 2048;

    // Both inputs are raw pointers and stay null until they are assigned. Destroying these fields
    // does not free the inputs, so the object that holds them must outlive their use here.
    ZDataInput* mFrequencyInput = nullptr;
    ZDataInput* mAmplitudeInput = nullptr;
    // Kept between computations so that an update allocates nothing.
    QVector<ZDataValue> mSourceBlock;
    // Clearing a std::vector keeps its capacity, which is what makes the reuse work. Assigning a
    // newly built vector would give that memory up and allocate again on the next update.
    std::vector<ZDataValue> mAmplitudeRows;
    std::vector<ZDataValue> mFrequencyRows;
    // The unit and mUnitDivisor belong together: hertz goes with the initial divisor of 1. For an
    // axis in kilohertz the divisor would be 1000, so that 2500 Hz reads as 2.5. Changing one
    // without the other would mislabel the axis.
    ZData::UnitType::Enum mAxisUnitType = ZData::UnitType::Hertz;
    // The pointer carries no length, so indexes have to be checked against kWorkBufferSize. At
    // that size the buffer takes 16384 doubles, or 128 KiB, which is a reason to keep it on the
    // heap and out of the object itself.
    std::unique_ptr<double[]> mWorkBuffer;
    double mBinsPerSpan = kDefaultBinsPerSpan;
    double mPeakAmplitude = 0.0;
    double mMinimumAmplitude = 0.0;
    // Until a time step has been taken from the source, calculations rest on the assumed 10
    // samples a second. SetSamplingFromTimes leaves this value as it is when the times are
    // unusable.
    double mSamplingFrequency = kDefaultSamplingFrequency;
    // The bounds are fields, not the constants themselves, so the accepted range can change while
    // the bundle lives. A sample count accepted earlier has to be validated again after either
    // bound moves.
    unsigned int mMinimumSampleCount = kMinimumSampleCount;
    unsigned int mMaximumSampleCount = kLargestSampleCount;
    unsigned int mSampleCount = kDefaultSampleCount;
    // Starting at the minimum lets a first spectrum be asked for after 16 samples instead of
    // waiting for all 512.
    unsigned int mSampleThreshold = kMinimumSampleCount;
    unsigned int mWindowCount = 0;
    unsigned int mLastPosition = 0;
    // A new bundle counts as filling, with the window count and last position at zero. These three
    // describe one state and should be reset together.
    bool mBufferFilling = true;
    bool mSizeChanged = false;
    QList<ZPhysicalQuantity> mFrequencyStatistics;
    QList<ZPhysicalQuantity> mAmplitudeStatistics;
    QList<ZPhysicalQuantity> mNormalizedStatistics;
    // Owned by this bundle, unlike the source, so replacing or resetting the pointer destroys the
    // search object at once.
    std::unique_ptr<ZNearestDataPoint> mNearest;
    bool mFailed = false;
    bool mSelectionMode = false;
    // Zero means that no width has been worked out yet, which is why the regular interval is also
    // zero on a new bundle.
    double mBinWidth = 0.0;
    bool mNormalization = false;
    bool mAuxiliaryFlag = false;
    unsigned int mUpdateMode = kLastUpdateMode;
    double mMinimumXAxis = 0.0;
    double mMaximumXAxis = kDefaultMaximumXAxis;
    double mUnitDivisor = 1.0;
    // Both pointers are raw and the source's lifetime is settled with the store, so it must not be
    // deleted here. Once the source has been released neither may be used, which means clearing
    // them together.
    ZData::IDataBundle* mSource = nullptr;
    ZData::IDataBundle2D* mSource2D = nullptr;
};
