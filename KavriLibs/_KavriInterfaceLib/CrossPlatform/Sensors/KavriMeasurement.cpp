/*
 * Implements one measurement of a sensor: it is filled from a datasheet element, saved to and
 * restored from a document element, and passes incoming points on to subscribers. Calculation is
 * left to the macro it owns, while the sensor gives access to the interface, the channels and the
 * hardware. A constant's value may live in the macro, in the sensor's memory or in another
 * measurement's two-point calibration. The sensor has to be attached before the macro, and the
 * macro before calibrations or saved values are applied.
 */
#include "KavriMeasurement.h"
#include "DataSheet.h"
#include "DatasheetManager.h"
#include "DomUtils.h"
#include "IInterfaceChannel.h"
#include "KavriCalibrationData.h"
#include "KavriPolynomialOffsetCalibrationData.h"
#include "KavriDataQueue.h"
#include "ISensorHardware.h"
#include "KavriTriggerState.h"
#include "KavriMacroSimpleCal.h"
#include "KavriMeasurementMacro.h"
#include "KavriSensor.h"
#include "IDigitalAdapterHost.h"
#include "ZExperimentUIDManager.h"
#include "ZHWResourceInfo.h"
#include "ZLocaleSettings.h"
#include "_DomFlag.h"
#include <QDebug>
#include <QDomElement>
#include <cstring>

QString KavriMeasurement::sDefaultUnitsName;
QString KavriMeasurement::sEmptyCalibrationNameFormat;
// Shared by all measurement objects: the latest StartSampling sets it, and OnReceiveData reads it
// for each block instead of asking the hardware.
bool KavriMeasurement::sDataDeliverySuspended = false;

namespace
{
// Sensors that keep a constant in their own memory, reached over SPI.
constexpr int kSpiConstantSensorA = 236;
constexpr int kSpiConstantSensorB = 267;
// Each command byte is sent in a transfer of its own; the float follows in a second transfer,
// written after this command and read after the next one.
constexpr unsigned char kSpiWriteConstant = 0x33;
constexpr unsigned char kSpiReadConstant = 0x36;
// This sensor's constant goes through dedicated write and remove calls of the interface, and only
// for the measurement ID below.
constexpr int kSensorConstantSensorID = 2033;
constexpr int kSensorConstantMeasurementID = 102;
constexpr int kIntervalConstantSensorID = 23008;
constexpr int kWavelengthIndependentType = 91;
// The two-point calibration keeps its second point (input, calibrated value) in parameters 2 and 3.
constexpr int kPoint2Input = 2;
constexpr int kPoint2Output = 3;

QString LocalizedName(const QString& tag)
{
    return ZHWResourceInfo::Instance()->GetLocalizedSensorMeasurementName(tag);
}

// A text that starts with a question mark counts as missing, just like an empty one, so that
// another name can replace it.
bool NeedsFallback(const QString& text)
{
    return text.isEmpty() || text.startsWith(QLatin1Char('?'));
}

} // namespace

// Each new object draws a fresh experiment ID; the other constructor delegates here to get one
// too, and Open later replaces it with the saved ID.
KavriMeasurement::KavriMeasurement() : mEUID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID())
{
}

KavriMeasurement::KavriMeasurement(int measurementID, KavriSensor* sensor) : KavriMeasurement()
{
    mMeasurementID = measurementID;
    mSensor = sensor;
}

// Defined here, where KavriMeasurementMacro is a complete type, as deleting it through the
// unique_ptr requires.
KavriMeasurement::~KavriMeasurement() = default;

// Null for a measurement without a sensor, so callers test the result before they raise events or
// ask for state.
ISensorHardware* KavriMeasurement::GetHardware() const
{
    return mSensor != nullptr ? mSensor->GetHardware() : nullptr;
}

bool KavriMeasurement::HasConstantMacro() const
{
    return mMacro != nullptr && mMacro->GetKind() == KavriMacroKind::Constant;
}

