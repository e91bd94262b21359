/*
 * Models one sensor: it is built from a catalogue element, settles its sample period with the
 * interface, feeds raw data to its measurements and reports changes as events on the hardware
 * manager. The sensor owns its measurements while mMacroManager points into them, so the macro
 * list is emptied before they are destroyed. BuildFromDatasheet has to run before data arrives,
 * because it derives mRecordLength; Open then lays saved settings over the built state. In a run,
 * StartSampling resets the counters, ProcessData turns records into timed values and
 * FinalizeMeasurements ends the macros' work.
 */
#include "KavriSensor.h"
#include "DatasheetManager.h"
#include "DomUtils.h"
#include "ISensorHardware.h"
#include "KavriTriggerState.h"
#include "KavriInterface.h"
#include "KavriMeasurementMacro.h"
#include "UsbDriver.h"
#include "IDigitalAdapterHost.h"
#include "ZExperimentUIDManager.h"
#include "ZHWResourceInfo.h"
#include "ZLocaleSettings.h"
#include "_DomFlag.h"
#include "_GainCodes.h"
#include <QDebug>
#include <QDomElement>
#include <algorithm>
#include <iterator>
#include <cmath>

namespace
{
// Command IDs that ReadSupportedCommands looks for among the SupportedCmd elements of the
// catalogue.
constexpr int kValidityBitsCommand = 64;
constexpr int kStartCommand = 65;
// Sensors that fix their own period, and the adapter-port sensors that let an adapter take another.
constexpr int kFixedOneSecondSensorID = 23008;
constexpr double kFixedOneSecondPeriod = 1.0;
// SetSamplePeriod searches ports 0 to 3 for one of the sensors below. A single hit lets the
// caller's period through.
constexpr int kAdapterPorts = 4;
constexpr int kAdapterTimedSensors[] = {21130, 21131, 23012, 23013};
// In seconds, so 0.001 means 1000 samples a second. Which of the four applies depends on the
// connection and, over BLE, also on the adapter.
constexpr double kAdapterCablePeriod = 0.001;
constexpr double kAdapterWirelessLinkPeriod = 0.005;
constexpr double kAdapterGlidegateBLEPeriod = 0.02;
constexpr double kAdapterBLEPeriod = 0.01;
// Sensors whose fastest period is left to the interface.
constexpr int kUnboundedFastSensorA = 20300;
constexpr int kUnboundedFastSensorB = 20302;
// Stand in where the sensor itself sets no bound. Open also uses the pair as the accepted range of
// a saved period.
constexpr double kUnboundedFastPeriod = 1e-7;
constexpr double kUnboundedSlowPeriod = 1000000.0;
constexpr int kVexoMaxGain = 100;
// Any of these bits makes the sensor support calibration. The polynomial flag, 16, is not part of
// the mask and therefore needs a test of its own.
constexpr int kCalibrationFlagsMask = 0x187;
constexpr int kPolynomialCalibrationFlag = 16;
// Sensors whose default measurement is the second visible one.
bool DefaultsToSecondMeasurement(int id)
{
    // Both ranges include their ends.
    return (id >= 20000 && id <= 20299) || (id >= 30000 && id <= 30099);
}

int GainCodeFromGain(int gain)
{
    switch (gain)
    {
    case 10:
        return 1;
    case 100:
        return 2;
    case 1000:
        return 3;
    default:
        // Covers a gain of 1 as well as a missing Gain attribute, which reads as 0.
        return 0;
    }
}
} // namespace

// Sets the identity only; measurements, rates and flags come from BuildFromDatasheet. A null
// hardware is allowed and means that no events are raised.
KavriSensor::KavriSensor(ISensorHardware* hardware, int sensorID)
    : mHardware(hardware), mSensorID(sensorID),
      mEUID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID())
{
}

KavriSensor::~KavriSensor()
{
    // Done while the members are still intact, because listeners receive pointers to the
    // measurements being removed.
    RemoveAllMeasurements(this, false);
    // Comes after the removal events, so the manager still knows the sensor while they are raised.
    if (mHardware != nullptr)
        mHardware->ForgetSensor(this);
}

bool KavriSensor::IsDigitalAdapterID(int sensorID)
{
    return sensorID == 1128 || sensorID == 1129 || IDigitalAdapterHost::IsFourPortGate(sensorID);
}

// Turns a catalogue rate into seconds per sample: "50Hz" gives 0.02 and "10s" gives 10. Only whole
// numbers are read, and a text with neither unit gives kDefaultRatePeriod.
double KavriSensor::ParseRate(const QString& text)
{
    if (text.indexOf(QLatin1Char('z')) >= 1)
    {
        bool ok = false;
        const int n = text.left(text.size() - 2).toInt(&ok);
        // A rate that is zero or does not parse gives 0, which also avoids a division by zero.
        return ok && n != 0 ? 1.0 / n : 0.0;
    }
    // One trailing character is cut here, against two for Hz. "0s", the default text for some
    // absent rates, gives 0.
    if (text.indexOf(QLatin1Char('s')) >= 1)
        return text.left(text.size() - 1).toInt();
    return kDefaultRatePeriod;
}

