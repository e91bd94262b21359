/*
 * Implements a trigger condition: its threshold, lengths and behavior, the data it watches, and
 * its storage as XML attributes. Property setters other than SetSamplingRate store a changed value
 * and raise ConditionChanged. Data is reached in two ways: a repository source known by
 * identifier, and bundles, one switching and any number gated, from which the participating
 * sensors and the calculations flag are worked out. Deletion events drop these references; for the
 * repository source a listener stays behind that can bring the binding back when the deletion is
 * undone.
 */
#include "ZCondition.h"
#include "DocumentText.h"
#include "DomUtils.h"
#include "IDataBundle.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IMeasurement.h"
#include "IRepository.h"
#include "ISensorMeasurement.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZDataIdentifiers.h"
#include "ZDataSourceEventArgs.h"
#include "ZDataSourceType.h"
#include "ZDoubleHelper.h"
#include "ZRecoverableConditionDataSourceListener.h"
#include <QDomElement>

using ExperimentControls::Error;

namespace
{
const QString kActiveAttribute = QStringLiteral("Active");
const QString kKeepPreDataAttribute = QStringLiteral("KeepPreData");
const QString kPreDataLengthAttribute = QStringLiteral("PreDataLength");
const QString kPostDataLengthAttribute = QStringLiteral("PostDataLength");
const QString kOneShotAttribute = QStringLiteral("OneShot");
const QString kThresholdAttribute = QStringLiteral("Threshold");
const QString kOffsetAttribute = QStringLiteral("Offset");
const QString kBehaviorAttribute = QStringLiteral("Behavior");
const QString kDataSourceAttribute = QStringLiteral("DataSource");

// Only the number is written, never its unit, so Open has to assume one: seconds for lengths,
// unitless for threshold and offset. A value without a real number is passed on as NaN.
QString FormatNumber(const ZDataValue& value)
{
    return ExperimentControls::DocumentText::Number(value.GetRealOrNaN());
}

QString FormatFlag(bool value)
{
    return ExperimentControls::DocumentText::Flag(value);
}

// A missing or empty attribute leaves the text null.
QString ReadText(const QDomElement& element, const QString& name)
{
    // Turning an empty text into a null one lets the readers below test isNull alone.
    const QString text = element.attribute(name);
    return text.isEmpty() ? QString() : text;
}

// Without the attribute the caller's value stays as it was, which is how Open keeps settings the
// document does not mention.
void ReadFlag(const QDomElement& element, const QString& name, bool& value)
{
    const QString text = ReadText(element, name);
    if (!text.isNull())
        value = ExperimentControls::DocumentText::ReadFlag(text);
}

// The found flag tells a stored 0 from a missing attribute: "2.5" gives 2.5 and true, "abc" gives
// 0 and true, and no attribute gives false with the value untouched. Open reuses one variable for
// several reads, so it must check found before using the number.
void ReadNumber(const QDomElement& element, const QString& name, double& value, bool& found)
{
    const QString text = ReadText(element, name);
    found = !text.isNull();
    if (found)
        value = text.trimmed().toDouble(); // 0 when it does not parse
}

// Both lengths are copies, so converting them leaves the caller's units alone. 1500 ms and 1.5 s
// count as the same length.
bool SameLength(ZDuration a, ZDuration b)
{
    a.ConvertTo(ZData::UnitType::Seconds);
    b.ConvertTo(ZData::UnitType::Seconds);
    return ZDoubleHelper::Compare(a.GetRealOrNaN(), b.GetRealOrNaN(), ZCondition::kLengthTolerance) == 0;
}

// Null counts as no calculation, so callers can pass the result of GetDataMeasurementAccess
// unchecked.
bool IsCalculation(ZData::IDataMeasurement* measurement)
{
    return measurement != nullptr && measurement->GetDataSourceType() == ZData::DataSourceType::Calculation;
}
} // namespace

// The position is the enum value: BehaviorFromName casts the index to TriggerMode and BehaviorName
// indexes with the mode. The order must therefore follow the enum, and since these texts are
// stored in documents, renaming one would keep older documents from matching it.
const char* const ZCondition::kBehaviorNames[kBehaviorNameCount] = {
    "None", "Immediate", "PositiveEdge", "NegativeEdge", "IsAbove", "IsBelow", "Equals"};
