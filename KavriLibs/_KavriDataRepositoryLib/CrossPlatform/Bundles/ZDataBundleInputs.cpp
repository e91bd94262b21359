/*
 * Manages the list of inputs of a data bundle: adding and removing them, connecting them to data
 * sources and data sets, and maintaining the adapters that sit on each one. Connection requests
 * funnel into the longer ConnectInputToData overload, which picks a data set, switches the input
 * silently, then notifies, sets up adapters, restarts statistics and realigns, in that order. An
 * input's stored index must match its position in mInputs, so removal renumbers the inputs behind
 * it. Independent sources such as time or index are reached through proxies the bundle keeps one
 * per kind, and the first time proxy also brings a hidden input used for alignment.
 */
#include "IDataBundleOwner.h"
#include "IDataInfo.h"
#include "IDataStore.h"
#include "IIndependentMeasurement.h"
#include "ZAdapterOffset.h"
#include "ZAdapterToken.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundle.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataMeasurement.h"
#include "ZDateTime.h"
#include "ZInputAdapterChangedEventArgs.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZPreviewDataFixedStringValueAdapter.h"
#include "ZPreviewDataFixedValueAdapter.h"
#include "ZPreviewDataSlidingWindowAdapter.h"
#include "ZPreviewFixedLengthAdapter.h"
#include "ZQuickCalcAdapter.h"
#include "ZSmoothAdapter.h"
#include "ZStringValue.h"
#include "ZUnitConverterAdapter.h"

using namespace ZData;