void KavriMeasurement::SetMacro(std::unique_ptr<KavriMeasurementMacro> macro)
{
    // The previous macro is destroyed here, so pointers obtained from GetMacro earlier must not be
    // used again.
    mMacro = std::move(macro);
    if (mMacro == nullptr)
        return;
    // The new macro's queue is tied to this measurement and to the hardware's trigger state. The
    // sensor must already be set: with no hardware in reach the trigger state is left out, and
    // this method does not add it later.
    KavriDataQueue& queue = mMacro->DataQueue();
    queue.SetMeasurement(this);
    if (ISensorHardware* hardware = GetHardware())
        queue.SetTriggerState(&hardware->GetTriggerState());
}

QString KavriMeasurement::GetUniqueChannelIDString()
{
    return mSensor != nullptr ? mSensor->GetUniqueChannelIDString(this) : QString();
}

bool KavriMeasurement::IsUniqueChannelIDStringATitle()
{
    return mSensor != nullptr && mSensor->IsUniqueChannelIDStringATitle(this);
}

QString KavriMeasurement::GetMeasurementTypeName()
{
    if (mGenericType == ZData::GenericMeasurementType::Custom)
        return mCustomGenericTypeText;
    return ZHWResourceInfo::Instance()->GetLocalizedGenericMeasurementName(mGenericType);
}

void KavriMeasurement::SetName(const QString& name)
{
    // An unchanged name ends here, so handlers hear only of real changes. The event is raised on
    // the hardware, not on the measurement, and after the new name is stored; without hardware the
    // name changes silently.
    if (name == mName)
        return;
    mName = name;
    ISensorHardware* hardware = GetHardware();
    if (hardware != nullptr && hardware->MeasurementNameChanged.HasDelegates())
    {
        Vorlan::MeasurementEventArgs args(this);
        hardware->MeasurementNameChanged.Raise(*hardware, args);
    }
}

Vorlan::ISensor* KavriMeasurement::GetSensor()
{
    return mSensor;
}

// Returns true even when the list is empty, as it is for internal measurements that are not ISE,
// whose units BuildFromDatasheet does not load.
bool KavriMeasurement::GetSelectableUnitTypes(QList<ZData::UnitType::Enum>& units)
{
    units = mSelectableUnitTypes;
    return true;
}

ZData::IndependentVariableType::Enum KavriMeasurement::GetIndependentVariableType()
{
    return mIndependentGenericType == kWavelengthIndependentType ? ZData::IndependentVariableType::Wavelength
                                                                 : ZData::IndependentVariableType::Time;
}

bool KavriMeasurement::HasRegularTimeInterval()
{
    return mMacro != nullptr && mMacro->HasRegularTimeInterval();
}

double KavriMeasurement::GetRegularTimeInterval()
{
    if (mMacro == nullptr || mSensor == nullptr)
        return 0.0;
    // Measurement 0 of this sensor takes its interval from the sensor's first constant, whatever
    // the macro says about regularity; without constants the result is zero.
    if (mSensor->GetSensorID() == kIntervalConstantSensorID && mMeasurementID == 0)
    {
        const Vorlan::MeasurementCollection constants = mSensor->Constants();
        return constants.isEmpty() ? 0.0 : constants.front()->GetConstantValue();
    }
    // Zero stands for having no regular interval, so callers should not divide by the result
    // unchecked.
    return mMacro->HasRegularTimeInterval() ? mSensor->GetSamplePeriod(true) : 0.0;
}

// A start offset or any smoothing rules out a value on the interval, whatever the macro says. The
// offset is tested first, so it counts even without a macro, where the answer would otherwise be
// true.
bool KavriMeasurement::IsFirstValueOnInterval()
{
    if (mSensor != nullptr && mSensor->GetStartOffset() != 0.0)
        return false;
    if (mMacro == nullptr)
        return true;
    if (mMacro->GetSmoothingLength() > 0)
        return false;
    return mMacro->IsFirstValueOnInterval();
}

