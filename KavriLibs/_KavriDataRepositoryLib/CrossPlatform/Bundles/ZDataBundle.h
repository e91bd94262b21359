#pragma once
#include "BundleSelectionEvent.h"
#include "BundleTask.h"
#include "ExperimentUID.h"
#include "IBundleAlignmentHost.h"
#include "IBundleDetail.h"
#include "IDataBundle.h"
#include "IInputOwner.h"
#include "IRecoverableDataListenerOwner.h"
#include "ZDataAddress.h"
#include "ZBundleAligner.h"
#include "ZDataSetAdapterAccessMode.h"
#include "ZEventHandlerHost.h"
#include "ZInputBatchInfo.h"
#include "ZSelection.h"
#include "ZSelectionList.h"
#include "ZTimer.h"
#include <QList>
#include <QStack>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IDiagramItem;
class IDiagramScene;
class QDomElement;
class ZAdapterToken;
class ZDataAdapter;
class ZInterpolationController;
class ZRecoverableDataListener;
class ZSelectionScope;
class ZSelectionSet;
class ZTimerElapsedEventArgs;
class ZUnitConverter;
class ZUnitConverterAdapter;
class ZDataSource;

namespace ZData
{
class DataCollectionEventArgs;
class IDataBundleOwner;
class IDataInfo;
class IDataSource;
class IIndependentMeasurement;
class IRepository;
class ManualSamplingTargetsChangedEventArgs;
class ZDataSourceDeletedEventArgs;
class ZInterpolatedValuesResultArgs;
class ZSelectionEventArgs;
class ZSelectionUpdatedEventArgs;
} // namespace ZData

