/*
 * Ties a hardware measurement to a data source: names, units, color and number format are taken
 * from the hardware, and its stream is led into data sets. ConnectToMeasurement fills the source
 * and adds two delegates, which DisconnectFromMeasurement removes. StartCollectingData makes a
 * data set and connects it to the stream provider, the resume and keep calls work on that
 * collecting set, and StopCollectingData disconnects and trims it. Queries made without a bound
 * measurement fall back to answers such as false, zero or Undefined. Save and Open carry the
 * qualifier, the user-changed flags and the real measurement's ID.
 */
#include "ZSensorMeasurement.h"
#include "DomUtils.h"
#include "ICalibration.h"
#include "IDataStreamProvider.h"
#include "IInterface.h"
#include "IMeasurement.h"
#include "ISensor.h"
#include "QStringHelper.h"
#include "ZDataConstants.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataSet.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZUnitChangedEventArgs.h"
#include "ZUnitManager.h"
#include <QDomElement>
#include <QVariantMap>

namespace
{
// The static lives inside the function so that it is built on first use, whatever the order in
// which other static objects start up. All sensor measurements share it.
std::function<int()>& UnitFormatSource()
{
    static std::function<int()> source;
    return source;
}

int CurrentUnitFormat()
{
    const std::function<int()>& source = UnitFormatSource();
    // Calling an empty std::function throws, so a source that was never installed gives NotSet
    // instead.
    return source ? source() : ZData::UnitFormat::NotSet;
}

// Matches the number against the known modes instead of casting it, so a value without a mode of
// its own ends as fixed decimals.
ZNumberFormatter::NumericOutputFormatMode MapOutputFormatMode(int mode)
{
    switch (mode)
    {
    case ZNumberFormatter::ScientificNotationMode:
        return ZNumberFormatter::ScientificNotationMode;
    case ZNumberFormatter::SignificantFiguresMode:
        return ZNumberFormatter::SignificantFiguresMode;
    case ZNumberFormatter::EngineeringNotationMode:
        return ZNumberFormatter::EngineeringNotationMode;
    default:
        return ZNumberFormatter::FixedDecimalsMode;
    }
}
} // namespace

// This form leaves the data group as the base set it; the two forms with an ID set it to Run.
ZSensorMeasurement::ZSensorMeasurement(ZData::IDataStore* store) : Family(store, ExperimentUID()) {}

ZSensorMeasurement::ZSensorMeasurement(ZData::IDataStore* store, const ExperimentUID& id) : Family(store, id)
{
    SetDataGroup(ZData::DataParameter::DataGroup::Run);
}

ZSensorMeasurement::ZSensorMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                       const ExperimentUID& realSensorMeasurementID)
    : Family(store, id), mRealSensorMeasurementID(realSensorMeasurementID)
{
    SetDataGroup(ZData::DataParameter::DataGroup::Run);
}

