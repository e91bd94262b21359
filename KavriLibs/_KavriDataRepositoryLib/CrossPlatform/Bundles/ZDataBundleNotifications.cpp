/*
 * Turns what an input reports about its source, data set, units and values into bundle events,
 * reconnections and preview adapters. A changed source or data set first makes the aligner recheck
 * its mode, then refreshes selection and previews, and only then raises the event, so listeners
 * meet a settled bundle. Deletions that can be undone, type changes and base unit changes register
 * a recoverable data listener before the input is altered, while its old state can still be read.
 * Value and frame notifications pass straight to the aligner. The preview code derives an adapter
 * token from the shared recording state and swaps an input's preview adapter only when the
 * settings differ.
 */
#include "IDataStore.h"
#include "ZCalculationMeasurement.h"
#include "IDataInfo.h"
#include "IDataSource.h"
#include "IIndependentMeasurement.h"
#include "ZAdapterToken.h"
#include "ZDataBundle.h"
#include "ZRecoverableDataListener.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataSetAddedEventArgs.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceTypeChangingArgs.h"
#include "ZDataToken.h"
#include "ZIndependentVariableTypeChangedEventArgs.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSetDeletedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputDataSourceDeletedEventArgs.h"
#include "ZInputDataSourceReplacedEventArgs.h"
#include "ZInputDataSourceTypeChangingEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZStringValue.h"
#include "ZUnitConverterAdapter.h"
#include "ZUnitManager.h"
#include "ZUserEnteredDataTypeChangedEventArgs.h"
#include <algorithm>

using namespace ZData;

namespace
{
// The display unit that shows a source's own unit text.
constexpr unsigned int kSourceUnitText = 0x8000u;
// The generic measurement whose preview is a fixed value or a fixed length instead of a window.
constexpr int kFixedPreviewGenericType = 1;
// Data groups a new data set can belong to.
constexpr unsigned int kGroupRun = 1;
constexpr unsigned int kGroupUserEntered = 2;
constexpr unsigned int kGroupUserEnteredRun = 3;
constexpr unsigned int kGroupCalibration = 1536;
// Data type of text columns.
constexpr int kTextDataType = 2;

// An input without a data set yields NullSetID, so callers can put the result into event arguments
// without a null check.
ExperimentUID InfoSetIDOf(ZDataInput& input)
{
    IDataInfo* set = input.GetDataInfo();
    return set != nullptr ? set->GetDataSetID() : NullSetID;
}

// Null when the input has no adapter of this type or when the one found is of another class, so
// callers have to test the result.
ZUnitConverterAdapter* ConverterOf(ZDataInput& input)
{
    return dynamic_cast<ZUnitConverterAdapter*>(input.FindDataAdapter(DataAdapterType::UnitConverter, true));
}

DataSourceType::Enum InputSourceType(const ZDataInput& input)
{
    IDataSource* source = input.GetDataSource();
    return source != nullptr ? source->GetDataSourceType() : DataSourceType::Undefined;
}

// A null set counts as not recording, which lets callers pass GetDataInfo() unchecked and
// dereference the set after a true result.
bool IsBeingRecorded(IDataInfo* set)
{
    return set != nullptr && set->GetRecordingMode() != RecordingMode::None;
}

// Several measurement kinds share one variable type: Time and DateTime both map to Time, so a
// change of variable type reaches the proxies of both kinds.
IndependentVariableType::Enum VariableTypeOf(IndependentMeasurementType::Enum kind)
{
    switch (kind)
    {
    case IndependentMeasurementType::Time:
    case IndependentMeasurementType::DateTime:
        return IndependentVariableType::Time;
    case IndependentMeasurementType::Index:
        return IndependentVariableType::RowIndex;
    case IndependentMeasurementType::Wavelength:
        return IndependentVariableType::Wavelength;
    default:
        return IndependentVariableType::Undefined;
    }
}

// An adapter reports its token with its own action and rank; only what it was made with counts here.
bool SameSettings(const ZAdapterToken& a, const ZAdapterToken& b)
{
    const QVariant& third = a.GetThirdParameter();
    const QVariant& otherThird = b.GetThirdParameter();
    // The third parameter is compared as text, and only when both tokens carry one. A token
    // without it matches any third value.
    return a.GetAdapterType() == b.GetAdapterType() && a.GetFirstParameter() == b.GetFirstParameter() &&
           a.GetSecondParameter() == b.GetSecondParameter() &&
           (!third.isValid() || !otherThird.isValid() || third.toString() == otherThird.toString());
}

unsigned int ValuesInPeriod(double period, double interval)
{
    // The cast drops the fraction and the added one counts the starting value too: a period of 2.0
    // at an interval of 0.5 gives 4 + 1 = 5. The interval must be above zero, which the callers
    // check first.
    return unsigned(period / interval) + 1;
}
} // namespace

