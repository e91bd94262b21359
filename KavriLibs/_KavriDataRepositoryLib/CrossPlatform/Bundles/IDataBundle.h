/*
 * Sets the contract that the bundle kinds share: inputs added from tokens, their aligned rows read
 * back by input index, and the events that report changes to them. It holds no inputs or rows
 * itself; its only data are the public event members, and the operations, apart from the
 * destructor, are pure virtual. IDataBundle1D and IDataBundle2D derive from it virtually, so an
 * object reached through several interfaces still has one set of events. Callers address an input
 * by its index, read or configure it through the calls here, and learn of changes by subscribing
 * to the events.
 */
#pragma once
#include "ExperimentUID.h"
#include "ISavable.h"
#include "ZDataEnums.h"
#include "ZDataError.h"
#include "ZDataSourceType.h"
#include "ZDataSymbol.h"
#include "ZDataToken.h"
#include "ZDataValue.h"
#include "ZEvent.h"
#include "ZNumberFormatter.h"
#include "ZPhysicalQuantity.h"
#include "ZSelection.h"
#include "ZStatisticsInfo.h"
#include "ZStringValue.h"
#include "ZUnitType.h"
#include <QList>
#include <QString>
#include <QVector>

// These four names belong to the global namespace, so they are declared before ZData opens.
// Declared inside it, they would become new, unrelated types such as ZData::ZDataAdapter, and a
// pointer to the real class would no longer match the signatures below.
class IDiagramScene;
class QDomElement;
class ZAdapterToken;
class ZDataAdapter;

