/*
 * Joins the ZDataBundle implementation to the ZData::IDataBundle interface in one class from which
 * a bundle kind can be derived. Where both bases declare the same virtual function, the single
 * override here serves both. Callers enter through the public queries and setters, and change
 * notices leave through the protected Raise hooks. The class declares no fields, so it adds no
 * state of its own. An interface that extends IDataBundle must also inherit it virtually.
 * Otherwise a kind would hold two IDataBundle subobjects, and the overrides here would reach only
 * one of them.
 */
#pragma once
#include "IDataBundle.h"
#include "ZDataBundle.h"

// A bundle kind's public interface over the base: every operation answers as a bundle without inputs
// does (false, 0, null, empty values, ZData::NoDataIndex, or DataError::InputIndexInvalid). The interface
// is a virtual base, so that a kind's extension of it shares these answers.
class ZDataBundleSeam : public ZDataBundle, public virtual ZData::IDataBundle
{
public:
    // IDataBundle is a virtual base, so the most derived class constructs it, and does so before
    // ZDataBundle and this class. A kind whose interface needs constructor arguments has to pass
    // them itself. While this constructor runs, virtual calls go no further down than this class,
    // so a kind's own override is not reached yet.
    ZDataBundleSeam(ZData::IDataStore* store, ZData::IDataBundleOwner* owner, ZData::BundleType::Enum type);
    // The override keyword compiles only while a base has a virtual destructor, which is what lets
    // a delete through that base run the kind's destructor first.
    ~ZDataBundleSeam() override;

    // The conversion from this to the virtual base may adjust the address, so the result need not
    // compare bytewise equal to the object's own address. Going back from the returned pointer
    // takes a dynamic_cast, as C++ forbids static_cast down from a virtual base. The pointer is
    // never null and is valid only as long as this object lives.
    ZData::IDataBundle* GetDataBundle() override { return this; }