double KavriMeasurement::GetIndependentVariableDefaultAccuracy()
{
    // One hundredth of the sample period: a period of 0.5 gives 0.005.
    return mSensor != nullptr ? mSensor->GetSamplePeriod(true) / 100.0 : 0.0;
}

// True only when there is an interface and a valid channel, which lets SetConstantValue and
// GetConstantValue use both without further checks.
bool KavriMeasurement::IsSpiConstantSensor() const
{
    if (mSensor == nullptr || mSensor->GetInterface() == nullptr)
        return false;
    const int id = mSensor->GetSensorID();
    return (id == kSpiConstantSensorA || id == kSpiConstantSensorB) && FirstChannelIndex() >= 0;
}

int KavriMeasurement::FirstChannelIndex() const
{
    return mSensor != nullptr ? mSensor->GetFirstChannelNumber() : -1;
}

// The macro takes the value first, then the sensor's memory and the linked calibration follow
// where they apply. The sensor is notified last, so that listeners find all of them updated.
void KavriMeasurement::SetConstantValue(double value)
{
    if (mSensor == nullptr || mMacro == nullptr)
        return;
    mMacro->SetValue(value);
    Vorlan::IInterface* iface = mSensor->GetInterface();
    if (IsSpiConstantSensor())
    {
        const int channel = FirstChannelIndex();
        const unsigned char command = kSpiWriteConstant;
        iface->WriteSpiDataToSensor(channel, 1, &command);
        // The sensor receives a float while the macro keeps the double, so the two can differ
        // slightly: 0.1 is sent as about 0.1000000015.
        const float single = static_cast<float>(value);
        iface->WriteSpiDataToSensor(channel, sizeof(single), &single);
    }
    if (mSensor->GetSensorID() == kSensorConstantSensorID && iface != nullptr && FirstChannelIndex() >= 0 &&
        mMeasurementID == kSensorConstantMeasurementID)
        iface->WriteConstantValueToSensor(value);
    // Moves the linked measurement's second point so that output divided by input equals the
    // constant. With an output of 10 and a value of 2 the input becomes 5, and GetConstantValue
    // gets back 10 / 5 = 2. A zero value would divide by zero, so it leaves the calibration as it
    // was.
    if (value != 0.0 && mCalibrationMeasurementID != 0)
    {
        KavriMeasurement* calibrated = mSensor->FindMeasurement(mCalibrationMeasurementID);
        if (calibrated != nullptr && calibrated->GetMacro() != nullptr)
            calibrated->GetMacro()->SetParameter(kPoint2Input,
                                                 calibrated->GetMacro()->GetParameter(kPoint2Output) / value);
    }
    mSensor->NotifyConstantMeasurementChanged(this);
}

double KavriMeasurement::GetConstantValue()
{
    if (mSensor == nullptr || mMacro == nullptr)
        return 0.0;
    if (IsSpiConstantSensor())
    {
        // A failed transfer leaves the bytes undefined: the macro's value stands then.
        Vorlan::IInterface* iface = mSensor->GetInterface();
        const int channel = FirstChannelIndex();
        const unsigned char command = kSpiReadConstant;
        float single = 0.0f;
        // The read is attempted only after the command was accepted; if either transfer fails, the
        // result comes from the macro instead.
        if (iface->WriteSpiDataToSensor(channel, 1, &command) &&
            iface->ReadSpiDataFromSensor(channel, sizeof(single), &single))
            return single;
        qDebug() << "KavriMeasurement::GetConstantValue: reading the constant from the sensor failed";
        return mMacro->GetValue();
    }
    // With a linked calibration the constant is derived from that calibration's second point and
    // not from the macro, so a recalibration of the other measurement shows up here at once.
    if (mCalibrationMeasurementID == 0)
        return mMacro->GetValue();
    KavriMeasurement* calibrated = mSensor->FindMeasurement(mCalibrationMeasurementID);
    if (calibrated == nullptr || calibrated->GetMacro() == nullptr)
        return 0.0;
    const double input = calibrated->GetMacro()->GetParameter(kPoint2Input);
    // An input of zero has no usable ratio and yields 0.0 instead of a division by zero.
    return input == 0.0 ? 0.0 : calibrated->GetMacro()->GetParameter(kPoint2Output) / input;
}