namespace ZData
{
// The event argument classes and the source interfaces appear below only as references, pointers
// or template arguments, so a forward declaration is enough here. Code that raises an event, reads
// its arguments or calls through a returned interface has to include the full header itself.
class ICalculationMeasurement;
class IDataInfo;
class IDataMeasurement;
class IDataSource;
class ISensorMeasurement;
class ISingleValueDataSource;
class IUserEnteredDataMeasurement;
class ZBundleDataChangedEventArgs;
class ZDataBundleDeletedEventArgs;
class ZDataStatsEventArgs;
class ZErrorOptionsChangedEventArgs;
class ZFindNearestPointEventArgs;
class ZInputAdapterChangedEventArgs;
class ZInputDataSetChangedEventArgs;
class ZInputDataSetDeletedEventArgs;
class ZInputDataSourceChangedEventArgs;
class ZInputDataSourceDeletedEventArgs;
class ZInputDataSourceReplacedEventArgs;
class ZInputDataSourceTypeChangingEventArgs;
class ZInputNumberFormatterChangedEventArgs;
class ZInputUnitChangedEventArgs;
class ZInterpolatedValuesResultArgs;
class ZSelectionEventArgs;
class ZSelectionUpdatedEventArgs;

// The kinds of bundle (GetBundleType).
struct BundleType
{
    // The values are fixed explicitly with an unsigned underlying type, so inserting a kind does
    // not shift the others as long as each keeps its number. IBundleDetail::GetBundleType returns
    // this same enum, which is why its header needs this one.
    enum Enum : unsigned int
    {
        OneD = 0,
        TwoD = 1,
        nD = 2,
        FFT = 3,
        CurveFit = 4,
        Histogram = 5
    };
};

// An aligned, live view over one or more data columns. An input index at or beyond the input count makes
// an operation do nothing and answer its empty result (false, 0, null, an empty token or formatter,
// 0xFFFFFFFF for a unit, or DataError::InputIndexInvalid).
class IDataBundle : public ISavable
{
public:
    // Handlers receive the bundle and the arguments by non-const reference, so both are the
    // raiser's own objects for the length of the call and a handler can write to them. The members
    // are public: whoever holds a bundle can subscribe to them.
    ZEvent<IDataBundle&, ZDataBundleDeletedEventArgs&> BundleDeleted;
    ZEvent<IDataBundle&, ZInputDataSourceDeletedEventArgs&> InputDataSourceDeleted;
    ZEvent<IDataBundle&, ZInputDataSourceTypeChangingEventArgs&> InputDataSourceChanging;
    ZEvent<IDataBundle&, ZInputDataSourceChangedEventArgs&> InputDataSourceChanged;
    ZEvent<IDataBundle&, ZInputDataSourceReplacedEventArgs&> InputDataSourceReplaced;
    ZEvent<IDataBundle&, ZInputDataSetChangedEventArgs&> InputDataSetChanged;
    ZEvent<IDataBundle&, ZInputUnitChangedEventArgs&> BaseUnitChanged;
    ZEvent<IDataBundle&, ZInputUnitChangedEventArgs&> DefaultUnitChanged;
    ZEvent<IDataBundle&, ZBundleDataChangedEventArgs&> BundleDataChanged;
    // Subscribe before calling RequestStatisticsEvent. With a completed result the event is raised
    // at once, inside that call, and a handler attached afterwards would miss it; otherwise it
    // arrives when the calculation that was started completes.
    ZEvent<IDataBundle&, ZDataStatsEventArgs&> StatisticsChanged;
    // The matching StartFindNearestDataPoint is declared in the 1D and 2D interfaces, with one
    // value or with an x/y pair and weights. The event sits here so that one subscription through
    // the base works for either kind.
    ZEvent<IDataBundle&, ZFindNearestPointEventArgs&> FindNearestPointComplete;
    ZEvent<IDataBundle&, ZErrorOptionsChangedEventArgs&> ErrorOptionsChanged;
    // Connected, disconnected, changed and recovered sources share one argument class, and the
    // data set events below share another in the same way. A handler attached to the wrong one of
    // them still compiles, so check the event name when wiring them up.
    ZEvent<IDataBundle&, ZInputDataSourceChangedEventArgs&> InputConnectedToDataSource;
    ZEvent<IDataBundle&, ZInputDataSourceChangedEventArgs&> InputDisconnectedFromDataSource;
    ZEvent<IDataBundle&, ZInputDataSetChangedEventArgs&> InputConnectedToDataSet;
    ZEvent<IDataBundle&, ZInputDataSetChangedEventArgs&> InputDisconnectedFromDataSet;
    ZEvent<IDataBundle&, ZInputDataSetChangedEventArgs&> InputTrackedNewDataSet;
    ZEvent<IDataBundle&, ZInputDataSetDeletedEventArgs&> InputDataSetDeleted;
    ZEvent<IDataBundle&, ZInputDataSetChangedEventArgs&> InputDataSetRecovered;
    ZEvent<IDataBundle&, ZInputDataSourceChangedEventArgs&> InputDataSourceRecovered;
    ZEvent<IDataBundle&, ZInputNumberFormatterChangedEventArgs&> InputNumberFormatterChanged;
    ZEvent<IDataBundle&, ZInputAdapterChangedEventArgs&> InputAdapterChanged;
    // The bin events carry a bare double by reference in place of an argument class, so the raiser
    // must pass a variable, not a literal or a temporary.
    ZEvent<IDataBundle&, double&> MinimumBinValueChanged;
    ZEvent<IDataBundle&, double&> MaximumBinValueChanged;
    // The five selection events pair with the values 1 to 5 of BundleSelectionEvent, in the same
    // order from Added to Deleted. Keep the two in step when adding a kind of change.
    // SelectionUpdated differs from the other four in having its own argument class.
    ZEvent<IDataBundle&, ZSelectionEventArgs&> SelectionAdded;
    ZEvent<IDataBundle&, ZSelectionUpdatedEventArgs&> SelectionUpdated;
    ZEvent<IDataBundle&, ZSelectionEventArgs&> SelectionActivated;
    ZEvent<IDataBundle&, ZSelectionEventArgs&> SelectionDeactivated;
    ZEvent<IDataBundle&, ZSelectionEventArgs&> SelectionDeleted;
    // The request and its cancellation are declared in IDataBundle2D, while the event is raised
    // from here; IDataBundle1D adds no such request.
    ZEvent<IDataBundle&, ZInterpolatedValuesResultArgs&> InterpolationCompleted;

    // Overrides the virtual destructor of ISavable, so deleting a bundle through a pointer to
    // either interface destroys the whole object.
    ~IDataBundle() override = default;

