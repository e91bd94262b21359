/*
 * Connects the abstract bundle interface to the implementation in ZDataBundle. Calls made through
 * the interface are mostly passed to the base method of the same name, with small adjustments
 * where the two signatures or error reports differ. In the other direction, the base class calls
 * the Raise methods here, which publish its changes as events to delegates. Some of these events
 * are held back while mSuppressEvents is set, others are raised regardless. Destruction also
 * follows a fixed order here, so that delegates hear of it before the inputs are removed.
 */
#include "ZDataBundleSeam.h"
#include "ZAdapterToken.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZDataIndex.h"

ZDataBundleSeam::ZDataBundleSeam(ZData::IDataStore* store, ZData::IDataBundleOwner* owner,
                                 ZData::BundleType::Enum type)
    : ZDataBundle(store, owner, type)
{
}

namespace
{
// Common path of the Raise methods. The caller decides through held whether suppression applies to
// its event. The arguments travel by reference, so a handler works on the caller's own object and
// not on a copy.
template <class Args>
void RaiseIfHeard(ZEvent<ZData::IDataBundle&, Args&>& event, ZData::IDataBundle& sender, Args& args,
                  bool held)
{
    if (!held && event.HasDelegates())
        event.Raise(sender, args);
}
} // namespace

// The order counts: cleanup first, then the announcement while the inputs still exist, then their
// removal. It is done here and not left to the base destructor, because once this body has ended,
// virtual calls no longer reach the overrides of this class.
ZDataBundleSeam::~ZDataBundleSeam()
{
    _InitialDestructorCleanup();
    // Raised directly instead of through RaiseIfHeard, so mSuppressEvents does not hold it back.
    // Delegates get the news of the deletion even from a bundle that is otherwise silent.
    if (ZData::IDataBundle::BundleDeleted.HasDelegates())
    {
        ZData::ZDataBundleDeletedEventArgs args(this);
        ZData::IDataBundle::BundleDeleted.Raise(*this, args);
    }
    _RemoveAllDataInputs();
}

void ZDataBundleSeam::Save(QDomElement& element)
{
    // The explicit ZDataBundle prefix is essential here and in the forwards below. Without it the
    // call would resolve to this same method and recurse without end.
    ZDataBundle::Save(element);
}

void ZDataBundleSeam::Open(QDomElement& element)
{
    ZDataBundle::Open(element);
}

ExperimentUID ZDataBundleSeam::GetBundleID() const
{
    return ZDataBundle::GetBundleID();
}

// Tests the list of inputs itself, so an input without a source or data still counts as present.
bool ZDataBundleSeam::HasNoInputs() const
{
    return mInputs.isEmpty();
}

bool ZDataBundleSeam::IsDiscreteData() const
{
    return ZDataBundle::IsDiscreteData();
}

ZData::ZAlignmentMode::Enum ZDataBundleSeam::GetAlignmentMode() const
{
    return ZDataBundle::GetAlignmentMode();
}

void ZDataBundleSeam::SetAlignmentMode(ZData::ZAlignmentMode::Enum mode)
{
    ZDataBundle::SetAlignmentMode(mode);
}

unsigned int ZDataBundleSeam::GetBundleUsage() const
{
    return ZDataBundle::GetBundleUsage();
}

void ZDataBundleSeam::SetBundleUsage(unsigned int usage)
{
    ZDataBundle::SetBundleUsage(usage);
}

unsigned int ZDataBundleSeam::GetGenericTokenMode() const
{
    return ZDataBundle::GetGenericTokenMode();
}

void ZDataBundleSeam::SetGenericTokenMode(unsigned int mode)
{
    ZDataBundle::SetGenericTokenMode(mode);
}

bool ZDataBundleSeam::ContainsMatch(const ZDataToken& token, ZData::MatchCriteria::Enum criteria) const
{
    return ZDataBundle::ContainsMatch(token, criteria);
}

// The token is passed on by reference, so a changed unit shows up in the caller's own token.
bool ZDataBundleSeam::SyncTokenUnit(ZDataToken& token) const
{
    return ZDataBundle::SyncTokenUnit(token);
}

void ZDataBundleSeam::SetLockAllInputs(bool lock)
{
    ZDataBundle::SetLockAllInputs(lock);
}