void ZDataBundle::NotifyDataSourceChanged(ZDataInput& input, IDataSource* previous, bool replacing,
                                          bool replaceFlag)
{
    mAligner.CheckCurrentAlignmentMode();
    CheckForSelection(input);
    CheckPreviewAdaptersforInput(input);
    // A replacement raises its own event and returns, so one call reports either a replacement or
    // a change, not both.
    if (replacing)
    {
        ZInputDataSourceReplacedEventArgs args(input.GetInputIndex(), input.GetDataSource(), previous,
                                               replaceFlag);
        RaiseInputDataSourceReplacedEvent(args);
        return;
    }
    ZInputDataSourceChangedEventArgs args(input.GetInputIndex(), input.GetDataSource(), previous);
    RaiseInputDataSourceChangedEvent(args);
}

void ZDataBundle::NotifyDataSetChanged(ZDataInput& input, IDataInfo* previous)
{
    mAligner.CheckCurrentAlignmentMode();
    CheckForSelection(input);
    CheckPreviewAdaptersforInput(input);
    ZInputDataSetChangedEventArgs args(input.GetInputIndex(), InfoSetIDOf(input), input.GetDataInfo(),
                                       previous);
    RaiseInputDataSetChangedEvent(args);
}

// Works in two stages: the data group decides whether the new set concerns this input at all, then
// the tracking mode decides whether the input moves to the new set or to its own pending one.
void ZDataBundle::NotifyDataSetAdded(ZDataInput& input, ZDataSetAddedEventArgs& args)
{
    const unsigned int group = unsigned(args.GetDataGroup());
    bool take = false;
    // The calibration-only switch wins over the general one: with it set, group 1536 is the only
    // one taken. Otherwise a run is always taken, while the user-entered groups 2 and 3 are taken
    // only by an input without data, so that a typed-in set does not pull a connected input away
    // from what it shows. With both switches off nothing is taken.
    if (mRespondToNewDataSets && !mRespondToNewCalibrationRunsOnly)
        take = group == kGroupRun ||
               ((group == kGroupUserEntered || group == kGroupUserEnteredRun) && !input.IsConnectedToData());
    else if (mRespondToNewCalibrationRunsOnly)
        take = group == kGroupCalibration;
    if (!take)
        return;

    const InputLatestDataSetTrackingMode::Enum mode = input.GetLatestDataSetTrackingMode();
    if (mode == InputLatestDataSetTrackingMode::Follow || mode == InputLatestDataSetTrackingMode::Default)
    {
        IDataInfo* previous = input.GetDataInfo();
        ConnectInputToData(&input, input.GetDataSource(), args.GetDataSetID(), true, false, false, false);
        // The previous set was read before connecting for this comparison. The tracked event goes
        // out only when the input really ended up on another set.
        if (input.GetDataInfo() != previous)
        {
            ZInputDataSetChangedEventArgs changed(input.GetInputIndex(), InfoSetIDOf(input),
                                                  input.GetDataInfo(), previous);
            RaiseInputTrackedNewDataSetEvent(changed);
        }
    }
    else if (!input.GetPendingDataSet().IsNull())
    {
        // An input that does not follow the latest set uses the arrival only as an occasion to
        // connect to its pending set, whichever set was added.
        ConnectInputToData(&input, input.GetDataSource(), input.GetPendingDataSet(), true, false, false,
                           false);
    }
}

void ZDataBundle::NotifyDataSetDeleted(ZDataInput& input, ZDataSetDeletedEventArgs& args)
{
    IDataInfo* set = input.GetDataInfo();
    if (set == nullptr)
        return;
    if (args.IsKept())
        CreateRecoverableDataListener(ZRecoverableDataListener::DataSetRecovery, input, input.GetDataSource(),
                                      args.GetDataSetID(), UnitType::None);
    // The event is raised while the input still holds the deleted set, whose pointer travels in
    // the arguments. Reconnecting earlier would show listeners an input that has already moved on.
    ZInputDataSetDeletedEventArgs deleted(input.GetInputIndex(), args.GetDataSetID(), set, args.IsKept());
    RaiseInputDataSetDeletedEvent(deleted);
    // Only Default mode falls back to the latest run. In every other mode, Follow included, the
    // input is connected with NullSetID and keeps just its source.
    const ExperimentUID next = input.GetLatestDataSetTrackingMode() == InputLatestDataSetTrackingMode::Default
                                   ? input.GetIDOfLatestRunSet()
                                   : NullSetID;
    ConnectInputToData(&input, input.GetDataSource(), next, true, false, false, false);
}