    // QDomElement is a handle to a shared node, so what is written through it appears in the
    // caller's document without being returned. A default-constructed element is a null node, and
    // children appended to it are lost, so the caller has to create the element from a document
    // first.
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    ExperimentUID GetBundleID() const override;
    bool HasNoInputs() const override;
    bool IsDiscreteData() const override;
    ZData::ZAlignmentMode::Enum GetAlignmentMode() const override;
    void SetAlignmentMode(ZData::ZAlignmentMode::Enum mode) override;
    // Usage travels as a plain unsigned int, so values can be combined bitwise without a cast, but
    // the compiler does not check that a value is meaningful.
    unsigned int GetBundleUsage() const override;
    void SetBundleUsage(unsigned int usage) override;
    unsigned int GetGenericTokenMode() const override;
    void SetGenericTokenMode(unsigned int mode) override;
    bool ContainsMatch(const ZDataToken& token, ZData::MatchCriteria::Enum criteria) const override;
    // Const covers the bundle only: the token comes in by non-const reference and can be changed
    // by the call, so pass a copy if the original has to be kept.
    bool SyncTokenUnit(ZDataToken& token) const override;
    void SetLockAllInputs(bool lock) override;
    bool AreAllInputsTrackingLatestDataSet() const override;
    void RespondToNewDataSets(bool respond) override;
    void RespondToNewCalibrationRunsOnly(bool only) override;
    bool GetRespondToNewDataSets() const override;
    bool IsFullRealignment() const override;
    bool IsAligningDataPending() const override;
    void SetInformationOnly(bool informationOnly) override;
    bool IsInformationOnly() const override;
    void SetPreviewWindowSize(unsigned int size) override;
    unsigned int GetPreviewWindowSize() const override;
    void SetUsePreviewData(bool use) override;
    bool GetUsePreviewData() const override;
    void SetCalculationBundle(bool calculation) override;
    bool IsCalculationBundle() const override;
    void SetDataAccessDuringReplay(bool access) override;
    bool GetDataAccessDuringReplay() const override;
    bool IsActivelyCollectingData() const override;
    bool IsActivelyReplayingData() const override;
    // The static type of the last argument picks between the numeric and the text version. A kind
    // that overrides just one of the two hides the other for calls made through the kind's own
    // type, unless it adds a using declaration. Calls through the interface still find both. The
    // same holds for the other overloaded names in this class.
    ZData::DataError::Enum GetDataFromInput(unsigned int input, unsigned int row,
                                            ZDataValue& value) const override;
    ZData::DataError::Enum GetDataFromInput(unsigned int input, unsigned int row,
                                            ZStringValue& value) const override;
    ZData::DataError::Enum GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                        unsigned int count,
                                                        QVector<ZDataValue>& values) const override;
    ZData::DataError::Enum GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                        unsigned int count,
                                                        QVector<ZStringValue>& values) const override;
    // Sizes are unsigned, so an empty bundle needs care in loops: with a size of 0, size - 1 wraps
    // round to 4294967295 for a 32-bit unsigned int. Compare row + 1 < size instead of row < size
    // - 1.
    unsigned int GetAlignedDataSize() const override;
    unsigned int GetDataSizeForInput(unsigned int input) const override;
    // The results come back in value, text, row and more, while the returned code tells whether
    // they can be used. An unsigned row has no negative value to mark a miss, so check the code
    // before reading it.
    ZData::DataError::Enum FindClosestDataValueInInput(unsigned int input, const ZDataValue& target,
                                                       bool after, ZDataValue& value, ZStringValue& text,
                                                       unsigned int& row, bool& more) const override;
    void BeginBatchAdd() override;
    void EndBatchAdd() override;
    // The unsigned result can't be negative, so a check for less than zero would never fire. A
    // kind that really stores inputs has to override this together with GetNumberOfInputs,
    // HasNoInputs and the per-input queries, or callers would see inputs counted that the queries
    // still reject.
    unsigned int AddDataInput(const ZDataToken& token) override;
    ZData::DataError::Enum RemoveDataInput(unsigned int input) override;
    unsigned int GetNumberOfInputs() const override;
    ZData::DataError::Enum ConnectInputToData(unsigned int input, const ZDataToken& token) override;
    ZData::DataError::Enum DisconnectInputFromData(unsigned int input) override;
    ZData::DataError::Enum AddAdapter(unsigned int input, ZDataAdapter* adapter) override;
    ZData::DataError::Enum ProcessAdapterToken(unsigned int input, const ZAdapterToken& token) override;
    bool QueryAdapterToken(unsigned int input, ZData::DataAdapterType::Enum type,
                           ZAdapterToken& token) const override;
    ZData::DataError::Enum ChangeInputMeasurementConnection(unsigned int input,
                                                            const ExperimentUID& sourceID) override;
    ZData::DataError::Enum ChangeInputDataConnection(unsigned int input, const ExperimentUID& setID) override;
    bool IsInputEmpty(unsigned int input) const override;
    bool IsInputDiscreteData(unsigned int input) const override;
    void LockInputDataSetTracking(unsigned int input) override;
    void UnlockInputDataSetTracking(unsigned int input) override;
    bool IsInputTrackingDataSets(unsigned int input) const override;
    void SetLatestDataSetTrackingModeForInput(unsigned int input,
                                              ZData::InputLatestDataSetTrackingMode::Enum mode) override;
    ZData::InputLatestDataSetTrackingMode::Enum
    GetLatestDataSetTrackingModeForInput(unsigned int input) const override;
    void SetAllInputsTrackingModeForLatestDataSet(ZData::InputLatestDataSetTrackingMode::Enum mode) override;
    ZData::InputLatestDataSetTrackingMode::Enum GetAllInputsTrackingMode() const override;
    bool IsInputARunTrackedMeasurement(unsigned int input) const override;
    bool IsInputConnectedToDataSource(unsigned int input) const override;
    bool IsInputConnectedToData(unsigned int input) const override;
    bool IsInputDataEditable(unsigned int input) const override;
    // The spelling is part of the overridden signature. Correcting it here alone stops the build,
    // since override would then match no base function, so the base declaration and every caller
    // must change with it.
    bool IsInputDataSortedAsceding(unsigned int input) const override;
    ZData::DataError::Enum GetTypicalDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                       ZDataValue& maximum) const override;
    ZData::DataError::Enum GetDefaultDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                       ZDataValue& maximum) const override;
    ZData::DataError::Enum GetDataRangeForInput(unsigned int input, ZDataValue& minimum, ZDataValue& maximum,
                                                bool& isEmpty) const override;
    ZDataToken GetDataTokenForInput(unsigned int input) const override;
    ZDataToken GetPersistableDataTokenForInput(unsigned int input) const override;
    ZDataToken GetDataTokenForInput(unsigned int input, bool withDataSet) const override;
    ZDataToken GetGeneralDataTokenForInput(unsigned int input) const override;
    void SetUnitForInput(unsigned int input, ZData::UnitType::Enum unit) override;
    ZData::UnitType::Enum GetCurrentUnitForInput(unsigned int input) const override;
    ZData::UnitType::Enum GetCurrentUnitForInput(unsigned int input, QString& unitName) const override;
    // The mask is an enum type, and C++ does not convert an integer to an enum implicitly. Flags
    // joined with | therefore need a cast back to the enum, unless the enum has an operator of its
    // own.
    QString GetQualifiedSourceNameForInput(unsigned int input, ZData::NamingConventionID::Enum convention,
                                           ZData::NamingQualifierMask::Enum mask) const override;
    QString GetQualifiedCustomNameForInput(unsigned int input, const QString& name,
                                           ZData::NamingQualifierMask::Enum mask) const override;
    QString GetQualifiedUnitNameForInput(unsigned int input,
                                         ZData::NamingQualifierMask::Enum mask) const override;
    bool GetDataSymbolForInput(unsigned int input, ZDataSymbol& symbol) const override;
    int GetSmoothingValueForInput(unsigned int input) const override;
    void SetNumberFormatterForInput(unsigned int input, const ZNumberFormatter& formatter) override;
    ZNumberFormatter GetCurrentNumberFormatterForInput(unsigned int input) const override;
    ZNumberFormatter GetDefaultNumberFormatterForInput(unsigned int input) const override;
    void SetDefaultNumberFormatterForInput(unsigned int input) override;
    bool IsInputUsingDefaultFormatter(unsigned int input) const override;
    bool GetStatistics(unsigned int input, ZStatisticsInfo& statistics) const override;
    void GetImmediateStats(unsigned int input, QList<ZPhysicalQuantity>& statistics) override;
    void RequestStatisticsEvent(unsigned int input) override;
    void RecalculateStats(unsigned int input) override;
    void DisableBundleStatistics(bool disable) override;
    void DoNotCalculateStats(unsigned int input, bool doNot) override;
    bool InputIsSingleValueType(unsigned int input) const override;
    bool InputIsMeasurementType(unsigned int input) const override;
    ZData::DataError::Enum OffsetInputData(unsigned int input, double offset) override;
    ZData::DataError::Enum OffsetInputDataByDelta(unsigned int input, double delta) override;
    bool CanOffsetInputData(unsigned int input) const override;
    double GetCurrentOffsetValueForInput(unsigned int input) const override;
    bool IsInputConnectedToDateTime(unsigned int input) const override;
    double GetDateTimeToRelativeTimeConversion(unsigned int input) const override;
    ZData::DataSourceType::Enum GetSourceTypeOfInput(unsigned int input) const override;
    // This and the following access functions hand out raw pointers of different interface types
    // for the same input index. An input without a matching source has nothing to point to, so
    // test each result before use.
    ZData::ISensorMeasurement* GetSensorMeasurementAccess(unsigned int input) const override;
    ZData::ICalculationMeasurement* GetCalculationMeasurementAccess(unsigned int input) const override;
    ZData::IUserEnteredDataMeasurement*
    GetUserEnteredDataMeasurementAccess(unsigned int input) const override;
    ZData::IDataMeasurement* GetDataMeasurementAccess(unsigned int input) const override;
    ZData::ISingleValueDataSource* GetSingleValueAccess(unsigned int input) const override;
    ZData::IDataSource* GetDataSourceAccess(unsigned int input) const override;
    ZData::IDataInfo* GetInputDataInfo(unsigned int input) const override;
    bool SaveInputContext(unsigned int input, QDomElement& element) override;
    bool RestoreInputContext(unsigned int input, QDomElement& element) override;
    void PauseAlignment() override;
    void ResumeAlignment(bool realign) override;
    void CompleteAlignment() override;
    bool IsAligned() const override;
    // As an unsigned value, the index can't signal "none yet" by being negative. Compare it with
    // ZData::NoDataIndex before using it as a row, because adding 1 to a reserved maximum value
    // would wrap to 0.
    unsigned int GetLastAlignedIndex() const override;
    void SetSelectionScope(const ExperimentUID& scope) override;
    // Integer arguments choose this version: in AddSelection(0, 5, 9) the 5 and 9 convert to
    // unsigned int, whereas the ZDataValue version takes non-const references, which cannot bind
    // to temporaries.
    ZSelection AddSelection(unsigned int input, unsigned int first, unsigned int last) override;
    // Both bounds must be named variables, because non-const references accept no temporaries, and
    // the call may change them.
    ZSelection AddSelection(unsigned int input, ZDataValue& first, ZDataValue& last) override;
    ZSelection AddSelection(unsigned int input) override;
    void UpdateSelection(unsigned int input, ZSelection& selection, bool activate) override;
    // The selection is named by its ID and not by its position, so a list fetched earlier can
    // still be used to pick one after others have been removed.
    void DeleteSelection(unsigned int input, const ExperimentUID& selectionID) override;
    bool AnyInputHasSelections() const override;
    unsigned int GetNumberOfSelections(unsigned int input) const override;
    // The list is returned by value, so adding or removing entries in it leaves the bundle's
    // selections as they were. Changes go through AddSelection, UpdateSelection and
    // DeleteSelection.
    QList<ZSelection> GetSelectionList(unsigned int input) const override;
    bool IsDataManuallySelected(unsigned int input, unsigned int row) const override;
    bool IsInputUsingSelections(unsigned int input) const override;
    ExperimentUID GetSelectionScope() const override;
    void SetFrameMode(ZData::FrameMode::Enum mode) override;
    ZData::FrameMode::Enum GetFrameMode() const override;
    ZData::BundleType::Enum GetBundleType() const override;

    // Error uncertainty and the debug diagram, the base class's.
    void InitializeUncertainty(unsigned int input) override;
    // A double leaves no room for an error code, so a result of 0 may be a real uncertainty of
    // zero or the answer for an input that does not exist. Check the input index first where the
    // difference matters.
    double GetErrorUncertaintyValueAtIndexFromInput(unsigned int input, unsigned int row,
                                                    ZData::ErrorUncertaintyValue::Enum side) const override;
    double GetDefaultErrorUncertainty(unsigned int input, ZData::ErrorUncertaintyType::Enum type,
                                      ZData::ErrorUncertaintyValue::Enum side) const override;
    double GetErrorUncertainty(unsigned int input, ZData::ErrorUncertaintyValue::Enum side) const override;
    void SetErrorUncertainty(unsigned int input, ZData::ErrorUncertaintyValue::Enum side,
                             double amount) override;
    ZDataToken GetErrorUncertaintyDataToken(unsigned int input,
                                            ZData::ErrorUncertaintyValue::Enum side) const override;
    void SetErrorUncertaintyDataToken(unsigned int input, ZData::ErrorUncertaintyValue::Enum side,
                                      const ZDataToken& token) override;
    ZDataToken GetDefaultErrorUncertaintyDataToken(unsigned int input,
                                                   ZData::ErrorUncertaintyValue::Enum side) const override;
    ZData::ErrorUncertaintyType::Enum GetDefaultErrorUncertaintyType(unsigned int input) const override;
    ZData::ErrorUncertaintyType::Enum GetErrorUncertaintyType(unsigned int input) const override;
    void SetErrorUncertaintyType(unsigned int input, ZData::ErrorUncertaintyType::Enum type) override;
    ZNumberFormatter GetNumberFormatterForInputError(unsigned int input) const override;
    ZNumberFormatter GetNumberFormatterForInputError(unsigned int input,
                                                     ZData::ErrorUncertaintyValue::Enum side) const override;
    void SetNumberFormatterForInputError(unsigned int input, const ZNumberFormatter& formatter) override;
    void SetErrorVisibility(unsigned int input, bool visible) override;
    bool GetErrorVisibility(unsigned int input) const override;
    void ShowBundleDiagram(IDiagramScene* scene, unsigned int color) override;
    // Nothing in the signature ties the two lists together, so the caller has to keep their
    // lengths and order in step. The bundle entries are interface pointers such as GetDataBundle
    // returns.
    void ShowBundlesDiagram(IDiagramScene* scene, const QList<ZData::IDataBundle*>& bundles,
                            const QList<unsigned int>& colors) override;