// Looks at the bundle-wide mode only and does not ask the inputs. A mode set for a single input
// through SetLatestDataSetTrackingModeForInput is not examined here.
bool ZDataBundleSeam::AreAllInputsTrackingLatestDataSet() const
{
    return mAllInputTrackingMode == ZData::InputLatestDataSetTrackingMode::Default;
}

void ZDataBundleSeam::RespondToNewDataSets(bool respond)
{
    ZDataBundle::RespondToNewDataSets(respond);
}

void ZDataBundleSeam::RespondToNewCalibrationRunsOnly(bool only)
{
    ZDataBundle::RespondToNewCalibrationRunsOnly(only);
}

bool ZDataBundleSeam::GetRespondToNewDataSets() const
{
    return ZDataBundle::GetRespondToNewDataSets();
}

bool ZDataBundleSeam::IsFullRealignment() const
{
    return ZDataBundle::IsFullRealignment();
}

bool ZDataBundleSeam::IsAligningDataPending() const
{
    return ZDataBundle::IsAligningDataPending();
}

void ZDataBundleSeam::SetInformationOnly(bool informationOnly)
{
    ZDataBundle::SetInformationOnly(informationOnly);
}

bool ZDataBundleSeam::IsInformationOnly() const
{
    return ZDataBundle::IsInformationOnly();
}

void ZDataBundleSeam::SetPreviewWindowSize(unsigned int size)
{
    ZDataBundle::SetPreviewWindowSize(size);
}

unsigned int ZDataBundleSeam::GetPreviewWindowSize() const
{
    return ZDataBundle::GetPreviewWindowSize();
}

void ZDataBundleSeam::SetUsePreviewData(bool use)
{
    ZDataBundle::SetUsePreviewData(use);
}

bool ZDataBundleSeam::GetUsePreviewData() const
{
    return ZDataBundle::GetUsePreviewData();
}

void ZDataBundleSeam::SetCalculationBundle(bool calculation)
{
    ZDataBundle::SetCalculationBundle(calculation);
}

bool ZDataBundleSeam::IsCalculationBundle() const
{
    return ZDataBundle::IsCalculationBundle();
}

void ZDataBundleSeam::SetDataAccessDuringReplay(bool access)
{
    // The base stores the flag and hands the resulting access mode to all inputs, unless the flag
    // already had this value.
    ZDataBundle::SetDataAccessDuringReplay(access);
}

bool ZDataBundleSeam::GetDataAccessDuringReplay() const
{
    return ZDataBundle::GetDataAccessDuringReplay();
}

// Answered afresh from the inputs' data sets on each call, leaving out inputs that are for
// information only.
bool ZDataBundleSeam::IsActivelyCollectingData() const
{
    return ZDataBundle::IsActivelyCollectingData();
}

bool ZDataBundleSeam::IsActivelyReplayingData() const
{
    return ZDataBundle::IsActivelyReplayingData();
}

ZData::DataError::Enum ZDataBundleSeam::GetDataFromInput(unsigned int input, unsigned int row,
                                                         ZDataValue& value) const
{
    // The type of the value argument selects the overload: ZDataValue for this one, ZStringValue
    // for the next. The range methods are paired in the same way.
    return ZDataBundle::GetDataFromInput(input, row, value);
}

ZData::DataError::Enum ZDataBundleSeam::GetDataFromInput(unsigned int input, unsigned int row,
                                                         ZStringValue& value) const
{
    return ZDataBundle::GetDataFromInput(input, row, value);
}

ZData::DataError::Enum ZDataBundleSeam::GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                                     unsigned int count,
                                                                     QVector<ZDataValue>& values) const
{
    return ZDataBundle::GetDataRangeAtIndexFromInput(input, index, count, values);
}

ZData::DataError::Enum ZDataBundleSeam::GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                                     unsigned int count,
                                                                     QVector<ZStringValue>& values) const
{
    return ZDataBundle::GetDataRangeAtIndexFromInput(input, index, count, values);
}

// Comes from the aligner and describes the bundle as a whole, in contrast to GetDataSizeForInput,
// which asks about one input.
unsigned int ZDataBundleSeam::GetAlignedDataSize() const
{
    return GetAligner().GetAlignedDataSize();
}

unsigned int ZDataBundleSeam::GetDataSizeForInput(unsigned int input) const
{
    return ZDataBundle::GetDataSizeForInput(input);
}