void ZDataBundle::NotifyBaseUnitChanged(ZDataInput& input, ZUnitChangedEventArgs& args)
{
    ZUnitConverterAdapter* converter = ConverterOf(input);
    if (args.GetFlag() || converter == nullptr)
        return;
    // Both units are read before the converter is touched, because every decision below compares
    // the old pair with the new one.
    const UnitType::Enum previousIn = converter->GetConverter().GetInUnit();
    const UnitType::Enum previousOut = converter->GetConverter().GetOutUnit();
    CreateRecoverableDataListener(ZRecoverableDataListener::BaseUnitChangeReversal, input,
                                  input.GetDataSource(), NullSetID, previousOut);
    const UnitType::Enum unit = args.GetNewUnit();
    converter->SetInUnit(unit);
    // The display unit follows the new base unit if the values were shown unconverted, or if the
    // old and new base units belong to different groups. Say metres are shown as feet: a change of
    // base to centimetres, in the same group, keeps feet, while a change to seconds makes the
    // display seconds too.
    if (previousOut == previousIn || !ZUnitManager::UnitsAreInSameGroup(previousIn, unit))
        converter->SetOutUnit(unit);
    const UnitType::Enum nowIn = converter->GetConverter().GetInUnit();
    const UnitType::Enum nowOut = converter->GetConverter().GetOutUnit();

    const unsigned int index = input.GetInputIndex();
    // If the source's own unit text was shown unconverted, the event is raised even when the unit
    // number stays 0x8000, since an equal number does not prove that the text is still the same.
    if (nowOut != previousOut || (unsigned(previousOut) == kSourceUnitText && previousOut == previousIn))
    {
        ZInputUnitChangedEventArgs changed(index, unsigned(previousOut), unsigned(nowOut));
        RaiseDefaultUnitChangedEvent(changed);
    }
    if (nowIn != previousIn)
    {
        ZInputUnitChangedEventArgs changed(index, unsigned(previousIn), unsigned(nowIn));
        RaiseBaseUnitChangedEvent(changed);
    }
    // Runs after both unit events, and only for an input with data, as there are no values to
    // realign otherwise.
    if (input.IsConnectedToData())
        ResetAlignment(BundleDataChangeAction::UnitChanged, DataValueChangeAction::Undefined, false);
}

void ZDataBundle::NotifyDataSourceDeleted(ZDataInput& input, ZDataSourceDeletedEventArgs& args)
{
    if (input.GetDataSource() == nullptr)
        return;
    if (mTornDown)
    {
        // Nothing is kept or reconnected, but the input must not go on pointing at the deleted source:
        // a later notification of another input walks all inputs' sources.
        input.DisconnectFromData();
        input.DisconnectFromDataSource(false);
        return;
    }
    // The set ID has to be taken here, because the connect call below is made with a null source
    // and NullSetID.
    if (args.IsRecoverable())
        CreateRecoverableDataListener(ZRecoverableDataListener::DataSourceRecovery, input,
                                      input.GetDataSource(), InfoSetIDOf(input), UnitType::None);
    // Unlike a deleted data set, a deleted source is dropped from the input before the event is
    // raised, so listeners have to take it from the arguments instead of from the input.
    ConnectInputToData(&input, nullptr, NullSetID, true, false, false, false);
    ZInputDataSourceDeletedEventArgs deleted(input.GetInputIndex(), args.GetDataSource(),
                                             args.IsRecoverable());
    RaiseInputDataSourceDeletedEvent(deleted);
}