ZSensorMeasurement::~ZSensorMeasurement()
{
    // The delegates come off first, so the measurement cannot call into an object that is being
    // destroyed. SourceDeleted goes out last, after the data sets are cleared.
    DisconnectFromMeasurement();
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZSensorMeasurement::SetUnitFormatSource(std::function<int()> source)
{
    UnitFormatSource() = std::move(source);
}

// --- Binding ---

bool ZSensorMeasurement::ConnectToMeasurement(Vorlan::IMeasurement* measurement)
{
    // One binding at a time: a second call returns false until DisconnectFromMeasurement has run,
    // which also keeps the delegates from being added twice.
    if (measurement == nullptr || mMeasurement != nullptr)
        return false;
    const int unitFormat = CurrentUnitFormat();
    // Set before the steps below because ResetDefaults reads it and would otherwise stop at the
    // base's defaults.
    mMeasurement = measurement;

    const ZData::UnitType::Enum unit = measurement->GetUnitType();
    SetBaseUnit(unit);
    if (unit == ZData::UnitType::Unitless)
        SetShowUnits(false);

    ZData::UnitType::Enum defaultUnit = measurement->GetDefaultUnit();
    Vorlan::ISensor* sensor = measurement->GetSensor();
    // Format 0 looks up a metric default and 1 a US customary one, each with the measurement's own
    // default passed along. Any other format, or a measurement without a sensor, keeps that
    // default as it is.
    if (sensor != nullptr && (unitFormat == 0 || unitFormat == 1))
    {
        const int sensorID = sensor->GetSensorID();
        const int measurementID = measurement->GetMeasurementID();
        defaultUnit =
            unitFormat == 0
                ? ZUnitManager::GetDefaultMetricSensorMeasurementUnit(sensorID, measurementID, defaultUnit)
                : ZUnitManager::GetDefaultUSCustomarySensorMeasurementUnit(sensorID, measurementID,
                                                                           defaultUnit);
    }
    AssignDefaultUnit(defaultUnit);
    SetGenericMeasurementType(measurement->GetGenericMeasurementType());

    if (!IsVirtual())
    {
        // Hardware names fill only empty slots, so a name already given by a user or a document
        // survives binding. The measurement name is set together with the long name.
        if (ZDataSource::GetLongName().isEmpty())
        {
            SetMeasurementName(measurement->GetName());
            ZDataSource::SetLongName(measurement->GetName());
        }
        if (ZDataSource::GetShortName().isEmpty())
            ZDataSource::SetShortName(measurement->GetShortName());
        if (ZDataSource::GetSymbolName().isEmpty())
            ZDataSource::SetSymbolName(measurement->GetSymbol());
        AssignVisible(measurement->IsEnabled());
        mChannelIDQualifier = measurement->GetUniqueChannelIDString();
    }
    else
    {
        // A virtual source takes neither names nor a channel from the hardware, and it is visible
        // even if the measurement is disabled.
        AssignVisible(true);
        mChannelIDQualifier.clear();
    }

    ZDataSource::SetMinimumTypicalValue(measurement->GetTypicalMin());
    ZDataSource::SetMaximumTypicalValue(measurement->GetTypicalMax());
    AssignUsePreferredColor(measurement->HasPreferredColor());
    AssignPreferredColor(measurement->GetPreferredColor());
    ResetDefaults();

    // Added after the values are copied, so a handler starts from a source that is already filled.
    measurement->PreferredColorChanged.AddDelegate(
        MakeDelegate(this, &ZSensorMeasurement::OnMeasurementPreferredColorChanged));
    measurement->NumFmtDigitsCountChanged.AddDelegate(
        MakeDelegate(this, &ZSensorMeasurement::OnMeasurementNumFmtDigitsCountChanged));
    return true;
}

void ZSensorMeasurement::DisconnectFromMeasurement()
{
    if (mMeasurement == nullptr)
        return;
    // Mirrors the two AddDelegate calls in ConnectToMeasurement and has to run while the pointer
    // is still set. The names, units and color copied on binding stay with the source.
    mMeasurement->PreferredColorChanged.RemoveDelegate(
        MakeDelegate(this, &ZSensorMeasurement::OnMeasurementPreferredColorChanged));
    mMeasurement->NumFmtDigitsCountChanged.RemoveDelegate(
        MakeDelegate(this, &ZSensorMeasurement::OnMeasurementNumFmtDigitsCountChanged));
    mMeasurement = nullptr;
}

// Raises an event on each call, even if the state is the same as last time. A source without a
// sensor counts as disconnected.
void ZSensorMeasurement::CheckConnection()
{
    Vorlan::ISensor* sensor = GetVorlanSensor();
    RaiseConnectionEvent(sensor != nullptr && sensor->IsSensorConnected());
}

void ZSensorMeasurement::RaiseConnectionEvent(bool connected)
{
    // Both events have the same type, so the reference binds to the chosen event itself and not to
    // a copy.
    auto& event = connected ? MeasurementConnected : MeasurementDisconnected;
    if (!event.HasDelegates())
        return;
    ZData::ZSensorMeasurementEventArgs args(this);
    event.Raise(*this, args);
}

bool ZSensorMeasurement::IsUserDefinedCustomMeasurement() const
{
    // The sensor is reached through mMeasurement, so a non-null sensor proves that mMeasurement is
    // set. The custom setters and Open rely on this and use mMeasurement after a true result
    // without another check.
    Vorlan::ISensor* sensor = GetVorlanSensor();
    return sensor != nullptr && sensor->GetSensorID() == CustomSensorID &&
           mMeasurement->GetMeasurementID() == CustomMeasurementID;
}

// --- ZData::ISensorMeasurement ---

Vorlan::ISensor* ZSensorMeasurement::GetVorlanSensor() const
{
    return mMeasurement != nullptr ? mMeasurement->GetSensor() : nullptr;
}

// Guards the start, resume and keep calls, which use mMeasurement freely after a true result.
bool ZSensorMeasurement::IsMeasurementAvailable() const
{
    Vorlan::ISensor* sensor = GetVorlanSensor();
    return sensor != nullptr && sensor->IsSensorConnected() && sensor->IsSensorEnabledAndOn() &&
           mMeasurement->IsValid() && mMeasurement->IsDeliveringData();
}

bool ZSensorMeasurement::IsISE() const
{
    return mMeasurement != nullptr && mMeasurement->IsISE();
}

ZData::DataType::Enum ZSensorMeasurement::GetDataType() const
{
    return ZData::DataType::Numbers;
}

ZData::BufferStorageType::Enum ZSensorMeasurement::GetBufferStorageType() const
{
    return ZData::BufferStorageType::Numbers;
}

// --- Names ---

bool ZSensorMeasurement::IsTimerBased(bool& customTimer) const
{
    // customTimer is written on each path, so callers need not set it. It tells whether the sensor
    // is the custom timer, apart from the returned answer.
    customTimer = false;
    Vorlan::ISensor* sensor = GetVorlanSensor();
    if (sensor == nullptr)
        return false;
    customTimer = sensor->GetSensorID() == CustomTimerSensorID;
    return sensor->IsTimerBased();
}

// Gives the interface only if it has a qualified name; null tells the callers to turn to the
// channel ID.
Vorlan::IInterface* ZSensorMeasurement::QualifyingInterface() const
{
    Vorlan::ISensor* sensor = GetVorlanSensor();
    Vorlan::IInterface* iface = sensor != nullptr ? sensor->GetInterface() : nullptr;
    return iface != nullptr && iface->HasQualifiedName() ? iface : nullptr;
}

bool ZSensorMeasurement::ChannelIDIsTitle() const
{
    return mMeasurement != nullptr && mMeasurement->IsUniqueChannelIDStringATitle();
}

QString ZSensorMeasurement::GetQualifiedName(ZData::NamingConventionID::Enum convention,
                                             ZData::NamingQualifierMask::Enum mask) const
{
    // The base is asked for the bare name because the qualifier and the symbol are added below.
    QString name = ZDataSource::GetQualifiedName(convention, ZData::NamingQualifierMask::None);
    const bool symbolConvention = convention == ZData::NamingConventionID::SymbolName;
    // The qualifier goes in before the symbol, so the symbol is joined to the qualified name. An
    // interface's qualifier takes the place of the channel ID; the two are not combined.
    if ((mask & ZData::NamingQualifierMask::NameQualifier) != 0)
    {
        if (Vorlan::IInterface* iface = QualifyingInterface())
            name = QStringHelper::BuildDataName(name, iface->GetChannelQualifier(), true);
        else
            name = QStringHelper::BuildDataName(name, mChannelIDQualifier,
                                                symbolConvention || ChannelIDIsTitle());
    }
    if ((mask & ZData::NamingQualifierMask::MeasurementSymbol) != 0)
        name = QStringHelper::BuildDataNameWithSymbol(name, ZDataSource::GetSymbolName(), symbolConvention);
    return name;
}

QString ZSensorMeasurement::GetQualifiedLongName() const
{
    // The interface's qualifier is added even when mShowChannelIDQualifier is false; that flag
    // governs the channel ID alone.
    if (Vorlan::IInterface* iface = QualifyingInterface())
        return QStringHelper::BuildDataName(ZDataSource::GetLongName(), iface->GetChannelQualifier(), true);
    if (mShowChannelIDQualifier)
        return QStringHelper::BuildDataName(ZDataSource::GetLongName(), mChannelIDQualifier,
                                            ChannelIDIsTitle());
    return ZDataSource::GetLongName();
}

QString ZSensorMeasurement::GetQualifiedShortName() const
{
    // Unlike the long name, the short name does not look at the interface's qualifier.
    if (mShowChannelIDQualifier)
        return QStringHelper::BuildDataName(ZDataSource::GetShortName(), mChannelIDQualifier, false);
    return ZDataSource::GetShortName();
}

QString ZSensorMeasurement::GetQualifiedSymbolName() const
{
    // The symbol has a flag of its own, so its qualifier can be shown while the one on the long
    // and short names is hidden, or the other way round.
    if (mShowSymbolQualifier)
        return QStringHelper::BuildDataName(ZDataSource::GetSymbolName(), mChannelIDQualifier, true);
    return ZDataSource::GetSymbolName();
}

void ZSensorMeasurement::SetShowDataSourceNameQualifier(bool show)
{
    if (show == mShowChannelIDQualifier)
        return;
    mShowChannelIDQualifier = show;
    RaiseQualifierNameChangedEvent();
}

void ZSensorMeasurement::SetDataSourceNameQualifier(const QString& qualifier)
{
    if (qualifier == mChannelIDQualifier)
        return;
    mChannelIDQualifier = qualifier;
    RaiseQualifierNameChangedEvent();
}

void ZSensorMeasurement::SetShowSymbolQualifierName(bool show)
{
    if (show == mShowSymbolQualifier)
        return;
    // The qualified symbol is put together from the flag at each call, so the old text must be
    // read before the flag changes; afterwards old and new would be equal.
    const QString before = GetQualifiedSymbolName();
    mShowSymbolQualifier = show;
    ZData::ZNameChangedEventArgs args(before, GetQualifiedSymbolName(),
                                      ZData::NamingConventionID::SymbolName);
    RaiseNameChangedEvent(args);
}

bool ZSensorMeasurement::MatchesLongName(const QString& name) const
{
    // The plain name matches in either case, the qualified one only while the channel qualifier is
    // shown.
    return (mShowChannelIDQualifier && name == GetQualifiedLongName()) || name == ZDataSource::GetLongName();
}

bool ZSensorMeasurement::MatchesShortName(const QString& name) const
{
    return (mShowChannelIDQualifier && name == GetQualifiedShortName()) ||
           name == ZDataSource::GetShortName();
}

bool ZSensorMeasurement::MatchesSymbolName(const QString& name) const
{
    return (mShowChannelIDQualifier && name == GetQualifiedSymbolName()) ||
           name == ZDataSource::GetSymbolName();
}

// --- Units and type of a user-defined custom measurement ---

void ZSensorMeasurement::SetCustomGenericMeasurementTypeString(const QString& text)
{
    // The custom setters act only on a user-defined custom measurement, and they pass the change
    // on to its calibration so that source and hardware agree.
    if (!IsUserDefinedCustomMeasurement())
        return;
    ZDataSource::SetCustomGenericMeasurementTypeString(text);
    if (Vorlan::ICalibration* calibration = mMeasurement->GetCalibration())
        calibration->SetGenericMeasurementType(ZData::GenericMeasurementType::Custom, text);
}

bool ZSensorMeasurement::SetCustomUnit(const QString& text, bool flag)
{
    // False can mean that this is no custom measurement or that the base returned false; a missing
    // calibration does not affect the result.
    if (!IsUserDefinedCustomMeasurement())
        return false;
    const bool result = ZDataSource::SetCustomUnit(text, flag);
    if (Vorlan::ICalibration* calibration = mMeasurement->GetCalibration())
        calibration->SetCustomCalibrationUnit(text);
    return result;
}

bool ZSensorMeasurement::SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum type,
                                                   ZData::UnitType::Enum unit, bool setDefaultToo, bool flag)
{
    if (!IsUserDefinedCustomMeasurement())
        return false;
    if (Vorlan::ICalibration* calibration = mMeasurement->GetCalibration())
    {
        // Here the calibration is changed before the base, so it already holds the new type and
        // unit when the base takes them.
        calibration->SetGenericMeasurementType(type, QString());
        calibration->SetCalibrationUnitType(unit);
    }
    return ZDataSource::SetGenericTypeAndBaseUnit(type, unit, setDefaultToo, flag);
}