// The base of the aligned views over several columns: the inputs bound to runs, the connection rules, the
// task queue, the recording state and the alignment state the kinds share. Lives on the GUI thread.
class ZDataBundle : public IInputOwner,
                    public IRecoverableDataListenerOwner,
                    public IBundleDetail,
                    public ZEventHandlerHost,
                    private IBundleAlignmentHost
{
public:
    static constexpr unsigned int kNoIndex = 0xFFFFFFFFu;
    static constexpr unsigned int kNoUnit = 0xFFFFFFFFu;
    static constexpr int kTaskIntervalMs = 10;
    // Generic-token mode bits: how a data set is chosen for a new connection.
    static constexpr unsigned int kTokenLatestDataSet = 1;
    static constexpr unsigned int kTokenBestMatch = 2;
    static constexpr unsigned int kTokenKeepDataSet = 4;
    // Bundle usage: strict alignment for calculations, as far as the aligning input goes for plots.
    static constexpr unsigned int kUsageCalculation = 1;
    static constexpr unsigned int kUsagePlot = 2;

    // The repository's recording record as the bundle last heard it.
    struct RecordingState
    {
        ZData::RecordingMode::Enum mode = ZData::RecordingMode::None;
        ZData::RecordingMode::Enum previousMode = ZData::RecordingMode::None;
        ExperimentUID uniqueGroupID;
        double period = 0.0;
        bool flag = false;
    };

    // store is the repository the bundle reads its sources from and reports to; null outside any.
    ZDataBundle(ZData::IDataStore* store, ZData::IDataBundleOwner* owner,
                ZData::BundleType::Enum type = ZData::BundleType::OneD);
    ~ZDataBundle() override;

    ZDataBundle(const ZDataBundle&) = delete;
    ZDataBundle& operator=(const ZDataBundle&) = delete;

    // Null once released.
    ZData::IDataBundleOwner* GetOwner() const { return mOwner; }

    // The owner let go; the bundle waits for deletion and never calls its owner again.
    virtual void BundleHasBeenReleased();
    bool HasBeenReleased() const { return mReleased; }

    void AddInputSource(const ExperimentUID& sourceID) { mInputSources.append(sourceID); }
    QList<ExperimentUID> GetInputSources() const { return mInputSources; }
    // Every input reading the old source reads the new one, when the owner accepts.
    virtual void ReplaceDataSource(const ExperimentUID& oldID, const ExperimentUID& newID, bool flag);

    // Set on every live bundle before the store removes all sources; such a bundle ignores their deletion
    // and aligns nothing any more.
    void SetTornDown(bool tornDown) { mTornDown = tornDown; }
    bool IsTornDown() const { return mTornDown; }

    // --- IBundleDetail ---
    ExperimentUID GetBundleID() const override { return mBundleID; }
    unsigned int GetNumberOfInputs() const override { return unsigned(mInputs.size()); }
    ZDataInput* GetInput(unsigned int input) const override;
    double GetCurrentAligningInterval() const override;
    double GetAligningSampleRate() const override;
    ZData::BundleType::Enum GetBundleType() const override { return mBundleType; }
    void SetFrameMode(ZData::FrameMode::Enum mode) override;
    ZData::FrameMode::Enum GetBurstMode() const override { return mFrameMode; }
    // Null for a bare base; each kind answers its public interface.
    ZData::IDataBundle* GetDataBundle() override { return nullptr; }

    // Stores a derived pair of columns (positions and values) as one new data set in each of the source's
    // two snapshot measurements of that type, made on the first snapshot. set receives the sets' shared ID.
    ZData::DataError::Enum SaveSnapshotData(ExperimentUID& set, ZData::MeasurementSnapshotType::Enum type,
                                            unsigned int run, const QString& name, ZDataSource& source,
                                            double shift, const ZDataInput& dependent,
                                            const ZDataInput& independent,
                                            const ZUnitConverter* dependentConverter,
                                            const ZUnitConverter* independentConverter);

    // --- Fields read by the kinds and the interface ---
    const QList<ZDataInput*>& GetInputs() const { return mInputs; }
    ZDataInput* GetTimeAlignmentInput() const override { return mTimeAlignmentInput; }
    const QList<ZData::IIndependentMeasurement*>& GetIndependentMeasurements() const
    {
        return mIndependentMeasurements;
    }
    unsigned int GetGenericTokenMode() const { return mGenericTokenMode; }
    void SetGenericTokenMode(unsigned int mode) { mGenericTokenMode = mode; }
    ZData::InputLatestDataSetTrackingMode::Enum GetAllInputsTrackingMode() const
    {
        return mAllInputTrackingMode;
    }
    ZData::ZAlignmentMode::Enum GetAlignmentMode() const { return mAligner.GetAlignmentMode(); }
    ZData::ZAlignmentMode::Enum GetCurrentAlignmentMode() const { return mAligner.GetCurrentAlignmentMode(); }
    unsigned int GetBundleUsage() const { return mAligner.GetBundleUsage(); }
    void SetBundleUsage(unsigned int usage) { mAligner.SetBundleUsage(usage); }
    const RecordingState& GetRecordingState() const { return mRecordingState; }
    const QVector<ZData::ZDataAddress>& GetManualSamplingTargets() const { return mManualSamplingTargets; }
    const ZData::ZDataAddress& GetManualSampleTarget() const { return mManualSampleTarget; }
    // Gives the matching input's fixed-value preview adapter the value found at the target's row.
    void SetAdapterManualSampleTargetValue(const ZData::ZDataAddress& target);
    ExperimentUID GetSelectionScope() const { return mSelectionScopeID; }
    bool IsInformationOnly() const { return mInformationOnly; }
    bool AreStatisticsDisabled() const { return mStatisticsDisabled; }
    bool IsEventSuppressed() const { return mSuppressEvents; }
    int GetTaskCount() const { return mBundleTasks.size(); }
    bool IsTaskTimerActive() const { return mTaskTimer.IsActive(); }
    bool IsAlignTimerActive() const { return mAligner.IsAlignTimerActive(); }
    unsigned int GetLastAlignedIndex() const { return mAligner.GetLastAlignedIndex(); }
    bool IsAligned() const override { return mAligner.IsAligned(); }

    // --- Task queue ---
    // Takes ownership of args. An identical clear-attributes task already waiting is not queued twice.
    void AddBundleTask(BundleTask::Enum kind, ZEventArgs* args);
    void PerformOneTask(BundleTask* task);

    // --- Inputs and connections ---
    ZDataInput* CreateInput(unsigned int index);
    unsigned int AddDataInput(const ZDataToken& token);
    ZData::DataError::Enum RemoveDataInput(unsigned int input);
    void BeginBatchAdd() { mBatchAdd = true; }
    void EndBatchAdd();
    ZData::DataError::Enum ConnectInputToData(unsigned int input, const ZDataToken& token);
    ZData::DataError::Enum ChangeInputMeasurementConnection(unsigned int input,
                                                            const ExperimentUID& sourceID);
    ZData::DataError::Enum ChangeInputDataConnection(unsigned int input, const ExperimentUID& setID);
    ZData::DataError::Enum DisconnectInputFromData(unsigned int input);
    ExperimentUID ChooseDataSetID(ZDataInput* input, ZData::IDataSource* source,
                                  const ExperimentUID& requested, bool skipLatest) const;
    ExperimentUID GetBestMatchDataSetIDForInput(const ZDataInput* input, ZData::IDataSource* source) const;
    void LockInputDataSetTracking(unsigned int input);
    void UnlockInputDataSetTracking(unsigned int input);
    bool IsInputTrackingDataSets(unsigned int input) const;
    void SetLatestDataSetTrackingModeForInput(unsigned int input,
                                              ZData::InputLatestDataSetTrackingMode::Enum mode);
    ZData::InputLatestDataSetTrackingMode::Enum
    GetLatestDataSetTrackingModeForInput(unsigned int input) const;
    void SetAllInputsTrackingModeForLatestDataSet(ZData::InputLatestDataSetTrackingMode::Enum mode);
    void SetLockAllInputs(bool lock);
    ZDataInput* FindMatchingInput(const ZDataToken& token, ZData::MatchCriteria::Enum criteria) const;
    bool ContainsMatch(const ZDataToken& token, ZData::MatchCriteria::Enum criteria) const;
    bool SyncTokenUnit(ZDataToken& token) const;
    ZData::DataError::Enum AddAdapter(unsigned int input, ZDataAdapter* adapter);
    bool ProcessAdapterToken(unsigned int input, const ZAdapterToken& token);
    static ZDataAdapter* CreateAdapterFromToken(const ZAdapterToken& token);
    bool QueryAdapterToken(unsigned int input, ZData::DataAdapterType::Enum type, ZAdapterToken& token) const;
    void InsertInputDefaultUnitConverter(ZDataInput& input);
    void CheckDateTimeOffsetAdapter(ZDataInput& input);
    ZDataSetAdapterAccessMode::Enum GetCurrentDataAccessMode() const;
    bool HasTimeIndependentMeasurement() const;
    void RemovePreviewAdapterForInput(ZDataInput& input);

    // --- Flags ---
    void SetInformationOnly(bool informationOnly);
    void SetCalculationBundle(bool calculation) { mCalculationBundle = calculation; }
    bool IsCalculationBundle() const { return mCalculationBundle; }
    void SetUsePreviewData(bool use) { mUsePreviewData = use; }
    bool GetUsePreviewData() const { return mUsePreviewData; }
    void SetPreviewWindowSize(unsigned int size) { mPreviewWindowSize = size; }
    unsigned int GetPreviewWindowSize() const { return mPreviewWindowSize; }
    void RespondToNewDataSets(bool respond) { mRespondToNewDataSets = respond; }
    void RespondToNewCalibrationRunsOnly(bool only) { mRespondToNewCalibrationRunsOnly = only; }
    bool GetRespondToNewDataSets() const { return mRespondToNewDataSets; }
    bool IsFullRealignment() const { return mAligner.IsFullRealignment(); }
    bool IsAligningDataPending() const { return mAligner.IsAligningDataPending(); }
    // Gives every input the data access mode that follows from it.
    void SetDataAccessDuringReplay(bool access);
    bool GetDataAccessDuringReplay() const { return mDataAccessDuringReplay; }

    // --- Selection scope ---
    void SetSelectionScope(const ExperimentUID& scopeID);
    void InsertInputSelectionAdapter(ZDataInput& input, ZSelectionSet* set);
    void RemoveInputSelectionAdapter(ZDataInput& input);
    void CheckForSelection(ZDataInput& input);

    // --- Alignment ---
    void SetAlignmentMode(ZData::ZAlignmentMode::Enum mode) { mAligner.SetAlignmentMode(mode); }
    void ResetAlignment(ZData::BundleDataChangeAction::Enum bundleAction,
                        ZData::DataValueChangeAction::Enum valueAction, bool reportDeletion)
    {
        mAligner.ResetAlignment(bundleAction, valueAction, reportDeletion);
    }
    void AlignData() { mAligner.AlignData(); }
    void ClearAligningTasks() { mAligner.ClearAligningTasks(); }
    void PauseAlignment() { mAligner.PauseAlignment(); }
    void ResumeAlignment(bool) { mAligner.ResumeAlignment(); }
    void CompleteAlignment() { mAligner.CompleteAlignment(); }
    bool RequiresRealignment() const { return mAligner.RequiresRealignment(); }
    ZBundleAligner& GetAligner() { return mAligner; }
    const ZBundleAligner& GetAligner() const { return mAligner; }
    bool AnyInputConnectedToData() const;

    // --- Per-input access: an index at or beyond the input count answers InputIndexInvalid, false, 0 or
    // empty outputs and changes nothing ---
    ZData::DataError::Enum GetDataFromInput(unsigned int input, unsigned int row, ZDataValue& value) const;
    ZData::DataError::Enum GetDataFromInput(unsigned int input, unsigned int row, ZStringValue& value) const;
    ZData::DataError::Enum GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                        unsigned int& count,
                                                        QVector<ZDataValue>& values) const;
    ZData::DataError::Enum GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                        unsigned int& count,
                                                        QVector<ZStringValue>& values) const;
    ZData::DataError::Enum GetCurrentDataFromInput(unsigned int input, ZDataValue& value) const;
    ZData::DataError::Enum GetCurrentDataFromInput(unsigned int input, ZStringValue& value) const;
    unsigned int GetDataSizeForInput(unsigned int input) const;
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent, const ZDataValue& value);
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent, const ZStringValue& value);
    ZData::DataError::Enum InsertDataAtIndexForInput(unsigned int input, unsigned int row,
                                                     const ZDataValue& independent, const ZDataValue& value);
    ZData::DataError::Enum InsertDataAtIndexForInput(unsigned int input, unsigned int row,
                                                     const ZDataValue& independent,
                                                     const ZStringValue& value);
    ZData::DataError::Enum ClearDataRangeAtIndexForInput(unsigned int input, unsigned int first,
                                                         unsigned int last);
    // Not recorded for reversal.
    ZData::DataError::Enum DeleteDataRangeAtIndexForInput(unsigned int input, unsigned int first,
                                                          unsigned int last);
    bool IsInputDataSortedAsceding(unsigned int input) const;
    bool IsInputDataEditable(unsigned int input) const;
    // The input's ranges; both values are emptied first.
    ZData::DataError::Enum GetTypicalDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                       ZDataValue& maximum) const;
    ZData::DataError::Enum GetDefaultDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                       ZDataValue& maximum) const;
    ZData::DataError::Enum GetDataRangeForInput(unsigned int input, ZDataValue& minimum, ZDataValue& maximum,
                                                bool& isEmpty) const;
    // True for a bad index.
    bool IsInputEmpty(unsigned int input) const;
    // True for a bad index and for an input without source.
    bool IsInputDiscreteData(unsigned int input) const;
    // True with no inputs.
    bool IsDiscreteData() const;
    bool IsInputConnectedToDataSource(unsigned int input) const;
    bool IsInputConnectedToData(unsigned int input) const;
    ZData::DataSourceType::Enum GetSourceTypeOfInput(unsigned int input) const;
    // The valid value nearest to the target strictly after or before it; see ZClosestValueSearch.
    ZDataToken GetDataTokenForInput(unsigned int input) const;
    ZDataToken GetDataTokenForInput(unsigned int input, bool withDeleted) const;
    // A source that is one of this bundle's proxies is saved as the repository's master of its kind.
    ZDataToken GetPersistableDataTokenForInput(unsigned int input) const;
    ZDataToken GetPersistableDataTokenForInput(const ZDataInput& input) const;
    ZDataToken GetGeneralDataTokenForInput(unsigned int input) const;
    ZData::DataError::Enum SetUnitForInput(unsigned int input, ZData::UnitType::Enum unit);
    void SetUnitForInput(ZDataInput& input, ZData::UnitType::Enum unit);
    ZData::UnitType::Enum GetCurrentUnitForInput(unsigned int input) const;
    bool GetDataSymbolForInput(unsigned int input, ZDataSymbol& symbol) const;
    int GetSmoothingValueForInput(unsigned int input) const;
    void SetNumberFormatterForInput(unsigned int input, const ZNumberFormatter& formatter);
    ZNumberFormatter GetCurrentNumberFormatterForInput(unsigned int input) const;
    ZNumberFormatter GetDefaultNumberFormatterForInput(unsigned int input) const;
    void SetDefaultNumberFormatterForInput(unsigned int input);
    bool IsInputUsingDefaultFormatter(unsigned int input) const;
    ZStatisticsInfo GetStatistics(unsigned int input) const;
    void GetImmediateStats(unsigned int input, QList<ZPhysicalQuantity>& statistics);
    void RequestStatisticsEvent(unsigned int input);
    void RecalculateStats(unsigned int input);
    void DoNotCalculateStats(unsigned int input, bool off);
    // Once: deletes every input's statistics; inputs created later get none.
    void DisableBundleStatistics();
    ZData::DataError::Enum OffsetInputData(unsigned int input, double value);
    ZData::DataError::Enum OffsetInputDataByDelta(unsigned int input, double delta);
    bool CanOffsetInputData(unsigned int input) const;
    double GetCurrentOffsetValueForInput(unsigned int input) const;
    double GetDateTimeToRelativeTimeConversion(unsigned int input) const;
    // Display unit 0x8000 shows the source's own unit text; others the catalogue's name.
    ZData::UnitType::Enum GetCurrentUnitForInput(unsigned int input, QString& text) const;
    QString GetQualifiedSourceNameForInput(unsigned int input, ZData::NamingConventionID::Enum convention,
                                           ZData::NamingQualifierMask::Enum mask) const;
    QString GetQualifiedCustomNameForInput(unsigned int input, const QString& name,
                                           ZData::NamingQualifierMask::Enum mask) const;
    QString GetQualifiedUnitNameForInput(unsigned int input, ZData::NamingQualifierMask::Enum mask) const;
    bool IsInputARunTrackedMeasurement(unsigned int input) const;
    bool InputIsSingleValueType(unsigned int input) const;
    // True for an input without source.
    bool InputIsMeasurementType(unsigned int input) const;
    bool IsInputConnectedToDateTime(unsigned int input) const;
    bool IsActivelyCollectingData() const;
    bool IsActivelyReplayingData() const;
    ZData::ISensorMeasurement* GetSensorMeasurementAccess(unsigned int input) const;
    ZData::ICalculationMeasurement* GetCalculationMeasurementAccess(unsigned int input) const;
    ZData::IUserEnteredDataMeasurement* GetUserEnteredDataMeasurementAccess(unsigned int input) const;
    ZData::ISingleValueDataSource* GetSingleValueAccess(unsigned int input) const;
    ZData::IDataMeasurement* GetDataMeasurementAccess(unsigned int input) const;
    ZData::IDataSource* GetDataSourceAccess(unsigned int input) const;
    ZData::IDataInfo* GetInputDataInfo(unsigned int input) const;
    ZData::DataError::Enum FindClosestDataValueInInput(unsigned int input, const ZDataValue& target,
                                                       bool after, ZDataValue& value, ZStringValue& text,
                                                       unsigned int& row, bool& more) const;

    // --- Interpolation: values of one input where another has a given value ---
    // The answer arrives as InterpolationCompleted, at once or from the controller's worker thread.
    void RequestInterpolatedValuesForInputAt(ZData::InterpolationMethod::Enum method, ZDataInput* valueInput,
                                             ZDataInput* searchInput, const ZDataValue& value);
    void CancelInterpolatedValuesRequest();
    void CancelInterpolationForInput(ZDataInput* input) override;
    void ReleaseInterpolationController();
    bool HasInterpolationController() const { return mInterpolationController != nullptr; }
    // The controllers made from now on read this tick count (milliseconds).
    void SetInterpolationClock(std::function<uint64_t()> clock) { mInterpolationClock = std::move(clock); }

    // --- Error uncertainty and the debug diagram: a bad input number does nothing and answers 0.0, an
    // empty token, type 0, false or a default formatter ---
    void InitializeUncertainty(unsigned int input);
    double GetErrorUncertaintyValueAtIndexFromInput(unsigned int input, unsigned int row,
                                                    ZData::ErrorUncertaintyValue::Enum side) const;
    double GetDefaultErrorUncertainty(unsigned int input, ZData::ErrorUncertaintyType::Enum type,
                                      ZData::ErrorUncertaintyValue::Enum side) const;
    double GetErrorUncertainty(unsigned int input, ZData::ErrorUncertaintyValue::Enum side) const;
    void SetErrorUncertainty(unsigned int input, ZData::ErrorUncertaintyValue::Enum side, double amount);
    ZDataToken GetErrorUncertaintyDataToken(unsigned int input,
                                            ZData::ErrorUncertaintyValue::Enum side) const;
    // A token without data set gets the one chosen for the error input.
    void SetErrorUncertaintyDataToken(unsigned int input, ZData::ErrorUncertaintyValue::Enum side,
                                      ZDataToken token);
    ZDataToken GetDefaultErrorUncertaintyDataToken(unsigned int input,
                                                   ZData::ErrorUncertaintyValue::Enum side) const;
    ZData::ErrorUncertaintyType::Enum GetDefaultErrorUncertaintyType(unsigned int input) const;
    ZData::ErrorUncertaintyType::Enum GetErrorUncertaintyType(unsigned int input) const;
    void SetErrorUncertaintyType(unsigned int input, ZData::ErrorUncertaintyType::Enum type);
    ZNumberFormatter GetNumberFormatterForInputError(unsigned int input,
                                                     ZData::ErrorUncertaintyValue::Enum side) const;
    void SetNumberFormatterForInputError(unsigned int input, const ZNumberFormatter& formatter);
    void SetErrorVisibility(unsigned int input, bool visible);
    bool GetErrorVisibility(unsigned int input) const;
    void ShowBundleDiagram(IDiagramScene* scene, unsigned int color);
    static void ShowBundlesDiagram(IDiagramScene* scene, const QList<ZData::IDataBundle*>& bundles,
                                   const QList<unsigned int>& colors);
    // This bundle's item under parent at level, then each input's chain of adapters below it.
    void ConstructBundleDiagram(IDiagramScene* scene, IDiagramItem* parent, int level, unsigned int color);
    // "[unit]" of the converter's in unit (or out unit); the custom unit shows its source's own text.
    static QString GetUnitConverterAdapterString(ZUnitConverterAdapter* converter, bool inUnit);

    // --- Persistence and notifications ---
    // Writes onto the owner's element; creates no element of its own.
    void Save(QDomElement& element);
    // Restores onto the inputs the kind already has; creates none.
    void Open(QDomElement& element);
    void SaveInput(const ZDataInput* input, QDomElement& element) const;
    void OpenInput(ZDataInput* input, QDomElement& element);
    bool SaveInputContext(unsigned int input, QDomElement& element) const;
    bool RestoreInputContext(unsigned int input, QDomElement& element);
    // Gives the input the preview adapter the recording state asks for, or takes it away.
    void CheckPreviewAdaptersforInput(ZDataInput& input);
    // Replaces the input's preview adapter unless it already has one with an equal token.
    void ApplyPreviewToken(ZDataInput& input, const ZAdapterToken& token);
    bool AllInputFramesHaveCompleted() const;
    void KillAllStatistics();
    ZData::IIndependentMeasurement*
    FindIndepedentMeasurementInList(ZData::IndependentMeasurementType::Enum kind) const;

    // --- IInputOwner ---
    ZData::IDataStore* GetDataStore() const override { return mStore; }
    void NotifyDataSetAdded(ZDataInput& input, ZData::ZDataSetAddedEventArgs& args) override;
    void NotifyDataSetDeleted(ZDataInput& input, ZData::ZDataSetDeletedEventArgs& args) override;
    void NotifyBaseUnitChanged(ZDataInput& input, ZData::ZUnitChangedEventArgs& args) override;
    void NotifyDataSourceDeleted(ZDataInput& input, ZData::ZDataSourceDeletedEventArgs& args) override;
    void NotifyDataSourceTypeChanging(ZDataInput& input, ZData::ZDataSourceTypeChangingArgs& args) override;
    void NotifyDataValuesChanged(ZDataInput& input, ZData::ZDataChangedEventArgs& args) override;
    void NotifyDataAttributeChanged(ZDataInput& input, ZData::ZDataChangedEventArgs& args) override;
    void NotifyFrameStarted(ZDataInput& input) override;
    void NotifyFrameDone(ZDataInput& input) override;
    void NotifyUsageDataTypeChanged(ZDataInput& input,
                                    ZData::ZUserEnteredDataTypeChangedEventArgs& args) override;
    void NotifyStatisticsChanged(ZDataInput& input, ZData::ZDataStatsEventArgs& args) override;
    void NotifyNumberFormatterChanged(ZDataInput& input,
                                      ZData::ZInputNumberFormatterChangedEventArgs& args) override;
    void NotifyMeasurementIndependentVariableTypeChanged(
        ZDataInput& input, ZData::ZIndependentVariableTypeChangedEventArgs& args) override;
    void NotifyErrorOptionsChanged(ZDataInput& input, ZData::ZErrorOptionsChangedEventArgs& args) override;
    void GetListOfIndependentTypeMeasurements(QList<ZData::IIndependentMeasurement*>& list) const override;
    // The generic-token mode.
    unsigned int GetOwnerValue() const override { return mGenericTokenMode; }
    bool AnyInputHasSelections() const override;
    ExperimentUID GetDataSetForErrorInput(unsigned int inputIndex, ZData::ErrorUncertaintyValue::Enum which,
                                          ZDataToken token) override;
    void NotifyBufferedWriteFailed(ZDataInput& input, ZData::DataError::Enum error) override;

    // --- IRecoverableDataListenerOwner ---
    void NotifyDataSetRecovered(ZRecoverableDataListener& listener,
                                ZData::ZDataSetUndeletedEventArgs& args) override;
    void NotifyRecoverableDataSetPermanentlyDeleted(ZRecoverableDataListener& listener,
                                                    ZData::ZDataSetDeletedEventArgs& args) override;
    void NotifyDataSourceRecovered(ZRecoverableDataListener& listener,
                                   ZData::ZDataSourceUndeletedEventArgs& args) override;
    void NotifyRecoverableDataSourcePermanentlyDeleted(ZRecoverableDataListener& listener,
                                                       ZData::ZDataSourceDeletedEventArgs& args) override;
    void NotifyDataTypeChangeReversal(ZRecoverableDataListener& listener,
                                      ZData::ZDataSourceTypeChangingArgs& args) override;
    void NotifyBaseUnitChangeReversal(ZRecoverableDataListener& listener,
                                      ZData::ZUnitChangedEventArgs& args) override;
    void NotifyRecoverableDataListenerDataSourceDeleted(ZRecoverableDataListener& listener,
                                                        ZData::ZDataSourceDeletedEventArgs& args) override;

    // --- Selections, exclusion, batch deletion and recoverable inputs ---
    // One change to one data set; the token finds the input again on undo.
    struct DataSetTransactionReversalRec
    {
        ZDataToken dataToken;
        ExperimentUID transactionID;
        // Deletion only: the selection manager's record of the selections it adjusted.
        ExperimentUID selectionAdjustmentID;
        // On undo, what reversing this record answered.
        ZData::DataError::Enum result = ZData::DataError::NoError;
    };
    // The changes one operation made, in order.
    struct DataSetTransactionReversalGroup
    {
        ExperimentUID groupID;
        QVector<DataSetTransactionReversalRec> records;
    };
    // A pending range of a batch deletion, in inclusive reference indexes.
    struct InputRangeRec
    {
        ZDataInput* input = nullptr;
        unsigned int begin = 0;
        unsigned int end = 0;
        ZData::DataError::Enum result = ZData::DataError::NoError;
    };
    // Excluded runs are found reading this many values at a time.
    static constexpr unsigned int kExcludedScanBlock = 100000;

    // The null selection ID for a bad input or without a scope.
    ExperimentUID CreateSelection(unsigned int input, bool silent);
    // Each answers an empty selection (owned by this bundle) for a bad input or without a scope.
    ZSelection AddSelection(unsigned int input, unsigned int begin, unsigned int end);
    ZSelection AddSelection(unsigned int input, ZDataValue& begin, ZDataValue& end);
    ZSelection AddSelection(unsigned int input);
    void SetSelection(unsigned int input, ZSelection& selection);
    virtual void UpdateSelection(unsigned int input, ZSelection& selection, bool flag);
    virtual void DeleteSelection(unsigned int input, const ExperimentUID& selectionID);
    ZSelectionList GetSelectionList(unsigned int input) const;
    ZSelectionSet* GetSelectionSetFromInput(const ZDataInput& input) const;
    unsigned int GetNumberOfSelections(unsigned int input) const;
    bool IsInputUsingSelections(unsigned int input) const;
    bool IsDataManuallySelected(unsigned int input, unsigned int index) const;
    // The ordered rows of an index-range selection widened by those of previous; 0xFFFFFFFF otherwise.
    static void GetCombinedOrderedIndexes(unsigned int& begin, unsigned int& end, const ZSelection& selection,
                                          const ZSelection& previous);

    // Per-input edits append their undo record to the caller's list on success.
    ZData::DataError::Enum ExcludeDataForInput(ZDataInput& input, unsigned int begin, unsigned int end,
                                               QVector<DataSetTransactionReversalRec>& records);
    ZData::DataError::Enum IncludeDataForInput(ZDataInput& input, unsigned int begin, unsigned int end,
                                               QVector<DataSetTransactionReversalRec>& records);
    ZData::DataError::Enum IncludeAllDataForInput(ZDataInput& input,
                                                  QVector<DataSetTransactionReversalRec>& records);
    ZData::DataError::Enum ExcludeSelectedDataForInput(ZDataInput& input,
                                                       QVector<DataSetTransactionReversalRec>& records);
    // One undo group for a non-empty list.
    void PushIncludeExcludeGroup(const QVector<DataSetTransactionReversalRec>& records);
    const DataSetTransactionReversalGroup* GetLastIncludeExcludeGroup() const;
    const DataSetTransactionReversalGroup* GetLastDeleteGroup() const;
    ZData::DataError::Enum IncludeAllData();
    ZData::DataError::Enum ReverseLastIncludeExcludeTransaction();
    ZData::DataError::Enum ReverseLastDeleteData();
    bool InputHasExcludedData(unsigned int input) const;
    bool AnyInputHasExcludedData() const;
    bool HasExcludedDataInRangeForInput(unsigned int input, unsigned int begin, unsigned int end) const;
    bool HasNonExcludedDataInRangeForInput(unsigned int input, unsigned int begin, unsigned int end) const;
    // One undoable operation; ranges of inputs on the same data set are merged and deleted highest first.
    ZData::DataError::Enum DeleteData(const QList<ZData::ZInputBatchInfo>& batches);
    void PrepareBatchInfoListToDeleteSelectedDataForInput(ZDataInput* input,
                                                          QList<ZData::ZInputBatchInfo>& batches,
                                                          bool internalOnly);
    void PrepareBatchInfoListToDeleteExcludedDataForInput(ZDataInput* input,
                                                          QList<ZData::ZInputBatchInfo>& batches);

    // Saves the input and lists a listener that restores it when the change is undone; kinds as
    // ZRecoverableDataListener::Kind. Kinds 3 and 4 suspend the input's previous listener of that kind.
    ZRecoverableDataListener* CreateRecoverableDataListener(unsigned int kind, ZDataInput& input,
                                                            ZData::IDataSource* source,
                                                            const ExperimentUID& dataSetID,
                                                            ZData::UnitType::Enum savedUnit);
    // Newest first; -1 when none.
    int GetCurrentListenerIndex(unsigned int kind, unsigned int inputIndex) const;
    void SuspendCurrentListener(unsigned int kind, unsigned int inputIndex);
    void RestoreCurrentListener(unsigned int kind, unsigned int inputIndex);
    void RemoveRecoverableListenerFromList(const ZRecoverableDataListener& listener);
    const QList<ZRecoverableDataListener*>& GetRecoverableListeners() const { return mRecoverableListeners; }