void ZDataBundle::NotifyDataSourceTypeChanging(ZDataInput& input, ZDataSourceTypeChangingArgs& args)
{
    if (args.GetFlag())
        return;
    ZData::IDataStore* store = mStore;
    // Without a store the replacement is null, and the listener, the connect call and the event
    // all receive that null.
    IDataSource* replacement =
        store != nullptr ? store->GetDataSource(args.GetDataToken().GetDataSourceID()) : nullptr;
    // Built before reconnecting so that it captures the current source and set. The new set ID is
    // known only after the connect call, so it starts as NullSetID and is filled in just before
    // the event is raised.
    ZInputDataSourceTypeChangingEventArgs changing(input.GetInputIndex(), input.GetDataSource(), replacement,
                                                   InfoSetIDOf(input), NullSetID);
    CreateRecoverableDataListener(ZRecoverableDataListener::TypeChangeReversal, input, replacement, NullSetID,
                                  UnitType::None);
    ConnectInputToData(&input, replacement, args.GetDataToken().GetDataSetID(), false, true, false, false);
    changing.SetNewDataSetID(InfoSetIDOf(input));
    RaiseInputDataSourceChangingEvent(changing);
}

void ZDataBundle::NotifyDataValuesChanged(ZDataInput& input, ZDataChangedEventArgs& args)
{
    mAligner.NotifyDataValuesChanged(input, args);
}

void ZDataBundle::NotifyDataAttributeChanged(ZDataInput& input, ZDataChangedEventArgs& args)
{
    mAligner.NotifyDataAttributeChanged(input, args);
}

void ZDataBundle::NotifyFrameStarted(ZDataInput& input)
{
    mAligner.NotifyFrameStarted(input);
}

void ZDataBundle::NotifyFrameDone(ZDataInput& input)
{
    mAligner.NotifyFrameDone(input);
}

void ZDataBundle::NotifyUsageDataTypeChanged(ZDataInput& input, ZUserEnteredDataTypeChangedEventArgs& args)
{
    // The data type matters only to the unit converter, so an input without one ignores the
    // change.
    if (ZUnitConverterAdapter* converter = ConverterOf(input))
        converter->SetDataType(unsigned(args.GetNewDataType()));
}

void ZDataBundle::NotifyStatisticsChanged(ZDataInput&, ZDataStatsEventArgs& args)
{
    RaiseStatisticsChanged(args);
}

void ZDataBundle::NotifyNumberFormatterChanged(ZDataInput&, ZInputNumberFormatterChangedEventArgs& args)
{
    RaiseInputNumberFormatterChangedEvent(args);
}

void ZDataBundle::NotifyMeasurementIndependentVariableTypeChanged(
    ZDataInput& input, ZIndependentVariableTypeChangedEventArgs& args)
{
    if (mInformationOnly)
        return;
    const IndependentVariableType::Enum before = args.GetOldType();
    const IndependentVariableType::Enum after = args.GetNewType();
    for (IIndependentMeasurement* proxy : mIndependentMeasurements)
    {
        const IndependentVariableType::Enum kind = VariableTypeOf(proxy->GetIndependentMeasurementType());
        // A proxy that matches both the old and the new type is left alone, so a change to the
        // same type does not remove and re-add the token. Going from Time to RowIndex, the Time
        // and DateTime proxies lose the input's token and the Index proxies gain it.
        if (kind == before && kind != after)
            proxy->RemoveAssociation(input.GetDataToken());
        else if (kind == after && kind != before)
            proxy->AddAssociation(input.GetDataToken());
    }
}

void ZDataBundle::NotifyErrorOptionsChanged(ZDataInput&, ZErrorOptionsChangedEventArgs& args)
{
    RaiseErrorOptionsChangedEvent(args);
}

void ZDataBundle::NotifyBufferedWriteFailed(ZDataInput&, DataError::Enum) {}

// ---------------------------------------------------------------------------------------------------------
// Preview adapters