// Goes back to the datasheet's constant. When the catalogue lacks the sensor or the measurement,
// the macro keeps its present value, but the constant held through the interface is still removed.
void KavriMeasurement::RestoreConstantValue()
{
    if (mSensor == nullptr)
        return;
    if (mMacro != nullptr)
    {
        QDomElement sensor;
        if (DatasheetManager::instance()->GetDatasheet(mSensor->GetSensorID(), sensor))
        {
            QDomElement element = DataSheet::FindMeasurement(sensor, mMeasurementID);
            if (!element.isNull())
                mMacro->RestoreConstant(element);
        }
    }
    Vorlan::IInterface* iface = mSensor->GetInterface();
    if (mSensor->GetSensorID() == kSensorConstantSensorID && iface != nullptr && FirstChannelIndex() >= 0 &&
        mMeasurementID == kSensorConstantMeasurementID)
        iface->RemoveConstantValueFromSensor();
}

// The outputs are filled in even when the result is false. Names and values come from alternating
// parts of one datasheet attribute, so equal indexes belong together.
bool KavriMeasurement::GetConstantValues(QStringList& names, QList<double>& values, bool& hasCustom)
{
    names = mConstantValueNames;
    values = mConstantValues;
    hasCustom = mHasCustom;
    return !mConstantValues.isEmpty();
}

bool KavriMeasurement::IsConstantEditable()
{
    ISensorHardware* hardware = GetHardware();
    if (hardware == nullptr || mSensor == nullptr)
        return true;
    // Passing true asks for a listed host, which is made if there is none, so this query can add
    // an interface to the manager.
    IDigitalAdapterHost* digital = hardware->GetDigitalAdapterHost(true);
    const Vorlan::InterfaceChannelCollection channels = mSensor->GetInputChannels();
    if (digital == nullptr || channels.isEmpty())
        return true;
    Vorlan::ISensor* adapter = digital->GetDigitalAdapterForSensor(channels.front());
    // Only a photogate-spacing constant on a four-input photogate adapter is locked. A missing
    // host, channel or adapter leaves it editable, and only the sensor's first input channel is
    // examined.
    if (adapter == nullptr || !mPhotogateSpacing)
        return true;
    const int id = adapter->GetSensorID();
    return !IDigitalAdapterHost::IsFourPortGate(id);
}

bool KavriMeasurement::SetSmoothing(int count)
{
    return mMacro != nullptr && mMacro->SetSmoothing(count);
}

int KavriMeasurement::GetVantixMeasType()
{
    return mMacro != nullptr ? mMacro->GetVantixMeasType() : -1;
}

// While sampling runs, the macro's current value is returned and the sensor is not asked for a
// separate reading; otherwise the sensor does the read.
double KavriMeasurement::ReadOneValue()
{
    ISensorHardware* hardware = GetHardware();
    if (hardware != nullptr && hardware->IsSampling())
        return mMacro != nullptr ? mMacro->GetValue() : 0.0;
    return mSensor != nullptr ? mSensor->ReadOneValue(this) : 0.0;
}

Vorlan::IMeasurement* KavriMeasurement::GetInputMeasurement()
{
    // Only the first input counts, even if the macro has several; its owner is the measurement
    // that feeds this one.
    if (mMacro == nullptr || mMacro->Inputs().empty() || mMacro->Inputs().front() == nullptr)
        return nullptr;
    return mMacro->Inputs().front()->GetOwner();
}

void KavriMeasurement::SetHasRegularTimeInterval(bool regular)
{
    if (mMacro != nullptr)
        mMacro->SetHasRegularTimeInterval(regular);
}