namespace
{
IIndependentMeasurement* IndependentOf(IDataSource* source)
{
    return source != nullptr ? dynamic_cast<IIndependentMeasurement*>(source) : nullptr;
}

// An independent measurement states its own kind. A source that does not implement that interface
// is judged by its source type, and whatever is neither index nor wavelength counts as time.
IndependentMeasurementType::Enum IndependentKindOfSource(IDataSource& source)
{
    if (IIndependentMeasurement* independent = IndependentOf(&source))
        return independent->GetIndependentMeasurementType();
    switch (source.GetDataSourceType())
    {
    case DataSourceType::Index:
        return IndependentMeasurementType::Index;
    case DataSourceType::Wavelength:
        return IndependentMeasurementType::Wavelength;
    default:
        return IndependentMeasurementType::Time;
    }
}

// Yields NullSetID when the input has no data set, so callers can compare IDs without a null
// check. The const_cast is needed because GetDataInfo is called here on a const input.
ExperimentUID SetIDOf(const ZDataInput& input)
{
    IDataInfo* set = const_cast<ZDataInput&>(input).GetDataInfo();
    return set != nullptr ? set->GetDataSetID() : ZData::NullSetID;
}

bool TracksRuns(IDataSource* source)
{
    return source != nullptr && source->DataSetsTrackRuns();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Creating and removing inputs

ZDataInput* ZDataBundle::CreateInput(unsigned int index)
{
    // A new input takes over the bundle-wide tracking, information-only and statistics settings.
    // It is not yet in mInputs, so the caller must append it at the position given by index.
    auto* input = new ZDataInput(this);
    input->SetInputIndex(index);
    input->SetLatestDataSetTrackingMode(mAllInputTrackingMode);
    input->SetInfoOnly(mInformationOnly);
    if (mStatisticsDisabled)
        input->DeleteStats();
    return input;
}

// A token without a source adds an unconnected input. Otherwise the source is checked before
// anything is created, so a refused token returns kNoIndex and leaves mInputs as it was.
unsigned int ZDataBundle::AddDataInput(const ZDataToken& token)
{
    ZDataInput* input = nullptr;
    if (token.GetDataSourceID() == ZData::NullDataSourceID)
    {
        input = CreateInput(unsigned(mInputs.size()));
        mInputs.append(input);
    }
    else
    {
        ZData::IDataStore* store = mStore;
        IDataSource* source = store != nullptr ? store->GetDataSource(token.GetDataSourceID()) : nullptr;
        if (source == nullptr || DataSourceType::IsMedia(source->GetDataSourceType()))
            return kNoIndex;
        // The bundle connects to its own proxy of the same kind instead of the source named in the
        // token. If no proxy can be had, the call stops here rather than leaving an empty input
        // behind.
        if (DataSourceType::IsIndependentMeasurementType(source->GetDataSourceType()))
            source = CreateIndependentMeasurement(IndependentKindOfSource(*source));
        if (source == nullptr)
            return kNoIndex;
        input = CreateInput(unsigned(mInputs.size()));
        // The input must be in the list before it is connected, because best-match selection
        // counts mInputs and looks for the other of exactly two inputs.
        mInputs.append(input);
        ConnectInputToData(input, source, token.GetDataSetID(), false, true, false, false);
        // This has to follow the connection, which is what inserts the unit converter with the
        // source's default unit. A unit of kNoUnit leaves that default in place.
        if (unsigned(token.GetUnitType()) != kNoUnit)
        {
            if (auto* converter = dynamic_cast<ZUnitConverterAdapter*>(
                    input->FindDataAdapter(DataAdapterType::UnitConverter, true)))
                converter->SetOutUnit(token.GetUnitType());
        }
        // Two or more time-aligned inputs need a time proxy to align against. The check for an
        // existing one accepts either Time or DateTime, so a bundle that has a DateTime proxy does
        // not gain a Time proxy here.
        if (!mRemovingInputs && mAligner.GetTimeAlignedInputCount() >= 2 && !HasTimeIndependentMeasurement())
            CreateIndependentMeasurement(IndependentMeasurementType::Time);
    }
    if (!mStatisticsDisabled)
    {
        input->SetInputForStats(nullptr);
        input->SetBundleForStats(GetDataBundle());
    }
    return input->GetInputIndex();
}

ZData::DataError::Enum ZDataBundle::RemoveDataInput(unsigned int input)
{
    if (ValidInput(input) == nullptr)
        return DataError::InputIndexInvalid;
    _RemoveDataInput(input);
    // Listeners drop the rows they drew from the removed column before the realigned rows arrive.
    ResetAlignment(BundleDataChangeAction::InputAddedRemoved, DataValueChangeAction::Undefined, true);
    return DataError::NoError;
}

// Detaches and deletes one input without realigning, so that _RemoveAllDataInputs can call it in a
// loop. RemoveDataInput adds the realignment for a single removal.
void ZDataBundle::_RemoveDataInput(unsigned int index)
{
    ZDataInput* input = ValidInput(index);
    if (input == nullptr)
        return;
    // Inputs behind the removed one move down by one: with four inputs, removing index 1 turns
    // indexes 2 and 3 into 1 and 2.
    for (int i = int(index) + 1; i < mInputs.size(); ++i)
        mInputs.at(i)->SetInputIndex(unsigned(i) - 1);
    CancelInterpolationForInput(input);
    input->StopCalculatingStats();
    // Its events still carry its old index.
    ConnectInputToData(input, nullptr, ZData::NullSetID, true, true, false, false);
    mInputs.removeAt(int(index));
    // The aligner is told while the pointer is still valid, and the delete comes last.
    mAligner.ForgetInput(input);
    delete input;
}

void ZDataBundle::_RemoveAllDataInputs()
{
    // While this flag is set, disconnecting an input cannot cause a new time proxy to be created
    // halfway through the teardown.
    mRemovingInputs = true;
    // Each proxy sees the whole teardown as one batch. The matching EndBatchAddRemove calls come
    // after the last input and the alignment input are gone.
    for (IIndependentMeasurement* proxy : mIndependentMeasurements)
        proxy->BeginBatchAddRemove();
    // Statistics are stopped on every input before the first one is deleted, not one at a time as
    // the loop below reaches them.
    for (ZDataInput* input : mInputs)
        input->StopCalculatingStats();
    while (!mInputs.isEmpty())
        _RemoveDataInput(0);
    // The alignment input is not part of mInputs, so the loop above does not reach it and it is
    // disconnected and deleted separately.
    if (mTimeAlignmentInput != nullptr)
    {
        mTimeAlignmentInput->ConnectToData(nullptr, ZData::NullSetID, false);
        delete mTimeAlignmentInput;
        mTimeAlignmentInput = nullptr;
    }
    for (IIndependentMeasurement* proxy : mIndependentMeasurements)
        proxy->EndBatchAddRemove();
    mAligner.ForgetAllInputs();
    mRemovingInputs = false;
}

void ZDataBundle::EndBatchAdd()
{
    // The flag is cleared first, so the realignment below runs outside the batch. A bundle with no
    // connected input skips it.
    mBatchAdd = false;
    if (AnyInputConnectedToData())
        ResetAlignment(BundleDataChangeAction::InputAddedRemoved, DataValueChangeAction::Undefined, false);
}

bool ZDataBundle::AnyInputConnectedToData() const
{
    for (ZDataInput* input : mInputs)
    {
        if (input->IsConnectedToData())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Connections

ZData::DataError::Enum ZDataBundle::ConnectInputToData(unsigned int index, const ZDataToken& token)
{
    ZDataInput* input = ValidInput(index);
    if (input == nullptr)
        return DataError::InputIndexInvalid;
    IDataSource* source = nullptr;
    // UseCurrentSourceID keeps the input's present source and changes only the data set. An ID the
    // store cannot resolve gives a null source, which disconnects the input and still returns
    // NoError.
    if (token.GetDataSourceID() == ZData::UseCurrentSourceID)
        source = input->GetDataSource();
    else if (ZData::IDataStore* store = mStore)
        source = store->GetDataSource(token.GetDataSourceID());
    ConnectInputToData(input, source, token.GetDataSetID(), false, true, false, false);
    if (unsigned(token.GetUnitType()) != kNoUnit)
    {
        if (auto* converter = dynamic_cast<ZUnitConverterAdapter*>(
                input->FindDataAdapter(DataAdapterType::UnitConverter, true)))
            converter->SetOutUnit(token.GetUnitType());
    }
    return DataError::NoError;
}

ZData::DataError::Enum ZDataBundle::ChangeInputMeasurementConnection(unsigned int index,
                                                                     const ExperimentUID& sourceID)
{
    ZDataInput* input = ValidInput(index);
    if (input == nullptr)
        return DataError::InputIndexInvalid;
    ZData::IDataStore* store = mStore;
    IDataSource* source = store != nullptr ? store->GetDataSource(sourceID) : nullptr;
    // The current set ID is passed as a request. If the input has one it is kept for the new
    // source, and if it has none ChooseDataSetID applies the token mode.
    ConnectInputToData(input, source, SetIDOf(*input), false, true, false, false);
    return DataError::NoError;
}

ZData::DataError::Enum ZDataBundle::ChangeInputDataConnection(unsigned int index, const ExperimentUID& setID)
{
    ZDataInput* input = ValidInput(index);
    if (input == nullptr)
        return DataError::InputIndexInvalid;
    // The set ID is taken as given, so NullSetID really means no data set here and is not replaced
    // by an automatic choice.
    ConnectInputToData(input, input->GetDataSource(), setID, true, true, false, false);
    return DataError::NoError;
}

ZData::DataError::Enum ZDataBundle::DisconnectInputFromData(unsigned int index)
{
    ZDataInput* input = ValidInput(index);
    if (input == nullptr)
        return DataError::InputIndexInvalid;
    ConnectInputToData(input, nullptr, ZData::NullSetID, true, true, false, false);
    return DataError::NoError;
}

// Does the work behind every connect, change and disconnect; a null source disconnects. With
// setIDAsGiven the ID is used untouched, otherwise ChooseDataSetID may fill in a missing one.
// raiseEvents controls only the four connection events, while the internal Notify calls and the
// realignment happen regardless.
void ZDataBundle::ConnectInputToData(ZDataInput* input, IDataSource* source, const ExperimentUID& setID,
                                     bool setIDAsGiven, bool raiseEvents, bool replacing, bool replaceFlag)
{
    if (input == nullptr)
        return;
    if (source != nullptr && DataSourceType::IsIndependentMeasurementType(source->GetDataSourceType()))
    {
        // A master independent measurement, or one without that interface, is swapped for the
        // bundle's proxy of the same kind. A source that is already a proxy passes through, so
        // callers may hand one in directly.
        IIndependentMeasurement* independent = IndependentOf(source);
        if (independent == nullptr || independent->IsMaster())
            source = CreateIndependentMeasurement(IndependentKindOfSource(*source));
    }
    // The choice depends on what the input is connected to now, so it must be made before
    // ConnectToData replaces that connection.
    const ExperimentUID chosen = setIDAsGiven ? setID : ChooseDataSetID(input, source, setID, false);

    IDataSource* previousSource = input->GetDataSource();
    IDataInfo* previousSet = input->GetDataInfo();
    // Interpolation and statistics both work on the old connection and have to end before it is
    // switched.
    CancelInterpolationForInput(input);
    input->StopCalculatingStats();

    // The previous value is saved and put back, rather than set to false, so a caller that already
    // suppressed events stays suppressed afterwards.
    const bool suppressed = mSuppressEvents;
    mSuppressEvents = true;
    input->ConnectToData(source, chosen, replacing);
    mSuppressEvents = suppressed;

    IDataSource* nowSource = input->GetDataSource();
    IDataInfo* nowSet = input->GetDataInfo();

    // Old and new pointers are compared, not the arguments, so connecting to what is already
    // connected sends no notifications and causes no realignment.
    const bool sourceChanged = nowSource != previousSource;
    const bool setChanged = nowSet != previousSet;
    if (sourceChanged || setChanged)
    {
        // A changed connection on one input drops the cached reads of the alignment input and of
        // every input on a TimeMeasurement source, not just those of the input that changed.
        if (mTimeAlignmentInput != nullptr)
            mTimeAlignmentInput->ClearReadCacheBuffers();
        for (ZDataInput* other : mInputs)
        {
            IDataSource* otherSource = other->GetDataSource();
            if (otherSource != nullptr && otherSource->GetDataSourceType() == DataSourceType::TimeMeasurement)
                other->ClearReadCacheBuffers();
        }
        if (sourceChanged)
            NotifyDataSourceChanged(*input, previousSource, replacing, replaceFlag);
        if (setChanged)
            NotifyDataSetChanged(*input, previousSet);
    }

    if (raiseEvents)
    {
        const unsigned int index = input->GetInputIndex();
        // When both changed, the source event goes out before the data set event. Whether each one
        // says connected or disconnected depends on the new state, so a move from one source to
        // another raises only the connected event.
        if (sourceChanged)
        {
            ZInputDataSourceChangedEventArgs args(index, nowSource, previousSource);
            if (nowSource != nullptr)
                RaiseInputConnectedToDataSourceEvent(args);
            else
                RaiseInputDisconnectedFromDataSourceEvent(args);
        }
        if (setChanged)
        {
            ZInputDataSetChangedEventArgs args(
                index, nowSet != nullptr ? nowSet->GetDataSetID() : ZData::NullSetID, nowSet, previousSet);
            if (nowSet != nullptr)
                RaiseInputConnectedToDataSetEvent(args);
            else
                RaiseInputDisconnectedFromDataSetEvent(args);
        }
    }

    // Adapters depend on the new source and data set, so they are set up after the switch. The
    // access mode follows, to apply to the finished connection.
    CheckDateTimeOffsetAdapter(*input);
    InsertInputDefaultUnitConverter(*input);
    input->SetDataAccessMode(GetCurrentDataAccessMode());
    // Only now: the statistics thread reads through the adapters set up just above.
    if (nowSet != nullptr ||
        (nowSource != nullptr && DataSourceType::IsConstant(nowSource->GetDataSourceType())))
        input->RestartStats();

    if (!mRemovingInputs && mAligner.GetTimeAlignedInputCount() >= 2 && !HasTimeIndependentMeasurement())
        CreateIndependentMeasurement(IndependentMeasurementType::Time);

    // An input that ends up without data does not trigger realignment here, which is why
    // RemoveDataInput asks for it itself.
    if ((sourceChanged || setChanged) && input->IsConnectedToData())
        ResetAlignment(BundleDataChangeAction::InputChangedDataConnection, DataValueChangeAction::Undefined,
                       false);
}

// Fills in a data set when the request names none. An explicit ID, a null source or a source that
// is not a data measurement returns the request unchanged. Returning NullSetID means no rule
// applied.
ExperimentUID ZDataBundle::ChooseDataSetID(ZDataInput* input, IDataSource* source,
                                           const ExperimentUID& requested, bool skipLatest) const
{
    if (input == nullptr || source == nullptr || requested != ZData::NullSetID ||
        !DataSourceType::IsDataMeasurement(source->GetDataSourceType()))
        return requested;
    // Index and frequency sources each use one fixed set ID, so the token mode has no say for
    // them.
    if (source->GetDataSourceType() == DataSourceType::Index)
        return ZData::IndexSetID;
    if (source->GetDataSourceType() == DataSourceType::Frequency)
        return ZData::FrequencySetID;

    auto* measurement = dynamic_cast<ZDataMeasurement*>(source);
    if (measurement == nullptr)
        return ZData::NullSetID;
    // The rules run in order and the first to give an ID wins: best match, latest set for an input
    // with no source yet, then the input's present set. With only kTokenLatestDataSet on, a new
    // input gets the latest set, while reconnecting to the same source falls through to NullSetID.
    ExperimentUID result = ZData::NullSetID;
    if (mGenericTokenMode & kTokenBestMatch)
        result = GetBestMatchDataSetIDForInput(input, source);
    if (result == ZData::NullSetID && input->GetDataSource() == nullptr &&
        (mGenericTokenMode & kTokenLatestDataSet) && !skipLatest)
        result = measurement->GetLatestDataSetID();
    if (result == ZData::NullSetID && (mGenericTokenMode & kTokenKeepDataSet))
        result = SetIDOf(*input);
    // When the input moves to a different source, the set it was on is kept if the new measurement
    // also has it, otherwise the newest set is taken. A mode of 0 turns this off, and skipLatest
    // does not affect it.
    if (result == ZData::NullSetID && input->GetDataSource() != nullptr && input->GetDataSource() != source &&
        mGenericTokenMode != 0)
    {
        result = SetIDOf(*input);
        if (measurement->GetDataInfo(result) == nullptr)
            result = measurement->GetLatestDataSetID();
    }
    return result;
}

ExperimentUID ZDataBundle::GetBestMatchDataSetIDForInput(const ZDataInput* input, IDataSource* source) const
{
    // Matching is defined only for a bundle of exactly two inputs, where the other input is the
    // one to match against. With one input or three there is no clear partner.
    if (input == nullptr || source == nullptr || mInputs.size() != 2)
        return ZData::NullSetID;
    const ZDataInput* other = input == mInputs.at(0) ? mInputs.at(1) : mInputs.at(0);
    // Sources that both track runs share set IDs, so the partner's ID is used directly. It may be
    // NullSetID if the partner has no data set, and the caller then tries its next rule.
    if (TracksRuns(other->GetDataSource()) && TracksRuns(source))
        return SetIDOf(*other);
    auto* measurement = dynamic_cast<ZDataMeasurement*>(source);
    if (measurement == nullptr)
        return ZData::NullSetID;
    const unsigned int count = measurement->GetNumberOfDataSets(DataSetFilter::NotAutoSet);
    if (count == 0)
        return ZData::NullSetID;
    // With a single candidate there is nothing to compare, so it is taken even if the partner has
    // no data set.
    if (count == 1)
    {
        QList<ExperimentUID> ids;
        measurement->GetDataSetIDList(ids, DataSetFilter::NotAutoSet);
        return ids.isEmpty() ? ZData::NullSetID : ids.first();
    }
    IDataInfo* otherSet = const_cast<ZDataInput*>(other)->GetDataInfo();
    if (otherSet == nullptr)
        return ZData::NullSetID;
    // Otherwise sets are paired by number within their group: if the partner shows group number 3,
    // this looks for number 3 in the measurement's own group.
    IDataInfo* match = measurement->GetDataInfo(measurement->GetDataGroup(), otherSet->GetDataGroupNumber());
    return match != nullptr ? match->GetDataSetID() : ZData::NullSetID;
}

void ZDataBundle::ReplaceDataSource(const ExperimentUID& oldID, const ExperimentUID& newID, bool flag)
{
    // The remembered source IDs are updated, duplicates included, even if the owner then refuses
    // the replacement or the new source cannot be found.
    for (ExperimentUID& id : mInputSources)
    {
        if (id == oldID)
            id = newID;
    }
    // Without an owner to agree, no live input is switched.
    if (mOwner == nullptr || !mOwner->AcceptsDataSourceReplacement(oldID, newID, flag))
        return;
    ZData::IDataStore* store = mStore;
    IDataSource* replacement = store != nullptr ? store->GetDataSource(newID) : nullptr;
    if (replacement == nullptr)
        return;
    for (ZDataInput* input : mInputs)
    {
        // Inputs already on the replacement are skipped, and so are those whose generic type
        // differs from it, since their data would not mean the same thing.
        IDataSource* source = input->GetDataSource();
        if (source == nullptr || source == replacement || source->GetDataSourceID() != oldID ||
            source->GetGenericMeasurementType() != replacement->GetGenericMeasurementType())
            continue;
        // NullSetID that is not taken as given lets ChooseDataSetID pick a set, which can carry
        // the old one over. Connection events are off, but the source notification still receives
        // the replacing flag and the caller's flag.
        ConnectInputToData(input, replacement, ZData::NullSetID, false, false, true, flag);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Tracking

void ZDataBundle::LockInputDataSetTracking(unsigned int input)
{
    SetLatestDataSetTrackingModeForInput(input, InputLatestDataSetTrackingMode::Locked);
}

void ZDataBundle::UnlockInputDataSetTracking(unsigned int input)
{
    SetLatestDataSetTrackingModeForInput(input, InputLatestDataSetTrackingMode::Default);
}

bool ZDataBundle::IsInputTrackingDataSets(unsigned int input) const
{
    // An invalid index reads as Locked, so this returns false for an input that does not exist.
    return GetLatestDataSetTrackingModeForInput(input) != InputLatestDataSetTrackingMode::Locked;
}

void ZDataBundle::SetLatestDataSetTrackingModeForInput(unsigned int index,
                                                       InputLatestDataSetTrackingMode::Enum mode)
{
    if (ZDataInput* input = ValidInput(index))
        input->SetLatestDataSetTrackingMode(mode);
}

InputLatestDataSetTrackingMode::Enum
ZDataBundle::GetLatestDataSetTrackingModeForInput(unsigned int index) const
{
    ZDataInput* input = ValidInput(index);
    return input != nullptr ? input->GetLatestDataSetTrackingMode() : InputLatestDataSetTrackingMode::Locked;
}

void ZDataBundle::SetAllInputsTrackingModeForLatestDataSet(InputLatestDataSetTrackingMode::Enum mode)
{
    // The mode is stored as well as applied, because CreateInput gives it to inputs added later.
    // Applying it overwrites modes set on single inputs.
    mAllInputTrackingMode = mode;
    for (ZDataInput* input : mInputs)
        input->SetLatestDataSetTrackingMode(mode);
}

void ZDataBundle::SetLockAllInputs(bool lock)
{
    // Unlocking sets every input to Default; it does not bring back the modes they had before
    // locking.
    SetAllInputsTrackingModeForLatestDataSet(lock ? InputLatestDataSetTrackingMode::Locked
                                                  : InputLatestDataSetTrackingMode::Default);
}

// ---------------------------------------------------------------------------------------------------------
// Matching

ZDataInput* ZDataBundle::FindMatchingInput(const ZDataToken& token, MatchCriteria::Enum criteria) const
{
    ZData::IDataStore* store = mStore;
    // A token without a source matches nothing, even when the bundle holds unconnected inputs.
    if (store == nullptr || token.GetDataSourceID() == ZData::NullDataSourceID)
        return nullptr;
    for (ZDataInput* input : mInputs)
    {
        if (store->CompareTokens(input->GetDataToken(), token, criteria))
            return input;
    }
    return nullptr;
}

bool ZDataBundle::ContainsMatch(const ZDataToken& token, MatchCriteria::Enum criteria) const
{
    return FindMatchingInput(token, criteria) != nullptr;
}

bool ZDataBundle::SyncTokenUnit(ZDataToken& token) const
{
    // The search widens in three steps: same source and data set, then same source, then same
    // generic type. The closest match therefore supplies the unit, and the token stays untouched
    // if all three fail.
    ZDataInput* input = FindMatchingInput(
        token, MatchCriteria::Enum(MatchCriteria::MatchSource | MatchCriteria::MatchDataSet));
    if (input == nullptr)
        input = FindMatchingInput(token, MatchCriteria::MatchSource);
    if (input == nullptr)
        input = FindMatchingInput(token, MatchCriteria::MatchGenericType);
    if (input == nullptr)
        return false;
    token.SetUnitType(input->GetCurrentUnit());
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Adapters

ZData::DataError::Enum ZDataBundle::AddAdapter(unsigned int index, ZDataAdapter* adapter)
{
    // Only attaches the adapter; unlike ProcessAdapterToken it raises no event and does not
    // realign. With an invalid index the adapter is neither attached nor deleted, so the caller
    // still has it.
    ZDataInput* input = ValidInput(index);
    if (input == nullptr)
        return DataError::InputIndexInvalid;
    input->AddUpstreamAdapter(adapter);
    return DataError::NoError;
}

// Applies an add, change or remove request to one input, then reports it and refreshes the data. A
// false result means the request was refused and no adapter event was raised.
bool ZDataBundle::ProcessAdapterToken(unsigned int index, const ZAdapterToken& token)
{
    ZDataInput* input = ValidInput(index);
    if (input == nullptr)
        return false;
    input->StopCalculatingStats();
    // Every way out restarts the statistics stopped above, refusals included.
    auto restartStats = [input]()
    {
        if (input->GetDataInfo() != nullptr)
            input->RestartStats();
    };

    const DataAdapterType::Enum type = token.GetAdapterType();
    ZDataAdapter* adapter = input->FindDataAdapter(type, true);
    // The old token is copied now because the adapter may be changed or deleted below, and the
    // change event needs both states.
    const ZAdapterToken prior = adapter != nullptr ? adapter->GetAdapterToken() : ZAdapterToken();

    bool modify = false;
    switch (token.GetAction())
    {
    case ZAdapterToken::Add:
    // Add refuses when an adapter of this type is already there, whereas ChangeOrAdd falls through
    // to modifying it. When there is none, both create it.
    case ZAdapterToken::ChangeOrAdd:
        if (adapter == nullptr)
        {
            ZDataAdapter* created = CreateAdapterFromToken(token);
            if (created == nullptr)
            {
                restartStats();
                return false;
            }
            input->AddUpstreamAdapter(created);
        }
        else if (token.GetAction() == ZAdapterToken::Add)
        {
            restartStats();
            return false;
        }
        else
        {
            modify = true;
        }
        break;
    case ZAdapterToken::Remove:
        // An adapter not owned by the chain must not be deleted here, so its removal is refused.
        if (adapter == nullptr || !adapter->IsOwnedByChain())
        {
            restartStats();
            return false;
        }
        // The adapter is unlinked before it is deleted, so the chain does not keep a pointer to
        // it. The error inputs are then cleaned by type, which needs no live adapter.
        adapter->RemoveAdapter();
        delete adapter;
        input->RemoveAdapterForErrorInputs(type);
        break;
    case ZAdapterToken::Change:
        if (adapter == nullptr)
        {
            restartStats();
            return false;
        }
        modify = true;
        break;
    default:
        restartStats();
        return false;
    }

    if (modify)
    {
        // The category decides which parameters can be changed in place: one for value-changing
        // adapters, two for preview windows. Any other category is refused, even though the
        // adapter exists.
        const unsigned int category = adapter->GetAdapterCategory();
        if (category == ZDataAdapter::ValueChanging)
        {
            adapter->SetAdapterParameter1(token.GetFirstParameter());
        }
        else if (category == ZDataAdapter::PreviewWindow)
        {
            adapter->SetAdapterParameter1(token.GetFirstParameter());
            adapter->SetAdapterParameter2(token.GetSecondParameter());
        }
        else
        {
            restartStats();
            return false;
        }
    }

    ZInputAdapterChangedEventArgs changed(index, unsigned(type), prior, token);
    RaiseInputAdapterChangedEvent(changed);
    // Realigning already refreshes the bundle's rows, so the plain data event is sent only when no
    // realignment takes place.
    if (RequiresRealignment() && AnyInputConnectedToData())
    {
        ResetAlignment(BundleDataChangeAction::AdapterChanged, DataValueChangeAction::Undefined, false);
    }
    else
    {
        // The event covers the input's whole range: 5 values give 0 to 4. An empty input gives 0
        // to 0, since subtracting 1 from an unsigned 0 would wrap around.
        const unsigned int size = input->GetDataSize();
        ZBundleDataChangedEventArgs data(
            0, size > 0 ? size - 1 : 0, mAligner.GetLastAlignedIndex(), DataValueChangeAction::Modified,
            BundleDataChangeAction::AdapterChanged, DataValueChangeAction::Modified, false);
        RaiseBundleDataChangedEvent(data);
    }
    restartStats();
    return true;
}

// The token's parameters mean different things for each adapter type. The caller owns the result,
// and null means the type cannot be created from a token. A parameter that does not convert to a
// number becomes 0 in the unchecked conversions.
ZDataAdapter* ZDataBundle::CreateAdapterFromToken(const ZAdapterToken& token)
{
    const QVariant& p1 = token.GetFirstParameter();
    const QVariant& p2 = token.GetSecondParameter();
    const QVariant& p3 = token.GetThirdParameter();
    switch (token.GetAdapterType())
    {
    case DataAdapterType::QuickCalculation:
        return new ZQuickCalcAdapter(unsigned(token.GetCode()), QuickCalcType::Enum(p1.toUInt()));
    case DataAdapterType::Offset:
    case DataAdapterType::BundleOffset:
        return new ZAdapterOffset(token.GetAdapterType(), p1.toDouble());
    case DataAdapterType::Smoothing:
    {
        auto* smooth = new ZSmoothAdapter(unsigned(token.GetCode()));
        // The conversion is checked here so that a missing or unreadable span keeps the adapter's
        // own default instead of setting 0.
        bool converts = false;
        const unsigned int span = p1.toUInt(&converts);
        if (converts)
            smooth->SetSpan(span);
        return smooth;
    }
    case DataAdapterType::PreviewFixedValue:
        return new ZPreviewDataFixedValueAdapter(p1.toUInt(), p2.toUInt(), ZDataValue(p3.toDouble()));
    case DataAdapterType::PreviewFixedLength:
        return new ZPreviewFixedLengthAdapter(p1.toUInt(), p2.toDouble());
    case DataAdapterType::PreviewSlidingWindow:
        return new ZPreviewDataSlidingWindowAdapter(p1.toUInt(), p2.toUInt());
    case DataAdapterType::PreviewFixedText:
        return new ZPreviewDataFixedStringValueAdapter(p1.toUInt(), p2.toUInt(), ZStringValue(p3.toString()));
    default:
        return nullptr;
    }
}

bool ZDataBundle::QueryAdapterToken(unsigned int index, DataAdapterType::Enum type,
                                    ZAdapterToken& token) const
{
    // The output is reset first, so after a false result it holds an empty token rather than the
    // caller's old one.
    token = ZAdapterToken();
    ZDataInput* input = ValidInput(index);
    ZDataAdapter* adapter = input != nullptr ? input->FindDataAdapter(type, true) : nullptr;
    if (adapter == nullptr)
        return false;
    token = adapter->GetAdapterToken();
    return true;
}

void ZDataBundle::InsertInputDefaultUnitConverter(ZDataInput& input)
{
    IDataSource* source = input.GetDataSource();
    if (source == nullptr)
        return;
    auto* converter =
        dynamic_cast<ZUnitConverterAdapter*>(input.FindDataAdapter(DataAdapterType::UnitConverter, true));
    // The unit in force is read before the input unit and data type are set, as a baseline for the
    // comparison below. A new converter has no earlier unit, so the baseline stays kNoUnit.
    unsigned int remembered = kNoUnit;
    if (converter != nullptr)
    {
        remembered = unsigned(converter->GetConverter().GetOutUnit());
    }
    else
    {
        converter = new ZUnitConverterAdapter();
        input.AddUpstreamAdapter(converter);
        // The source's default unit is set only on a new converter, so a unit chosen earlier
        // survives a reconnection.
        converter->SetOutUnit(source->GetDefaultUnit());
    }
    converter->SetInUnit(source->GetBaseUnit());
    converter->SetDataType(unsigned(source->GetDataType()));
    const unsigned int now = unsigned(converter->GetConverter().GetOutUnit());
    // A new converter normally reports its first unit here, with kNoUnit as the old value. An
    // existing one reports only if its output unit came out different after the new source was
    // applied.
    if (now != remembered)
    {
        ZInputUnitChangedEventArgs args(input.GetInputIndex(), remembered, now);
        RaiseDefaultUnitChangedEvent(args);
    }
}

// Applies to connected TimeMeasurement inputs whose data sets track runs. When the measurement is
// of the DateTime kind, the start time of the data set is used as an offset on the values; for
// other kinds the offset adapter is removed.
void ZDataBundle::CheckDateTimeOffsetAdapter(ZDataInput& input)
{
    IDataSource* source = input.GetDataSource();
    if (source == nullptr || source->GetDataSourceType() != DataSourceType::TimeMeasurement ||
        !source->DataSetsTrackRuns() || !input.IsConnectedToData())
        return;
    IIndependentMeasurement* independent = IndependentOf(input.GetDataMeasurement());
    ZDataAdapter* existing = input.FindDataAdapter(DataAdapterType::DateTimeOffset, true);
    if (independent != nullptr &&
        independent->GetIndependentMeasurementType() == IndependentMeasurementType::DateTime)
    {
        auto* offset = dynamic_cast<ZAdapterOffset*>(existing);
        if (offset == nullptr)
        {
            offset = new ZAdapterOffset(DataAdapterType::DateTimeOffset, 0.0);
            input.AddUpstreamAdapter(offset);
        }
        IDataInfo* set = input.GetDataInfo();
        // Without a data set the offset is 0. The division is done on integers, so a start of 5999
        // ms gives 5 and not 5.999.
        const qint64 ms = set != nullptr ? ZDateTime(set->GetStartTime()).ToMSecsSinceEpoch() : 0;
        // Whole seconds, truncated toward zero.
        offset->SetOffset(double(ms / 1000));
        return;
    }
    // An offset left from an earlier DateTime connection would keep shifting the values, so it is
    // unlinked and deleted.
    if (existing != nullptr)
    {
        existing->RemoveAdapter();
        delete existing;
    }
}

void ZDataBundle::RemovePreviewAdapterForInput(ZDataInput& input)
{
    input.SetPreviewRemovalPending(false);
    const auto type = DataAdapterType::Enum(input.GetPreviewAdapterType());
    // A stored type of 0 means no preview adapter is recorded, so only the pending flag needs
    // clearing.
    if (type == 0)
        return;
    input.SetPreviewAdapterType(0);
    ZDataAdapter* adapter = input.FindDataAdapter(type, true);
    // Error inputs are cleaned even if the main chain has no such adapter. The search can return
    // the input itself, which must not be unlinked or deleted as a preview.
    input.RemoveAdapterForErrorInputs(type);
    if (adapter == nullptr || adapter == &input)
        return;
    adapter->RemoveAdapter();
    delete adapter;
}

ZDataSetAdapterAccessMode::Enum ZDataBundle::GetCurrentDataAccessMode() const
{
    // Replay overrides the frame mode. When data is shown as it arrives, a frame in progress is
    // read normally and a finished one from the completed buffer; CompleteFrame reads the
    // completed buffer in both cases.
    if (mDataAccessDuringReplay)
        return ZDataSetAdapterAccessMode::FullReplay;
    if (mFrameMode == FrameMode::AsDataIsAvailable)
        return mAligner.IsFrameInProgress() ? ZDataSetAdapterAccessMode::Normal
                                            : ZDataSetAdapterAccessMode::CompletedBuffer;
    if (mFrameMode == FrameMode::CompleteFrame)
        return ZDataSetAdapterAccessMode::CompletedBuffer;
    return ZDataSetAdapterAccessMode::Normal;
}

// ---------------------------------------------------------------------------------------------------------
// Proxy independent measurements

bool ZDataBundle::HasTimeIndependentMeasurement() const
{
    for (IIndependentMeasurement* proxy : mIndependentMeasurements)
    {
        const IndependentMeasurementType::Enum kind = proxy->GetIndependentMeasurementType();
        if (kind == IndependentMeasurementType::Time || kind == IndependentMeasurementType::DateTime)
            return true;
    }
    return false;
}

// Returns the bundle's proxy for this kind and asks the store for one only if none exists, so
// repeated calls are harmless. The kind must match exactly here: a DateTime proxy does not satisfy
// a request for Time. Callers must handle null, which is returned when there is no store or it
// supplies no proxy.
IIndependentMeasurement* ZDataBundle::CreateIndependentMeasurement(IndependentMeasurementType::Enum kind)
{
    for (IIndependentMeasurement* proxy : mIndependentMeasurements)
    {
        if (proxy->GetIndependentMeasurementType() == kind)
            return proxy;
    }
    ZData::IDataStore* store = mStore;
    IIndependentMeasurement* proxy =
        store != nullptr ? store->AddProxyIndependentMeasurement(kind, this) : nullptr;
    if (proxy == nullptr)
        return nullptr;
    // The bundle keeps a raw pointer to the proxy, so it has to hear when the proxy is deleted.
    proxy->SourceDeleted.AddDelegate(MakeDelegate(this, &ZDataBundle::OnIndependentMeasurementDeleted));
    proxy->SetInformationOnly(mInformationOnly);
    if (!mInformationOnly)
    {
        // Inputs connected before the proxy existed are associated with it now, as one batch.
        // Inputs without a source have nothing to associate, and an information-only bundle skips
        // the step.
        proxy->BeginBatchAddRemove();
        for (ZDataInput* input : mInputs)
        {
            if (input->GetDataSource() != nullptr)
                proxy->AddAssociation(input->GetDataToken());
        }
        proxy->EndBatchAddRemove();
    }
    mIndependentMeasurements.append(proxy);
    if ((kind == IndependentMeasurementType::Time || kind == IndependentMeasurementType::DateTime) &&
        mTimeAlignmentInput == nullptr)
    {
        // This input has no owning bundle and is not added to mInputs, so it has no column index.
        // It is created once, for the first time-like proxy, and is locked so that it stays on the
        // automatic set.
        mTimeAlignmentInput = new ZDataInput(nullptr);
        mTimeAlignmentInput->SetInfoOnly(mInformationOnly);
        mTimeAlignmentInput->ConnectToData(proxy, ZData::AutoSetID, false);
        mTimeAlignmentInput->SetLatestDataSetTrackingMode(InputLatestDataSetTrackingMode::Locked);
    }
    return proxy;
}

void ZDataBundle::GetListOfIndependentTypeMeasurements(QList<IIndependentMeasurement*>& list) const
{
    // Whatever the caller's list held is replaced. The list is a copy, but its pointers are the
    // bundle's live proxies.
    list = mIndependentMeasurements;
}

void ZDataBundle::SetInformationOnly(bool informationOnly)
{
    if (informationOnly == mInformationOnly)
        return;
    // The member is updated before the loops and the realignment, so code they call already sees
    // the new mode. The alignment input is handled separately because it is not in mInputs.
    mInformationOnly = informationOnly;
    for (ZDataInput* input : mInputs)
        input->SetInfoOnly(informationOnly);
    if (mTimeAlignmentInput != nullptr)
        mTimeAlignmentInput->SetInfoOnly(informationOnly);
    for (IIndependentMeasurement* proxy : mIndependentMeasurements)
        proxy->SetInformationOnly(informationOnly);
    ResetAlignment(BundleDataChangeAction::InputChangedDataConnection, DataValueChangeAction::Undefined,
                   false);
}