namespace
{
// What a pre-start recording shows in an input before its first sample; false for nothing.
bool PreStartToken(ZDataInput& input, double period, bool flag, unsigned int windowSize, ZAdapterToken& token)
{
    // The order of the tests below matters: the flagged case comes first, then index sources, then
    // a zero period, and only then the cases that turn a positive period into a number of values.
    IDataSource* source = input.GetDataSource();
    const DataSourceType::Enum type = InputSourceType(input);
    const bool fixedKind =
        source != nullptr && int(source->GetGenericMeasurementType()) == kFixedPreviewGenericType;
    const ZDataValue zero(0.0);
    // With the flag set and a positive period, only the fixed kind gets a preview. It starts at
    // -period and passes kNoIndex where the later case passes a value count. All other sources,
    // index ones included, get none.
    if (flag && period > 0.0)
    {
        if (!fixedKind)
            return false;
        token = ZAdapterToken::CreatePreviewFixedLengthAdapterToken(ZDataInput::kNoIndex, -period);
        return true;
    }
    // Tested before the period checks, so an index source gets its zero value even for a negative
    // period.
    if (type == DataSourceType::Index)
    {
        token = ZAdapterToken::CreatePreviewFixedValueAdapterToken(0, windowSize, zero);
        return true;
    }
    // Without a period there is no time span to fill, so the preview is sized by windowSize alone.
    if (period == 0.0)
    {
        if (fixedKind)
            token = ZAdapterToken::CreatePreviewFixedValueAdapterToken(0, windowSize, zero);
        else if (DataSourceType::IsDataMeasurement(type))
            token = ZAdapterToken::CreatePreviewSlidingWindowAdapterToken(0, windowSize);
        else
            return false;
        return true;
    }
    if (period < 0.0)
        return false;
    IDataInfo* set = input.GetDataInfo();
    // The preview covers the period up to the start: a period of 2.0 with values every 0.5 gives 5
    // values beginning at -2.0. The interval test also protects the division.
    if (fixedKind && input.DependentDataHasRegularInterval() && input.GetDependentDataInterval() > 0.0)
    {
        token = ZAdapterToken::CreatePreviewFixedLengthAdapterToken(
            ValuesInPeriod(period, input.GetDependentDataInterval()), -period);
        return true;
    }
    // Measured data takes its spacing from the set's independent data: a period of 3.0 at an
    // interval of 0.5 gives a window of 7 values.
    if (DataSourceType::IsDataMeasurement(type) && !input.IsInfoOnly() && set != nullptr &&
        set->IndependentDataHasRegularInterval() && set->GetIndependentDataInterval() > 0.0)
    {
        token = ZAdapterToken::CreatePreviewSlidingWindowAdapterToken(
            0, ValuesInPeriod(period, set->GetIndependentDataInterval()));
        return true;
    }
    // Without a usable regular interval the period cannot be turned into a count, and the caller
    // then removes the input's preview.
    return false;
}
} // namespace

namespace
{
// A calculated column over user-entered data takes its manual sample like a typed-in column.
bool CalculationReadsUserEnteredData(ZDataInput& input)
{
    if (InputSourceType(input) != DataSourceType::Calculation)
        return false;
    auto* calculation = dynamic_cast<ZCalculationMeasurement*>(input.GetDataSource());
    // The call needs this argument, but its value plays no part in the answer.
    bool runTracked = false;
    return calculation != nullptr && calculation->CalculationBasedOnUED(true, true, runTracked);
}
} // namespace