protected:
    // Each hook raises the event of its name; the suppress-aware ones not while events are suppressed.
    void RaiseBundleDataChangedEvent(ZData::ZBundleDataChangedEventArgs& args) override;
    // This hook and the default-unit one take the same argument type, so the compiler will not
    // notice if one is called in place of the other.
    void RaiseBaseUnitChangedEvent(ZData::ZInputUnitChangedEventArgs& args) override;
    void RaiseDefaultUnitChangedEvent(ZData::ZInputUnitChangedEventArgs& args) override;
    // Five hooks share ZInputDataSetChangedEventArgs: tracked, recovered, connected, disconnected
    // and changed. Only the hook chosen tells them apart by type, so check the name when adding a
    // call.
    void RaiseInputTrackedNewDataSetEvent(ZData::ZInputDataSetChangedEventArgs& args) override;
    void RaiseInputDataSetDeletedEvent(ZData::ZInputDataSetDeletedEventArgs& args) override;
    void RaiseInputDataSetRecoveredEvent(ZData::ZInputDataSetChangedEventArgs& args) override;
    // Connected, disconnected, recovered and changed data sources likewise share one argument
    // type, whereas deleted, changing and replaced each have their own.
    void RaiseInputConnectedToDataSourceEvent(ZData::ZInputDataSourceChangedEventArgs& args) override;
    void RaiseInputDisconnectedFromDataSourceEvent(ZData::ZInputDataSourceChangedEventArgs& args) override;
    void RaiseInputConnectedToDataSetEvent(ZData::ZInputDataSetChangedEventArgs& args) override;
    void RaiseInputDisconnectedFromDataSetEvent(ZData::ZInputDataSetChangedEventArgs& args) override;
    void RaiseInputDataSourceDeletedEvent(ZData::ZInputDataSourceDeletedEventArgs& args) override;
    void RaiseInputDataSourceRecoveredEvent(ZData::ZInputDataSourceChangedEventArgs& args) override;
    void RaiseInputDataSourceChangingEvent(ZData::ZInputDataSourceTypeChangingEventArgs& args) override;
    void RaiseInputDataSourceChangedEvent(ZData::ZInputDataSourceChangedEventArgs& args) override;
    void RaiseInputDataSourceReplacedEvent(ZData::ZInputDataSourceReplacedEventArgs& args) override;
    void RaiseInputDataSetChangedEvent(ZData::ZInputDataSetChangedEventArgs& args) override;
    void RaiseStatisticsChanged(ZData::ZDataStatsEventArgs& args) override;
    void RaiseInputNumberFormatterChangedEvent(ZData::ZInputNumberFormatterChangedEventArgs& args) override;
    void RaiseInputAdapterChangedEvent(ZData::ZInputAdapterChangedEventArgs& args) override;
    void RaiseErrorOptionsChangedEvent(ZData::ZErrorOptionsChangedEventArgs& args) override;
    // As with the other hooks, the arguments come by non-const reference, so the caller needs a
    // named object and should expect that its contents may differ after the call.
    void RaiseInterpolationCompletedEvent(ZData::ZInterpolatedValuesResultArgs& args) override;
};