// With keep set only the events go out and the measurements survive; otherwise they are destroyed
// as well. A null sensor is ignored.
void KavriSensor::RemoveAllMeasurements(KavriSensor* sensor, bool keep)
{
    if (sensor == nullptr)
        return;
    ISensorHardware* hardware = sensor->mHardware;
    for (const auto& measurement : sensor->mMeasurements)
    {
        if (measurement == nullptr || hardware == nullptr)
            continue;
        // Raised before anything is freed, so a listener can still use the measurement it is told
        // about.
        Vorlan::MeasurementRemovedEventArgs args(measurement.get(), keep);
        hardware->MeasurementRemoved.Raise(*hardware, args);
    }
    if (!keep)
    {
        // The manager's list points at the macros that go with their measurements.
        KavriMeasurementVector none;
        sensor->mMacroManager.BuildMacroList(none);
        sensor->mMeasurements.clear();
    }
}

bool KavriSensor::IsInGroup(int group) const
{
    return DatasheetManager::instance()->IsSensorInGroup(mSensorID, group);
}

void KavriSensor::SetName(const QString& name)
{
    // An unchanged name raises no event, which also ends the loop if a listener sets the same name
    // again.
    if (name == mName)
        return;
    mName = name;
    if (ISensorHardware* hardware = mHardware)
    {
        Vorlan::SensorEventArgs args(this);
        hardware->SensorNameChanged.Raise(*hardware, args);
    }
}

// Leaves out constants too, whereas Measurements drops only the internal ones.
Vorlan::MeasurementInfoCollection KavriSensor::MeasurementsInfo() const
{
    Vorlan::MeasurementInfoCollection out;
    for (const auto& m : mMeasurements)
        if (!m->IsInternal() && !m->HasConstantMacro())
            out.append(m.get());
    return out;
}

// Reuses the filter of Constants and only changes the collection type.
Vorlan::MeasurementInfoCollection KavriSensor::GetConstants() const
{
    Vorlan::MeasurementInfoCollection out;
    for (const Vorlan::IMeasurement* m : Constants())
        out.append(const_cast<Vorlan::IMeasurement*>(m));
    return out;
}

Vorlan::SensorCollection KavriSensor::GetSensorsWithAssociatedSampleRates() const
{
    return mInterface != nullptr ? mInterface->GetSensorsWithAssociatedSampleRates(this)
                                 : Vorlan::SensorCollection();
}

// A stored 0 means that the catalogue gives no slowest rate. With an interface it is replaced by a
// very long period for ValidateSamplePeriod to judge; without one the 0 itself is returned.
double KavriSensor::GetSlowestSamplePeriod()
{
    if (mInterface == nullptr)
        return mSlowestPeriod;
    return mInterface->ValidateSamplePeriod(
        this, mSlowestPeriod == 0.0 ? kUnboundedSlowPeriod : mSlowestPeriod, false);
}

// The base is the catalogue period, except for the sensors tested below, which use 1e-7 s whatever
// the catalogue says. With validate false, or without an interface, the base comes back unchecked.
double KavriSensor::GetFastestSamplePeriod(bool validate, bool burst)
{
    double base = burst ? mFastestBurstPeriod : mFastestPeriod;
    if (IsVexoAnalogSensor() || mSensorID == kUnboundedFastSensorA || mSensorID == kUnboundedFastSensorB)
        base = kUnboundedFastPeriod;
    return validate && mInterface != nullptr ? mInterface->ValidateSamplePeriod(this, base, burst) : base;
}