// The new flag and colour are read from the members, so a caller must remember the old values,
// store the new ones and only then call this.
void KavriMeasurement::RaisePreferredColorChanged(bool oldHasColor, ZColor oldColor)
{
    if (!PreferredColorChanged.HasDelegates())
        return;
    Vorlan::MeasurementPreferredColorChangedEventArgs args(this, oldHasColor, mHasPreferredColor, oldColor,
                                                           mPreferredColor);
    PreferredColorChanged.Raise(*this, args);
}

void KavriMeasurement::SetHasColorPreference(bool hasColor)
{
    const bool old = mHasPreferredColor;
    mHasPreferredColor = hasColor;
    RaisePreferredColorChanged(old, mPreferredColor);
}

void KavriMeasurement::SetPreferredColor(ZColor color)
{
    const ZColor old = mPreferredColor;
    mPreferredColor = color;
    RaisePreferredColorChanged(mHasPreferredColor, old);
}

// Stores both parts before raising a single event, so handlers never see a half-changed pair; the
// two separate setters would raise one event each.
void KavriMeasurement::SetPreferredColorPreference(bool hasColor, ZColor color)
{
    const bool oldHas = mHasPreferredColor;
    const ZColor old = mPreferredColor;
    mHasPreferredColor = hasColor;
    mPreferredColor = color;
    RaisePreferredColorChanged(oldHas, old);
}

int KavriMeasurement::GetRangeSettingsIndex()
{
    // The match is by exact double equality: with values 10, 20 and 40, a constant of 20 gives 1
    // and a constant of 21 gives -1.
    return mIsRange ? mConstantValues.indexOf(GetConstantValue()) : -1;
}

void KavriMeasurement::NotifyRangeSettingsChanged(KavriMeasurement* constant, int index, double)
{
    // Reacts only to the constant named in the datasheet's digit-count setting; a negative stored
    // ID means there is none. An index outside the counts, such as -1 for a value that is not in
    // the list, keeps the present precision.
    if (constant == nullptr || mRangeSettingMeasurementID < 0 ||
        mRangeSettingMeasurementID != constant->GetMeasurementID() || index < 0 ||
        index >= mRangeDigitCounts.size())
        return;
    // With counts 2, 1 and 0, index 1 sets the precision to 1. It is stored before the listener
    // check, so it takes effect even when nobody is subscribed.
    mPrecision = mRangeDigitCounts[index];
    if (!NumFmtDigitsCountChanged.HasDelegates())
        return;
    Vorlan::MeasurementNumFmtDigitsCountChangedEventArgs args(this, mOutputFormatMode, mPrecision);
    NumFmtDigitsCountChanged.Raise(*this, args);
}

void KavriMeasurement::SetDataQueueSize(int size, bool fast)
{
    if (mMacro != nullptr)
        mMacro->SetDataQueueSize(size, fast);
}

void KavriMeasurement::OnTrigger()
{
    if (mMacro != nullptr)
        mMacro->DataQueue().OnTrigger();
}

// Takes a snapshot of the hardware's suspension state; a later change reaches OnReceiveData only
// through another StartSampling. Without hardware, delivery counts as not suspended.
bool KavriMeasurement::StartSampling()
{
    ISensorHardware* hardware = GetHardware();
    sDataDeliverySuspended = hardware != nullptr && hardware->IsDataDeliverySuspended();
    return true;
}

void KavriMeasurement::OnReceiveData(ZPointEx<double>* points, int count)
{
    // One blocking condition is enough to drop the block for good, since nothing is queued here
    // for later delivery.
    if (mInternal || !mValid || sDataDeliverySuspended || mDataStreamDisabled || mDataSuppressed ||
        !NewData.HasDelegates())
        return;
    Vorlan::ZNewDataEventArgs args(points, count);
    NewData.Raise(*this, args);
}

