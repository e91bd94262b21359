/*
 * Applies sensor-specific behaviour on top of a sensor's measurements and their macros: zeroing,
 * sign, gain, rotary scaling, timing, custom timers, channel assignment and the SPI exchange with
 * optical oxygen sensors. Setters typically store a value in a member and then push it into a
 * macro found through mMacroManager, so the macros must already be built for a setting to reach
 * the data. Changes to which measurements are visible are announced through events on mHardware,
 * and a sensor without hardware changes silently. Channel lookups go through HeldChannels, which
 * takes the first held channel as the sensor's main one.
 */
#include "DatasheetManager.h"
#include "IHardwareClock.h"
#include "ISensorHardware.h"
#include "KavriInterface.h"
#include "KavriInterfaceChannel.h"
#include "KavriMacroCustomTimer.h"
#include "KavriMacroSelect.h"
#include "KavriMacroSimpleCal.h"
#include "KavriSensor.h"
#include "IDigitalAdapterHost.h"
#include "ZHWResourceInfo.h"
#include "ZSystemUtility.h"
#include "VorlanTypes.h"
#include "_GainCodes.h"
#include <QDebug>
#include <QDomElement>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace
{
// Sensors whose zero reading needs time to settle between single readings.
constexpr int kSlowZeroSensors[] = {1130, 2048, 21130, 23012};
// Applied after each of the two zero readings, so a listed sensor adds 200 ms to a zero.
constexpr unsigned int kZeroSettleMs = 100;

// Codes whose raw reading the measurement names tag; others read at x1.
constexpr int kTaggedGainCodes = 3;
constexpr int kSmallSerialGainChannel = 2;

// Rotary sensors: resolution in counts per turn and travel per full rotation.
constexpr int kWirelessRotarySensorID = 2047;
constexpr int kRotarySensorID = 1131;
constexpr int kRotaryDigitalSensorID = 21131;
constexpr int kRotaryProbeSensorID = 23013;
constexpr int kDefaultResolution = 360;
constexpr double kDegreesPerTurn = 360.0;
constexpr double kDefaultRotationDistance = 0.15;
constexpr int kAngleMeasurementID = 11;
constexpr int kPositionMeasurementID = 7;
// Pairs of scale type and distance per rotation. GetCurrentLinearScaleType searches by the
// distance, so two entries with equal distances would both report the first type.
const KavriSensor::LinearScale kBuiltInLinearScales[] = {{0, 0.0789}, {1, 0.03},  {2, 0.09},
                                                         {3, 0.15},   {4, 0.175}, {5, 0.0}};

// Timing configurations: the measurement kinds of the mask.
constexpr int kTimingKindTime = 1;
constexpr int kTimingKindSpeed = 2;
constexpr int kTimingKindAcceleration = 4;
// Width of the int that holds a timing mask; type numbers are wrapped to this range before they
// are used as a shift.
constexpr int kTimingTypeBits = 32;

// Optical dissolved-oxygen sensors.
constexpr int kODOSensorA = 236;
constexpr int kODOSensorB = 267;
constexpr int kODOCoefficientBytes = 21;
// Each byte takes two hex digits, so 21 bytes arrive as 42 characters.
constexpr int kODOCoefficientHexDigits = 2 * kODOCoefficientBytes;
constexpr int kODOBlockBytes = 25;
constexpr int kODOSerialOffset = 16;
// 25 - 16 = 9 characters: two for the year, one month letter and six serial digits.
constexpr int kODOSerialTextBytes = kODOBlockBytes - kODOSerialOffset;
// 207 is 0xCF, whose high nibble is 12, the last index into kODOMonthLetters. A larger byte would
// index past the letters.
constexpr int kODOMaxMonthByte = 207;
constexpr int kODOMaxYear = 99;
constexpr int kODOMaxSerial = 999999;
constexpr char kODOMonthLetters[] = "0ABCDEFGHJKLM";
constexpr unsigned char kODOLoadCoefficients = '4';
constexpr unsigned char kODOCommandHeader = 0x37;
constexpr int kODOMaxData = 32;
constexpr int kODOResponseHeaderBytes = 3;
constexpr int kODOAcceptedResponse = 1;

// The three Raise helpers do nothing without hardware, so callers can announce a change without
// testing the pointer first. The event arguments live on the stack and end with the call.
void RaiseRemoved(ISensorHardware* hardware, KavriMeasurement* m, bool keep)
{
    if (hardware != nullptr)
    {
        Vorlan::MeasurementRemovedEventArgs args(m, keep);
        hardware->MeasurementRemoved.Raise(*hardware, args);
    }
}

void RaiseAdded(ISensorHardware* hardware, KavriMeasurement* m, bool keep)
{
    if (hardware != nullptr)
    {
        Vorlan::MeasurementAddedEventArgs args(m, keep);
        hardware->MeasurementAdded.Raise(*hardware, args);
    }
}

void RaiseRestored(ISensorHardware* hardware, KavriMeasurement* m)
{
    if (hardware != nullptr)
    {
        Vorlan::MeasurementEventArgs args(m);
        hardware->MeasurementRestored.Raise(*hardware, args);
    }
}

bool ManagerIsSampling(ISensorHardware* hardware)
{
    return hardware != nullptr && hardware->IsSampling();
}

// Prefers the hardware's own clock for the delay and falls back to sleeping the thread when the
// sensor has no hardware.
void Settle(ISensorHardware* hardware)
{
    if (hardware != nullptr)
        hardware->Clock().DelayMs(kZeroSettleMs);
    else
        ZSystemUtility::SleepMilliseconds(kZeroSettleMs);
}

// Hands the manager plain pointers while the vector keeps ownership. It has to run again whenever
// a measurement is added or erased, otherwise the macro list would be out of step with
// mMeasurements.
bool RebuildMacros(KavriMacroManager& manager, const std::vector<std::unique_ptr<KavriMeasurement>>& all)
{
    KavriMeasurementVector measurements;
    for (const auto& m : all)
        measurements.push_back(m.get());
    return manager.BuildMacroList(measurements);
}

// The interface's channels that hold the sensor, in channel order.
std::vector<KavriInterfaceChannel*> HeldChannels(const KavriSensor* sensor, const KavriInterface* iface)
{
    // Stays empty for a null interface. A non-empty result therefore also proves that the
    // interface pointer is valid, and callers rely on this when they use mInterface after testing
    // only the list.
    std::vector<KavriInterfaceChannel*> out;
    if (iface != nullptr)
        for (KavriInterfaceChannel* channel : iface->GetChannels())
            if (channel != nullptr && channel->GetKavriSensor() == sensor)
                out.push_back(channel);
    return out;
}

// Gives the zero-based place in the hardware's list of unconnected sensors, or -1 when the sensor
// is not listed or has no hardware. The const_cast is there only so that the pointer can be
// compared with the list's non-const entries.
int UnconnectedPosition(const KavriSensor* sensor)
{
    ISensorHardware* hardware = sensor->GetHardware();
    if (hardware == nullptr)
        return -1;
    return hardware->GetUnconnectedSensors().indexOf(const_cast<KavriSensor*>(sensor));
}

// Returns a single bit to be tested against a measurement mask. Speed and Velocity share a bit,
// and an unknown type gives 0, which matches no mask.
int TimingKind(const QString& type)
{
    if (type == QLatin1String("Time"))
        return kTimingKindTime;
    if (type == QLatin1String("Speed") || type == QLatin1String("Velocity"))
        return kTimingKindSpeed;
    if (type == QLatin1String("Acceleration"))
        return kTimingKindAcceleration;
    return 0;
}

// Codes 0 to 2 give their own gain as text. Code 3, which a Velka interface adds to the gain list,
// falls back to the text of kGains[0].
QString GainSuffix(int code)
{
    return code >= 0 && code < kTaggedGainCodes ? QString::number(kGains[code]) : QString::number(kGains[0]);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Logs the message, stores the error and returns false, so that a caller can leave with a single
// return statement.
bool Fails(Vorlan::ODOCapCoeffErrorCode::Enum& code, Vorlan::ODOCapCoeffErrorCode::Enum result,
           const QString& message)
{
    qDebug().noquote() << message;
    code = result;
    return false;
}

bool ODOFails(const QString& message)
{
    qDebug().noquote() << message;
    return false;
}
} // namespace

// Runs up to three zeroing steps in order: a hardware tare, a zero taken by restarting the macros,
// and an offset zero from fresh readings. Which of them run depends on the sensor's flags. Without
// measurements it returns at once, because front() on an empty vector is undefined.
void KavriSensor::ZeroSensor()
{
    if (mInterface == nullptr || mMeasurements.empty())
        return;
    KavriMeasurement* first = mMeasurements.front().get();
    const std::vector<KavriInterfaceChannel*> channels = HeldChannels(this, mInterface);
    if (mSupportsTareCommand && !channels.empty())
        mInterface->TareSensor(channels.front()->GetChannelID());
    if (mZeroOnRead)
    {
        // The reset has to happen while zero-on-start is forced on. The saved flag is put back
        // right after, so the user's own setting survives the zero.
        mInterface->ReadOneValue(first);
        const bool saved = mMacroManager.GetZeroOnStart();
        mMacroManager.SetZeroOnStart(true);
        mMacroManager.Reset();
        mMacroManager.SetZeroOnStart(saved);
    }
    if (!mHasOffsetZeroMeasurement)
        return;
    // During sampling the macros are zeroed as they stand, because the sequence below resets them
    // and takes its own single readings.
    if (ManagerIsSampling(mHardware))
    {
        mMacroManager.ZeroMacros();
        return;
    }
    const bool slow = std::find(std::begin(kSlowZeroSensors), std::end(kSlowZeroSensors), mSensorID) !=
                      std::end(kSlowZeroSensors);
    // The macros run in one-shot mode for two readings. ZeroMacros comes after the second reading
    // and before the closing reset, so it works from that reading, and one-shot mode is switched
    // off again last.
    mMacroManager.Reset();
    mMacroManager.SetOneShotMode(true);
    mInterface->ReadOneValue(first);
    if (slow)
        Settle(mHardware);
    mInterface->ReadOneValue(first);
    if (slow)
        Settle(mHardware);
    mMacroManager.ZeroMacros();
    mMacroManager.Reset();
    mMacroManager.SetOneShotMode(false);
    mSampleCounter = 0;
}

void KavriSensor::UnzeroSensor()
{
    mMacroManager.UnzeroMacros();
}

bool KavriSensor::HasChangeSign() const
{
    for (const auto& m : mMeasurements)
        if (m->GetMacro() != nullptr && m->GetMacro()->CanChangeSign())
            return true;
    return false;
}

// Macros that cannot change sign are passed over, so a sensor with mixed measurements flips only
// those that support it.
void KavriSensor::SetChangeSign(bool changeSign)
{
    for (const auto& m : mMeasurements)
        if (m->GetMacro() != nullptr && m->GetMacro()->CanChangeSign())
            m->GetMacro()->SetChangeSign(changeSign);
}

// One flipped macro is enough for true, even when the others are not flipped.
bool KavriSensor::GetChangeSign() const
{
    for (const auto& m : mMeasurements)
        if (m->GetMacro() != nullptr && m->GetMacro()->GetChangeSign())
            return true;
    return false;
}

// The default resolution is only stored here and not pushed to a macro, unlike the rotation
// distance, which SetLinearScaleSettings sends on through SetRotationDistance.
void KavriSensor::SetSpecialSettings()
{
    SetGainSettingsForSensor();
    if (mSensorID == kRotaryProbeSensorID || mSensorID == kRotaryDigitalSensorID)
    {
        mHasResolutionSetting = true;
        mResolution = kDefaultResolution;
    }
    SetLinearScaleSettings();
}

void KavriSensor::SetGainSettingsForSensor()
{
    // Cleared first so that a repeated call does not pile up entries. On a Trio interface the list
    // stays empty if the sensor holds no channel or the channel has no gain choice.
    mGainList.clear();
    if (mInterface != nullptr && mInterface->GetType() == ZData::InterfaceType::Trio)
    {
        KavriInterfaceChannel* channel = mInterface->GetSensorChannel(this);
        if (channel == nullptr)
            return;
        // This channel offers a single gain, so the code is forced to 0 whatever was chosen
        // before.
        if (channel->GetChannelID() == kSmallSerialGainChannel)
        {
            mHasGainSettings = true;
            mMaxGain = kGains[0];
            mGainList = {kGains[0]};
            mGainCode = 0;
        }
        else if (channel->GetChannelType() == Vorlan::ChannelType::VexoAnalog)
        {
            mHasGainSettings = true;
            mMaxGain = kGains[1];
            mGainList = {kGains[0], kGains[1]};
            // Two gains leave only codes 0 and 1 valid. A code of 2 carried over from another
            // interface becomes 1, while 0 stays 0.
            mGainCode = std::min(mGainCode, 1);
        }
        return;
    }
    if (IsVexoAnalogSensor())
    {
        mHasGainSettings = true;
        mMaxGain = kGains[2];
        mGainList = {kGains[0], kGains[1], kGains[2]};
        // Velka adds a fourth gain to the three set just above, so the maximum has to be raised
        // together with the list.
        if (mInterface != nullptr && mInterface->GetType() == ZData::InterfaceType::Velka)
        {
            mMaxGain = kGains[3];
            mGainList.append(kGains[3]);
        }
    }
    else if (IsVantixSensor() && (mSensorID == kTwoGainSensorA || mSensorID == kTwoGainSensorB))
    {
        mHasGainSettings = true;
        mGainInputCount = 2;
        mMaxGain = kGains[2];
        mGainList = {kGains[0], kGains[1], kGains[2]};
    }
}

// Both arguments are ignored; the gain comes from mGainCode and mSecondGainCode, which must be set
// before the call. The change is made by redirecting the first input of the voltage macro to the
// macro of the raw reading at that gain. A missing measurement or macro leaves the inputs alone,
// and the result is still true.
bool KavriSensor::SetAnalogSensorGain(int, int)
{
    const std::vector<KavriMeasurementMacro*>& macros = mMacroManager.GetMacroList();
    const auto firstNamed = [this](const QString& text) -> int
    {
        for (size_t i = 0; i < mMeasurements.size(); ++i)
            if (mMeasurements[i]->GetName().contains(text))
                return static_cast<int>(i);
        return -1;
    };
    if (IsVexoAnalogSensor())
    {
        const QString tag = QStringLiteral("V%1X").arg(GainSuffix(mGainCode));
        const int v = firstNamed(QStringLiteral("Voltage"));
        const int g = firstNamed(tag);
        // The measurement positions are reused as macro positions, so both are checked against the
        // macro list, which may be shorter than the measurement list.
        if (v >= 0 && g >= 0 && v < static_cast<int>(macros.size()) && g < static_cast<int>(macros.size()) &&
            !macros[v]->Inputs().empty())
            macros[v]->Inputs()[0] = macros[g];
        return true;
    }
    if (!IsVantixSensor() || (mSensorID != kTwoGainSensorA && mSensorID != kTwoGainSensorB))
        return true;
    const int count = static_cast<int>(mMeasurements.size());
    const int listed = static_cast<int>(macros.size());
    for (int input = 1; input <= 2; ++input)
    {
        const int code = input == 1 ? mGainCode : mSecondGainCode;
        // The tag is the input number, the gain text and a lower-case x, whereas the single-input
        // branch builds its tag with V and an upper-case X.
        const QString tag = QString::number(input) + GainSuffix(code) + QLatin1Char('x');
        const QString voltage = QStringLiteral("Voltage %1").arg(input);
        KavriMeasurementMacro* target = nullptr;
        // The search for the second input starts halfway through the measurements: with eight of
        // them, input 1 starts at index 0 and input 2 at index 4. The upper limit is the shorter
        // of the two lists, since i indexes the macros.
        for (int i = (input - 1) * (count / 2); i < std::min(count, listed) && target == nullptr; ++i)
            if (macros[i]->GetKind() == KavriMacroKind::SimpleCal && macros[i]->GetOwner() != nullptr &&
                macros[i]->GetOwner()->GetName().contains(voltage))
                target = macros[i];
        KavriMeasurementMacro* source = nullptr;
        for (KavriMeasurementMacro* macro : macros)
            if (source == nullptr && macro->GetOwner() != nullptr &&
                macro->GetOwner()->GetName().contains(tag))
                source = macro;
        if (target != nullptr && source != nullptr && !target->Inputs().empty())
            target->Inputs()[0] = source;
    }
    return true;
}

// Sets the same index on every Select macro of the sensor and returns false if there is none. The
// kind test is what makes the static_cast valid.
bool KavriSensor::SetSelectMacroInput(int index)
{
    bool any = false;
    for (KavriMeasurementMacro* macro : mMacroManager.GetMacroList())
    {
        if (macro->GetKind() != KavriMacroKind::Select)
            continue;
        static_cast<KavriMacroSelect*>(macro)->SetIndex(index);
        any = true;
    }
    return any;
}

namespace
{
// Returns null unless the measurement's macro is a SimpleCal marked as factory. Counting and
// applying both go through this test, so they agree on which measurements take part and in which
// order.
KavriMacroSimpleCal* FactoryCalibration(KavriMeasurement* m)
{
    KavriMeasurementMacro* macro = m->GetMacro();
    if (macro == nullptr || macro->GetKind() != KavriMacroKind::SimpleCal)
        return nullptr;
    auto* cal = static_cast<KavriMacroSimpleCal*>(macro);
    return cal->IsFactory() ? cal : nullptr;
}
} // namespace

int KavriSensor::GetNumFactoryCalibrations() const
{
    int count = 0;
    for (const auto& m : mMeasurements)
        if (FactoryCalibration(m.get()) != nullptr)
            ++count;
    return count;
}

// Expects count groups of kValuesPerFactoryCalibration numbers laid end to end, handed out in
// measurement order. A count of 0 succeeds without touching anything and a negative one fails. If
// the sensor has fewer factory calibrations than count, the result is false but the values already
// written stay.
bool KavriSensor::ApplyFactoryCalibrations(int count, const double* values)
{
    if (count < 1)
        return count == 0;
    if (values == nullptr)
        return false;
    int served = 0;
    for (const auto& m : mMeasurements)
    {
        if (served == count)
            break;
        KavriMacroSimpleCal* cal = FactoryCalibration(m.get());
        if (cal == nullptr)
            continue;
        // The offset counts only the calibrations served so far, so measurements skipped in
        // between use up no values.
        for (int k = 0; k < kValuesPerFactoryCalibration; ++k)
            cal->SetParameter(k, values[kValuesPerFactoryCalibration * served + k]);
        ++served;
    }
    return served == count;
}

void KavriSensor::SetResolution(int resolution)
{
    if (mSensorID != kRotaryProbeSensorID && mSensorID != kRotaryDigitalSensorID)
        return;
    mResolution = resolution;
    // Zero is stored but not pushed on, as it would be a divisor below. Otherwise the angle macro
    // gets degrees per count: 360 counts give 1.0 and 1440 give 0.25.
    if (resolution == 0)
        return;
    if (KavriMeasurementMacro* macro = mMacroManager.FindMacro(kAngleMeasurementID))
        macro->SetParameter(0, kDegreesPerTurn / resolution);
}

// Does nothing for sensors outside the four rotary IDs. The wireless one keeps the distance in a
// constant measurement, the others in parameter 0 of their position macro.
void KavriSensor::SetRotationDistance(double distance)
{
    if (mSensorID != kRotarySensorID && mSensorID != kWirelessRotarySensorID &&
        mSensorID != kRotaryDigitalSensorID && mSensorID != kRotaryProbeSensorID)
        return;
    mRotationDistance = distance;
    if (mSensorID == kWirelessRotarySensorID)
    {
        if (KavriMeasurement* constant =
                FindMeasurementByConstType(KavriMeasurement::ConstantType::RMSLinear))
            constant->SetConstantValue(distance);
        return;
    }
    // Sensor 1131 takes the distance per full turn as it is, while the two others need it per
    // degree: 0.15 becomes 0.15 / 360, about 0.000417.
    if (KavriMeasurementMacro* macro = mMacroManager.FindMacro(kPositionMeasurementID))
        macro->SetParameter(0, mSensorID == kRotarySensorID ? distance : distance / kDegreesPerTurn);
}

void KavriSensor::SetLinearScaleSettings()
{
    // Comes before the ID test so that the wireless rotary sensor also gets the default distance,
    // although it receives no list of scales.
    SetRotationDistance(kDefaultRotationDistance);
    if (mSensorID != kRotarySensorID && mSensorID != kRotaryProbeSensorID &&
        mSensorID != kRotaryDigitalSensorID)
        return;
    mHasLinearScales = true;
    mLinearScales.clear();
    for (const LinearScale& scale : kBuiltInLinearScales)
        mLinearScales.append(scale);
}

// Compares doubles exactly, which works for a distance taken unchanged from the list: the default
// 0.15 gives type 3. A custom distance that equals no entry gives kNoLinearScaleType.
int KavriSensor::GetCurrentLinearScaleType() const
{
    for (const LinearScale& scale : mLinearScales)
        if (scale.second == mRotationDistance)
            return scale.first;
    return kNoLinearScaleType;
}

// Shows or hides measurements according to the UKTimingMask attributes in the sensor's datasheet.
// The type selects a bit in each attribute, and measurementMask selects the wanted kinds, for
// example 3 for time and speed. Both are stored even when no datasheet is found.
void KavriSensor::SetUKTimingConfiguration(int type, int measurementMask)
{
    mTimingConfigurationType = type;
    mTimingConfigurationMask = measurementMask;
    QDomElement entry;
    if (!DatasheetManager::instance()->GetDatasheet(mSensorID, entry))
        return;
    ISensorHardware* hardware = mHardware;
    // The double modulo also brings negative types into the range 0 to 31: type 33 uses bit 1 and
    // type -1 uses bit 31.
    const int typeBit = 1 << (((type % kTimingTypeBits) + kTimingTypeBits) % kTimingTypeBits);
    for (QDomElement child = entry.firstChildElement(QStringLiteral("Measurement")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Measurement")))
    {
        if (!child.hasAttribute(QStringLiteral("UKTimingMask")))
            continue;
        bool ok = false;
        // The datasheet ID serves as a zero-based position in mMeasurements, so the order of that
        // vector has to match the datasheet. An ID that is not a number or is out of range is
        // skipped.
        const int position = child.attribute(QStringLiteral("ID")).toInt(&ok);
        if (!ok || position < 0 || position >= static_cast<int>(mMeasurements.size()))
            continue;
        KavriMeasurement* m = mMeasurements[position].get();
        const int timingMask = child.attribute(QStringLiteral("UKTimingMask")).toInt();
        const int kind = TimingKind(child.attribute(QStringLiteral("MeasType")));
        if ((timingMask & typeBit) != 0)
        {
            // A measurement that is already visible is left alone, so a repeated call does not
            // announce it twice.
            if ((kind & measurementMask) == 0 || !m->IsInternal())
                continue;
            m->SetInternal(false);
            m->SetEnabled(true);
            // While a document is being opened, the measurement becomes visible without an added
            // event.
            if (hardware == nullptr || !hardware->IsOpeningDocument())
                RaiseAdded(mHardware, m, false);
        }
        else if (!m->IsInternal())
        {
            m->SetInternal(true);
            m->SetEnabled(false);
            RaiseRemoved(mHardware, m, false);
        }
    }
}

// The sensor owns the new measurement; the returned pointer stays valid until the timer is removed
// without keep. An empty name gives a numbered default that uses the ID.
KavriMeasurement* KavriSensor::CreateCustomTimerMeasurement(const QString& name, bool announce)
{
    // After a removal the count no longer gives a free ID; a duplicate would mix up two timers.
    int id = static_cast<int>(mMeasurements.size()) + 1;
    // With IDs 1, 2 and 4 left, the count of 3 suggests 4, which is taken, so the new timer gets
    // 5.
    while (FindMeasurement(id) != nullptr)
        ++id;
    auto measurement = std::make_unique<KavriMeasurement>(id, this);
    measurement->SetTypes(ZData::GenericMeasurementType::Time, ZData::UnitType::Seconds,
                          ZData::UnitType::Seconds);
    measurement->SetEnabled(true);
    measurement->SetName(name.isEmpty() ? QStringLiteral("Custom Timer #%1").arg(id) : name);
    measurement->SetMacro(std::make_unique<KavriMacroCustomTimer>(measurement.get()));
    // Taken before the move into the vector, after which the local unique_ptr is empty.
    KavriMeasurement* created = measurement.get();
    mMeasurements.push_back(std::move(measurement));
    ISensorHardware* hardware = mHardware;
    if (announce && hardware != nullptr)
    {
        Vorlan::SensorEventArgs sensorArgs(this);
        hardware->BeginAddingMeasurements.Raise(*hardware, sensorArgs);
        RaiseAdded(mHardware, created, false);
        hardware->EndAddingMeasurements.Raise(*hardware, sensorArgs);
    }
    RebuildMacros(mMacroManager, mMeasurements);
    return created;
}

bool KavriSensor::RemoveCustomTimerMeasurement(KavriMeasurement* measurement, bool keep)
{
    // Compares addresses only, so a pointer that does not belong to this sensor is turned down
    // before any method is called on it.
    const auto found = std::find_if(mMeasurements.begin(), mMeasurements.end(),
                                    [measurement](const auto& m) { return m.get() == measurement; });
    if (measurement == nullptr || found == mMeasurements.end())
        return false;
    // A kept timer is just hidden and stays in the vector with its macro, which lets
    // RestoreCustomTimerMeasurement bring it back. Hiding it a second time raises no event but
    // still returns true.
    if (keep)
    {
        if (!measurement->IsInternal())
        {
            measurement->SetInternal(true);
            RaiseRemoved(mHardware, measurement, true);
        }
        return true;
    }
    // Raised before the erase, while the measurement still exists and listeners can read it.
    RaiseRemoved(mHardware, measurement, false);
    // Deleted only once neither the vector nor the macro list reaches it.
    std::unique_ptr<KavriMeasurement> removed = std::move(*found);
    mMeasurements.erase(found);
    RebuildMacros(mMacroManager, mMeasurements);
    return true;
}

// Works only for a timer removed with keep, since one removed for good is no longer in the vector
// and gives false.
bool KavriSensor::RestoreCustomTimerMeasurement(KavriMeasurement* measurement)
{
    const bool owned = std::any_of(mMeasurements.begin(), mMeasurements.end(),
                                   [measurement](const auto& m) { return m.get() == measurement; });
    if (measurement == nullptr || !owned)
        return false;
    if (measurement->IsInternal())
    {
        measurement->SetInternal(false);
        RaiseRestored(mHardware, measurement);
    }
    return true;
}

bool KavriSensor::ReassignInputChannels(Vorlan::InterfaceChannelCollection& from,
                                        Vorlan::InterfaceChannelCollection& to)
{
    if (from.isEmpty() || from.size() != to.size())
        return false;
    const Vorlan::InterfaceChannelCollection current = GetInputChannels();
    // The first loop only checks and collects, and nothing is assigned until it has finished. Each
    // early return therefore leaves the channels as they were.
    std::vector<KavriInterfaceChannel*> newList;
    std::vector<KavriInterfaceChannel*> oldList(current.size(), nullptr);
    for (int i = 0; i < current.size(); ++i)
    {
        if (!from.contains(current[i]))
        {
            newList.push_back(static_cast<KavriInterfaceChannel*>(current[i]));
            continue;
        }
        if (i >= from.size())
            return false;
        auto* oldChannel = dynamic_cast<KavriInterfaceChannel*>(from[i]);
        auto* newChannel = dynamic_cast<KavriInterfaceChannel*>(to[i]);
        if (oldChannel == nullptr || newChannel == nullptr)
            return false;
        newList.push_back(newChannel);
        oldList[i] = oldChannel;
    }
    for (int i = 0; i < current.size(); ++i)
    {
        if (newList[i] == current[i] || oldList[i] == nullptr)
            continue;
        // Read before the old channel is released and its ID set to 0. A zero ID is not carried
        // over, so the new channel keeps its own.
        const int probeID = oldList[i]->GetDigitalProbeID();
        newList[i]->SetSensor(this);
        if (probeID != 0)
            newList[i]->SetDigitalProbeID(probeID);
        oldList[i]->SetSensor(nullptr);
        oldList[i]->SetDigitalProbeID(0);
    }
    UpdateTimerMeasurementValidity();
    return true;
}

// Clears the channel only if it holds this very sensor, so a channel that has since been given to
// another one is not emptied. A null or foreign channel type fails the cast and is ignored.
void KavriSensor::RemoveInputChannel(Vorlan::IInterfaceChannel* channel)
{
    auto* held = dynamic_cast<KavriInterfaceChannel*>(channel);
    if (held != nullptr && held->GetKavriSensor() == this)
        held->ClearSensorDirect();
}

void KavriSensor::ConfigureSensorMeasurmentEnabled(int measurementID, bool streamEnabled, bool enabled,
                                                   bool restore, bool keep)
{
    KavriMeasurement* m = FindMeasurement(measurementID);
    if (m == nullptr)
        return;
    // Has to be read before SetInternal overwrites it, because it decides below whether the
    // measurement counts as newly added.
    const bool wasInternal = m->IsInternal();
    m->SetInternal(!enabled);
    m->SetEnabled(enabled);
    m->SetDataStreamDisabled(!streamEnabled);
    if (m->IsISE())
        m->SetIsDefaultMeasurement(enabled);
    // Events are raised only when both flags agree. With one on and the other off, the state
    // changes without any announcement.
    if (streamEnabled && enabled)
    {
        if (restore)
            RaiseRestored(mHardware, m);
        else if (wasInternal)
            RaiseAdded(mHardware, m, true);
    }
    else if (!streamEnabled && !enabled)
    {
        RaiseRemoved(mHardware, m, keep);
    }
}

// An unconnected sensor gets a numbered placeholder, starting at 1 for the first in the list.
// Otherwise the ordinal picks one channel, or all channel names are joined. A sensor that is
// neither listed as unconnected nor on a channel gives an empty string.
QString KavriSensor::GetUniqueChannelIDString(const KavriMeasurement* measurement) const
{
    ZHWResourceInfo* strings = ZHWResourceInfo::Instance();
    const int unconnected = UnconnectedPosition(this);
    if (unconnected >= 0)
        return strings->GetLocalizedInterfaceName(QStringLiteral("NoChannelID"))
            .replace(QLatin1String("%1"), QString::number(unconnected + 1));
    const std::vector<KavriInterfaceChannel*> channels = HeldChannels(this, mInterface);
    const int count = static_cast<int>(channels.size());
    // Ordinals start at 1, so ordinal 2 on a two-channel sensor reads channels[1]. An ordinal
    // outside 1 to count falls through to the joined text.
    if (measurement != nullptr && count >= 2 && measurement->GetOrdinal() >= 1 &&
        measurement->GetOrdinal() <= count)
        return channels[measurement->GetOrdinal() - 1]->GetUniqueIDString();
    if (channels.empty())
        return {};
    QString text = channels.front()->GetUniqueIDString();
    const QString join = strings->GetLocalizedInterfaceName(QStringLiteral("MultiChanJoin"));
    // Builds up from the left: with three channels, the first two are joined and that result is
    // joined with the third. Passing both texts in one arg call keeps a percent marker inside a
    // channel name from being replaced.
    for (int i = 1; i < count; ++i)
        text = join.arg(text, channels[i]->GetUniqueIDString());
    return text;
}

bool KavriSensor::IsUniqueChannelIDStringATitle(const KavriMeasurement* measurement) const
{
    if (UnconnectedPosition(this) >= 0)
        return false;
    const std::vector<KavriInterfaceChannel*> channels = HeldChannels(this, mInterface);
    const int count = static_cast<int>(channels.size());
    // Without a usable measurement the text may be a join of several channels, which is not a
    // title, so only a sensor on exactly one channel can give true here.
    if (measurement == nullptr || count < 2)
        return count == 1 && channels.front()->IsUniqueIDStringATitle();
    const int ordinal = measurement->GetOrdinal();
    return ordinal >= 1 && ordinal <= count && channels[ordinal - 1]->IsUniqueIDStringATitle();
}

int KavriSensor::GetSensorDisplayOrder() const
{
    // -1 stands for no defined order, both when the interface has none and when the sensor holds
    // no channel.
    if (mInterface == nullptr || !mInterface->HasSensorDisplayOrder())
        return -1;
    const std::vector<KavriInterfaceChannel*> channels = HeldChannels(this, mInterface);
    return channels.empty() ? -1 : channels.front()->GetSensorDisplayOrder();
}

bool KavriSensor::IsAnalogAdapter() const
{
    if (mSensorID == kAnalogAdapterID)
        return true;
    const std::vector<KavriInterfaceChannel*> channels = HeldChannels(this, mInterface);
    // The empty test must stay first: it guards both front() and the use of mInterface, which is
    // not null once a held channel was found.
    return !channels.empty() && IsVexoAnalogSensor() && mInterface->IsVantixInterface() &&
           !channels.front()->IsVelkanExpansionPortAnalogChannel();
}

bool KavriSensor::IsUnconfiguredAdapter()
{
    if (mSensorID == kAnalogAdapterID)
    {
        const std::vector<KavriInterfaceChannel*> channels = HeldChannels(this, mInterface);
        // The adapter counts as unconfigured while its channel still reports the adapter itself as
        // the sensor, rather than one chosen to sit behind it.
        return !channels.empty() && channels.front()->GetSensor() == this;
    }
    if (!IsDigitalAdapter())
        return false;
    ISensorHardware* hardware = mHardware;
    IDigitalAdapterHost* host = hardware != nullptr ? hardware->GetDigitalAdapterHost(false) : nullptr;
    // One occupied port out of the four makes the adapter configured. Without a host the loop does
    // not run and the adapter counts as unconfigured.
    for (int port = 0; port < 4 && host != nullptr; ++port)
    {
        Vorlan::IInterfaceChannel* channel = host->GetInputChannel(this, port);
        if (channel != nullptr && channel->GetSensor() != nullptr)
            return false;
    }
    return true;
}

bool KavriSensor::IsVelkanExpansionPortSensor() const
{
    const std::vector<KavriInterfaceChannel*> channels = HeldChannels(this, mInterface);
    return !channels.empty() && channels.front()->IsVelkanExpansionPortChannel();
}

bool KavriSensor::IsVelkanExpansionPortDigitalSensor() const
{
    const std::vector<KavriInterfaceChannel*> channels = HeldChannels(this, mInterface);
    return !channels.empty() && channels.front()->IsVelkanExpansionPortDigitalChannel();
}

// Checks the coefficient block, replaces its packed serial number with readable text and sends it
// over SPI. All data checks come before the channel lookup, so bad data is reported even for a
// sensor that is not connected. The code is set on each way out, with Success only after both
// writes.
bool KavriSensor::SetODOCapCoefficients(const QByteArray& coefficients,
                                        Vorlan::ODOCapCoeffErrorCode::Enum& code)
{
    using Code = Vorlan::ODOCapCoeffErrorCode;
    if (mSensorID != kODOSensorA && mSensorID != kODOSensorB)
        return Fails(code, Code::NotOpticalOxygenSensor, QStringLiteral("Not an ODO-type sensor"));
    if (coefficients.size() == kODOCoefficientHexDigits + 1 &&
        !std::all_of(coefficients.begin(), coefficients.begin() + kODOCoefficientHexDigits, IsHexDigit))
        return Fails(code, Code::InvalidHexDigits, QStringLiteral("Invalid hex digits found."));
    // Input of 42 characters or more is read as hex text and anything shorter as raw bytes. Either
    // way exactly 21 bytes must result.
    QByteArray block =
        coefficients.size() >= kODOCoefficientHexDigits ? QByteArray::fromHex(coefficients) : coefficients;
    if (block.size() != kODOCoefficientBytes)
        return Fails(code, Code::WrongDataLength,
                     QString::asprintf("Coefficient data must be %d bytes: Attempted %d bytes.",
                                       kODOCoefficientBytes, static_cast<int>(block.size())));
    // All 21 bytes, checksum included, must add up to a multiple of 256: if the others total 300,
    // the checksum byte has to be 212 to reach 512. This has to be tested before the resize, which
    // adds bytes that are not part of the data.
    unsigned int sum = 0;
    for (char c : block)
        sum += static_cast<unsigned char>(c);
    if (sum % 256 != 0)
        return Fails(code, Code::BadChecksum, QStringLiteral("Invalid checksum in cap coefficients"));

    block.resize(kODOBlockBytes);
    const auto byte = [&block](int i) { return static_cast<unsigned char>(block[i]); };
    // Month, year and serial are packed into 4, 8 and 20 bits. Bytes 0x51 0x70 0x30 0x39 give
    // month 5, year 0x17 = 23 and serial 0x03039 = 12345, which becomes the text 23E012345 below.
    const int month = byte(16) >> 4;
    const int year = ((byte(16) & 0x0F) << 4) | (byte(17) >> 4);
    const int serial = (byte(17) & 0x0F) << 16 | byte(18) << 8 | byte(19);
    if (byte(16) > kODOMaxMonthByte || year > kODOMaxYear)
        return Fails(
            code, Code::InvalidSerialNumberDate,
            QString::asprintf("Serial number month or year is invalid in cap coefficients: m=%d, y=%d", month,
                              year));
    // The serial field takes six digits: a seven-digit serial would not fit the block.
    if (serial > kODOMaxSerial)
        return Fails(code, Code::InvalidSerialNumberDate,
                     QString::asprintf("Serial number is invalid in cap coefficients: %d", serial));
    // One byte longer than the text for the terminator that snprintf writes; only the nine
    // characters are copied. They fill bytes 16 to 24, covering the packed serial, the checksum
    // and the four bytes added by the resize.
    std::array<char, kODOSerialTextBytes + 1> text{};
    std::snprintf(text.data(), text.size(), "%02d%c%06d", year, kODOMonthLetters[month], serial);
    std::memcpy(block.data() + kODOSerialOffset, text.data(), kODOSerialTextBytes);

    const std::vector<KavriInterfaceChannel*> channels = HeldChannels(this, mInterface);
    if (channels.empty())
        return Fails(code, Code::NoInterfaceOrTransferFailed,
                     QStringLiteral("No interface found to set ODO cap coefficients."));
    const int channel = channels.front()->GetChannelID();
    // The one-byte load command has to go out before the block, and if it fails the block is not
    // sent.
    if (!mInterface->WriteSpiDataToSensor(channel, 1, &kODOLoadCoefficients) ||
        !mInterface->WriteSpiDataToSensor(channel, kODOBlockBytes, block.constData()))
        return Fails(code, Code::NoInterfaceOrTransferFailed,
                     QStringLiteral("Failed to send cap coefficient"));
    code = Code::Success;
    return true;
}

// Sends a command and reads the reply. A null outLength makes it a write, with data and length as
// the payload; otherwise it is a read, with length as the room in data. The caller's buffer is
// filled only after the reply has passed all checks.
bool KavriSensor::ExecuteODOCmd(int command, void* data, int length, int* outLength)
{
    const std::vector<KavriInterfaceChannel*> channels = HeldChannels(this, mInterface);
    if (channels.empty())
        return ODOFails(QStringLiteral("ExecuteODOWriteCmd: No interface detected"));
    if (length > kODOMaxData || length < 0)
        return ODOFails(
            QString::asprintf("ExecuteODOWriteCmd: Request data length is too large: %d", length));
    const int channel = channels.front()->GetChannelID();
    const bool write = outLength == nullptr;
    // The length byte is 0 for a read, and the command goes out low byte first: 0x0123 is sent as
    // 0x23, 0x01.
    const unsigned char header[] = {kODOCommandHeader, static_cast<unsigned char>(write ? length : 0),
                                    static_cast<unsigned char>(command & 0xFF),
                                    static_cast<unsigned char>((command >> 8) & 0xFF)};
    if (!mInterface->WriteSpiDataToSensor(channel, sizeof(header), header))
        return ODOFails(QStringLiteral("ExecuteODOWriteCmd: Failed to write command"));
    if (write && data != nullptr && length > 0 && !mInterface->WriteSpiDataToSensor(channel, length, data))
        return ODOFails(QStringLiteral("ExecuteODOWriteCmd: Failed to write data"));
    unsigned char response[kODOResponseHeaderBytes] = {};
    if (!mInterface->ReadSpiDataFromSensor(channel, kODOResponseHeaderBytes, response))
        return ODOFails(QStringLiteral("ExecuteODOWriteCmd: Failed to read response header"));
    const int n = response[0];
    // Low byte first, like the command: 0x23 followed by 0x01 gives 0x0123.
    const int responseCode = response[1] | response[2] << 8;
    // The count comes from the sensor and can be as high as 255, so it must be checked before that
    // many bytes are read into the 32-byte reply.
    if (n > kODOMaxData)
        return ODOFails(QString::asprintf("ExecuteODOWriteCmd: Response data length is too large: %d", n));
    unsigned char reply[kODOMaxData] = {};
    if (n > 0 && !mInterface->ReadSpiDataFromSensor(channel, n, reply))
        return ODOFails(QStringLiteral("ExecuteODOWriteCmd: Failed to read response data"));
    // Either the general accepted code 1 or an echo of the command counts as success.
    if (responseCode != kODOAcceptedResponse && responseCode != command)
        return ODOFails(QString::asprintf("ExecuteODOWriteCmd: Invalid response code: 0x%x", responseCode));
    if (!write && data != nullptr)
    {
        // Takes the smaller of reply and room: 10 bytes received with room for 4 copies 4 and
        // reports 4, so the caller is not told that the reply was cut.
        const int copied = std::min(n, length);
        std::memcpy(data, reply, copied);
        *outLength = copied;
    }
    return true;
}