ZData::DataError::Enum ZDataBundleSeam::FindClosestDataValueInInput(unsigned int input,
                                                                    const ZDataValue& target, bool after,
                                                                    ZDataValue& value, ZStringValue& text,
                                                                    unsigned int& row, bool& more) const
{
    return ZDataBundle::FindClosestDataValueInInput(input, target, after, value, text, row, more);
}

void ZDataBundleSeam::BeginBatchAdd() {}

void ZDataBundleSeam::EndBatchAdd() {}

unsigned int ZDataBundleSeam::AddDataInput(const ZDataToken&)
{
    return ZData::NoDataIndex;
}

ZData::DataError::Enum ZDataBundleSeam::RemoveDataInput(unsigned int)
{
    return ZData::DataError::InputIndexInvalid;
}

unsigned int ZDataBundleSeam::GetNumberOfInputs() const
{
    return ZDataBundle::GetNumberOfInputs();
}

ZData::DataError::Enum ZDataBundleSeam::ConnectInputToData(unsigned int input, const ZDataToken& token)
{
    return ZDataBundle::ConnectInputToData(input, token);
}

ZData::DataError::Enum ZDataBundleSeam::DisconnectInputFromData(unsigned int input)
{
    return ZDataBundle::DisconnectInputFromData(input);
}

ZData::DataError::Enum ZDataBundleSeam::AddAdapter(unsigned int input, ZDataAdapter* adapter)
{
    return ZDataBundle::AddAdapter(input, adapter);
}

ZData::DataError::Enum ZDataBundleSeam::ProcessAdapterToken(unsigned int input, const ZAdapterToken& token)
{
    // The base reports only true or false. Testing the index first separates an input that does
    // not exist from a token that was not accepted.
    if (GetInput(input) == nullptr)
        return ZData::DataError::InputIndexInvalid;
    // With a valid index, false from the base can only mean that the token was not processed,
    // which callers see as InvalidOperation.
    return ZDataBundle::ProcessAdapterToken(input, token) ? ZData::DataError::NoError
                                                          : ZData::DataError::InvalidOperation;
}

bool ZDataBundleSeam::QueryAdapterToken(unsigned int input, ZData::DataAdapterType::Enum type,
                                        ZAdapterToken& token) const
{
    return ZDataBundle::QueryAdapterToken(input, type, token);
}

ZData::DataError::Enum ZDataBundleSeam::ChangeInputMeasurementConnection(unsigned int input,
                                                                         const ExperimentUID& sourceID)
{
    return ZDataBundle::ChangeInputMeasurementConnection(input, sourceID);
}

ZData::DataError::Enum ZDataBundleSeam::ChangeInputDataConnection(unsigned int input,
                                                                  const ExperimentUID& setID)
{
    return ZDataBundle::ChangeInputDataConnection(input, setID);
}

bool ZDataBundleSeam::IsInputEmpty(unsigned int input) const
{
    return ZDataBundle::IsInputEmpty(input);
}

bool ZDataBundleSeam::IsInputDiscreteData(unsigned int input) const
{
    return ZDataBundle::IsInputDiscreteData(input);
}

void ZDataBundleSeam::LockInputDataSetTracking(unsigned int input)
{
    ZDataBundle::LockInputDataSetTracking(input);
}

void ZDataBundleSeam::UnlockInputDataSetTracking(unsigned int input)
{
    ZDataBundle::UnlockInputDataSetTracking(input);
}

bool ZDataBundleSeam::IsInputTrackingDataSets(unsigned int input) const
{
    return ZDataBundle::IsInputTrackingDataSets(input);
}

void ZDataBundleSeam::SetLatestDataSetTrackingModeForInput(unsigned int input,
                                                           ZData::InputLatestDataSetTrackingMode::Enum mode)
{
    ZDataBundle::SetLatestDataSetTrackingModeForInput(input, mode);
}

ZData::InputLatestDataSetTrackingMode::Enum
ZDataBundleSeam::GetLatestDataSetTrackingModeForInput(unsigned int input) const
{
    return ZDataBundle::GetLatestDataSetTrackingModeForInput(input);
}

void ZDataBundleSeam::SetAllInputsTrackingModeForLatestDataSet(
    ZData::InputLatestDataSetTrackingMode::Enum mode)
{
    ZDataBundle::SetAllInputsTrackingModeForLatestDataSet(mode);
}