bool ZSensorMeasurement::SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum type,
                                                     const QString& text, bool flag)
{
    if (!IsUserDefinedCustomMeasurement())
        return false;
    const bool result = ZDataSource::SetGenericTypeAndCustomUnit(type, text, flag);
    if (Vorlan::ICalibration* calibration = mMeasurement->GetCalibration())
    {
        calibration->SetGenericMeasurementType(type, QString());
        calibration->SetCustomCalibrationUnit(text);
    }
    return result;
}

// --- Number format and defaults ---

void ZSensorMeasurement::SetNumberFormatter(ZNumberFormatter& formatter)
{
    // A copy of the present format, compared before it is replaced. Only the first difference is
    // recorded: going from fixed with 2 digits to scientific with 3 sets the mode flag and not the
    // digits flag. Either flag is enough to make OnMeasurementNumFmtDigitsCountChanged ignore the
    // hardware.
    const ZNumberFormatter current = ZDataSource::GetNumberFormatter();
    if (formatter.GetNumericOutputFormatMode() != current.GetNumericOutputFormatMode())
        mUserChangedOutputFormatMode = true;
    else if (formatter.GetDisplayDigitsCount() != current.GetDisplayDigitsCount())
        mUserChangedDigitsCount = true;
    ZDataSource::SetNumberFormatter(formatter);
}