// Stands for a mode outside the table. Read back, it matches no name and is no integer, so it
// becomes None.
const char* const ZCondition::kBadBehaviorName = "***Bad value***";

// Only stores the identifier; the source is looked up and its events are hooked by SetDataSource
// or Open.
ZCondition::ZCondition(const ExperimentUID& dataSource)
    : mDataSource(dataSource), mSamplingRate(SamplingRate::Null)
{
}

// The bundles are not owned and hold delegates to this object, so they are unhooked while it still
// exists. The listeners go next, as they were given this object as their owner.
ZCondition::~ZCondition()
{
    if (mSwitchingDataSource != nullptr)
        UnwatchBundle(mSwitchingDataSource);
    mSwitchingDataSource = nullptr;
    for (ZData::IDataBundle* bundle : mGatedDataSources)
        UnwatchBundle(bundle);
    mListeners.clear();
    DisconnectAllEvents();
}

// Like the setters that follow, returns early when nothing changes, so a ConditionChanged handler
// that writes the same value back does not start an endless round of events.
Error::Enum ZCondition::SetActive(bool active)
{
    if (active == mActive)
        return Error::Ok;
    mActive = active;
    OnChanged();
    return Error::Ok;
}

Error::Enum ZCondition::SetOneShot(bool oneShot)
{
    if (oneShot == mOneShot)
        return Error::Ok;
    mOneShot = oneShot;
    OnChanged();
    return Error::Ok;
}

Error::Enum ZCondition::SetBehavior(ZData::TriggerMode::Enum behavior)
{
    if (behavior == mBehavior)
        return Error::Ok;
    mBehavior = behavior;
    OnChanged();
    return Error::Ok;
}

Error::Enum ZCondition::SetKeepPreTriggeredData(bool keep)
{
    if (keep == mKeepPreTriggeredData)
        return Error::Ok;
    mKeepPreTriggeredData = keep;
    OnChanged();
    return Error::Ok;
}

Error::Enum ZCondition::SetValueThreshold(const ZPhysicalQuantity& threshold)
{
    if (threshold.GetDataValue() == mThreshold.GetDataValue())
        return Error::Ok;
    mThreshold = threshold;
    OnChanged();
    return Error::Ok;
}

Error::Enum ZCondition::SetValueOffset(const ZPhysicalQuantity& offset)
{
    if (offset.GetDataValue() == mOffset.GetDataValue())
        return Error::Ok;
    mOffset = offset;
    OnChanged();
    return Error::Ok;
}

// Keeps the rule that watched bundles run in the condition's frame mode: this call updates the
// present ones, and WatchBundle sets the mode on those that join later.
Error::Enum ZCondition::SetFrameMode(ZData::FrameMode::Enum mode)
{
    if (mode == mFrameMode)
        return Error::Ok;
    mFrameMode = mode;
    if (mSwitchingDataSource != nullptr)
        mSwitchingDataSource->SetFrameMode(mode);
    for (ZData::IDataBundle* bundle : mGatedDataSources)
        bundle->SetFrameMode(mode);
    OnChanged();
    return Error::Ok;
}

// The call is dropped only if both lengths match within the tolerance; if one differs, the whole
// pair is replaced.
Error::Enum ZCondition::SetDataLength(const Conditions::ConditionBuffers& buffers)
{
    if (SameLength(buffers.PreData, mDataLength.PreData) &&
        SameLength(buffers.PostData, mDataLength.PostData))
        return Error::Ok;
    mDataLength = buffers;
    OnChanged();
    return Error::Ok;
}

// Raises no event, unlike the setters above, so listeners do not learn of a new rate through
// ConditionChanged.
Error::Enum ZCondition::SetSamplingRate(const SamplingRate& rate)
{
    mSamplingRate = rate;
    return Error::Ok;
}

// Raises the event without looking at the active or one-shot flags; deciding whether the condition
// is met lies with the caller.
void ZCondition::Trigger(double time)
{
    Conditions::ZConditionTriggeredEventArgs args(time);
    Triggered.Raise(*this, args);
}

void ZCondition::OnChanged()
{
    Conditions::ZConditionEventArgs args;
    ConditionChanged.Raise(*this, args);
}