ZData::InputLatestDataSetTrackingMode::Enum ZDataBundleSeam::GetAllInputsTrackingMode() const
{
    return ZDataBundle::GetAllInputsTrackingMode();
}

bool ZDataBundleSeam::IsInputARunTrackedMeasurement(unsigned int input) const
{
    return ZDataBundle::IsInputARunTrackedMeasurement(input);
}

bool ZDataBundleSeam::IsInputConnectedToDataSource(unsigned int input) const
{
    return ZDataBundle::IsInputConnectedToDataSource(input);
}

bool ZDataBundleSeam::IsInputConnectedToData(unsigned int input) const
{
    return ZDataBundle::IsInputConnectedToData(input);
}

bool ZDataBundleSeam::IsInputDataEditable(unsigned int input) const
{
    return ZDataBundle::IsInputDataEditable(input);
}

bool ZDataBundleSeam::IsInputDataSortedAsceding(unsigned int input) const
{
    return ZDataBundle::IsInputDataSortedAsceding(input);
}

ZData::DataError::Enum ZDataBundleSeam::GetTypicalDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                                    ZDataValue& maximum) const
{
    return ZDataBundle::GetTypicalDataRangeForInput(input, minimum, maximum);
}

ZData::DataError::Enum ZDataBundleSeam::GetDefaultDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                                    ZDataValue& maximum) const
{
    return ZDataBundle::GetDefaultDataRangeForInput(input, minimum, maximum);
}

ZData::DataError::Enum ZDataBundleSeam::GetDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                             ZDataValue& maximum, bool& isEmpty) const
{
    return ZDataBundle::GetDataRangeForInput(input, minimum, maximum, isEmpty);
}

ZDataToken ZDataBundleSeam::GetDataTokenForInput(unsigned int input) const
{
    // Describes the live connection only. The overload with a flag can also name deleted data.
    return ZDataBundle::GetDataTokenForInput(input);
}

ZDataToken ZDataBundleSeam::GetPersistableDataTokenForInput(unsigned int input) const
{
    // Use this form for storing: if the input reads one of the bundle's independent measurement
    // proxies, the token names the store's ID for that measurement type instead of the proxy.
    return ZDataBundle::GetPersistableDataTokenForInput(input);
}

ZDataToken ZDataBundleSeam::GetDataTokenForInput(unsigned int input, bool withDataSet) const
{
    // The flag arrives in the base as withDeleted. With true, a missing source or data set is
    // filled in from the recovery listeners; with false, the result equals that of the overload
    // without the flag.
    return ZDataBundle::GetDataTokenForInput(input, withDataSet);
}

ZDataToken ZDataBundleSeam::GetGeneralDataTokenForInput(unsigned int input) const
{
    // Describes the source with the input's current unit, and does not start from the input's own
    // token.
    return ZDataBundle::GetGeneralDataTokenForInput(input);
}

void ZDataBundleSeam::SetUnitForInput(unsigned int input, ZData::UnitType::Enum unit)
{
    // The error code of the base is dropped because this signature has no return value, so an
    // invalid index passes without notice. Callers that need to know can check GetNumberOfInputs
    // first.
    ZDataBundle::SetUnitForInput(input, unit);
}

ZData::UnitType::Enum ZDataBundleSeam::GetCurrentUnitForInput(unsigned int input) const
{
    return ZDataBundle::GetCurrentUnitForInput(input);
}

ZData::UnitType::Enum ZDataBundleSeam::GetCurrentUnitForInput(unsigned int input, QString& unitName) const
{
    // Returns the unit and also writes its text. The text is written only when one can be
    // determined, so it should be initialised by the caller.
    return ZDataBundle::GetCurrentUnitForInput(input, unitName);
}

QString ZDataBundleSeam::GetQualifiedSourceNameForInput(unsigned int input,
                                                        ZData::NamingConventionID::Enum convention,
                                                        ZData::NamingQualifierMask::Enum mask) const
{
    // The convention affects only the part of the name built by the source; a quick calculation is
    // added according to the mask alone.
    return ZDataBundle::GetQualifiedSourceNameForInput(input, convention, mask);
}

QString ZDataBundleSeam::GetQualifiedCustomNameForInput(unsigned int input, const QString& name,
                                                        ZData::NamingQualifierMask::Enum mask) const
{
    // Needs no data source, unlike the source name above: without one, the given name is used and
    // only the source's qualifier is left out.
    return ZDataBundle::GetQualifiedCustomNameForInput(input, name, mask);
}