protected:
    // The selection manager's side of a deletion and its undo.
    virtual void AdjustSelectionsForDeletion(ExperimentUID& adjustmentID, const ZDataToken& token,
                                             unsigned int begin, unsigned int end);
    virtual void RecoverSelectionsForUndeletion(const ExperimentUID& adjustmentID);
    bool IsTimeOrIndexInput(const ZDataInput& input) const;
    // Takes the listener out of the list, deletes it and wakes the input's previous one of its kind.
    void FinishListener(ZRecoverableDataListener& listener, bool restorePrevious);
    std::vector<std::unique_ptr<DataSetTransactionReversalGroup>> mIncludeExcludeUndo;
    std::vector<std::unique_ptr<DataSetTransactionReversalGroup>> mDeleteUndo;

protected:
    // The one place where a connection changes.
    virtual void ConnectInputToData(ZDataInput* input, ZData::IDataSource* source, const ExperimentUID& setID,
                                    bool setIDAsGiven, bool raiseEvents, bool replacing, bool replaceFlag);
    virtual void _RemoveDataInput(unsigned int input);
    void _RemoveAllDataInputs();
    virtual ZData::IIndependentMeasurement*
    CreateIndependentMeasurement(ZData::IndependentMeasurementType::Enum kind);
    virtual void NotifyDataSourceChanged(ZDataInput& input, ZData::IDataSource* previous, bool replacing,
                                         bool replaceFlag);
    virtual void NotifyDataSetChanged(ZDataInput& input, ZData::IDataInfo* previous);
    // Called first by every kind's destructor.
    void _InitialDestructorCleanup();

    // Raise hooks; each kind forwards them to its public interface's events. A hook does nothing without
    // subscribers; the suppress-aware ones also not while events are suppressed.
    virtual void RaiseBundleDataChangedEvent(ZData::ZBundleDataChangedEventArgs&) {}
    virtual void RaiseBaseUnitChangedEvent(ZData::ZInputUnitChangedEventArgs&) {}
    virtual void RaiseDefaultUnitChangedEvent(ZData::ZInputUnitChangedEventArgs&) {}
    virtual void RaiseInputTrackedNewDataSetEvent(ZData::ZInputDataSetChangedEventArgs&) {}
    virtual void RaiseInputDataSetDeletedEvent(ZData::ZInputDataSetDeletedEventArgs&) {}
    virtual void RaiseInputDataSetRecoveredEvent(ZData::ZInputDataSetChangedEventArgs&) {}
    virtual void RaiseInputConnectedToDataSourceEvent(ZData::ZInputDataSourceChangedEventArgs&) {}
    virtual void RaiseInputDisconnectedFromDataSourceEvent(ZData::ZInputDataSourceChangedEventArgs&) {}
    virtual void RaiseInputConnectedToDataSetEvent(ZData::ZInputDataSetChangedEventArgs&) {}
    virtual void RaiseInputDisconnectedFromDataSetEvent(ZData::ZInputDataSetChangedEventArgs&) {}
    virtual void RaiseInputDataSourceDeletedEvent(ZData::ZInputDataSourceDeletedEventArgs&) {}
    virtual void RaiseInputDataSourceRecoveredEvent(ZData::ZInputDataSourceChangedEventArgs&) {}
    virtual void RaiseInputDataSourceChangingEvent(ZData::ZInputDataSourceTypeChangingEventArgs&) {}
    virtual void RaiseInputDataSourceChangedEvent(ZData::ZInputDataSourceChangedEventArgs&) {}
    virtual void RaiseInputDataSourceReplacedEvent(ZData::ZInputDataSourceReplacedEventArgs&) {}
    virtual void RaiseInputDataSetChangedEvent(ZData::ZInputDataSetChangedEventArgs&) {}
    virtual void RaiseStatisticsChanged(ZData::ZDataStatsEventArgs&) {}
    virtual void RaiseInputNumberFormatterChangedEvent(ZData::ZInputNumberFormatterChangedEventArgs&) {}
    virtual void RaiseInputAdapterChangedEvent(ZData::ZInputAdapterChangedEventArgs&) {}
    virtual void RaiseErrorOptionsChangedEvent(ZData::ZErrorOptionsChangedEventArgs&) {}
    virtual void RaiseSelectionAddedEvent(ZData::ZSelectionEventArgs&) {}
    virtual void RaiseSelectionUpdatedEvent(ZData::ZSelectionUpdatedEventArgs&) {}
    virtual void RaiseSelectionActivatedEvent(ZData::ZSelectionEventArgs&) {}
    virtual void RaiseSelectionDeactivatedEvent(ZData::ZSelectionEventArgs&) {}
    virtual void RaiseSelectionDeletedEvent(ZData::ZSelectionEventArgs&) {}
    virtual void UpdateSelections() {}
    virtual void RaiseInterpolationCompletedEvent(ZData::ZInterpolatedValuesResultArgs&) {}

    // --- Handlers ---
    void OnTaskTimerElapsed(ZTimer& sender, ZTimerElapsedEventArgs& args);
    void OnRepositoryStartedRecordingData(ZData::IRepository& sender, ZData::DataCollectionEventArgs& args);
    void OnRepositoryStoppedRecordingData(ZData::IRepository& sender, ZData::DataCollectionEventArgs& args);
    void OnManualSamplingTargetsChanged(ZData::IRepository& sender,
                                        const ZData::ManualSamplingTargetsChangedEventArgs& args);
    void OnSelectionAdded(ZSelectionScope& sender, ZData::ZSelectionEventArgs& args);
    void OnSelectionUpdated(ZSelectionScope& sender, ZData::ZSelectionUpdatedEventArgs& args);
    void OnSelectionActivationChanged(ZSelectionScope& sender, ZData::ZSelectionEventArgs& args);
    void OnSelectionDeleted(ZSelectionScope& sender, ZData::ZSelectionEventArgs& args);
    void OnIndependentMeasurementDeleted(ZData::IDataSource& sender,
                                         ZData::ZDataSourceDeletedEventArgs& args);
    void OnInterpolationCompleted(ZInterpolationController& sender,
                                  ZData::ZInterpolatedValuesResultArgs& args);
    void OnInterpolationControllerRequestDeletion(ZInterpolationController& sender);

    // --- Fields, in the order of the bundle model ---
    ZTimer mTaskTimer;
    QList<BundleTask*> mBundleTasks;
    ExperimentUID mSelectionScopeID;
    ZInterpolationController* mInterpolationController = nullptr;
    std::function<uint64_t()> mInterpolationClock;
    ExperimentUID mBundleID;
    QList<ZDataInput*> mInputs;
    ZDataInput* mTimeAlignmentInput = nullptr;
    QList<ZData::IIndependentMeasurement*> mIndependentMeasurements;
    unsigned int mGenericTokenMode = kTokenLatestDataSet;
    unsigned int mBundleKind = 0;
    ZData::FrameMode::Enum mFrameMode = ZData::FrameMode::Off;
    ZData::InputLatestDataSetTrackingMode::Enum mAllInputTrackingMode =
        ZData::InputLatestDataSetTrackingMode::Default;
    bool mBatchAdd = false;
    bool mRemovingInputs = false;
    bool mUsePreviewData = false;
    bool mCalculationBundle = false;
    unsigned int mPreviewWindowSize = 0;
    RecordingState mRecordingState;
    QVector<ZData::ZDataAddress> mManualSamplingTargets;
    ZData::ZDataAddress mManualSampleTarget;
    // The alignment state, its task queue and its timer.
    ZBundleAligner mAligner{*this};
    bool mDataAccessDuringReplay = false;
    QList<ZRecoverableDataListener*> mRecoverableListeners;
    bool mRespondToNewDataSets = true;
    bool mRespondToNewCalibrationRunsOnly = false;
    bool mSuppressEvents = false;
    bool mInformationOnly = false;
    bool mStatisticsDisabled = false;
    ZSelection mCurrentSelection;
    ZData::IDataBundleOwner* mOwner;
    // Not owned: the repository outlives the bundles it makes.
    ZData::IDataStore* mStore;