double ZSensorMeasurement::GetResolution() const
{
    return mMeasurement != nullptr ? mMeasurement->GetResolution() : ZData::MaxMeasurementResolution;
}

void ZSensorMeasurement::ResetDefaults()
{
    // The base's defaults go in first and the hardware's values over them; without a binding the
    // base's defaults stand.
    ZDataSource::ResetDefaults();
    if (mMeasurement == nullptr)
        return;
    ZDataSource::SetDefaultAccuracy(mMeasurement->GetAccuracy());
    ZDataSource::SetMinimumTypicalValue(mMeasurement->GetTypicalMin());
    ZDataSource::SetMaximumTypicalValue(mMeasurement->GetTypicalMax());
    // Written through the reference and not through SetNumberFormatter, which would record the
    // hardware's own format as a change by the user.
    ZNumberFormatter& formatter = NumberFormatter();
    formatter.SetNumericOutputFormatMode(MapOutputFormatMode(mMeasurement->GetOutputFormatMode()));
    // The precision is cut toward zero, so 3.9 gives 3 digits.
    formatter.SetDisplayDigitsCount(static_cast<int>(std::trunc(mMeasurement->GetPrecision())));
}

void ZSensorMeasurement::OnMeasurementNumFmtDigitsCountChanged(
    Vorlan::IMeasurement&, Vorlan::MeasurementNumFmtDigitsCountChangedEventArgs& args)
{
    if (mUserChangedOutputFormatMode || mUserChangedDigitsCount)
        return;
    NumberFormatter().SetDisplayDigitsCount(args.GetDigitsCount());
}