// Gives SubscribeSource a handler for unit changes; this class takes no action on them.
void ZCondition::OnDataUnitsChanged(ZData::IDataSource&, ZData::ZUnitChangedEventArgs&) {}

void ZCondition::SubscribeSource(ZData::IDataSource& source, bool withUnits)
{
    source.SourceDeleted.AddDelegate(MakeDelegate(this, &ZCondition::OnRepositoryDataSourceToBeDeleted));
    if (withUnits)
        source.DefaultUnitChanged.AddDelegate(MakeDelegate(this, &ZCondition::OnDataUnitsChanged));
}

// Takes off the unit delegate as well, although Open and OnDataSourceAdded hook only the deletion
// event.
void ZCondition::UnsubscribeSource(ZData::IDataSource& source)
{
    source.SourceDeleted.RemoveDelegate(MakeDelegate(this, &ZCondition::OnRepositoryDataSourceToBeDeleted));
    source.DefaultUnitChanged.RemoveDelegate(MakeDelegate(this, &ZCondition::OnDataUnitsChanged));
}

// Checks the new source before any state changes, so an unknown identifier returns
// ItemDoesNotExist and a source that is no data measurement returns InvalidParameterValue, both
// with the old binding intact. The null identifier skips the checks, unbinds the condition and
// makes the unit unitless.
Error::Enum ZCondition::SetDataSource(const ExperimentUID& source)
{
    const ExperimentUID previous = mDataSource;
    ZData::IRepository* repository = ZData::Repository();
    if (source != ZData::NullDataSourceID)
    {
        ZData::IDataSource* found = repository != nullptr ? repository->GetDataSource(source) : nullptr;
        if (found == nullptr)
            return Error::ItemDoesNotExist;
        if (!ZData::DataSourceType::IsDataMeasurement(found->GetDataSourceType()))
            return Error::InvalidParameterValue;
        SubscribeSource(*found, true);
        mDataSourceUnit = found->GetDefaultUnit();
    }
    else
    {
        mDataSourceUnit = ZData::UnitType::Unitless;
    }
    mDataSource = source;
    OnChanged();
    // Binding the same source again must keep the subscriptions just renewed.
    if (previous != ZData::NullDataSourceID && previous != source && repository != nullptr)
    {
        // The previous source may have left the repository already, and then there is no object to
        // unhook.
        if (ZData::IDataSource* old = repository->GetDataSource(previous))
            UnsubscribeSource(*old);
    }
    return Error::Ok;
}

// Finishes a binding that Open had to postpone. Other sources are passed over until the one with
// the stored identifier arrives; its deletion event is then hooked and this handler removes
// itself.
void ZCondition::OnDataSourceAdded(ZData::IRepository& repository, ZData::ZDataSourceEventArgs& args)
{
    ZData::IDataSource* source = args.GetDataSource();
    if (source == nullptr || source->GetDataSourceID() != mDataSource)
        return;
    source->SourceDeleted.AddDelegate(MakeDelegate(this, &ZCondition::OnRepositoryDataSourceToBeDeleted));
    repository.DataSourceAdded.RemoveDelegate(MakeDelegate(this, &ZCondition::OnDataSourceAdded));
}

void ZCondition::OnRepositoryDataSourceToBeDeleted(ZData::IDataSource& source,
                                                   ZData::ZDataSourceDeletedEventArgs&)
{
    if (source.GetDataSourceID() == mDataSource)
    {
        // Built before the binding is cleared below, so the listener is handed the condition while
        // its source and settings still stand. Only the newest listener may listen, hence the one
        // before it is silenced first.
        auto listener = std::make_unique<ZRecoverableConditionDataSourceListener>(&source, this, this);
        if (!mListeners.empty() && mListeners.back()->IsListening())
            mListeners.back()->RemoveEventHandlers();
        mListeners.push_back(std::move(listener));
    }
    mDataSource = ZData::NullDataSourceID;
    // Comes after the identifier is reset, so handlers of the ConditionChanged event raised here
    // already see the condition unbound.
    SetActive(false);
    UnsubscribeSource(source);
}