private:
    // --- IBundleAlignmentHost ---
    const QList<ZDataInput*>& GetAlignmentInputs() const override { return mInputs; }
    ZData::FrameMode::Enum GetAlignmentFrameMode() const override { return mFrameMode; }
    bool IsReadingDuringReplay() const override { return mDataAccessDuringReplay; }
    bool IsAlignmentSuspended() const override { return mBatchAdd || mRemovingInputs || mTornDown; }
    bool IsAlignmentInformationOnly() const override { return mInformationOnly; }
    bool HoldsRecordingMode() const override { return mRecordingState.mode != ZData::RecordingMode::None; }
    bool IsRepositorySwitchingReplayMode() const override;
    void ReportBundleDataChanged(ZData::ZBundleDataChangedEventArgs& args) override;
    void ReportAlignmentReset(double aligningInterval) override;
    unsigned int InterpolateForAlignment(ZDataValue& result, ZDataInput* input, const ZDataValue& t) override;
    void RemovePreviewAdapterForInput(ZDataInput* input) override;
    bool AllInputsHaveNoPreviewAdapters() const override;
    void RemoveTimeAlignmentPreviewAdapter() override;
    void RemoveAllPreviewAdapters() override;
    void PrepareManualSamplingPreview() override;

    void SubscribeToScope(ZSelectionScope& scope, bool subscribe);
    // The inputs reading the selection's column (same source and data set).
    QList<ZDataInput*> InputsOfSelection(const ZSelection& selection) const;
    void QueueSelectionTask(BundleTask::Enum kind, BundleSelectionEvent::Enum event,
                            const ZSelection& selection, unsigned int first, unsigned int last,
                            ZEventArgs* copy);
    // The ordered row range covered by the selection before and after the change.
    static void CombinedRows(const ZData::ZSelectionEventArgs& args, unsigned int& first, unsigned int& last);
    ZDataInput* ValidInput(unsigned int input) const { return GetInput(input); }
    ZData::IIndependentMeasurement* ProxyOf(ZData::IDataSource* source) const;
    // Some input that is not information-only reads a data set in that state.
    bool AnyInputReadsSetThat(bool (ZData::IDataInfo::*state)() const) const;
    ZData::DataError::Enum OffsetInputTo(ZDataInput& input, double value, bool byDelta);

    ZData::BundleType::Enum mBundleType;
    QList<ExperimentUID> mInputSources;
    bool mReleased = false;
    bool mTornDown = false;
};