QString ZDataBundleSeam::GetQualifiedUnitNameForInput(unsigned int input,
                                                      ZData::NamingQualifierMask::Enum mask) const
{
    // Has no naming convention to choose, since the text comes from the unit catalogue or, for a
    // custom unit, from the source.
    return ZDataBundle::GetQualifiedUnitNameForInput(input, mask);
}

bool ZDataBundleSeam::GetDataSymbolForInput(unsigned int input, ZDataSymbol& symbol) const
{
    return ZDataBundle::GetDataSymbolForInput(input, symbol);
}

int ZDataBundleSeam::GetSmoothingValueForInput(unsigned int input) const
{
    return ZDataBundle::GetSmoothingValueForInput(input);
}

void ZDataBundleSeam::SetNumberFormatterForInput(unsigned int input, const ZNumberFormatter& formatter)
{
    // An invalid index is ignored here, as it is in the setters that return nothing.
    ZDataBundle::SetNumberFormatterForInput(input, formatter);
}

ZNumberFormatter ZDataBundleSeam::GetCurrentNumberFormatterForInput(unsigned int input) const
{
    return ZDataBundle::GetCurrentNumberFormatterForInput(input);
}

ZNumberFormatter ZDataBundleSeam::GetDefaultNumberFormatterForInput(unsigned int input) const
{
    // The formatter of the data source, whatever formatter the input uses at the moment. Without a
    // source it is a default-constructed one.
    return ZDataBundle::GetDefaultNumberFormatterForInput(input);
}

void ZDataBundleSeam::SetDefaultNumberFormatterForInput(unsigned int input)
{
    ZDataBundle::SetDefaultNumberFormatterForInput(input);
}

bool ZDataBundleSeam::IsInputUsingDefaultFormatter(unsigned int input) const
{
    return ZDataBundle::IsInputUsingDefaultFormatter(input);
}

// The base returns an empty ZStatisticsInfo for an invalid index, which looks the same as having
// no results. This form separates the two: false leaves the caller's object alone, true means it
// was overwritten.
bool ZDataBundleSeam::GetStatistics(unsigned int input, ZStatisticsInfo& statistics) const
{
    if (GetInput(input) == nullptr)
        return false;
    statistics = ZDataBundle::GetStatistics(input);
    return true;
}

void ZDataBundleSeam::GetImmediateStats(unsigned int input, QList<ZPhysicalQuantity>& statistics)
{
    // Unlike GetStatistics, which returns what the input holds, this has the values calculated
    // within the call.
    ZDataBundle::GetImmediateStats(input, statistics);
}

void ZDataBundleSeam::RequestStatisticsEvent(unsigned int input)
{
    ZDataBundle::RequestStatisticsEvent(input);
}

void ZDataBundleSeam::RecalculateStats(unsigned int input)
{
    ZDataBundle::RecalculateStats(input);
}

void ZDataBundleSeam::DisableBundleStatistics(bool disable)
{
    // Works in one direction only. Passing false does nothing and does not bring back statistics
    // that were disabled before.
    if (disable)
        ZDataBundle::DisableBundleStatistics();
}

void ZDataBundleSeam::DoNotCalculateStats(unsigned int input, bool doNot)
{
    ZDataBundle::DoNotCalculateStats(input, doNot);
}

bool ZDataBundleSeam::InputIsSingleValueType(unsigned int input) const
{
    return ZDataBundle::InputIsSingleValueType(input);
}

bool ZDataBundleSeam::InputIsMeasurementType(unsigned int input) const
{
    // True for an input that has no source yet, so this does not prove that there is something to
    // read. GetDataSourceAccess answers that.
    return ZDataBundle::InputIsMeasurementType(input);
}

ZData::DataError::Enum ZDataBundleSeam::OffsetInputData(unsigned int input, double offset)
{
    // Sets the offset outright, with the value given in the unit the input shows. An offset that
    // was there before is replaced and not added to.
    return ZDataBundle::OffsetInputData(input, offset);
}

ZData::DataError::Enum ZDataBundleSeam::OffsetInputDataByDelta(unsigned int input, double delta)
{
    // Adds to the present offset: where that is 5 and the delta converts to 2, the store receives
    // 7, while OffsetInputData would send 2.
    return ZDataBundle::OffsetInputDataByDelta(input, delta);
}