void ZCondition::OnConditionDataSourceRestored(const ExperimentUID& sourceID,
                                               ZData::TriggerMode::Enum behavior, double threshold,
                                               bool keepPreData, double dataLength)
{
    // The reference may point into the listener dropped below.
    const ExperimentUID id = sourceID;
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataSource* source = repository != nullptr ? repository->GetDataSource(id) : nullptr;
    // The listeners form a stack, matching undo, which runs backwards. If source A was deleted and
    // then source B, only B's listener is listening; restoring B drops it and sets A's listening
    // again, ready for the next undo.
    if (!mListeners.empty())
        mListeners.pop_back();
    if (!mListeners.empty() && !mListeners.back()->IsListening())
        mListeners.back()->AddEventHandlers();
    // By now the listener is gone, so if the source cannot be found the condition stays unbound
    // and inactive.
    if (source == nullptr)
        return;
    mDataSource = source->GetDataSourceID();
    // Can raise ConditionChanged while the behavior, threshold and lengths are still the old ones;
    // the OnChanged below announces the complete state.
    SetActive(true);
    mBehavior = behavior;
    mThreshold = ZPhysicalQuantity(threshold, ZData::UnitType::Unitless);
    mKeepPreTriggeredData = keepPreData;
    mDataLength.PreData = ZDuration(dataLength, ZData::UnitType::Seconds);
    mDataLength.PostData = ZDuration(dataLength, ZData::UnitType::Seconds);
    OnChanged();
    source->SourceDeleted.AddDelegate(MakeDelegate(this, &ZCondition::OnRepositoryDataSourceToBeDeleted));
}

// --- Bundles ---

void ZCondition::WatchBundle(ZData::IDataBundle* bundle)
{
    // Expects a non-null bundle. Every bundle watched here needs a matching UnwatchBundle before
    // the condition dies, or its deletion event would call a destroyed object.
    bundle->BundleDeleted.AddDelegate(MakeDelegate(this, &ZCondition::OnDataSourceToBeDeleted));
    bundle->SetFrameMode(mFrameMode);
}

void ZCondition::UnwatchBundle(ZData::IDataBundle* bundle)
{
    bundle->BundleDeleted.RemoveDelegate(MakeDelegate(this, &ZCondition::OnDataSourceToBeDeleted));
}

// Goes from the bundle to its data measurement, from there by identifier to the repository's
// sensor measurement, and on to the hardware measurement. A null bundle gives Ignored, a break on
// the way InvalidParameterValue, and a sensor measurement with no hardware side NotSupported. The
// output is null unless the result is Ok.
Error::Enum ZCondition::GetVorlanMeasurement(ZData::IDataBundle* bundle, int input,
                                             Vorlan::IMeasurement*& measurement)
{
    measurement = nullptr;
    if (bundle == nullptr)
        return Error::Ignored;
    // The sign is tested before the cast, because -1 as an unsigned number would ask for a huge
    // index.
    ZData::IDataMeasurement* data = input >= 0 ? bundle->GetDataMeasurementAccess(unsigned(input)) : nullptr;
    ZData::IRepository* repository = ZData::Repository();
    if (data == nullptr || data->GetDataSourceID().isNull() || repository == nullptr)
        return Error::InvalidParameterValue;
    ZData::ISensorMeasurement* sensorMeasurement = repository->GetSensorMeasurement(data->GetDataSourceID());
    if (sensorMeasurement == nullptr)
        return Error::InvalidParameterValue;
    measurement = sensorMeasurement->GetVorlanMeasurement();
    return measurement != nullptr ? Error::Ok : Error::NotSupported;
}

// The output is reset first, so a variable reused over several calls never keeps the sensor of an
// earlier one. Callers here test the pointer and ignore the result code.
Error::Enum ZCondition::GetVorlanSensor(ZData::IDataBundle* bundle, int input, Vorlan::ISensor*& sensor)
{
    sensor = nullptr;
    Vorlan::IMeasurement* measurement = nullptr;
    const Error::Enum result = GetVorlanMeasurement(bundle, input, measurement);
    if (result == Error::Ok)
        sensor = measurement->GetSensor();
    return result;
}

// A bundle is usable if a hardware sensor stands behind the input, or if its measurement 1 is a
// calculation, which has no sensor of its own.
bool ZCondition::Accepts(ZData::IDataBundle* bundle, unsigned int input)
{
    if (bundle == nullptr)
        return false;
    Vorlan::ISensor* sensor = nullptr;
    GetVorlanSensor(bundle, int(input), sensor);
    return sensor != nullptr || IsCalculation(bundle->GetDataMeasurementAccess(1));
}