// True means that the request was ignored because the sensor is sampling. All other paths answer
// false, including those where a fixed period replaces the requested one, so false is no sign of
// failure.
bool KavriSensor::SetSamplePeriod(double period)
{
    if (mSensorID == kFixedOneSecondSensorID)
    {
        mRequestedPeriod = mCurrentPeriod = kFixedOneSecondPeriod;
        return false;
    }
    ISensorHardware* hardware = mHardware;
    if (IsDigitalAdapter() && hardware != nullptr)
    {
        // The period of an adapter is free only while one of its ports holds a sensor from
        // kAdapterTimedSensors. Without a host no port can be checked, and the connection decides.
        IDigitalAdapterHost* digital = hardware->GetDigitalAdapterHost(true);
        bool timed = false;
        for (int i = 0; i < kAdapterPorts && digital != nullptr; ++i)
        {
            Vorlan::IInterfaceChannel* channel = digital->GetInputChannel(this, i);
            Vorlan::ISensor* onPort = channel != nullptr ? channel->GetSensor() : nullptr;
            for (int id : kAdapterTimedSensors)
                timed = timed || (onPort != nullptr && onPort->GetSensorID() == id);
        }
        if (!timed)
        {
            // The cable period is also the answer when there is no interface or it has neither
            // driver. Over USB a wireless link gives 0.005 s; over BLE the result is 0.02 s or
            // 0.01 s.
            double fixed = kAdapterCablePeriod;
            if (mInterface != nullptr && mInterface->GetUsbDriver() != nullptr)
                fixed = mInterface->GetUsbDriver()->GetConnectionType() == UsbDriver::WirelessLinkConnection
                            ? kAdapterWirelessLinkPeriod
                            : kAdapterCablePeriod;
            else if (mInterface != nullptr && mInterface->GetBLEDriver() != nullptr)
                fixed = IDigitalAdapterHost::IsFourPortGate(mSensorID) ? kAdapterGlidegateBLEPeriod
                                                                       : kAdapterBLEPeriod;
            // Both periods take the fixed value, so the caller's request is not remembered.
            mRequestedPeriod = mCurrentPeriod = fixed;
            return false;
        }
    }
    // Fast monitoring is the exception to the rule that the period stays put during a run: the
    // change is let through, and sampling restarts at the end of this method.
    const bool fastMonitor = hardware != nullptr && hardware->GetTriggerState().IsFastMonitor();
    if (!fastMonitor && IsSampling())
        return true;
    mRequestedPeriod = period;
    if (mInterface == nullptr)
    {
        mCurrentPeriod = period;
    }
    else
    {
        // The interface may answer with another period than the one asked for, while
        // mRequestedPeriod keeps the original wish.
        mCurrentPeriod = mInterface->ValidateSamplePeriod(this, period, fastMonitor);
        // A sensor that is turned on must not end up with period 0, so its default steps in. One
        // that is turned off keeps the 0.
        if (mCurrentPeriod == 0.0 && mTurnedOn)
            mCurrentPeriod = mDefaultPeriod;
        if (hardware != nullptr)
        {
            Vorlan::SensorEventArgs args(this);
            hardware->SensorSampleRateChanged.Raise(*hardware, args);
            // These sensors share their rate with this one and take the result directly. Calling
            // SetSamplePeriod on them would validate again and visit their associated sensors in
            // turn.
            for (Vorlan::ISensor* other : GetSensorsWithAssociatedSampleRates())
            {
                auto* kavri = dynamic_cast<KavriSensor*>(other);
                if (kavri == nullptr)
                    continue;
                kavri->mRequestedPeriod = kavri->mCurrentPeriod = mCurrentPeriod;
                Vorlan::SensorEventArgs otherArgs(kavri);
                hardware->SensorSampleRateChanged.Raise(*hardware, otherArgs);
            }
        }
    }
    // Comes last, so the restarted run finds the new period on this sensor and its associates.
    if (fastMonitor && hardware != nullptr)
        hardware->GetTriggerState().RestartSampling();
    return false;
}

// Without an interface only the timer counts as connected. With one, at least one channel must
// hold the sensor, and each channel that does must report a connection.
bool KavriSensor::IsSensorConnected() const
{
    if (mMarkedDisconnected)
        return false;
    if (mInterface == nullptr)
        return mSensorID == kTimerSensorID;
    // Tells "no channel holds this sensor" from "all its channels are connected"; the loop alone
    // would finish the same way in both cases.
    bool held = false;
    for (KavriInterfaceChannel* channel : mInterface->GetChannels())
    {
        if (channel == nullptr || channel->GetKavriSensor() != this)
            continue;
        held = true;
        if (!mInterface->IsSensorConnected(channel))
            return false;
    }
    return held;
}

bool KavriSensor::IsVantixSensorPhysicallyConnected() const
{
    // The null test is needed because the timer passes IsSensorConnected without an interface.
    return IsSensorConnected() && IsVantixSensor() && mInterface != nullptr &&
           mInterface->IsVantixInterface();
}

// A sensor with several inputs yields one entry per channel that holds it. The result is empty
// without an interface.
Vorlan::InterfaceChannelCollection KavriSensor::GetInputChannels()
{
    Vorlan::InterfaceChannelCollection out;
    if (mInterface != nullptr)
        for (KavriInterfaceChannel* channel : mInterface->GetChannels())
            if (channel->GetKavriSensor() == this)
                out.append(channel);
    return out;
}

Vorlan::IInterface* KavriSensor::GetInterface()
{
    return mInterface;
}

Vorlan::MeasurementCollection KavriSensor::Measurements() const
{
    Vorlan::MeasurementCollection out;
    for (const auto& m : mMeasurements)
        if (!m->IsInternal())
            out.append(m.get());
    return out;
}

Vorlan::MeasurementCollection KavriSensor::ISEMeasurements() const
{
    Vorlan::MeasurementCollection out;
    for (const auto& m : mMeasurements)
        if (m->IsISE())
            out.append(m.get());
    return out;
}

Vorlan::MeasurementCollection KavriSensor::DefaultMeasurements() const
{
    Vorlan::MeasurementCollection out;
    for (const auto& m : mMeasurements)
        if (m->IsDefaultMeasurement())
            out.append(m.get());
    return out;
}

Vorlan::MeasurementCollection KavriSensor::PreferredMeasurements() const
{
    Vorlan::MeasurementCollection out;
    for (const auto& m : mMeasurements)
        if (m->IsPreferredMeasurement())
            out.append(m.get());
    return out;
}