namespace
{
// The result is the name's position plus one: "RMSLinear" at index 2 gives 3. The table's order is
// therefore tied to the numbering of ConstantType, and the loop limit has to follow the table's
// size. Unknown or empty text gives None.
int ConstantTypeFromText(const QString& text)
{
    static const char* const kNames[] = {"SpeedOfSound", "Declination", "RMSLinear", "RMSResolution",
                                         "TDSConst"};
    for (int i = 0; i < 5; ++i)
        if (text == QLatin1String(kNames[i]))
            return i + 1;
    return KavriMeasurement::ConstantType::None;
}
} // namespace

// Expects a fresh object with its sensor attached, as the value and digit lists are appended to.
// The order matters: the ID is set before the macro is built, the macro exists before calibrations
// are attached, and the ordinal is read before the names are completed.
bool KavriMeasurement::BuildFromDatasheet(QDomElement& measurement)
{
    DatasheetManager* catalogue = DatasheetManager::instance();
    ZHWResourceInfo* strings = ZHWResourceInfo::Instance();
    const QDomElement sensorElement = measurement.parentNode().toElement();
    const QString symbolTag = measurement.attribute("SymbolTag");
    const QString shortNameTag = measurement.attribute("ShortNameTag");
    mMeasurementID = measurement.attribute("ID").toInt();
    mName = LocalizedName(measurement.attribute("NameTag"));
    if (NeedsFallback(mName) && !sensorElement.attribute("Name").isEmpty())
        mName = measurement.attribute("Name");
    mShortName = LocalizedName(shortNameTag);
    if (NeedsFallback(mShortName) && !sensorElement.attribute("ShortName").isEmpty())
        mShortName = measurement.attribute("ShortName");
    // The copy is made while the name may still hold its placeholder, which is then replaced in
    // both texts further down.
    if (mShortName.isEmpty())
        mShortName = mName;
    if (!symbolTag.isEmpty())
        mSymbol = strings->GetLocalizedMeasurementSymbolName(symbolTag);
    mDescription = strings->GetLocalizedDescription(measurement.attribute("Description"));
    const QString measType = measurement.attribute("MeasType");
    const QString indMeasType = measurement.attribute("IndMeasType");
    mIndependentUnitType = catalogue->GetUnitTypeFromUnitTag(measurement.attribute("IndUnitType", "s"));
    mUnitType = catalogue->GetUnitTypeFromUnitTag(measurement.attribute("UnitType"));
    // These three flags keep their present value when the attribute is absent, unlike the ones
    // below, which are assigned either way.
    if (measurement.hasAttribute("IsISE"))
        mIsISE = Flag(measurement, "IsISE");
    if (measurement.hasAttribute("IsDefaultMeas"))
        mIsDefault = Flag(measurement, "IsDefaultMeas");
    if (measurement.hasAttribute("IsPreferredMeas"))
        mIsPreferred = Flag(measurement, "IsPreferredMeas");
    mInternal = Flag(measurement, "Internal") || Flag(measurement, "InternalUnit");
    mEnabled = Flag(measurement, "Visible");
    mConstantHidden = Flag(measurement, "Hidden");
    mPhotogateSpacing = Flag(measurement, "IsPhotogateSpacing");
    mStoreValueOnSensor = Flag(measurement, "StoreValueOnSensor");
    mOffsetZero = Flag(measurement, "OffsetZero");
    mOrdinal = measurement.attribute("Ordinal").toInt();

    SetMacro(KavriMeasurementMacro::BuildMacroFromDatasheet(measurement, this));
    mMacro->SetCanChangeSign(Flag(measurement, "CanChangeSign"));
    if (mOffsetZero)
        mMacro->SetZeroCalibration(std::make_unique<KavriCalibrationData>(1.0, 0.0));
    // "Polynomial:3" creates a polynomial set whose independent macro ID is 3, while "Polynomial"
    // without a number matches no branch. The size is tested before the first part is read because
    // an empty attribute gives an empty list.
    const QStringList calType = measurement.attribute("UserCalType").split(':', Qt::SkipEmptyParts);
    if (calType.size() >= 2 && calType[0] == QLatin1String("Polynomial"))
    {
        auto polynomial = std::make_unique<KavriPolynomialOffsetCalibrationData>(mMacro.get());
        polynomial->SetIndependentMacroID(calType[1].toInt());
        mMacro->SetPolynomialCalibration(std::move(polynomial));
    }
    else if (!calType.isEmpty() && calType[0] == QLatin1String("Ysi"))
        mYsiCalibration = true;
    else if (!calType.isEmpty() && calType[0] == QLatin1String("Constant"))
        mConstantCalibration = true;

    // With ordinal 2, "Gate %1" becomes "Gate 2"; texts without the placeholder stay as they are.
    const QString ordinal = QString::number(mOrdinal);
    mName.replace(QLatin1String("%1"), ordinal);
    mShortName.replace(QLatin1String("%1"), ordinal);
    mSymbol.replace(QLatin1String("%1"), ordinal);
    // An internal ISE measurement gets its units as well, because Open can make it non-internal
    // later from the saved state.
    if (!mInternal || mIsISE)
    {
        QVector<ZData::UnitType::Enum> selectable;
        catalogue->GetSelectableUnitTypesFromUnitTag(
            measurement.attribute("UnitType"), measurement.attribute("UnitGroup"), selectable, mDefaultUnit);
        mSelectableUnitTypes = selectable.toList();
    }
    // Comes after the unit lookup above, which is also handed the default unit, so that an
    // explicit attribute has the last word.
    if (measurement.hasAttribute("DefaultUnit"))
        mDefaultUnit = catalogue->GetUnitTypeFromUnitTag(measurement.attribute("DefaultUnit"));
    // Records the points the macro was built with as the standard ones, before saved or user
    // values can alter them.
    if (KavriMacroSimpleCal* cal = SimpleCalibration())
    {
        double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
        cal->GetCalibrationPoint1(x1, y1);
        cal->GetCalibrationPoint2(x2, y2);
        cal->SetStandardCalibrationPoints(x1, y1, x2, y2);
    }
    mMinimum = measurement.attribute("Minimum").toDouble();
    mMaximum = measurement.attribute("Maximum").toDouble();
    // Without typical limits of its own the measurement uses the full range, so the minimum and
    // maximum have to be read first.
    mTypicalMin =
        measurement.hasAttribute("TypicalMin") ? measurement.attribute("TypicalMin").toDouble() : mMinimum;
    mTypicalMax =
        measurement.hasAttribute("TypicalMax") ? measurement.attribute("TypicalMax").toDouble() : mMaximum;

    const QString values = measurement.attribute("Values");
    if (!values.isEmpty())
    {
        // Name tags and numbers alternate: "Low:10:High:20" gives the tags Low and High, which are
        // localized, and the values 10 and 20.
        const QStringList parts = values.split(':');
        for (int i = 0; i < parts.size(); ++i)
        {
            if (i % 2 == 0)
                mConstantValueNames.append(LocalizedName(parts[i]));
            else
                mConstantValues.append(parts[i].toDouble());
        }
    }
    const QString digits = measurement.attribute("RangeSettingsDigitsCounts");
    if (!digits.isEmpty())
    {
        // "7|2:1:0" means that measurement 7 selects the range and that its choices use 2, 1 and 0
        // digits in that order. Text without exactly one bar is ignored.
        const QStringList parts = digits.split('|');
        if (parts.size() == 2)
        {
            mRangeSettingMeasurementID = parts[0].toInt();
            for (const QString& count : parts[1].split(':'))
                mRangeDigitCounts.append(count.toInt());
        }
    }
    mHasCustom = Flag(measurement, "HasCustom");
    if (mHasCustom && measurement.hasAttribute("CustomNameTag"))
        mCustomName = LocalizedName(measurement.attribute("CustomNameTag"));
    mIsRange = Flag(measurement, "IsRange");
    mConstantType = ConstantTypeFromText(measurement.attribute("ConstType"));
    mCalibrationMeasurementID = measurement.attribute("CalibrationID").toInt();
    if (!measurement.attribute("OutputFormatMode").isEmpty())
        mOutputFormatMode = measurement.attribute("OutputFormatMode").toInt();
    if (!measurement.attribute("Precision").isEmpty())
        mPrecision = measurement.attribute("Precision").toInt();
    mAccuracy = measurement.attribute("Accuracy").toDouble();
    if (!measType.isEmpty())
        mGenericType = static_cast<ZData::GenericMeasurementType::Enum>(
            catalogue->GetGenericMeasurementTypeFromTag(measType));
    if (!indMeasType.isEmpty())
        mIndependentGenericType = catalogue->GetGenericMeasurementTypeFromTag(indMeasType);
    if (measurement.hasAttribute("PreferredColor"))
    {
        mHasPreferredColor = true;
        bool ok = false;
        // Base 0 lets the prefix decide, so "0xFF" and "255" give the same number. Unreadable text
        // yields a default colour, yet the preference flag stays set.
        const uint color = measurement.attribute("PreferredColor").toUInt(&ok, 0);
        mPreferredColor = ok ? ZColor(color) : ZColor();
    }
    return true;
}