bool ZDataBundleSeam::CanOffsetInputData(unsigned int input) const
{
    // Ask this first, because the two offset methods do not check the adapters themselves.
    return ZDataBundle::CanOffsetInputData(input);
}

double ZDataBundleSeam::GetCurrentOffsetValueForInput(unsigned int input) const
{
    // Given in the shown unit. NaN means the conversion gave no valid number, whereas 0.0 is also
    // returned for an invalid index.
    return ZDataBundle::GetCurrentOffsetValueForInput(input);
}

bool ZDataBundleSeam::IsInputConnectedToDateTime(unsigned int input) const
{
    return ZDataBundle::IsInputConnectedToDateTime(input);
}

double ZDataBundleSeam::GetDateTimeToRelativeTimeConversion(unsigned int input) const
{
    // A result of 0.0 does not prove that the input holds relative time;
    // IsInputConnectedToDateTime tests the source itself.
    return ZDataBundle::GetDateTimeToRelativeTimeConversion(input);
}

ZData::DataSourceType::Enum ZDataBundleSeam::GetSourceTypeOfInput(unsigned int input) const
{
    return ZDataBundle::GetSourceTypeOfInput(input);
}

ZData::ISensorMeasurement* ZDataBundleSeam::GetSensorMeasurementAccess(unsigned int input) const
{
    // Null can mean an invalid index, no source or a source of another type, so the pointer must
    // be tested before use. The other typed accessors below can also return null.
    return ZDataBundle::GetSensorMeasurementAccess(input);
}

ZData::ICalculationMeasurement* ZDataBundleSeam::GetCalculationMeasurementAccess(unsigned int input) const
{
    return ZDataBundle::GetCalculationMeasurementAccess(input);
}

ZData::IUserEnteredDataMeasurement*
ZDataBundleSeam::GetUserEnteredDataMeasurementAccess(unsigned int input) const
{
    return ZDataBundle::GetUserEnteredDataMeasurementAccess(input);
}

ZData::IDataMeasurement* ZDataBundleSeam::GetDataMeasurementAccess(unsigned int input) const
{
    // Goes through the store and so gives null when the bundle has none, even if the input still
    // has its source.
    return ZDataBundle::GetDataMeasurementAccess(input);
}

ZData::ISingleValueDataSource* ZDataBundleSeam::GetSingleValueAccess(unsigned int input) const
{
    return ZDataBundle::GetSingleValueAccess(input);
}

ZData::IDataSource* ZDataBundleSeam::GetDataSourceAccess(unsigned int input) const
{
    // Gives the source without a type condition, where the typed accessors return null for a
    // mismatch.
    return ZDataBundle::GetDataSourceAccess(input);
}

ZData::IDataInfo* ZDataBundleSeam::GetInputDataInfo(unsigned int input) const
{
    return ZDataBundle::GetInputDataInfo(input);
}

bool ZDataBundleSeam::SaveInputContext(unsigned int input, QDomElement& element)
{
    return ZDataBundle::SaveInputContext(input, element);
}

bool ZDataBundleSeam::RestoreInputContext(unsigned int input, QDomElement& element)
{
    return ZDataBundle::RestoreInputContext(input, element);
}

void ZDataBundleSeam::PauseAlignment()
{
    ZDataBundle::PauseAlignment();
}

void ZDataBundleSeam::ResumeAlignment(bool realign)
{
    ZDataBundle::ResumeAlignment(realign);
}

void ZDataBundleSeam::CompleteAlignment()
{
    ZDataBundle::CompleteAlignment();
}

bool ZDataBundleSeam::IsAligned() const
{
    return ZDataBundle::IsAligned();
}

unsigned int ZDataBundleSeam::GetLastAlignedIndex() const
{
    return ZDataBundle::GetLastAlignedIndex();
}

void ZDataBundleSeam::SetSelectionScope(const ExperimentUID& scope)
{
    ZDataBundle::SetSelectionScope(scope);
}

ZSelection ZDataBundleSeam::AddSelection(unsigned int input, unsigned int first, unsigned int last)
{
    // The three forms differ in how the span is given: here by two indices, next by two data
    // values, and last by the input alone.
    return ZDataBundle::AddSelection(input, first, last);
}