// Hidden constants are left out, but the internal flag is not looked at here.
Vorlan::MeasurementCollection KavriSensor::Constants() const
{
    Vorlan::MeasurementCollection out;
    for (const auto& m : mMeasurements)
        if (m->HasConstantMacro() && !m->IsConstantHidden())
            out.append(m.get());
    return out;
}

// Events go out only on a real change. The flag is stored first, so listeners read the new state.
void KavriSensor::SetSensorTurnedOn(bool on)
{
    if (on == mTurnedOn)
        return;
    mTurnedOn = on;
    if (ISensorHardware* hardware = mHardware)
    {
        Vorlan::SensorEventArgs args(this);
        (on ? hardware->SensorTurnedOn : hardware->SensorTurnedOff).Raise(*hardware, args);
    }
}

bool KavriSensor::CanRemoveSensor()
{
    if (mRemovalBlocked)
        return false;
    ISensorHardware* hardware = mHardware;
    // Listeners give their answer through args, which is read at the end and combined with the
    // checks in between.
    Vorlan::SensorQueryEventArgs args(this);
    if (hardware != nullptr)
        hardware->CanRemoveSensor.Raise(*hardware, args);
    bool allowed = true;
    if (IsDigitalAdapter() && hardware != nullptr)
        if (IDigitalAdapterHost* digital = hardware->GetDigitalAdapterHost(false))
            allowed = digital->CanRemoveAdapter(this);
    // A photogate timer stays put unless it is on the Velkan expansion port, even if the adapter
    // host agreed to the removal.
    if (mPhotogateTimer && !IsVelkanExpansionPortSensor())
        allowed = false;
    return args.GetAnswer() && allowed;
}

// A disconnected sensor answers false even during a run, so the sampling check in SetSamplePeriod
// does not hold it back.
bool KavriSensor::IsSampling()
{
    ISensorHardware* hardware = mHardware;
    return hardware != nullptr && IsSensorConnected() && hardware->IsSampling();
}

// Clears both results first, so that nothing from an earlier element remains. Has to follow the
// creation of the measurements, since it may mark them invalid.
void KavriSensor::ReadSupportedCommands(QDomElement& sensor)
{
    mValidityBitsSize = 0;
    mSendsCommand65 = false;
    for (QDomElement cmd = sensor.firstChildElement("SupportedCmd"); !cmd.isNull();
         cmd = cmd.nextSiblingElement("SupportedCmd"))
    {
        const int id = cmd.attribute("ID").toInt();
        if (id == kValidityBitsCommand)
        {
            // The cast keeps the low eight bits. A missing Size gives 0, which turns validity
            // polling off.
            mValidityBitsSize = static_cast<quint8>(cmd.attribute("Size").toInt());
            // Measurements of such a sensor begin as invalid until the validity bits of the device
            // have been read.
            for (const auto& m : mMeasurements)
                m->SetValid(false);
        }
        else if (id == kStartCommand)
        {
            mSendsCommand65 = true;
        }
    }
}