void ZSensorMeasurement::OnMeasurementPreferredColorChanged(
    Vorlan::IMeasurement&, Vorlan::MeasurementPreferredColorChangedEventArgs& args)
{
    // Takes the hardware's color only for an event about the bound measurement, and only while the
    // source is not yet using a preferred color.
    if (args.GetMeasurement() != mMeasurement || mMeasurement == nullptr ||
        ZDataSource::GetUsePreferredColor())
        return;
    SetUsePreferredColor(args.GetNewHasColor());
    SetPreferredColor(args.GetNewColor());
}

// --- Time base and ranges ---

ZData::IndependentVariableType::Enum ZSensorMeasurement::GetIndependentVariableType() const
{
    return mMeasurement != nullptr ? mMeasurement->GetIndependentVariableType()
                                   : ZData::IndependentVariableType::Undefined;
}

bool ZSensorMeasurement::HasRegularInterval() const
{
    // Manual recording keeps values one by one on request, so the hardware's interval does not
    // apply. GetRegularInterval uses the same test and gives 0.0.
    if (GetRecordingMode() == ZData::RecordingMode::Manual || mMeasurement == nullptr)
        return false;
    return mMeasurement->HasRegularTimeInterval();
}

double ZSensorMeasurement::GetRegularInterval() const
{
    if (GetRecordingMode() == ZData::RecordingMode::Manual || mMeasurement == nullptr)
        return 0.0;
    return mMeasurement->GetRegularTimeInterval();
}

bool ZSensorMeasurement::IsStartValueOnInterval(const ExperimentUID&) const
{
    return mMeasurement != nullptr && mMeasurement->IsFirstValueOnInterval();
}

ZData::IndependentVariableType::Enum
ZSensorMeasurement::GetNaturalIndependentVariableType(ExperimentUID&) const
{
    return GetIndependentVariableType();
}

ZData::IndependentVariableType::Enum
ZSensorMeasurement::GetNaturalIndependentVariableType(const ExperimentUID& setID, ExperimentUID&) const
{
    ZDataSet* set = GetDataSet(setID);
    if (set == nullptr)
        return ZData::IndependentVariableType::Undefined;
    // Judged by the mode this set was recorded in, not by the source's present mode.
    if (set->GetRecordingMode() == ZData::RecordingMode::Manual)
        return ZData::IndependentVariableType::RowIndex;
    return set->GetIndependentVariableType();
}

double ZSensorMeasurement::GetIndependentVariableDefaultAccuracy()
{
    return mMeasurement != nullptr ? mMeasurement->GetIndependentVariableDefaultAccuracy()
                                   : ZDataSource::GetDefaultAccuracy();
}

bool ZSensorMeasurement::IsSampled() const
{
    // IsTimerBased also returns false when there is no sensor, so without this test an unbound
    // source would count as sampled.
    if (GetVorlanSensor() == nullptr)
        return false;
    bool customTimer = false;
    return !IsTimerBased(customTimer);
}

double ZSensorMeasurement::GetSampleRate(const ExperimentUID& setID) const
{
    // A result of 0.0 stands for no known rate: no such set, a source that is not sampled, no
    // parameter manager, a failed read or no entry for the sensor.
    if (GetDataSet(setID) == nullptr || !IsSampled())
        return 0.0;
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    if (parameters == nullptr)
        return 0.0;
    QVariant value;
    if (parameters->_GetRunParameterValue(value, setID, ZData::DataParameter::SampleRates) != 0)
        return 0.0;
    const QVariantMap rates = value.toMap();
    // The rates are a map from the sensor's ID text to its rate, so measurements of one sensor
    // share an entry. The sensor is not null here because IsSampled has tested it.
    const auto it = rates.constFind(GetVorlanSensor()->GetEUID().ToString());
    return it != rates.constEnd() ? it->toDouble() : 0.0;
}