ZSelection ZDataBundleSeam::AddSelection(unsigned int input, ZDataValue& first, ZDataValue& last)
{
    return ZDataBundle::AddSelection(input, first, last);
}

ZSelection ZDataBundleSeam::AddSelection(unsigned int input)
{
    return ZDataBundle::AddSelection(input);
}

void ZDataBundleSeam::UpdateSelection(unsigned int input, ZSelection& selection, bool activate)
{
    ZDataBundle::UpdateSelection(input, selection, activate);
}

void ZDataBundleSeam::DeleteSelection(unsigned int input, const ExperimentUID& selectionID)
{
    ZDataBundle::DeleteSelection(input, selectionID);
}

bool ZDataBundleSeam::AnyInputHasSelections() const
{
    return ZDataBundle::AnyInputHasSelections();
}

unsigned int ZDataBundleSeam::GetNumberOfSelections(unsigned int input) const
{
    return ZDataBundle::GetNumberOfSelections(input);
}

QList<ZSelection> ZDataBundleSeam::GetSelectionList(unsigned int input) const
{
    // Kept in a named local because both iterators have to come from the same container. Calling
    // the base once for begin and once for end would pair iterators of two different temporaries.
    const ZSelectionList list = ZDataBundle::GetSelectionList(input);
    // Copies the elements into the list type of the interface, so a caller that edits the result
    // does not alter the bundle's selections.
    return QList<ZSelection>(list.begin(), list.end());
}

bool ZDataBundleSeam::IsDataManuallySelected(unsigned int input, unsigned int row) const
{
    return ZDataBundle::IsDataManuallySelected(input, row);
}

bool ZDataBundleSeam::IsInputUsingSelections(unsigned int input) const
{
    return ZDataBundle::IsInputUsingSelections(input);
}

ExperimentUID ZDataBundleSeam::GetSelectionScope() const
{
    return ZDataBundle::GetSelectionScope();
}

void ZDataBundleSeam::SetFrameMode(ZData::FrameMode::Enum mode)
{
    ZDataBundle::SetFrameMode(mode);
}

ZData::FrameMode::Enum ZDataBundleSeam::GetFrameMode() const
{
    // What the interface calls the frame mode is read from the base class through GetBurstMode, so
    // the getter and SetFrameMode use different names.
    return GetBurstMode();
}

ZData::BundleType::Enum ZDataBundleSeam::GetBundleType() const
{
    return ZDataBundle::GetBundleType();
}

void ZDataBundleSeam::RaiseBundleDataChangedEvent(ZData::ZBundleDataChangedEventArgs& args)
{
    // Passing mSuppressEvents holds this event back while suppression is on. It is not queued: a
    // change reported during that time is simply not announced later from here.
    RaiseIfHeard(BundleDataChanged, *this, args, mSuppressEvents);
}

void ZDataBundleSeam::RaiseBaseUnitChangedEvent(ZData::ZInputUnitChangedEventArgs& args)
{
    // Concerns the input side of a converter. A base unit reversal raises it only if that side
    // really changed.
    RaiseIfHeard(BaseUnitChanged, *this, args, mSuppressEvents);
}

void ZDataBundleSeam::RaiseDefaultUnitChangedEvent(ZData::ZInputUnitChangedEventArgs& args)
{
    // Raised for a changed output unit. Handlers must cope with kNoUnit as the previous unit,
    // which is what a base unit reversal passes; SetUnitForInput passes the real one. While events
    // are suppressed the unit still changes, only without this notice.
    RaiseIfHeard(DefaultUnitChanged, *this, args, mSuppressEvents);
}

void ZDataBundleSeam::RaiseInputTrackedNewDataSetEvent(ZData::ZInputDataSetChangedEventArgs& args)
{
    // The constant false exempts this event from suppression. Most events about sources and data
    // sets are passed this way, so delegates learn of a changed connection even while the bundle
    // is otherwise silent.
    RaiseIfHeard(InputTrackedNewDataSet, *this, args, false);
}

void ZDataBundleSeam::RaiseInputDataSetDeletedEvent(ZData::ZInputDataSetDeletedEventArgs& args)
{
    // Also raised when a recoverable set is finally deleted, at which point its listener is about
    // to be removed.
    RaiseIfHeard(InputDataSetDeleted, *this, args, false);
}