// Before a start only the given input is updated. In manual mode the whole bundle is examined and
// every input is handled, because whether previews are shown at all depends on all inputs
// together.
void ZDataBundle::CheckPreviewAdaptersforInput(ZDataInput& input)
{
    if (!mUsePreviewData)
        return;
    const ZDataValue zero(0.0);
    const ExperimentUID& recorded = mRecordingState.uniqueGroupID;
    auto readsRecordedSet = [&recorded](ZDataInput* in)
    {
        IDataInfo* set = in->GetDataInfo();
        return !in->IsInfoOnly() && IsBeingRecorded(set) && set->GetDataSetID() == recorded;
    };

    if (mRecordingState.mode == RecordingMode::PreStart)
    {
        IDataInfo* set = input.GetDataInfo();
        const DataSourceType::Enum type = InputSourceType(input);
        bool qualifies = !input.IsInfoOnly() && IsBeingRecorded(set);
        // An input on a different recording set can still qualify if it is a time measurement on
        // AutoSetID or an index, but only beside an input that reads the recorded set. A time
        // input next to a recorded column gets a preview; the same time input alone does not.
        if (qualifies && set->GetDataSetID() != recorded)
        {
            const bool independent =
                (type == DataSourceType::TimeMeasurement && set->GetDataSetID() == AutoSetID) ||
                type == DataSourceType::Index;
            bool anyRecorded = false;
            for (ZDataInput* other : mInputs)
                anyRecorded = anyRecorded || (other->GetDataInfo() != nullptr &&
                                              other->GetDataInfo()->GetDataSetID() == recorded);
            qualifies = independent && anyRecorded;
        }
        ZAdapterToken token;
        // Both ways of failing end in removal, so a preview from an earlier state does not linger
        // on an input that no longer qualifies.
        if (qualifies &&
            PreStartToken(input, mRecordingState.period, mRecordingState.flag, mPreviewWindowSize, token))
            ApplyPreviewToken(input, token);
        else
            RemovePreviewAdapterForInput(input);
        return;
    }

    // In the remaining modes the existing preview adapters are left as they are.
    if (mRecordingState.mode != RecordingMode::Manual)
        return;
    bool anyTime = false;
    for (ZDataInput* in : mInputs)
    {
        // A single input without data ends the pass before anything is added or removed, so manual
        // previews change only once the whole bundle is connected.
        if (!in->IsConnectedToData())
            return;
        anyTime = anyTime || InputSourceType(*in) == DataSourceType::TimeMeasurement;
    }
    // A time measurement on any input rules out manual previews for the whole bundle, unless it is
    // a calculation bundle.
    if (!mInputs.isEmpty() && anyTime && !mCalculationBundle)
    {
        RemoveAllPreviewAdapters();
        return;
    }
    if (std::none_of(mInputs.begin(), mInputs.end(), readsRecordedSet))
    {
        RemoveAllPreviewAdapters();
        return;
    }
    for (ZDataInput* in : mInputs)
    {
        IDataSource* source = in->GetDataSource();
        const DataSourceType::Enum type = InputSourceType(*in);
        ZAdapterToken token;
        bool fixed = true;
        // Reading from source needs no null check here, because a null source gives the type
        // Undefined and fails the first half of the condition.
        if (type == DataSourceType::UserEnteredMeasurement && int(source->GetDataType()) == kTextDataType)
            token = ZAdapterToken::CreatePreviewFixedStringValueAdapterToken(0, mPreviewWindowSize,
                                                                             ZStringValue());
        else if (type == DataSourceType::UserEnteredMeasurement || type == DataSourceType::Index ||
                 CalculationReadsUserEnteredData(*in))
            token = ZAdapterToken::CreatePreviewFixedValueAdapterToken(0, mPreviewWindowSize, zero);
        else if (DataSourceType::IsDataMeasurement(type))
            token = ZAdapterToken::CreatePreviewSlidingWindowAdapterToken(0, mPreviewWindowSize),
            fixed = false;
        else
            continue;
        ApplyPreviewToken(*in, token);
        if (fixed)
        {
            // Each input with a fixed value takes over the target, so the last one in input order
            // keeps it. The row is carried along: row 4 stays 4, while kNoIndex becomes 0.
            const int row = mManualSampleTarget.GetRowIndex();
            mManualSampleTarget = ZDataAddress(in->GetDataToken(), row == int(kNoIndex) ? 0 : row);
        }
    }
}

void ZDataBundle::ApplyPreviewToken(ZDataInput& input, const ZAdapterToken& token)
{
    const DataAdapterType::Enum type = token.GetAdapterType();
    // An adapter with equal settings stays in place, so repeated checks do not tear down and
    // rebuild the input's chain.
    if (input.GetPreviewAdapterType() == unsigned(type))
    {
        ZDataAdapter* existing = input.FindDataAdapter(type, true);
        if (existing != nullptr && SameSettings(existing->GetAdapterToken(), token))
            return;
    }
    // The old preview goes first, so if no adapter can be made from the token the input is left
    // without a preview, not with an outdated one.
    RemovePreviewAdapterForInput(input);
    ZDataAdapter* adapter = CreateAdapterFromToken(token);
    if (adapter == nullptr)
        return;
    input.AddUpstreamAdapter(adapter);
    input.SetPreviewAdapterType(unsigned(type));
    // Fixed length and sliding window previews leave the input's time alignment as it is.
    if (type == DataAdapterType::PreviewFixedValue || type == DataAdapterType::PreviewFixedText)
        input.SetTimeAligned(false);
}

bool ZDataBundle::AllInputFramesHaveCompleted() const
{
    // A bundle without inputs counts as complete, since all_of is true for an empty list.
    return std::all_of(mInputs.begin(), mInputs.end(), [](ZDataInput* in) { return in->IsFrameComplete(); });
}

void ZDataBundle::KillAllStatistics()
{
    for (ZDataInput* input : mInputs)
        input->KillStats();
}

// Compares the exact kind, without the grouping of VariableTypeOf, so a search for Time does not
// find a DateTime proxy. The first match is returned, or null.
IIndependentMeasurement*
ZDataBundle::FindIndepedentMeasurementInList(IndependentMeasurementType::Enum kind) const
{
    for (IIndependentMeasurement* proxy : mIndependentMeasurements)
    {
        if (proxy->GetIndependentMeasurementType() == kind)
            return proxy;
    }
    return nullptr;
}