ZData::DataError::Enum ZSensorMeasurement::GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const
{
    // On this error minimum and maximum are left untouched, so callers must check the result
    // before using them.
    if (mMeasurement == nullptr)
        return ZData::DataError::NoDataConnection;
    minimum = ZDataValue(mMeasurement->GetMinimum());
    maximum = ZDataValue(mMeasurement->GetMaximum());
    return ZData::DataError::NoError;
}

// --- Runs ---

void ZSensorMeasurement::CreateDataStorage(ZData::IndependentVariableType::Enum type,
                                           IDataStorage** independent, IDataStorage** dependent, double, bool)
{
    // The interval and flag passed in are ignored, which is why callers in this class pass 0.0 and
    // false. The period comes from the measurement, but regular is set only in the three modes
    // tested below: a 0.1 period in Manual mode goes to the base as 0.1 and false.
    double period = 0.0;
    bool regular = false;
    if (mMeasurement != nullptr)
    {
        period = mMeasurement->GetRegularTimeInterval();
        const ZData::RecordingMode::Enum mode = GetRecordingMode();
        if (mode == ZData::RecordingMode::Continuous || mode == ZData::RecordingMode::FastMonitor ||
            mode == ZData::RecordingMode::PreStart)
            regular = mMeasurement->HasRegularTimeInterval();
    }
    ZDataMeasurement::CreateDataStorage(type, independent, dependent, period, regular);
}

ZDataSet* ZSensorMeasurement::_CreateDataSet(const ExperimentUID& setID,
                                             ZData::DataParameter::DataGroup::Enum group, unsigned int number)
{
    const ZData::IndependentVariableType::Enum type = GetIndependentVariableType();
    IDataStorage* independent = nullptr;
    IDataStorage* dependent = nullptr;
    CreateDataStorage(type, &independent, &dependent, 0.0, false);
    auto* set = new ZDataSet(setID, number, group, true, type, independent, dependent, this);
    // A run takes its symbol as it is made, not when a view first asks: the saved document must not
    // depend on whether a window was drawn.
    if (group == ZData::DataParameter::DataGroup::Run)
        set->GetDataSetSymbol();
    // The set joins the list once it has its storages and, for a run, its symbol.
    AddDataSetToList(set);
    return set;
}

// Previews belong to the modes in which incoming values are not yet kept: Manual waits for
// KeepCurrentDataValue, PreStart for StartKeepingData.
bool ZSensorMeasurement::TakesPreviews(ZData::RecordingMode::Enum mode) const
{
    return (mode == ZData::RecordingMode::Manual || mode == ZData::RecordingMode::PreStart) &&
           !GetNeverPreviews();
}

void ZSensorMeasurement::StartCollectingData(const ExperimentUID& setID,
                                             ZData::DataParameter::DataGroup::Enum group, unsigned int number,
                                             ZData::RecordingMode::Enum mode, double time, bool flag,
                                             double stopTime, bool live)
{
    // An unavailable measurement returns without a sign to the caller, before any state changes or
    // a data set is made.
    if (!IsMeasurementAvailable())
        return;
    // The base gets the mode before the set is made, because CreateDataStorage reads
    // GetRecordingMode when _CreateDataSet calls it.
    ZDataMeasurement::StartCollectingData(setID, group, number, mode, time, flag, stopTime, live);
    // Only a calibration run keeps the group that was asked for; a set of any other group goes
    // into the source's own group.
    const auto setGroup = group == ZData::DataParameter::DataGroup::CalibrationRun ? group : GetDataGroup();
    ZDataSet* set = _CreateDataSet(setID, setGroup, number);
    SetCollectingDataSet(set);
    // The frame counter is reset before the provider is connected, so the first frame does not
    // meet an old count.
    set->ResetFrameCounter();
    set->ConnectToProvider(mMeasurement->GetDataStreamProvider());
    // One of the two flags is raised, never both; StopCollectingData lowers both because it does
    // not know which one was used.
    if (live)
        set->SetCollectingData(true);
    else
        set->SetUpdatingData(true);
    SetStopTimeSet(false);
    SetReceivedStopTime(false);
    // Here 0.0 means that no stop time is given; StartKeepingData uses MaxTimeValue for the same
    // purpose.
    if (stopTime != 0.0)
    {
        set->SetStopTime(stopTime);
        // A suppressed measurement never receives the stop time; the run must not wait for it.
        SetStopTimeSet(!mMeasurement->IsDataSuppressed());
    }
    if (TakesPreviews(mode))
        set->SetPreviewIntake(true);
}