// The steps build on each other: measurements are created, adapters get theirs marked internal,
// the macro list follows, and the default and preferred measurements are picked last from the
// visible ones.
bool KavriSensor::BuildFromDatasheet(QDomElement& sensor)
{
    ZHWResourceInfo* strings = ZHWResourceInfo::Instance();
    mSensorID = sensor.attribute("ID").toInt();
    mName = strings->GetLocalizedSensorName(mSensorID);
    // A localized name that starts with a question mark is treated like an empty one. The
    // catalogue's own Name takes over if it has one.
    if ((mName.isEmpty() || mName.startsWith(QLatin1Char('?'))) && !sensor.attribute("Name").isEmpty())
        mName = sensor.attribute("Name");
    mIconFileName = strings->GetSensorIconFileName(mSensorID);
    mSensorClass = sensor.attribute("Class").toInt();
    mNumInputs = sensor.attribute("NumInputs", "1").toInt();
    mDigitalCounter = Flag(sensor, "IsDigitalCounter");
    mSupportsTareCommand = Flag(sensor, "SupportsTareCmd");
    mPhotogateTimer = Flag(sensor, "IsPhotogateTimer");
    mVantixFamily = IsInGroup(kVantixFamilyGroup);
    mSupportsZeroOnStart = Flag(sensor, "SupportsZeroOnStart");
    mFirstSampleAtT1 = Flag(sensor, "FirstSampleAtT1");
    mSupportsRange = Flag(sensor, "SupportsRange");
    mDefaultPeriod = mCurrentPeriod = ParseRate(sensor.attribute("DefaultRate"));
    mFastestPeriod = ParseRate(sensor.attribute("MaxRate"));
    // The default text parses to 0, which GetSlowestSamplePeriod takes as having no slowest rate.
    mSlowestPeriod = ParseRate(sensor.attribute("MinRate", "0s"));
    mFastestBurstPeriod = ParseRate(sensor.attribute("MaxBurstRate", "0s"));
    // A sensor without a burst rate of its own uses its normal fastest period for bursts.
    if (mFastestBurstPeriod == 0.0)
        mFastestBurstPeriod = mFastestPeriod;
    mRequestedPeriod = mCurrentPeriod;
    mModel = sensor.attribute("Model");
    mGainCode = GainCodeFromGain(sensor.attribute("Gain").toInt());
    mSendResetCommand = Flag(sensor, "SendResetCmd");
    mZeroOnRead = Flag(sensor, "ZeroOnRead");
    mInterference = Flag(sensor, "Interferes");

    KavriMeasurementVector none;
    mMacroManager.BuildMacroList(none);
    mMeasurements.clear();
    mHasOffsetZeroMeasurement = false;
    for (QDomElement child = sensor.firstChildElement("Measurement"); !child.isNull();
         child = child.nextSiblingElement("Measurement"))
    {
        auto measurement = std::make_unique<KavriMeasurement>();
        // Set before the build, so the measurement already knows its sensor while it reads its
        // element.
        measurement->SetSensor(this);
        measurement->BuildFromDatasheet(child);
        mMeasurements.push_back(std::move(measurement));
    }
    for (const auto& m : mMeasurements)
    {
        const int flags = m->GetSupportedCalibrationFlags();
        if ((flags & kCalibrationFlagsMask) != 0)
            mSupportsCalibration = true;
        if ((flags & kPolynomialCalibrationFlag) != 0)
            mSupportsCalibration = mSupportsPolynomialCalibration = true;
        // Adapters that IsFourPortGate does not accept keep their measurements internal, which
        // leaves them out of the visible lists and of the added events.
        if (IsDigitalAdapter() && !IDigitalAdapterHost::IsFourPortGate(mSensorID))
            m->SetInternal(true);
        if (m->IsOffsetZero())
            mHasOffsetZeroMeasurement = true;
    }
    mZeroOnStart = Flag(sensor, "ZeroOnStart");
    mSupportsTrigger = Flag(sensor, "SupportsTrigger");
    ReadSupportedCommands(sensor);

    KavriMeasurementVector measurements;
    for (const auto& m : mMeasurements)
        measurements.push_back(m.get());
    mMacroManager.BuildMacroList(measurements);
    // Known only once the macro list is built. ProcessData splits incoming bytes by this length
    // and refuses data while it is 0.
    mRecordLength = mMacroManager.GetRawSampleSize();
    if (IsInGroup(kVexoGainGroup))
    {
        mHasGainSettings = true;
        mGainInputCount = 1;
        mMaxGain = kVexoMaxGain;
    }
    else if (IsVantixSensor() && (mSensorID == kTwoGainSensorA || mSensorID == kTwoGainSensorB))
    {
        mHasGainSettings = true;
        mGainInputCount = 2;
        mMaxGain = kVexoMaxGain;
    }
    if (IsOnboardSensor())
        mTurnedOn = false;
    IdentifyDefaultMeasurement(Flag(sensor, "NoDefaultMeas"));
    IdentifyPreferredMeasurement();
    return true;
}

// Open asks this for documents of an earlier version and switches zero on start off for sensors
// outside the list.
bool KavriSensor::KeepsZeroOnStartFromOldDocuments(int sensorID)
{
    return std::find(std::begin(kOldDocumentZeroOnStartIDs), std::end(kOldDocumentZeroOnStartIDs),
                     sensorID) != std::end(kOldDocumentZeroOnStartIDs);
}

bool KavriSensor::OpenBasicAttributes(QDomElement& element)
{
    mSensorID = element.attribute("ID").toInt();
    mEUID = ExperimentUID::FromString(element.attribute("EUID"));
    mName = element.attribute("Name");
    return true;
}

bool KavriSensor::ProcessData(unsigned char* data, int length, bool discard)
{
    if (mRecordLength <= 0)
        return false;
    const int records = length / mRecordLength;
    // The rest is not kept for the next call, so callers have to pass whole records. With a record
    // length of 6, 20 bytes give 3 records and 2 dropped bytes.
    if (length % mRecordLength != 0)
        qDebug() << "KavriSensor::ProcessData: dropped a partial record of" << length % mRecordLength
                 << "bytes of sensor" << mSensorID;
    if (records < 1)
        return true;
    // Without decimation all records go to the macros in one call, stamped with the time of the
    // first. At counter 100, period 0.01 and start offset 0 the block begins at 1.0 s.
    if (mDecimationFactor <= 0)
    {
        mMacroManager.ComputeMacros(data, records * mRecordLength, mCurrentPeriod,
                                    mSampleCounter * mCurrentPeriod + mStartOffset, discard);
        mSampleCounter += records;
        return true;
    }
    for (int i = 0; i < records; ++i)
    {
        // Only records at phase 0 are computed, and the counter advances only with them, so time
        // moves one period per kept record. With factor 3 and 7 records from phase 0, records 0, 3
        // and 6 are kept.
        if (mDecimationPhase == 0)
        {
            mMacroManager.ComputeMacros(data + i * mRecordLength, mRecordLength, mCurrentPeriod,
                                        mSampleCounter * mCurrentPeriod + mStartOffset, discard);
            ++mSampleCounter;
        }
        // Kept in a member, so the pattern continues across calls; after those 7 records the phase
        // is 1.
        mDecimationPhase = mDecimationPhase + 1 >= mDecimationFactor ? 0 : mDecimationPhase + 1;
    }
    return true;
}