// Null, a bundle already present and one that Accepts refuses all return Ignored, with no state
// changed and no event raised.
Error::Enum ZCondition::AddGatedDataSource(ZData::IDataBundle* bundle)
{
    if (bundle == nullptr || mGatedDataSources.contains(bundle) || !Accepts(bundle, 1))
        return Error::Ignored;
    // The pointer serves as key and value, which makes the map a set. It must be filled before the
    // two updates below, since both walk it.
    mGatedDataSources.insert(bundle, bundle);
    WatchBundle(bundle);
    mHasCalculations = UpdateHasCalculationsFlag();
    UpdateParticipatingSensors();
    OnChanged();
    return Error::Ok;
}

Error::Enum ZCondition::RemoveGatedDataSource(ZData::IDataBundle* bundle)
{
    if (bundle == nullptr || !mGatedDataSources.contains(bundle))
        return Error::Ignored;
    // Removed before the updates below, or they would still count this bundle's sensor and
    // calculation.
    mGatedDataSources.remove(bundle);
    UnwatchBundle(bundle);
    UpdateParticipatingSensors();
    mHasCalculations = UpdateHasCalculationsFlag();
    OnChanged();
    return Error::Ok;
}

// Accepts refuses a null bundle, so this method cannot unbind; use ClearSwitchingDataSource for
// that.
Error::Enum ZCondition::SetSwitchingDataSource(ZData::IDataBundle* bundle, unsigned int input)
{
    if (bundle == mSwitchingDataSource && input == mSwitchingInput)
        return Error::Ignored;
    if (!Accepts(bundle, input))
        return Error::Ignored;
    if (mSwitchingDataSource != nullptr && mSwitchingDataSource != bundle)
        UnwatchBundle(mSwitchingDataSource);
    mSwitchingDataSource = bundle;
    WatchBundle(bundle);
    // Stored before the updates, as both use it to pick the measurement they look at.
    mSwitchingInput = input;
    UpdateParticipatingSensors();
    mHasCalculations = UpdateHasCalculationsFlag();
    OnChanged();
    return Error::Ok;
}

// The input is stored even though no bundle remains. With no bundle and input 1 stored, a call
// with 1 does nothing, while a call with 2 stores 2 and raises the event.
void ZCondition::ClearSwitchingDataSource(unsigned int input)
{
    if (mSwitchingDataSource == nullptr && input == mSwitchingInput)
        return;
    if (mSwitchingDataSource != nullptr)
        UnwatchBundle(mSwitchingDataSource);
    mSwitchingDataSource = nullptr;
    mSwitchingInput = input;
    UpdateParticipatingSensors();
    mHasCalculations = UpdateHasCalculationsFlag();
    OnChanged();
}

// The switching bundle comes first, then the gated ones in the map's key order, that is by pointer
// and not by when they were added.
QList<ZData::IDataBundle*> ZCondition::GetDataSources()
{
    QList<ZData::IDataBundle*> bundles;
    if (mSwitchingDataSource != nullptr)
        bundles << mSwitchingDataSource;
    for (ZData::IDataBundle* bundle : mGatedDataSources)
        bundles << bundle;
    return bundles;
}

// The result is Ok even with no switching source, so callers have to test the bundle for null.
Error::Enum ZCondition::GetSwitchingDataSource(ZData::IDataBundle*& bundle, unsigned int& input)
{
    bundle = mSwitchingDataSource;
    input = mSwitchingInput;
    return Error::Ok;
}

// The condition does not own the bundle, so it unhooks and forgets the pointer while the object
// can still be reached.
void ZCondition::OnDataSourceToBeDeleted(ZData::IDataBundle&, ZData::ZDataBundleDeletedEventArgs& args)
{
    ZData::IDataBundle* bundle = args.GetBundle();
    if (bundle == nullptr)
        return;
    UnwatchBundle(bundle);
    if (bundle == mSwitchingDataSource)
        mSwitchingDataSource = nullptr;
    else
        mGatedDataSources.remove(bundle);
}