bool KavriMeasurement::Save(QDomElement& element)
{
    element.setAttribute("ID", mMeasurementID);
    element.setAttribute("Name", mName);
    element.setAttribute("EUID", mEUID.ToString());
    // Bit 0 means not internal and bit 1 means the data stream is enabled: a non-internal
    // measurement gives 3 with its stream on and 1 with it off. Open decodes the same two bits, so
    // both places must change together.
    if (mIsISE)
        element.setAttribute("ConfiguredISEState", (mInternal ? 0 : 1) + (IsDataStreamEnabled() ? 2 : 0));
    // Seventeen significant digits are enough to read back the identical double. A value marked as
    // stored on the sensor is left out here and skipped by Open.
    if (!mStoreValueOnSensor && HasConstantMacro())
        element.setAttribute("Value", QString::number(GetConstantValue(), 'g', 17));
    if (mMacro != nullptr && mMacro->CanChangeSign() && mMacro->GetChangeSign())
        DomUtils::WriteBool(element, "ChangeSign", true);
    if (KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration())
        set->SaveCals(element);
    return true;
}

// Applies saved state to a measurement already built from its datasheet; parts whose macro, ISE
// flag or polynomial set is missing are skipped.
bool KavriMeasurement::Open(QDomElement& element)
{
    mEUID = ExperimentUID::FromString(element.attribute("EUID"));
    // The saved name replaces the localized one only if the locale settings ask for it. It is
    // assigned directly, so no name-changed event is raised.
    if (ZLocaleSettings::sLocaleSettingsInstance.ReadSavedSensorMeasurementNamesFromFile() &&
        element.hasAttribute("Name"))
        mName = element.attribute("Name");
    if (mIsISE && element.hasAttribute("ConfiguredISEState"))
    {
        const int state = element.attribute("ConfiguredISEState").toInt();
        mInternal = (state & 1) == 0;
        SetDataStreamDisabled((state & 2) == 0);
    }
    // Going through SetConstantValue also updates a linked calibration and notifies the sensor,
    // just as an edit would.
    if (!mStoreValueOnSensor && HasConstantMacro() && element.hasAttribute("Value"))
        SetConstantValue(element.attribute("Value").toDouble());
    bool changeSign = false;
    if (mMacro != nullptr && mMacro->CanChangeSign() && DomUtils::ReadBool(element, "ChangeSign", changeSign))
        mMacro->SetChangeSign(changeSign);
    // A document without the calibration element leaves the datasheet's polynomial set untouched.
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    if (set != nullptr &&
        !element.firstChildElement(QLatin1String(KavriPolynomialOffsetCalibrationData::kElementName))
             .isNull())
        set->OpenCals(element);
    return true;
}