// Unlike ProcessData this uses neither period nor sample counter: the event goes to the macros as
// it is.
bool KavriSensor::ProcessDigitalEvent(DigitalEventRecord& event)
{
    mMacroManager.ComputeMacros(event);
    return true;
}

void KavriSensor::StartSampling()
{
    for (const auto& m : mMeasurements)
        m->StartSampling();
    mBurstDone = false;
    // Handed over at each start, so a changed setting takes effect with the next run.
    mMacroManager.SetZeroOnStart(mZeroOnStart);
    mMacroManager.Reset();
    // Starting at 1 stamps the first record one period after the start offset instead of at the
    // offset itself.
    mSampleCounter = mFirstSampleAtT1 ? 1 : 0;
    // Makes the first record of a run one that is kept.
    mDecimationPhase = 0;
}

void KavriSensor::FinalizeMeasurements()
{
    mMacroManager.Finalize();
}

// Answers 0.0 without asking the device when there is no interface or the hardware is sampling, so
// a single reading does not cut into a run.
double KavriSensor::ReadOneValue(KavriMeasurement* measurement)
{
    ISensorHardware* hardware = mHardware;
    if (mInterface == nullptr || (hardware != nullptr && hardware->IsSampling()))
        return 0.0;
    return mInterface->ReadOneValue(measurement);
}

void KavriSensor::InitMeasurementValidity()
{
    if (mValidityBitsSize == 0 || mInterface == nullptr)
        return;
    // Storing the inverse makes every bit look changed, so the poll applies the state of each one.
    // If the device answers 0x3 both times, the two lowest bits go valid and all others invalid.
    mValidityBits = ~static_cast<quint32>(mInterface->GetValidityBits(this));
    PollForConnections();
}

void KavriSensor::PollForConnections()
{
    if (mInterface == nullptr || mValidityBitsSize == 0 || !IsSensorConnected())
        return;
    // Compared with the bits of the last poll; equal bits end the call without touching a
    // measurement or raising an event.
    const quint32 bits = static_cast<quint32>(mInterface->GetValidityBits(this));
    if (bits == mValidityBits)
        return;
    ISensorHardware* hardware = mHardware;
    // Takes bits that all moved in one direction and lets the macro manager map them to
    // measurements. Internal measurements get the new flags too, but no event.
    const auto apply = [&](quint32 changed, bool valid)
    {
        KavriMeasurementVector affected;
        mMacroManager.GetAffectedMacrosFromValidityBits(static_cast<int>(changed), affected);
        for (KavriMeasurement* m : affected)
        {
            m->SetEnabled(valid);
            m->SetValid(valid);
            if (m->IsInternal() || hardware == nullptr)
                continue;
            Vorlan::MeasurementEventArgs args(m);
            (valid ? hardware->MeasurementValid : hardware->MeasurementInvalid).Raise(*hardware, args);
        }
    };
    // Lost bits are handled before gained ones. Going from binary 011 to 110, bit 0 turns invalid,
    // bit 2 turns valid and bit 1 is left alone.
    apply(mValidityBits & ~bits, false);
    apply(bits & ~mValidityBits, true);
    mValidityBits = bits;
}

// Each plug-detect channel that holds this sensor must detect it; with no such channel the
// measurements count as valid. Events go out on each call, changed or not.
void KavriSensor::UpdateTimerMeasurementValidity()
{
    bool valid = true;
    if (mInterface != nullptr)
        for (KavriInterfaceChannel* channel : mInterface->GetChannels())
            if (channel->GetKavriSensor() == this && channel->HasPlugDetect())
                valid = valid && channel->IsSensorDetected();
    ISensorHardware* hardware = mHardware;
    for (const auto& m : mMeasurements)
    {
        m->SetValid(valid);
        if (m->IsInternal() || hardware == nullptr)
            continue;
        Vorlan::MeasurementEventArgs args(m.get());
        (valid ? hardware->MeasurementValid : hardware->MeasurementInvalid).Raise(*hardware, args);
    }
}

// Counts only measurements whose macro is a raw-data macro: in the order raw, computed, raw the
// last one has index 1. The answer is -1 for a measurement that is not raw or not in this sensor.
int KavriSensor::GetRawMeasurementIndex(KavriMeasurement* measurement) const
{
    int index = 0;
    for (const auto& m : mMeasurements)
    {
        if (m->GetMacro() == nullptr || !m->GetMacro()->IsRawDataMacro())
            continue;
        if (m.get() == measurement)
            return index;
        ++index;
    }
    return -1;
}