void ZDataBundleSeam::RaiseInputDataSetRecoveredEvent(ZData::ZInputDataSetChangedEventArgs& args)
{
    // Raised after the input has been reopened from its snapshot, so a handler can already read
    // the restored set.
    RaiseIfHeard(InputDataSetRecovered, *this, args, false);
}

void ZDataBundleSeam::RaiseInputConnectedToDataSourceEvent(ZData::ZInputDataSourceChangedEventArgs& args)
{
    RaiseIfHeard(InputConnectedToDataSource, *this, args, false);
}

void ZDataBundleSeam::RaiseInputDisconnectedFromDataSourceEvent(ZData::ZInputDataSourceChangedEventArgs& args)
{
    RaiseIfHeard(InputDisconnectedFromDataSource, *this, args, false);
}

void ZDataBundleSeam::RaiseInputConnectedToDataSetEvent(ZData::ZInputDataSetChangedEventArgs& args)
{
    RaiseIfHeard(InputConnectedToDataSet, *this, args, false);
}

void ZDataBundleSeam::RaiseInputDisconnectedFromDataSetEvent(ZData::ZInputDataSetChangedEventArgs& args)
{
    RaiseIfHeard(InputDisconnectedFromDataSet, *this, args, false);
}

void ZDataBundleSeam::RaiseInputDataSourceDeletedEvent(ZData::ZInputDataSourceDeletedEventArgs& args)
{
    // During recovery handling this marks the final loss of a source for which a listener was
    // still waiting.
    RaiseIfHeard(InputDataSourceDeleted, *this, args, false);
}

void ZDataBundleSeam::RaiseInputDataSourceRecoveredEvent(ZData::ZInputDataSourceChangedEventArgs& args)
{
    RaiseIfHeard(InputDataSourceRecovered, *this, args, false);
}

void ZDataBundleSeam::RaiseInputDataSourceChangingEvent(ZData::ZInputDataSourceTypeChangingEventArgs& args)
{
    // When a type change is reversed, this comes after the input has been reopened, and the
    // arguments carry both the earlier and the new data set ID.
    RaiseIfHeard(InputDataSourceChanging, *this, args, false);
}

void ZDataBundleSeam::RaiseInputDataSourceChangedEvent(ZData::ZInputDataSourceChangedEventArgs& args)
{
    RaiseIfHeard(InputDataSourceChanged, *this, args, false);
}

void ZDataBundleSeam::RaiseInputDataSourceReplacedEvent(ZData::ZInputDataSourceReplacedEventArgs& args)
{
    RaiseIfHeard(InputDataSourceReplaced, *this, args, false);
}

void ZDataBundleSeam::RaiseInputDataSetChangedEvent(ZData::ZInputDataSetChangedEventArgs& args)
{
    RaiseIfHeard(InputDataSetChanged, *this, args, false);
}

void ZDataBundleSeam::RaiseStatisticsChanged(ZData::ZDataStatsEventArgs& args)
{
    // Subject to suppression like the data and unit events. The results themselves can still be
    // fetched through GetStatistics.
    RaiseIfHeard(StatisticsChanged, *this, args, mSuppressEvents);
}

void ZDataBundleSeam::RaiseInputNumberFormatterChangedEvent(
    ZData::ZInputNumberFormatterChangedEventArgs& args)
{
    // Held back under suppression, so code that sets formatters during that time has to refresh
    // its own display.
    RaiseIfHeard(InputNumberFormatterChanged, *this, args, mSuppressEvents);
}

void ZDataBundleSeam::RaiseInputAdapterChangedEvent(ZData::ZInputAdapterChangedEventArgs& args)
{
    RaiseIfHeard(InputAdapterChanged, *this, args, mSuppressEvents);
}

void ZDataBundleSeam::RaiseErrorOptionsChangedEvent(ZData::ZErrorOptionsChangedEventArgs& args)
{
    // Although it concerns a display setting like the two events before it, this one is not held
    // back by mSuppressEvents.
    RaiseIfHeard(ErrorOptionsChanged, *this, args, false);
}

void ZDataBundleSeam::RaiseInterpolationCompletedEvent(ZData::ZInterpolatedValuesResultArgs& args)
{
    // Carries a result and is therefore passed on even during suppression; it is dropped only when
    // no delegate is registered.
    RaiseIfHeard(InterpolationCompleted, *this, args, false);
}