void ZSensorMeasurement::ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode)
{
    if (!IsMeasurementAvailable())
        return;
    ZDataMeasurement::ResumeCollectingData(setID, mode);
    ZDataSet* set = GetCollectingDataSet();
    if (set == nullptr)
        return;
    // A set that already has data gets a new segment, which keeps the resumed values apart from
    // the earlier ones. An empty set goes on with the storages it has, and a source that expects
    // framed data gets no segment here.
    if (!GetExpectsFramedData() && set->HasData())
    {
        IDataStorage* independent = nullptr;
        IDataStorage* dependent = nullptr;
        CreateDataStorage(set->GetIndependentVariableType(), &independent, &dependent, 0.0, false);
        // AddNewSegment takes the dependent storage first, while CreateDataStorage and the
        // ZDataSet constructor take the independent one first.
        set->AddNewSegment(dependent, independent);
    }
    set->ResetFrameCounter();
    set->ConnectToProvider(mMeasurement->GetDataStreamProvider());
    set->SetCollectingData(true);
    // Narrower than TakesPreviews: resuming in PreStart mode does not turn previews on.
    if (mode == ZData::RecordingMode::Manual && !GetNeverPreviews())
        set->SetPreviewIntake(true);
}

void ZSensorMeasurement::StartKeepingData(double keepFrom, double keepTo, ZData::RecordingMode::Enum mode,
                                          double stopTime)
{
    if (!IsMeasurementAvailable())
        return;
    SetRecordingMode(mode);
    // The flag must cover the whole change from PreStart to keeping. There is no return between
    // raising and lowering it, and an early exit added here would have to lower it too.
    SetSwitchingFromPreStart(true);
    if (ZDataSet* set = GetCollectingDataSet())
    {
        // Only the start is fitted to the sampling interval; keepTo is passed on unchanged.
        const double start = SnapToSampleGrid(keepFrom, mMeasurement->GetRegularTimeInterval());
        set->StartKeepingAllData(start, keepTo);
        if (stopTime != ZData::MaxTimeValue)
        {
            set->SetStopTime(stopTime);
            SetStopTimeSet(!mMeasurement->IsDataSuppressed());
        }
    }
    SetSwitchingFromPreStart(false);
}

unsigned int ZSensorMeasurement::KeepCurrentDataValue(unsigned int index, ZDataValue& value)
{
    // The result is a DataError code in an unsigned int. Keeping single values is refused outside
    // Manual mode, and without a collecting set there is no preview to keep.
    if (GetRecordingMode() != ZData::RecordingMode::Manual)
        return ZData::DataError::InvalidOperation;
    ZDataSet* set = GetCollectingDataSet();
    if (set == nullptr)
        return ZData::DataError::UnitializedStorage;
    return set->KeepCurrentPreviewValue(index, value);
}

void ZSensorMeasurement::StopCollectingData(double stopTime)
{
    // During a replay the whole stop is skipped, the base's part included.
    if (IsReplaying())
        return;
    if (ZDataSet* set = GetCollectingDataSet())
    {
        const ZData::RecordingMode::Enum mode = GetRecordingMode();
        // The flag is raised only for these two modes but lowered below in any case, so it cannot
        // stay set after the stop.
        if (mode == ZData::RecordingMode::Manual || mode == ZData::RecordingMode::PreStart)
            SetSwitchingFromPreStart(true);
        set->SetCollectingData(false);
        set->SetUpdatingData(false);
        // The provider is disconnected before the previews are deleted and the empty segments
        // trimmed, so no new values come in behind the cleanup.
        set->DisconnectFromProvider();
        set->SetTimeZeroOffset(0.0);
        set->DeleteAllPreviewData();
        set->DeleteTrailingEmptySegments();
        set->StopDoubleBuffering();
        set->SetStopTime(stopTime);
        // With the collecting set cleared, a second stop skips this block and only calls the base.
        SetCollectingDataSet(nullptr);
        SetSwitchingFromPreStart(false);
    }
    ZDataMeasurement::StopCollectingData(stopTime);
}

void ZSensorMeasurement::StartCollectingRemoteData(const ExperimentUID& setID,
                                                   ZData::DataParameter::DataGroup::Enum group,
                                                   unsigned int number, ZData::RecordingMode::Enum mode)
{
    // Data from a remote source needs no available measurement, no provider and no stop time. On
    // an unbound source the storages are made with type Undefined, period 0.0 and regular false.
    ZDataMeasurement::StartCollectingRemoteData(setID, group, number, mode);
    const auto setGroup = group == ZData::DataParameter::DataGroup::CalibrationRun ? group : GetDataGroup();
    ZDataSet* set = _CreateDataSet(setID, setGroup, number);
    SetCollectingDataSet(set);
    set->ResetFrameCounter();
    set->SetCollectingData(true);
    SetStopTimeSet(false);
    SetReceivedStopTime(false);
    if (TakesPreviews(mode))
        set->SetPreviewIntake(true);
}

void ZSensorMeasurement::StopCollectinRemoteData()
{
    // MaxTimeValue stands for no particular stop time, as in StartKeepingData.
    StopCollectingData(ZData::MaxTimeValue);
}