// The first match wins. The pointer stays owned by the sensor.
KavriMeasurement* KavriSensor::FindMeasurement(int measurementID) const
{
    for (const auto& m : mMeasurements)
        if (m->GetMeasurementID() == measurementID)
            return m.get();
    return nullptr;
}

KavriMeasurement* KavriSensor::FindMeasurementByConstType(int type) const
{
    // Refused up front, because it would otherwise match the first measurement that has no
    // constant type.
    if (type == KavriMeasurement::ConstantType::None)
        return nullptr;
    for (const auto& m : mMeasurements)
        if (m->GetConstantType() == type)
            return m.get();
    return nullptr;
}

KavriMeasurement* KavriSensor::FindRangeMeasurement() const
{
    for (const auto& m : mMeasurements)
        if (m->IsRange())
            return m.get();
    return nullptr;
}

void KavriSensor::GetMeasurements(KavriMeasurementVector& out) const
{
    out.clear();
    for (const auto& m : mMeasurements)
        if (!m->IsInternal())
            out.push_back(m.get());
}

// The returned pointer is borrowed. It survives later additions, since each measurement has its
// own allocation, but not the clearing of the list.
KavriMeasurement* KavriSensor::AddMeasurement(int measurementID)
{
    mMeasurements.push_back(std::make_unique<KavriMeasurement>(measurementID, this));
    return mMeasurements.back().get();
}

void KavriSensor::SetInterface(KavriInterface* iface)
{
    mInterface = iface;
    // The interface is stored in any case; only the color step depends on the group. The color
    // reaches the measurements that exist now, not ones added later.
    if (iface == nullptr || !IsInGroup(kInterfaceColorGroup))
        return;
    ZColor color;
    if (!iface->GetPreferredMeasurementColor(color))
        return;
    for (const auto& m : mMeasurements)
    {
        if (m->IsInternal())
            continue;
        m->SetPreferredColor(color);
        m->SetHasColorPreference(true);
    }
}

void KavriSensor::SendSensorAndMeasurementAddedEvents()
{
    ISensorHardware* hardware = mHardware;
    if (hardware == nullptr)
        return;
    Vorlan::SensorEventArgs sensorArgs(this);
    hardware->SensorAdded.Raise(*hardware, sensorArgs);
    // Begin and end bracket the single events, so listeners can treat the measurements as one
    // batch.
    hardware->BeginAddingMeasurements.Raise(*hardware, sensorArgs);
    for (const auto& m : mMeasurements)
    {
        if (m->IsInternal())
            continue;
        Vorlan::MeasurementAddedEventArgs args(m.get(), false);
        hardware->MeasurementAdded.Raise(*hardware, args);
    }
    hardware->EndAddingMeasurements.Raise(*hardware, sensorArgs);
    // Follows the batch, when the visible measurements have been announced, and is skipped while a
    // document is opening.
    if ((IsDigitalAdapter() || mSensorID == kAnalogAdapterID) && !hardware->IsOpeningDocument() &&
        IsUnconfiguredAdapter())
        hardware->UnconfiguredAdapterAdded.Raise(*hardware, sensorArgs);
}

// Fits RemoveAllMeasurements with keep set: the objects are still in the list, so raising the
// events is enough.
void KavriSensor::RestoreAllMeasurements()
{
    ISensorHardware* hardware = mHardware;
    if (hardware == nullptr)
        return;
    for (const auto& m : mMeasurements)
    {
        if (m == nullptr || m->IsInternal())
            continue;
        Vorlan::MeasurementEventArgs args(m.get());
        hardware->MeasurementRestored.Raise(*hardware, args);
    }
}

void KavriSensor::NotifyConstantMeasurementChanged(KavriMeasurement* measurement)
{
    // A range constant affects its siblings. They are told first, so listeners of the event below
    // find them up to date.
    if (measurement != nullptr && measurement->IsRange())
    {
        const int index = measurement->GetRangeSettingsIndex();
        const double value = measurement->GetConstantValue();
        for (const auto& m : mMeasurements)
            m->NotifyRangeSettingsChanged(measurement, index, value);
    }
    if (ISensorHardware* hardware = mHardware)
    {
        Vorlan::SensorConstantEventArgs args(this, measurement);
        hardware->SensorConstantChanged.Raise(*hardware, args);
    }
}

// A default that is already marked is kept. False means that one was wanted but no visible
// measurement exists to take the role.
bool KavriSensor::IdentifyDefaultMeasurement(bool noDefault)
{
    for (const auto& m : mMeasurements)
        if (m->IsDefaultMeasurement())
            return true;
    if (noDefault)
        return true;
    if (mMeasurements.empty())
        return false;
    KavriMeasurementVector visible;
    GetMeasurements(visible);
    if (visible.empty())
        return false;
    // ID 20150 with three visible measurements takes the second; with just one visible it takes
    // the first.
    const bool second = DefaultsToSecondMeasurement(mSensorID) && visible.size() > 1;
    visible[second ? 1 : 0]->SetIsDefaultMeasurement(true);
    return true;
}