// Only computes the flag; callers store the result. For the switching bundle measurement 0 counts
// as well as the chosen input, so a calculation in either is enough.
bool ZCondition::UpdateHasCalculationsFlag() const
{
    if (mSwitchingDataSource != nullptr &&
        (IsCalculation(mSwitchingDataSource->GetDataMeasurementAccess(0)) ||
         IsCalculation(mSwitchingDataSource->GetDataMeasurementAccess(mSwitchingInput))))
        return true;
    for (ZData::IDataBundle* bundle : mGatedDataSources)
    {
        if (IsCalculation(bundle->GetDataMeasurementAccess(mSwitchingInput)))
            return true;
    }
    return false;
}

// Keeps the list free of nulls and repeats, since a failed lookup yields null and several inputs
// can lead to one sensor.
void ZCondition::AddSensor(Vorlan::ISensor* sensor)
{
    if (sensor != nullptr && !mParticipatingSensors.contains(sensor))
        mParticipatingSensors.append(sensor);
}

void ZCondition::AddCalculationSensors(ZData::IDataBundle*, unsigned int)
{
    // A calculation names the columns it reads only through its expression's dependency records, which
    // the data side does not expose, so no sensor is found behind one.
}

// Rebuilds the list from the present bundles, switching input first. If the switching bundle has
// sensor A at input 1 and sensor B at 0, and a gated bundle has A at 1, the list becomes A, B.
Error::Enum ZCondition::UpdateParticipatingSensors()
{
    mParticipatingSensors.clear();
    Vorlan::ISensor* sensor = nullptr;
    if (mSwitchingDataSource != nullptr)
    {
        GetVorlanSensor(mSwitchingDataSource, int(mSwitchingInput), sensor);
        AddSensor(sensor);
        GetVorlanSensor(mSwitchingDataSource, 0, sensor);
        AddSensor(sensor);
        AddCalculationSensors(mSwitchingDataSource, mSwitchingInput);
    }
    for (ZData::IDataBundle* bundle : mGatedDataSources)
    {
        GetVorlanSensor(bundle, 1, sensor);
        AddSensor(sensor);
        AddCalculationSensors(bundle, mSwitchingInput);
    }
    return Error::Ok;
}

// Takes over the settings and bundles of the other condition without raising ConditionChanged.
void ZCondition::Clone(const ZCondition& other)
{
    mDataLength = other.GetDataLength();
    mActive = other.GetActive();
    mOneShot = other.GetOneShot();
    mThreshold = other.GetValueThreshold();
    // Has to be copied before the bundles are taken over, because WatchBundle passes this mode on
    // to them.
    mFrameMode = other.mFrameMode;
    mOffset = other.GetValueOffset();
    mBehavior = other.GetBehavior();
    mDataSource = const_cast<ZCondition&>(other).GetDataSource();
    mSamplingRate = other.GetSamplingRate();
    mKeepPreTriggeredData = other.GetKeepPreTriggeredData();

    // The old bundle is unhooked while its pointer is still known, unless the other condition uses
    // the same one.
    if (mSwitchingDataSource != nullptr && mSwitchingDataSource != other.mSwitchingDataSource)
        UnwatchBundle(mSwitchingDataSource);
    mSwitchingDataSource = other.mSwitchingDataSource;
    if (mSwitchingDataSource != nullptr)
        WatchBundle(mSwitchingDataSource);
    // Must run before the map is replaced; afterwards the old pointers are lost and their
    // delegates could no longer be removed.
    for (ZData::IDataBundle* bundle : mGatedDataSources)
    {
        UnwatchBundle(bundle);
        bundle->SetFrameMode(mFrameMode);
    }
    mGatedDataSources = other.mGatedDataSources;
    for (ZData::IDataBundle* bundle : mGatedDataSources)
        WatchBundle(bundle);
}

// --- Document ---

ZData::TriggerMode::Enum ZCondition::BehaviorFromName(const QString& text)
{
    // Names must match exactly, including case. Other text is tried as an integer, so
    // "NegativeEdge" and "3" both give NegativeEdge, and text that is neither gives None.
    for (int i = 0; i < kBehaviorNameCount; ++i)
    {
        if (text == QLatin1String(kBehaviorNames[i]))
            return static_cast<ZData::TriggerMode::Enum>(i);
    }
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? static_cast<ZData::TriggerMode::Enum>(value) : ZData::TriggerMode::None;
}