// --- Document ---

void ZSensorMeasurement::Save(QDomElement& element)
{
    ZDataMeasurement::Save(element);
    DomUtils::SetAttribute(element, "ChannelIDName", mChannelIDQualifier);
    DomUtils::WriteBool(element, "ShowChannelIDName", mShowChannelIDQualifier);
    DomUtils::WriteBool(element, "UserChangedOutputFormatMode", mUserChangedOutputFormatMode);
    DomUtils::WriteBool(element, "UserChangedDigitsCount", mUserChangedDigitsCount);
    // Without a binding there is no hardware name to differ from.
    if (mMeasurement != nullptr)
    {
        // Each attribute is written only when the name differs, so its absence means that the
        // names are equal or that nothing was bound.
        if (ZDataSource::GetLongName() != mMeasurement->GetName())
            DomUtils::WriteBool(element, "LongNameDiffers", true);
        if (ZDataSource::GetShortName() != mMeasurement->GetShortName())
            DomUtils::WriteBool(element, "ShortNameDiffers", true);
        if (ZDataSource::GetSymbolName() != mMeasurement->GetSymbol())
            DomUtils::WriteBool(element, "SymbolNameDiffers", true);
    }
    if (!mRealSensorMeasurementID.IsNull())
        DomUtils::SetAttribute(element, "RealSensorMeasurementID", mRealSensorMeasurementID.ToString());
}

void ZSensorMeasurement::Open(QDomElement& element)
{
    // The type and unit are noted before the base's Open can overwrite them; the checks at the end
    // compare against these values.
    const ZData::GenericMeasurementType::Enum genericType = ZDataSource::GetGenericMeasurementType();
    const ZData::UnitType::Enum baseUnit = ZDataSource::GetBaseUnit();
    ZDataMeasurement::Open(element);

    // Goes through the setter so that handlers hear of a new qualifier. A missing attribute reads
    // as an empty string and clears the qualifier.
    SetDataSourceNameQualifier(element.attribute("ChannelIDName"));
    DomUtils::ReadBool(element, "ShowChannelIDName", mShowChannelIDQualifier);
    // Where the document lacks the flag it is worked out from the hardware: any mode other than
    // fixed decimals counts as changed by the user.
    if (element.hasAttribute("UserChangedOutputFormatMode"))
        DomUtils::ReadBool(element, "UserChangedOutputFormatMode", mUserChangedOutputFormatMode);
    else if (mMeasurement != nullptr)
        mUserChangedOutputFormatMode =
            mMeasurement->GetOutputFormatMode() != ZNumberFormatter::FixedDecimalsMode;
    // Worked out in the same way from the opened digits count: a precision of 3 against 2 opened
    // digits sets the flag, 2 against 2 does not.
    if (element.hasAttribute("UserChangedDigitsCount"))
        DomUtils::ReadBool(element, "UserChangedDigitsCount", mUserChangedDigitsCount);
    else if (mMeasurement != nullptr)
        mUserChangedDigitsCount =
            mMeasurement->GetPrecision() !=
            static_cast<double>(ZDataSource::GetNumberFormatter().GetDisplayDigitsCount());
    if (element.hasAttribute("RealSensorMeasurementID"))
        mRealSensorMeasurementID = ExperimentUID(element.attribute("RealSensorMeasurementID"));

    const bool custom = IsUserDefinedCustomMeasurement();
    // A real sensor that is not user-defined keeps the type it had before opening; virtual and
    // custom measurements take the type from the document.
    if (ZDataSource::GetGenericMeasurementType() != genericType && !IsVirtual() && !custom)
        SetGenericMeasurementType(genericType);
    if (!custom)
        return;
    const ZData::UnitType::Enum openedUnit = ZDataSource::GetBaseUnit();
    if (openedUnit != baseUnit)
    {
        ZData::ZUnitChangedEventArgs args(baseUnit, openedUnit, false);
        RaiseBaseUnitChangedEvent(args);
    }
    Vorlan::ICalibration* calibration = mMeasurement->GetCalibration();
    if (calibration == nullptr)
        return;
    // The calibration has to follow what was opened, as it does in the custom setters. The type
    // goes first, then either the custom unit text or the unit type, never both.
    calibration->SetGenericMeasurementType(ZDataSource::GetGenericMeasurementType(),
                                           ZDataSource::GetCustomGenericMeasurementTypeString());
    const QString customUnit = ZDataSource::GetDefaultUnitString();
    if (openedUnit == ZData::UnitType::CustomUnit && HasCustomUnit())
        calibration->SetCustomCalibrationUnit(customUnit);
    else
        calibration->SetCalibrationUnitType(openedUnit);
}