// Keeps an existing choice and otherwise marks the first visible measurement. With none visible,
// nothing is marked.
void KavriSensor::IdentifyPreferredMeasurement()
{
    for (const auto& m : mMeasurements)
        if (m->IsPreferredMeasurement())
            return;
    for (const auto& m : mMeasurements)
    {
        if (m->IsInternal())
            continue;
        m->SetIsPreferredMeasurement(true);
        return;
    }
}

bool KavriSensor::Save(QDomElement& element)
{
    element.setAttribute("ID", mSensorID);
    // With 17 significant digits a double comes back from text unchanged.
    element.setAttribute("SamplePeriod", QString::number(mCurrentPeriod, 'g', 17));
    element.setAttribute("Name", mName);
    element.setAttribute("EUID", mEUID.ToString());
    element.setAttribute("SensorGain", mGainCode);
    element.setAttribute("SensorResolution", mResolution);
    element.setAttribute("DistanceForFullRotation", QString::number(mRotationDistance, 'g', 17));
    // Open applies a configuration only if the attribute exists, so leaving it out stands for
    // having none.
    if (mTimingConfigurationType != kNoTimingConfiguration)
    {
        element.setAttribute("UKTimingConfigurationType", mTimingConfigurationType);
        element.setAttribute("UKTimingConfigurationMeasMask", mTimingConfigurationMask);
    }
    DomUtils::WriteBool(element, "SensorZeroOnStart", mZeroOnStart);
    DomUtils::WriteBool(element, "UserTurnedSensorOn", mTurnedOn);
    // All matches write the same attribute, so the last one wins.
    for (const auto& m : mMeasurements)
        if (m->IsISE() && m->IsDataStreamEnabled() && !m->IsInternal())
            element.setAttribute("ConfiguredISEID", m->GetMeasurementID());
    // New child elements have to come from the document that owns the parent element.
    QDomDocument doc = element.ownerDocument();
    for (const auto& m : mMeasurements)
    {
        QDomElement child = doc.createElement("Measurement");
        m->Save(child);
        element.appendChild(child);
    }
    return true;
}

// Expects a sensor that already has its measurements and defaults, because most unusable values in
// the element leave the present ones in place.
bool KavriSensor::Open(QDomElement& element)
{
    // The interfaces turn the period into whole counts of their units: only a period a device could
    // take is read.
    bool read = false;
    const double period = element.attribute("SamplePeriod").toDouble(&read);
    // A NaN fails both comparisons and is ignored as well.
    if (read && period >= kUnboundedFastPeriod && period <= kUnboundedSlowPeriod)
        mCurrentPeriod = period;
    else if (element.hasAttribute("SamplePeriod"))
        qDebug().noquote() << QStringLiteral("Sensor %1: sample period \"%2\" ignored")
                                  .arg(mSensorID)
                                  .arg(element.attribute("SamplePeriod"));
    mEUID = ExperimentUID::FromString(element.attribute("EUID"));
    // Unless the locale setting asks for saved names, the sensor keeps the name it already has.
    if (ZLocaleSettings::sLocaleSettingsInstance.ReadSavedSensorMeasurementNamesFromFile())
        mName = element.attribute("Name");
    mGainCode = element.attribute("SensorGain").toInt();
    // A document without them keeps the sensor's own settings: 0 would zero its positions.
    const int resolution = element.attribute("SensorResolution").toInt(&read);
    if (read && resolution > 0)
        mResolution = resolution;
    const double distance = element.attribute("DistanceForFullRotation").toDouble(&read);
    if (read && std::isfinite(distance) && distance > 0.0)
        mRotationDistance = distance;
    DomUtils::ReadBool(element, "SensorZeroOnStart", mZeroOnStart);
    DomUtils::ReadBool(element, "UserTurnedSensorOn", mTurnedOn);
    // These two adapters return to their default period, overriding whatever was read above.
    if (mSensorID == 1128 || mSensorID == 1129)
        mCurrentPeriod = mDefaultPeriod;
    // Has to follow the read of SensorZeroOnStart, because it overrides the saved value.
    if (ISensorHardware* hardware = mHardware)
        if (hardware->IsOpeningDocument() &&
            hardware->GetDocumentVersion() < ISensorHardware::kDocumentVersion &&
            !KeepsZeroOnStartFromOldDocuments(mSensorID))
            mZeroOnStart = false;
    // Called with the final values, whether they came from the document or were kept, and before
    // the measurements load their own state.
    SetResolution(mResolution);
    SetRotationDistance(mRotationDistance);
    // Saved measurements whose ID this sensor lacks are skipped; none are created here.
    for (QDomElement child = element.firstChildElement("Measurement"); !child.isNull();
         child = child.nextSiblingElement("Measurement"))
        if (KavriMeasurement* m = FindMeasurement(child.attribute("ID").toInt()))
            m->Open(child);
    // Applied after the measurements have loaded. A missing mask reads as 0.
    if (element.hasAttribute("UKTimingConfigurationType"))
        SetUKTimingConfiguration(element.attribute("UKTimingConfigurationType").toInt(),
                                 element.attribute("UKTimingConfigurationMeasMask").toInt());
    return true;
}