    // IBundleDetail declares this function, GetNumberOfInputs, GetBundleType and SetFrameMode with
    // the same signatures. In a class that implements both interfaces, one definition overrides
    // both declarations, so a signature changed here must be changed there too.
    virtual ExperimentUID GetBundleID() const = 0;
    virtual bool HasNoInputs() const = 0;
    virtual bool IsDiscreteData() const = 0;
    virtual ZAlignmentMode::Enum GetAlignmentMode() const = 0;
    virtual void SetAlignmentMode(ZAlignmentMode::Enum mode) = 0;
    virtual unsigned int GetBundleUsage() const = 0;
    virtual void SetBundleUsage(unsigned int usage) = 0;
    virtual unsigned int GetGenericTokenMode() const = 0;
    virtual void SetGenericTokenMode(unsigned int mode) = 0;
    virtual bool ContainsMatch(const ZDataToken& token, MatchCriteria::Enum criteria) const = 0;
    // The token is the object that gets changed; the bundle stays const.
    virtual bool SyncTokenUnit(ZDataToken& token) const = 0;
    virtual void SetLockAllInputs(bool lock) = 0;
    virtual bool AreAllInputsTrackingLatestDataSet() const = 0;
    virtual void RespondToNewDataSets(bool respond) = 0;
    // This setter has no matching getter here: GetRespondToNewDataSets answers for the call above
    // only, so a caller that needs this setting later must remember it.
    virtual void RespondToNewCalibrationRunsOnly(bool only) = 0;
    virtual bool GetRespondToNewDataSets() const = 0;
    virtual bool IsFullRealignment() const = 0;
    virtual bool IsAligningDataPending() const = 0;
    virtual void SetInformationOnly(bool informationOnly) = 0;
    virtual bool IsInformationOnly() const = 0;
    virtual void SetPreviewWindowSize(unsigned int size) = 0;
    virtual unsigned int GetPreviewWindowSize() const = 0;
    virtual void SetUsePreviewData(bool use) = 0;
    virtual bool GetUsePreviewData() const = 0;
    virtual void SetCalculationBundle(bool calculation) = 0;
    virtual bool IsCalculationBundle() const = 0;
    virtual void SetDataAccessDuringReplay(bool access) = 0;
    virtual bool GetDataAccessDuringReplay() const = 0;
    virtual bool IsActivelyCollectingData() const = 0;
    virtual bool IsActivelyReplayingData() const = 0;
    // The type of the output argument selects the overload: a ZDataValue reads the value, a
    // ZStringValue its text. Look at the returned code before using the output.
    virtual DataError::Enum GetDataFromInput(unsigned int input, unsigned int row,
                                             ZDataValue& value) const = 0;
    virtual DataError::Enum GetDataFromInput(unsigned int input, unsigned int row,
                                             ZStringValue& value) const = 0;
    // The count is passed by value. Unlike GetDataPointRangeAtIndex of the 1D and 2D interfaces,
    // which writes the shortened count back, this call cannot report through it that fewer rows
    // exist.
    virtual DataError::Enum GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                         unsigned int count,
                                                         QVector<ZDataValue>& values) const = 0;
    virtual DataError::Enum GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                         unsigned int count,
                                                         QVector<ZStringValue>& values) const = 0;
    // Use this size, not that of a single input, to walk rows across inputs: aligned row r is what
    // pairs x[r] with y[r] in a 2D bundle. A curve-fit bundle has no rows of its own and is read
    // through EvaluateAt.
    virtual unsigned int GetAlignedDataSize() const = 0;
    virtual unsigned int GetDataSizeForInput(unsigned int input) const = 0;
    // The valid value nearest to the target strictly after (greater) or before (smaller) it: its row
    // (0xFFFFFFFF when none), text and whether further values lie beyond it. A target that is no number
    // answers NoError with empty outputs.
    virtual DataError::Enum FindClosestDataValueInInput(unsigned int input, const ZDataValue& target,
                                                        bool after, ZDataValue& value, ZStringValue& text,
                                                        unsigned int& row, bool& more) const = 0;
    // Pair each call with EndBatchAdd. IBundleAlignmentHost counts a bundle in a batch add as
    // suspended for alignment, so adding several inputs belongs between the two calls.
    virtual void BeginBatchAdd() = 0;
    virtual void EndBatchAdd() = 0;
    // The new input's index; 0xFFFFFFFF where inputs cannot be added.
    virtual unsigned int AddDataInput(const ZDataToken& token) = 0;
    // Read the input count again after a removal. With three inputs, index 2 is valid; once one is
    // removed the count is 2, and index 2 is answered with InputIndexInvalid.
    virtual DataError::Enum RemoveDataInput(unsigned int input) = 0;
    virtual unsigned int GetNumberOfInputs() const = 0;
    virtual DataError::Enum ConnectInputToData(unsigned int input, const ZDataToken& token) = 0;
    virtual DataError::Enum DisconnectInputFromData(unsigned int input) = 0;
    virtual DataError::Enum AddAdapter(unsigned int input, ZDataAdapter* adapter) = 0;
    virtual DataError::Enum ProcessAdapterToken(unsigned int input, const ZAdapterToken& token) = 0;
    // Test the result before using the token: false is also the answer for an invalid input index.
    virtual bool QueryAdapterToken(unsigned int input, DataAdapterType::Enum type,
                                   ZAdapterToken& token) const = 0;
    // This call takes the id of a source and the next one the id of a data set. Both are plain
    // ExperimentUID values, so the compiler does not notice when they are swapped.
    virtual DataError::Enum ChangeInputMeasurementConnection(unsigned int input,
                                                             const ExperimentUID& sourceID) = 0;
    virtual DataError::Enum ChangeInputDataConnection(unsigned int input, const ExperimentUID& setID) = 0;
    virtual bool IsInputEmpty(unsigned int input) const = 0;
    virtual bool IsInputDiscreteData(unsigned int input) const = 0;
    virtual void LockInputDataSetTracking(unsigned int input) = 0;
    virtual void UnlockInputDataSetTracking(unsigned int input) = 0;
    virtual bool IsInputTrackingDataSets(unsigned int input) const = 0;
    virtual void SetLatestDataSetTrackingModeForInput(unsigned int input,
                                                      InputLatestDataSetTrackingMode::Enum mode) = 0;
    virtual InputLatestDataSetTrackingMode::Enum
    GetLatestDataSetTrackingModeForInput(unsigned int input) const = 0;
    virtual void SetAllInputsTrackingModeForLatestDataSet(InputLatestDataSetTrackingMode::Enum mode) = 0;
    virtual InputLatestDataSetTrackingMode::Enum GetAllInputsTrackingMode() const = 0;
    virtual bool IsInputARunTrackedMeasurement(unsigned int input) const = 0;
    virtual bool IsInputConnectedToDataSource(unsigned int input) const = 0;
    virtual bool IsInputConnectedToData(unsigned int input) const = 0;
    virtual bool IsInputDataEditable(unsigned int input) const = 0;
    virtual bool IsInputDataSortedAsceding(unsigned int input) const = 0;
    // The input's typical, default (display) and data range, each in the input's display unit; both values
    // are emptied first.
    virtual DataError::Enum GetTypicalDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                        ZDataValue& maximum) const = 0;
    virtual DataError::Enum GetDefaultDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                        ZDataValue& maximum) const = 0;
    // `isEmpty` tells that the statistics hold no range yet (the spectrum sets it to tell a default range).
    virtual DataError::Enum GetDataRangeForInput(unsigned int input, ZDataValue& minimum, ZDataValue& maximum,
                                                 bool& isEmpty) const = 0;
    virtual ZDataToken GetDataTokenForInput(unsigned int input) const = 0;
    virtual ZDataToken GetPersistableDataTokenForInput(unsigned int input) const = 0;
    virtual ZDataToken GetDataTokenForInput(unsigned int input, bool withDataSet) const = 0;
    virtual ZDataToken GetGeneralDataTokenForInput(unsigned int input) const = 0;
    virtual void SetUnitForInput(unsigned int input, UnitType::Enum unit) = 0;
    virtual UnitType::Enum GetCurrentUnitForInput(unsigned int input) const = 0;
    // Also hands back the unit's name. For an invalid input the returned unit is 0xFFFFFFFF, which
    // is none of the real units, so check it before a lookup.
    virtual UnitType::Enum GetCurrentUnitForInput(unsigned int input, QString& unitName) const = 0;
    // The names a data selector shows for the input; empty without a source (the custom form needs none).
    virtual QString GetQualifiedSourceNameForInput(unsigned int input, NamingConventionID::Enum convention,
                                                   NamingQualifierMask::Enum mask) const = 0;
    virtual QString GetQualifiedCustomNameForInput(unsigned int input, const QString& name,
                                                   NamingQualifierMask::Enum mask) const = 0;
    virtual QString GetQualifiedUnitNameForInput(unsigned int input,
                                                 NamingQualifierMask::Enum mask) const = 0;
    virtual bool GetDataSymbolForInput(unsigned int input, ZDataSymbol& symbol) const = 0;
    virtual int GetSmoothingValueForInput(unsigned int input) const = 0;
    virtual void SetNumberFormatterForInput(unsigned int input, const ZNumberFormatter& formatter) = 0;
    virtual ZNumberFormatter GetCurrentNumberFormatterForInput(unsigned int input) const = 0;
    virtual ZNumberFormatter GetDefaultNumberFormatterForInput(unsigned int input) const = 0;
    virtual void SetDefaultNumberFormatterForInput(unsigned int input) = 0;
    virtual bool IsInputUsingDefaultFormatter(unsigned int input) const = 0;
    virtual bool GetStatistics(unsigned int input, ZStatisticsInfo& statistics) const = 0;
    // Minimum and maximum at once through the input's statistics, then its current statistics; nothing
    // when the input has none.
    virtual void GetImmediateStats(unsigned int input, QList<ZPhysicalQuantity>& statistics) = 0;
    // The input's statistics event: at once with a completed result, else when the calculation it starts
    // completes.
    virtual void RequestStatisticsEvent(unsigned int input) = 0;
    virtual void RecalculateStats(unsigned int input) = 0;
    // True turns the statistics off, here for the whole bundle and in DoNotCalculateStats for one
    // input. Passing true to enable them does the reverse.
    virtual void DisableBundleStatistics(bool disable) = 0;
    virtual void DoNotCalculateStats(unsigned int input, bool doNot) = 0;
    virtual bool InputIsSingleValueType(unsigned int input) const = 0;
    virtual bool InputIsMeasurementType(unsigned int input) const = 0;
    virtual DataError::Enum OffsetInputData(unsigned int input, double offset) = 0;
    virtual DataError::Enum OffsetInputDataByDelta(unsigned int input, double delta) = 0;
    virtual bool CanOffsetInputData(unsigned int input) const = 0;
    // An invalid input index also answers 0, so a result of 0 does not prove that the input
    // exists.
    virtual double GetCurrentOffsetValueForInput(unsigned int input) const = 0;
    virtual bool IsInputConnectedToDateTime(unsigned int input) const = 0;
    virtual double GetDateTimeToRelativeTimeConversion(unsigned int input) const = 0;
    virtual DataSourceType::Enum GetSourceTypeOfInput(unsigned int input) const = 0;
    // This accessor and those after it, down to GetInputDataInfo, answer null for an invalid input
    // index, so test the pointer before use. They are const yet return non-const pointers: holding
    // a const bundle does not keep a caller from changing what lies behind it.
    virtual ISensorMeasurement* GetSensorMeasurementAccess(unsigned int input) const = 0;
    virtual ICalculationMeasurement* GetCalculationMeasurementAccess(unsigned int input) const = 0;
    virtual IUserEnteredDataMeasurement* GetUserEnteredDataMeasurementAccess(unsigned int input) const = 0;
    virtual IDataMeasurement* GetDataMeasurementAccess(unsigned int input) const = 0;
    virtual ISingleValueDataSource* GetSingleValueAccess(unsigned int input) const = 0;
    virtual IDataSource* GetDataSourceAccess(unsigned int input) const = 0;
    virtual IDataInfo* GetInputDataInfo(unsigned int input) const = 0;
    virtual bool SaveInputContext(unsigned int input, QDomElement& element) = 0;
    virtual bool RestoreInputContext(unsigned int input, QDomElement& element) = 0;
    // Error bars: side 0 is the upper error, side 1 the lower.
    virtual void InitializeUncertainty(unsigned int input) = 0;
    // There is no error code here: an invalid input index gives 0, which looks the same as an
    // error bar of zero length. Check the index against GetNumberOfInputs first where the
    // difference matters.
    virtual double GetErrorUncertaintyValueAtIndexFromInput(unsigned int input, unsigned int row,
                                                            ErrorUncertaintyValue::Enum side) const = 0;
    virtual double GetDefaultErrorUncertainty(unsigned int input, ErrorUncertaintyType::Enum type,
                                              ErrorUncertaintyValue::Enum side) const = 0;
    virtual double GetErrorUncertainty(unsigned int input, ErrorUncertaintyValue::Enum side) const = 0;
    virtual void SetErrorUncertainty(unsigned int input, ErrorUncertaintyValue::Enum side, double amount) = 0;
    virtual ZDataToken GetErrorUncertaintyDataToken(unsigned int input,
                                                    ErrorUncertaintyValue::Enum side) const = 0;
    virtual void SetErrorUncertaintyDataToken(unsigned int input, ErrorUncertaintyValue::Enum side,
                                              const ZDataToken& token) = 0;
    virtual ZDataToken GetDefaultErrorUncertaintyDataToken(unsigned int input,
                                                           ErrorUncertaintyValue::Enum side) const = 0;
    virtual ErrorUncertaintyType::Enum GetDefaultErrorUncertaintyType(unsigned int input) const = 0;
    virtual ErrorUncertaintyType::Enum GetErrorUncertaintyType(unsigned int input) const = 0;
    virtual void SetErrorUncertaintyType(unsigned int input, ErrorUncertaintyType::Enum type) = 0;
    virtual ZNumberFormatter GetNumberFormatterForInputError(unsigned int input) const = 0;
    virtual ZNumberFormatter GetNumberFormatterForInputError(unsigned int input,
                                                             ErrorUncertaintyValue::Enum side) const = 0;
    // The setter takes no side, although one of the getters above does, so a separate formatter
    // for the upper or the lower error cannot be set through it.
    virtual void SetNumberFormatterForInputError(unsigned int input, const ZNumberFormatter& formatter) = 0;
    virtual void SetErrorVisibility(unsigned int input, bool visible) = 0;
    virtual bool GetErrorVisibility(unsigned int input) const = 0;
    virtual void PauseAlignment() = 0;
    // The flag has no default, so each caller that ends a pause has to decide whether to ask for a
    // realignment.
    virtual void ResumeAlignment(bool realign) = 0;
    virtual void CompleteAlignment() = 0;
    virtual bool IsAligned() const = 0;
    virtual unsigned int GetLastAlignedIndex() const = 0;
    // Debug views: this bundle alone, or a list of bundles under one root, each in its colour.
    virtual void ShowBundleDiagram(IDiagramScene* scene, unsigned int color) = 0;
    virtual void ShowBundlesDiagram(IDiagramScene* scene, const QList<IDataBundle*>& bundles,
                                    const QList<unsigned int>& colors) = 0;
    virtual void SetSelectionScope(const ExperimentUID& scope) = 0;
    // Plain numbers select this overload: AddSelection(0, 2, 5) names rows 2 and 5 of input 0. The
    // overload below takes non-const ZDataValue references, which temporaries cannot bind to, so
    // selecting by value needs two named variables.
    virtual ZSelection AddSelection(unsigned int input, unsigned int first, unsigned int last) = 0;
    virtual ZSelection AddSelection(unsigned int input, ZDataValue& first, ZDataValue& last) = 0;
    virtual ZSelection AddSelection(unsigned int input) = 0;
    // The selection is a non-const reference, so the call may write to the caller's object.
    // DeleteSelection needs only the selection's id.
    virtual void UpdateSelection(unsigned int input, ZSelection& selection, bool activate) = 0;
    virtual void DeleteSelection(unsigned int input, const ExperimentUID& selectionID) = 0;
    virtual bool AnyInputHasSelections() const = 0;
    virtual unsigned int GetNumberOfSelections(unsigned int input) const = 0;
    virtual QList<ZSelection> GetSelectionList(unsigned int input) const = 0;
    virtual bool IsDataManuallySelected(unsigned int input, unsigned int row) const = 0;
    virtual bool IsInputUsingSelections(unsigned int input) const = 0;
    virtual ExperimentUID GetSelectionScope() const = 0;
    // IBundleDetail has the same setter but pairs it with GetBurstMode; GetFrameMode is declared
    // only in this interface.
    virtual void SetFrameMode(FrameMode::Enum mode) = 0;
    virtual FrameMode::Enum GetFrameMode() const = 0;
    // Tells the kind without a cast. To go from this interface to IDataBundle1D or IDataBundle2D
    // use dynamic_cast: both derive from it virtually, and C++ does not allow a static_cast down
    // from a virtual base.
    virtual BundleType::Enum GetBundleType() const = 0;
};
} // namespace ZData