QString ZCondition::BehaviorName(ZData::TriggerMode::Enum behavior)
{
    // The range check keeps a mode such as -1 from indexing outside the table.
    const int value = int(behavior);
    if (value < 0 || value >= kBehaviorNameCount)
        return QLatin1String(kBadBehaviorName);
    return QLatin1String(kBehaviorNames[value]);
}

// Sampling rate, frame mode and bundles are not written, so they have to be set again after Open.
void ZCondition::Save(QDomElement& element)
{
    // The attributes hold bare numbers that Open reads as seconds, so the lengths are converted
    // first. This happens on the members themselves, which stay in seconds after saving.
    mDataLength.PreData.ConvertTo(ZData::UnitType::Seconds);
    mDataLength.PostData.ConvertTo(ZData::UnitType::Seconds);
    DomUtils::SetAttribute(element, kActiveAttribute, FormatFlag(mActive));
    DomUtils::SetAttribute(element, kKeepPreDataAttribute, FormatFlag(mKeepPreTriggeredData));
    DomUtils::SetAttribute(element, kPreDataLengthAttribute, FormatNumber(mDataLength.PreData));
    DomUtils::SetAttribute(element, kPostDataLengthAttribute, FormatNumber(mDataLength.PostData));
    DomUtils::SetAttribute(element, kOneShotAttribute, FormatFlag(mOneShot));
    DomUtils::SetAttribute(element, kThresholdAttribute, FormatNumber(mThreshold));
    DomUtils::SetAttribute(element, kOffsetAttribute, FormatNumber(mOffset));
    DomUtils::SetAttribute(element, kBehaviorAttribute, BehaviorName(mBehavior));
    DomUtils::SetAttribute(element, kDataSourceAttribute, mDataSource.toString());
}

// A null element changes nothing, and a missing attribute keeps the current value. The fields are
// set directly and not through the setters, so no ConditionChanged is raised.
void ZCondition::Open(QDomElement& element)
{
    if (element.isNull())
        return;
    double number = 0.0;
    bool found = false;
    ReadFlag(element, kActiveAttribute, mActive);
    ReadFlag(element, kKeepPreDataAttribute, mKeepPreTriggeredData);
    ReadNumber(element, kPreDataLengthAttribute, number, found);
    if (found)
        mDataLength.PreData = ZDuration(number, ZData::UnitType::Seconds);
    ReadNumber(element, kPostDataLengthAttribute, number, found);
    if (found)
        mDataLength.PostData = ZDuration(number, ZData::UnitType::Seconds);
    ReadFlag(element, kOneShotAttribute, mOneShot);
    // The threshold, and the offset after it, come back unitless, as the document has only their
    // numbers.
    ReadNumber(element, kThresholdAttribute, number, found);
    if (found)
        mThreshold = ZPhysicalQuantity(number, ZData::UnitType::Unitless);
    ReadNumber(element, kOffsetAttribute, number, found);
    if (found)
        mOffset = ZPhysicalQuantity(number, ZData::UnitType::Unitless);
    const QString behavior = ReadText(element, kBehaviorAttribute);
    if (!behavior.isNull())
        mBehavior = BehaviorFromName(behavior);
    const QString source = ReadText(element, kDataSourceAttribute);
    if (source.isNull())
        return;
    mDataSource = ExperimentUID::FromString(source);
    ZData::IRepository* repository = ZData::Repository();
    // The identifier is already stored at this point, but without a repository no event can be
    // hooked.
    if (mDataSource.isNull() || repository == nullptr)
        return;
    // If the source is already loaded, only its deletion has to be followed, and there is no need
    // to wait for an addition.
    if (ZData::IDataSource* found = repository->GetDataSource(mDataSource))
    {
        if (ZData::DataSourceType::IsDataMeasurement(found->GetDataSourceType()))
            found->SourceDeleted.AddDelegate(
                MakeDelegate(this, &ZCondition::OnRepositoryDataSourceToBeDeleted));
        return;
    }
    // The source is not in the repository yet. The identifier stays set, and OnDataSourceAdded
    // hooks the source once it appears.
    repository->DataSourceAdded.AddDelegate(MakeDelegate(this, &ZCondition::OnDataSourceAdded));
}
