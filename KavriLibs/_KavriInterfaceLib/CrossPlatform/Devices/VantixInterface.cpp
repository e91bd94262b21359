/*
 * Drives a USB sensor interface through one VantixDriver, from plug detection and port set-up to
 * sampling, single readings and calibration access. SetUsbDriver creates the driver, and device
 * operations depend on it. A run goes from PreStartSampling, which configures occupied ports and
 * sets mPrepared, through StartSampling and repeated PollForData calls to StopSampling. With a
 * hardware trigger, ArmTrigger makes the port stream flag bytes instead of samples, and ReadBurst
 * fetches the real data once a flag is set. The static buffers are shared by all instances.
 */
#include "VantixInterface.h"

#include "DatasheetManager.h"
#include "ErrorEventArgs.h"
#include "IInterfaceHardware.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriTriggerState.h"
#include "UsbDriver.h"
#include "VantixDigitalInterface.h"
#include "VantixDriver.h"
#include "_ByteOrder.h"
#include "_SensorIdLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Triggered sampling periods in units of 0.1 µs, 1 µs to 0.1 s in 1-2-2.5-4-5 steps.
constexpr int kTriggeredPeriods[] = {10,    20,    25,     40,     50,     100,    200,    250,    400,
                                     500,   1000,  2000,   2500,   4000,   5000,   10000,  20000,  25000,
                                     40000, 50000, 100000, 200000, 250000, 400000, 500000, 1000000};

// Catalogue groups for GetPossibleSensors: the first for a port holding an analog adapter, the
// second when no port-specific sensor applies.
constexpr int kAnalogGroup = 6;
constexpr int kDefaultGroup = 1;
// Sensors whose adapter's sample period follows the sensor on its input 0.
constexpr int kPeriodFollowingSensors[] = {1130, 1131, 2047, 2048, 21130, 21131, 23012, 23013};
// Sensors read once and thrown away after the port is configured.
constexpr int kTwoByteDiscardSensors[] = {2008, 2009, 2010, 2011};
constexpr int kTwoByteDiscardSize = 2;

// The poll and one-value buffers: every poll runs on the manager's polling thread.
unsigned char sPollBuffer[VantixInterface::kPollBufferSize];
// Shared by ReadOneValue, the throw-away read in PrepareChannel and the handheld read in
// StopSampling, so its contents last only until the next of them.
unsigned char sOneValueBuffer[256];

// A function-local static is built on first use, so a factory can be set during static
// initialisation of another source file.
VantixInterface::DriverFactory& Factory()
{
    static VantixInterface::DriverFactory factory;
    return factory;
}

int32_t GetI32(const unsigned char* at)
{
    // Bytes arrive lowest first and are joined as unsigned, which keeps the top shift out of
    // signed overflow. 9C FF FF FF gives -100.
    return static_cast<int32_t>(uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
                                (uint32_t(at[3]) << 24));
}

void AddSummaryName(NameValuePairVector& sensors, int sensorID)
{
    const DatasheetSummaryItem* item = DatasheetManager::instance()->FindSummaryItem(sensorID);
    // An ID without a catalogue entry or a name is left out, so the list gets no blank line.
    if (item != nullptr && !item->name.isEmpty())
        sensors.AddItem(item->name, sensorID);
}
} // namespace

// Affects only drivers created later. An empty factory brings back the plain VantixDriver.
void VantixInterface::SetDriverFactory(DriverFactory factory)
{
    Factory() = std::move(factory);
}

VantixInterface::VantixInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type)
    : KavriInterface(hardware)
{
    const int kind = static_cast<int>(type);
    // These types report all ports in a single GetConnectedSensors call; the others are asked port
    // by port in PollForConnections.
    mUseConnectedMask = kind == 16 || kind == 25;
    SetType(type);
    BuildFromDatasheet(type);
}

VantixInterface::~VantixInterface()
{
    // Takes the same path as a detach, so a handheld is released from host control before its
    // driver is destroyed.
    SetUsbDriver(nullptr);
}

UsbDriver* VantixInterface::GetUsbDriver()
{
    return mDriver ? mDriver->GetDevice() : nullptr;
}

VantixDriver* VantixInterface::GetVantixDriver()
{
    return mDriver.get();
}

// Null detaches the device and destroys the driver. Otherwise the device is attached, followed by
// the preparation its product number calls for.
bool VantixInterface::SetUsbDriver(UsbDriver* usb)
{
    if (usb == nullptr)
    {
        // Has to come before the reset and the cleared product number, because it needs both the
        // driver and the old number.
        if (mDriver && GetUsbProductNumber() == kHandheldProduct)
            mDriver->SetHostControlsSampling(false);
        mDriver.reset();
        SetUsbProductNumber(0);
        return true;
    }
    // A driver that already exists is kept and pointed at the new device.
    if (!mDriver)
        mDriver = Factory() ? Factory()() : std::make_unique<VantixDriver>(true);
    mDriver->SetDevice(usb);
    mDriver->GetCmdEndpoints();
    // Queues are sized for the channels present now, so the channel list has to be built before a
    // device is attached.
    mDriver->CreateSampleQueues(static_cast<long>(GetChannels().size()));
    SetUsbProductNumber(usb->GetProductID());
    switch (GetUsbProductNumber())
    {
    case kHandheldProduct:
        mDriver->SetHostControlsSampling(true);
        break;
    case kLinkProduct:
    {
        long major = 0;
        long minor = 0;
        if (mDriver->GetFirmwareVersion(major, minor))
        {
            // Packs the version so that the major number decides first: 2.5 becomes 517 and 3.0
            // becomes 768.
            if (major * 256 + minor < kMinLinkFirmware)
                usb->LoadTethraFirmware();
            mOldLinkFirmware = major == kOldLinkFirmwareMajor;
        }
        break;
    }
    case kDataLoggerProduct:
        RetrieveLoggedRoamexData();
        break;
    case kSiblingProduct:
        mDriver->DoBNXPrep();
        break;
    default:
        break;
    }
    return true;
}

// Reports what the last battery poll stored, without asking the device. Either pointer may be
// null.
int VantixInterface::GetBatteryPercent(bool* charging, bool* full)
{
    if (charging != nullptr)
        *charging = mCharging;
    if (full != nullptr)
        *full = mFull;
    return mBatteryPercent;
}

void VantixInterface::PollBatteryLevel(ZTimer&, ZTimerElapsedEventArgs&)
{
    // Cleared first, so a missing driver or failed read shows as -1 rather than as an outdated
    // level.
    mBatteryPercent = -1;
    if (!mDriver)
        return;
    int level = 0;
    if (mDriver->ReadBatteryLevel(level, mCharging, mFull))
        mBatteryPercent = level;
}

// The interface is kept while one of its sensors refuses removal, or while the manager is
// connecting a Bluetooth interface.
bool VantixInterface::KeepDisconnectedInterface()
{
    for (KavriInterfaceChannel* channel : GetChannels())
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor != nullptr && !sensor->CanRemoveSensor())
            return true;
    }
    IInterfaceHardware* hardware = Manager();
    return hardware != nullptr && hardware->GetConnectingBluetoothInterface() != nullptr;
}

QString VantixInterface::GetSerialPortName()
{
    UsbDriver* usb = GetUsbDriver();
    if (usb == nullptr || usb->GetConnectionType() == UsbDriver::CableConnection)
        return {};
    return usb->GetPortName();
}

// The channel ID doubles as the port number in driver calls. -1 means the sensor is on none of
// this interface's channels.
int VantixInterface::PortOf(KavriSensor* sensor) const
{
    KavriInterfaceChannel* channel = GetSensorChannel(sensor);
    return channel != nullptr ? channel->GetChannelID() : -1;
}

// Both conditions matter: a sensor can be assigned to a channel where nothing is detected, and a
// plugged port can lack a sensor object.
bool VantixInterface::IsOccupied(KavriInterfaceChannel* channel) const
{
    return channel->GetKavriSensor() != nullptr && channel->IsSensorDetected();
}

// Sends a command only while assignment and detection disagree: the sensor's ID if one is assigned
// but not detected, or 0 if one is detected but not assigned. Once the two agree, nothing is sent.
void VantixInterface::HandheldPortSeven()
{
    KavriInterfaceChannel* channel = GetChannels()[kHandheldPort];
    KavriSensor* sensor = channel->GetKavriSensor();
    if (sensor != nullptr && !channel->IsSensorDetected())
        mDriver->SetSampleConfig(kHandheldPort, 0, sensor->GetSensorID(), 0, 0, 1, 0);
    else if (sensor == nullptr && channel->IsSensorDetected())
        mDriver->SetSampleConfig(kHandheldPort, 0, 0, 0, 0, 1, 0);
}

void VantixInterface::PollForConnections()
{
    if (GetUsbDriver() == nullptr)
        return;
    const KavriInterfaceChannels& channels = GetChannels();
    // The size check is needed because HandheldPortSeven indexes the channel list directly.
    if (static_cast<int>(GetType()) == kHandheldType && channels.size() > size_t(kHandheldPort))
        HandheldPortSeven();

    uint32_t mask = 0;
    if (mUseConnectedMask)
    {
        int connected = 0;
        if (mDriver->GetConnectedSensors(connected))
            mask = static_cast<uint32_t>(connected);
    }
    else
    {
        for (KavriInterfaceChannel* channel : channels)
        {
            const int port = channel->GetChannelID();
            // Port 5 sets bit 0x20. The remainder keeps the shift below 32, beyond which it would
            // be undefined.
            if (mDriver->SensorDetected(port))
                mask |= 1u << (port % 32);
        }
    }
    for (KavriInterfaceChannel* channel : channels)
    {
        const int port = channel->GetChannelID();
        if (channel->HasPlugDetect())
        {
            // Compares the port's present state with the stored flag, so a sensor is announced
            // once per change and not on every poll. The flag is updated before the notification,
            // so handlers see the new state.
            const bool present = (mask & (1u << (port % 32))) != 0;
            if (!present && channel->IsSensorDetected())
            {
                channel->SetSensorDetected(false);
                OnAutoDetectSensorRemoved(port);
            }
            else if (present && !channel->IsSensorDetected())
            {
                channel->SetSensorDetected(true);
                bool queried = false;
                OnAutoDetectSensorAdded(port, mDriver->GetSensorID(port), queried, false);
            }
        }
        // Fetched only now, because the notifications above may have assigned or removed the
        // sensor.
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor != nullptr && channel->IsSensorDetected())
            sensor->PollForConnections();
    }
}

// Turns a period in seconds into the device's period field, its unit flag and a divisor for slow
// rates. Values not set in a branch keep the defaults of PeriodConfig.
VantixInterface::PeriodConfig VantixInterface::ConfigForPeriod(double period)
{
    PeriodConfig config;
    if (period >= kSlowPeriod)
    {
        config.field = kSlowPeriodFieldMs;
        // Adding 0.5 rounds to the nearest whole number of device periods. The sensor receives
        // this divisor as its decimation factor.
        config.divisor = static_cast<int>(period / kSlowDeviceSeconds + 0.5);
    }
    else if (period < kMicrosecondLimit)
    {
        // Here the field counts microseconds, and the cleared flag tells the device so.
        config.field = static_cast<int>(period * 1000000.0);
        config.milliseconds = 0;
    }
    else
    {
        config.field = static_cast<int>(period * 1000.0);
    }
    return config;
}

double VantixInterface::TriggeredPeriodAtLeast(double period)
{
    // The small addition keeps a product just under a whole number from being cut to the unit
    // below.
    const double key = std::trunc(period * kTriggeredTableUnits + 0.001);
    // The table ascends, so the first entry not below the key is the closest one. 30 µs gives key
    // 300, which selects 400, or 40 µs. Anything beyond the table gets its last entry, 0.1 s.
    for (int entry : kTriggeredPeriods)
        if (entry >= key)
            return entry / kTriggeredTableUnits;
    return kTriggeredPeriods[std::size(kTriggeredPeriods) - 1] / kTriggeredTableUnits;
}

// Samples before the trigger take priority, and those after it get what is left. With the limit
// called N, pre = N - 100 and post = 300 leave post at 100, while pre above N becomes N with post
// 0.
void VantixInterface::LimitTriggerSamples(int& pre, int& post)
{
    if (pre > kMaxBurstSamples)
    {
        pre = kMaxBurstSamples;
        post = 0;
    }
    else if (pre + post > kMaxBurstSamples)
    {
        post = kMaxBurstSamples - pre;
    }
}

int VantixInterface::BurstBytes(int samples, int sampleSize)
{
    if (sampleSize <= 0)
        return 0;
    // Dividing the buffer size by the sample size first means that only whole samples are counted.
    // A negative request ends as 0 bytes.
    const int wholeSamples = std::min(std::min(samples, kMaxBurstSamples), kPollBufferSize / sampleSize);
    return std::max(wholeSamples, 0) * sampleSize;
}

bool VantixInterface::PreStartSampling()
{
    if (!mDriver)
        return false;
    // Cleared first so that an earlier run's set-up does not count for this one. With no occupied
    // port it stays false, and StartSampling then succeeds without sending anything.
    mPrepared = false;
    for (KavriInterfaceChannel* channel : GetChannels())
    {
        if (IsOccupied(channel) && !PrepareChannel(channel))
            return false;
    }
    return true;
}

// Sets up one occupied port. The order matters: the period decides the configuration, and the
// trigger set-up may replace that configuration afterwards.
bool VantixInterface::PrepareChannel(KavriInterfaceChannel* channel)
{
    KavriSensor* sensor = channel->GetKavriSensor();
    const int port = channel->GetChannelID();
    mPrepared = true;
    sensor->StartSampling();
    double period = sensor->GetSamplePeriod(true);

    // A listed sensor on input 0 of the digital adapter dictates the adapter's period, and is
    // zeroed here itself because the loop in PreStartSampling visits only real ports.
    if (KavriSensor* follower = PeriodFollower(Manager(), sensor, true))
    {
        period = follower->GetSamplePeriod(true);
        if (follower->SupportsZeroOnStart() && follower->GetZeroOnStart())
            follower->ZeroSensor();
    }

    const bool zeroOnStart = sensor->SupportsZeroOnStart() && sensor->GetZeroOnStart();
    if (zeroOnStart)
    {
        // This preliminary rate goes out before the sensor is zeroed; the rate of the run follows
        // once the port is configured.
        if (channel->GetChannelType() == Vorlan::ChannelType::Vantix && sensor->GetSendsCommand65())
        {
            const unsigned char value[4] = {kZeroRateValue, 0, 0, 0};
            mDriver->SendWrCommand(port, kRateCommand, value, 4);
        }
        sensor->ZeroSensor();
    }

    const PeriodConfig config = ConfigForPeriod(period);
    // Tells the sensor how many device samples make up one requested period, which exceeds 1 only
    // when a slow period needs it.
    sensor->SetDecimationFactor(config.divisor);
    const int sampleSize = sensor->GetRecordLength();
    if (!mDriver->SetSampleConfig(port, config.field, sampleSize, 0, sensor->GetSendResetCommand() ? 1 : 0,
                                  config.milliseconds, 0))
        return false;

    // The bytes read here are dropped, and a failed read does not stop the set-up.
    int discard = 0;
    if (sensor->GetZeroOnRead() && zeroOnStart)
        discard = std::min(sampleSize, kMaxDiscardRead);
    else if (Contains(kTwoByteDiscardSensors, sensor->GetSensorID()))
        discard = kTwoByteDiscardSize;
    if (discard > 0)
    {
        int got = 0;
        mDriver->GetOneSample(port, sOneValueBuffer, discard, &got);
    }

    if (sensor->GetSendsCommand65())
    {
        // Whole samples per second, sent lowest byte first: 0.001 s gives 1000, or E8 03 00 00.
        // Periods above one second and non-positive ones send 0, which also avoids dividing by
        // zero.
        const uint32_t rate = period > 1.0 || period <= 0.0 ? 0u : static_cast<uint32_t>(1.0 / period);
        const unsigned char value[4] = {
            static_cast<unsigned char>(rate & 0xFF), static_cast<unsigned char>((rate >> 8) & 0xFF),
            static_cast<unsigned char>((rate >> 16) & 0xFF), static_cast<unsigned char>((rate >> 24) & 0xFF)};
        if (!mDriver->SendWrCommand(port, kRateCommand, value, 4))
            return false;
    }

    // Must follow SetSampleConfig above, because arming switches the port to one-byte samples and
    // the normal configuration would undo that.
    if (sensor->GetSupportsTrigger() && !ArmTrigger(sensor, port, period))
        return false;

    // The results of the gain commands are ignored, so a failed gain does not prevent sampling.
    ApplyGains(sensor, port, [this, sensor](int gain, int input) { return SetGain(sensor, gain, input); });
    return true;
}

// Returns null unless the adapter is of the one expected type, is recorded in the digital
// interface and has a listed sensor on input 0.
KavriSensor* VantixInterface::PeriodFollower(IInterfaceHardware* hardware, KavriSensor* adapter,
                                             bool addAdapterInterface)
{
    if (adapter == nullptr || adapter->GetSensorID() != kDigitalAdapter || hardware == nullptr)
        return nullptr;
    VantixDigitalInterface* adapters = hardware->GetVantixDigitalInterface(addAdapterInterface);
    auto* input = adapters != nullptr
                      ? dynamic_cast<KavriInterfaceChannel*>(adapters->GetInputChannel(adapter, 0))
                      : nullptr;
    KavriSensor* follower = input != nullptr ? input->GetKavriSensor() : nullptr;
    return follower != nullptr && Contains(kPeriodFollowingSensors, follower->GetSensorID()) ? follower
                                                                                             : nullptr;
}

// Gain codes are indices into the sensor's gain list, and the callback receives the value found
// there: with gains 1, 10 and 100, code 1 sends 10. An index outside the list sends nothing.
void VantixInterface::ApplyGains(KavriSensor* sensor, int channel,
                                 const std::function<bool(int, int)>& setGain)
{
    if (!sensor->HasGainSettings())
        return;
    const QList<int> gains = sensor->GetGainList();
    const int first = sensor->GetGainCode();
    const int second = sensor->GetSecondGainCode();
    if (first >= 0 && first < gains.size())
        setGain(gains[first], 0);
    if (sensor->GetGainInputCount() >= 2 && second >= 0 && second < gains.size())
        setGain(gains[second], 1);
    // Unlike the callback, this takes the index and not the gain value.
    sensor->SetAnalogSensorGain(channel, first);
}

// Clears any earlier trigger on the port, then arms it only if the trigger source is one of this
// sensor's raw measurements. Without a manager there is no trigger state, which counts as success.
bool VantixInterface::ArmTrigger(KavriSensor* sensor, int port, double period)
{
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return true;
    KavriTriggerState& trigger = hardware->GetTriggerState();
    trigger.SetUsingHardwareTrigger(false);
    // Words in this block are the raw level at byte 0, pre-trigger count at 2, post-trigger count
    // at 4 and flags at 8. Bytes 6 and 7 keep their 0xFF. Zero flags leave the trigger off.
    unsigned char block[kTriggerBlockSize] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    mDriver->SendWrCommand(port, kTriggerSetupCommand, block, kTriggerBlockSize);

    KavriMeasurement* source = trigger.GetSource();
    ZData::TriggerMode::Enum mode = trigger.GetMode();
    if (mode != ZData::TriggerMode::None && source != nullptr)
    {
        double scale = 1.0;
        double offset = 0.0;
        KavriMeasurementMacro* macro = source->GetMacro();
        KavriMeasurement* root = macro != nullptr ? macro->GetRootMeasurement(&scale, &offset) : nullptr;
        if (root == nullptr)
            return false;
        // Converts the level from the user's measurement to the raw one the device compares: scale
        // 2, offset 5 and level 10 give 25.
        const double rawLevel = scale * trigger.GetLevel() + offset;
        // A negative scale reverses direction: with scale -1 and offset 10, a rise from 3 to 4 is
        // a raw fall from 7 to 6, so the edges are swapped.
        if (scale < 0.0 &&
            (mode == ZData::TriggerMode::PositiveEdge || mode == ZData::TriggerMode::NegativeEdge))
            mode = mode == ZData::TriggerMode::PositiveEdge ? ZData::TriggerMode::NegativeEdge
                                                            : ZData::TriggerMode::PositiveEdge;
        const int index = sensor->GetRawMeasurementIndex(root);
        // A negative index means the source is not measured by this sensor, so the port keeps its
        // normal configuration and the cleared block.
        if (index >= 0)
        {
            // Trigger sizes are in seconds and become sample counts: 0.5 s at 0.001 s is 500.
            int pre = static_cast<int>(trigger.GetPreTriggerSize() / period);
            int post = static_cast<int>(trigger.GetPostTriggerSize() / period);
            LimitTriggerSamples(pre, post);
            // The low four bits select the raw measurement. Immediate and rising-edge modes add a
            // flag of their own; a falling edge adds neither.
            int flags = (index & 15) | kTriggerEnabledFlag;
            if (mode == ZData::TriggerMode::Immediate)
                flags |= kTriggerMode1Flag;
            else if (mode == ZData::TriggerMode::PositiveEdge)
                flags |= kTriggerMode2Flag;
            PutU16(block, static_cast<int>(rawLevel));
            PutU16(block + 2, pre);
            PutU16(block + 4, post);
            PutU16(block + 8, flags);
            // Switches the port to one-byte samples. PollForData reads them as trigger flags, not
            // as measurements.
            if (!mDriver->SetSampleConfig(port, 1, 1, 0, 1, 1, 0))
                return false;
            trigger.SetUsingHardwareTrigger(true);
        }
    }
    return mDriver->SendWrCommand(port, kTriggerSetupCommand, block, kTriggerBlockSize);
}

bool VantixInterface::StartSampling(int startTime)
{
    if (!mDriver)
        return false;
    unsigned short codes[kStartCodeCount];
    // Ports skipped below keep this code, so each slot holds a defined value.
    std::fill(std::begin(codes), std::end(codes), VantixDriver::kPortNotSampled);
    bool any = false;
    const KavriInterfaceChannels& channels = GetChannels();
    for (size_t i = 0; i < channels.size() && i < size_t(kStartCodeCount); ++i)
    {
        KavriSensor* sensor = channels[i]->GetKavriSensor();
        // IsOccupied is tested first because it also guarantees that the sensor is not null.
        if (!IsOccupied(channels[i]) || !sensor->IsSensorEnabledAndOn())
            continue;
        any = true;
        if (startTime == kStartAtOnce)
            codes[i] = VantixDriver::kStartAtOnce;
        else
            codes[i] = static_cast<unsigned short>(
                (static_cast<int>(sensor->GetStartOffset() * 1000.0) + startTime) & kStartTimeMask);
    }
    // Lets the new run report its first read error again.
    mErrorReported = false;
    // Having nothing to sample counts as success.
    if (!any || !mPrepared)
        return true;
    return mDriver->StartSampling(codes);
}

bool VantixInterface::StopSampling()
{
    if (!mDriver)
        return false;
    const bool sibling = static_cast<int>(GetType()) == kSiblingType;
    const bool handheld = static_cast<int>(GetType()) == kHandheldType;
    for (KavriInterfaceChannel* channel : GetChannels())
    {
        const int port = channel->GetChannelID();
        KavriSensor* sensor = channel->GetKavriSensor();
        // On the sibling type, ports without a sensor are skipped; on the others every port gets
        // the stop command.
        if (!(sibling && sensor == nullptr))
            mDriver->StopSampling(port, 0);
        // After stopping, one record is read from each sampled handheld port and dropped, limited
        // to kMaxDiscardRead bytes.
        if (handheld && port < kHandheldSampledPorts && IsOccupied(channel))
        {
            const int size = std::min(sensor->GetRecordLength(), kMaxDiscardRead);
            if (size > 0)
                mDriver->SendRdCommand(port, sOneValueBuffer, size);
        }
    }
    return KavriInterface::StopSampling();
}

void VantixInterface::ReportReadError()
{
    // Polling repeats quickly, so without this flag a lasting failure would raise the event on
    // every pass.
    if (mErrorReported)
        return;
    mErrorReported = true;
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return;
    const long error = mDriver->GetLastSampleError();
    // A full device buffer and a full host queue are reported alike as an overflow; other errors
    // become a read error.
    Vorlan::ErrorEventArgs args(
        error == VantixSampleError::DeviceOverflow || error == VantixSampleError::QueueFull ? kOverflowError
                                                                                            : kReadError);
    hardware->Error.Raise(*hardware, args);
}

void VantixInterface::PollForData()
{
    if (!mDriver || !mPrepared)
        return;
    IInterfaceHardware* hardware = Manager();
    KavriTriggerState* trigger = hardware != nullptr ? &hardware->GetTriggerState() : nullptr;
    for (KavriInterfaceChannel* channel : GetChannels())
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor == nullptr || !sensor->IsSensorEnabledAndOn())
            continue;
        const int port = channel->GetChannelID();
        // The port whose sensor supplies the trigger source delivers flag bytes while the hardware
        // trigger is in use.
        const bool triggerPort = trigger != nullptr && trigger->IsUsingHardwareTrigger() &&
                                 trigger->GetSource() != nullptr &&
                                 trigger->GetSource()->GetKavriSensor() == sensor;
        // The trigger port was set to one-byte samples by ArmTrigger. Elsewhere, a record length
        // of 0 is raised to 1 so the driver gets a usable size.
        const int sampleSize = triggerPort ? 1 : std::max(sensor->GetRecordLength(), 1);
        long count = 0;
        if (!mDriver->GetSampleData(port, sPollBuffer, kPollBufferSize, sampleSize, &count))
        {
            // A failing port is reported and skipped, so the remaining ports are still served.
            ReportReadError();
            continue;
        }
        if (count <= 0)
            continue;
        if (triggerPort)
        {
            // Bit 0 of any byte in the batch is enough, since the trigger can fire anywhere
            // between two polls.
            const bool fired = std::any_of(sPollBuffer, sPollBuffer + count,
                                           [](unsigned char byte) { return (byte & 1) != 0; });
            if (fired)
                ReadBurst(sensor, port);
            // Flag bytes end here and must not reach ProcessData, which would take them for
            // samples.
            continue;
        }
        if (sensor->IsDigitalAdapter() && hardware != nullptr)
        {
            // An adapter's records are events and counts of the sensors on its inputs.
            hardware->GetVantixDigitalInterface(false)->ProcessData(sensor, sPollBuffer,
                                                                    static_cast<int>(count), false);
            continue;
        }
        sensor->ProcessData(sPollBuffer, static_cast<int>(count), false);
    }
}

// Collects the samples around a fired trigger. All ports are stopped first, then the device's
// sample index is read and the stored samples are fetched in one block.
void VantixInterface::ReadBurst(KavriSensor* sensor, int port)
{
    IInterfaceHardware* hardware = Manager();
    KavriTriggerState& trigger = hardware->GetTriggerState();
    trigger.SetTriggered(true);
    for (KavriInterfaceChannel* channel : GetChannels())
        mDriver->StopSampling(channel->GetChannelID(), 0);

    unsigned char reply[kTriggerIndexReplySize] = {};
    if (!mDriver->SendRdCommand(port, kTriggerIndexCommand, reply, kTriggerIndexReplySize))
        return;
    const int32_t index = GetI32(reply + kTriggerIndexOffset);
    const double period = sensor->GetSamplePeriod(true);
    const int pre = static_cast<int>(trigger.GetPreTriggerSize() / period);
    const int post = static_cast<int>(trigger.GetPostTriggerSize() / period);
    // The index counts to the end of the burst, so taking off the post-trigger samples gives the
    // trigger itself. With index 1500, a 0.001 s period, 0.25 s before and 0.5 s after, the
    // trigger is at 1.0 s and the first sample has index 750.
    trigger.SetTriggerTime((index - post) * period);
    sensor->SetFirstSampleIndex(
        index - static_cast<int>((trigger.GetPreTriggerSize() + trigger.GetPostTriggerSize()) / period));

    // The burst holds whole raw samples, not the one-byte trigger flags the port streamed.
    const int bytes = BurstBytes(pre + post, sensor->GetRecordLength());
    unsigned char fetch[4];
    // The byte count goes out twice, first negated and then plain: for 1000 bytes, 0xFC18 followed
    // by 0x03E8.
    PutU16(fetch, -bytes);
    PutU16(fetch + 2, bytes);
    if (!mDriver->SendWrCommand(port, kBurstFetchCommand, fetch, 4))
        return;
    if (!mDriver->SendRdCommand(port, sPollBuffer, bytes))
        return;
    // Raised after the trigger time and first index are set but before the samples are processed,
    // so listeners can already use both.
    hardware->HardwareTriggered.Raise(*hardware, 0);
    sensor->ProcessData(sPollBuffer, bytes, false);
    sensor->SetBurstDone(true);
}

// Returns the nearest period the device can use, or 0 for a sensor that is not on this interface.
double VantixInterface::ValidateSamplePeriod(KavriSensor* sensor, double period, bool triggered)
{
    if (sensor == nullptr || PortOf(sensor) < 0)
        return 0.0;
    if (triggered && sensor->GetSupportsTrigger())
    {
        // The sensor's own limit is applied before the table look-up, so the result is still a
        // table entry.
        return TriggeredPeriodAtLeast(std::max(sensor->GetFastestSamplePeriod(false, true), period));
    }
    if (static_cast<int>(GetType()) == kHandheldType)
    {
        // Cuts the period to the handheld's step size, then holds it to a lower limit that differs
        // for one sensor.
        const double q =
            std::trunc(period * kHandheldStepsPerSecond + kPeriodRounding) / kHandheldStepsPerSecond;
        return std::max(q,
                        sensor->GetSensorID() == kHandheldSensor ? kHandheldFastest2001 : kHandheldFastest);
    }
    const double q = std::trunc(period * 1000.0 + kPeriodRounding) / 1000.0;
    // Applied last, so a request that is cut to 0 still yields the fastest period.
    return std::max(q, kFastestMillisecondPeriod);
}

double VantixInterface::ReadOneValue(KavriMeasurement* measurement)
{
    // 0.0 is returned for each failure too, so callers cannot tell it from a measured zero.
    if (!mDriver || measurement == nullptr)
        return 0.0;
    KavriSensor* sensor = measurement->GetKavriSensor();
    const int port = sensor != nullptr ? PortOf(sensor) : -1;
    const int size = sensor != nullptr ? sensor->GetRecordLength() : 0;
    if (port < 0 || size < 1 || size > int(sizeof sOneValueBuffer) - 1)
        return 0.0;
    // Overwrites the port's configuration. PreStartSampling sends the proper one again before a
    // run.
    mDriver->SetSampleConfig(port, kOneValuePeriodMs, size, 0, 0, 1, 0);
    int got = 0;
    if (!mDriver->GetOneSample(port, sOneValueBuffer, size, &got) || got < size)
        return 0.0;
    // The last argument is true for a single reading, while the sampling paths pass false. The
    // macro's value is read afterwards because it depends on this data.
    sensor->ProcessData(sOneValueBuffer, size, true);
    KavriMeasurementMacro* macro = measurement->GetMacro();
    return macro != nullptr ? macro->GetValue() : 0.0;
}

// Tells which measurements are valid, one bit each. -1 stands for failure and is distinct from 0,
// where none is valid.
int VantixInterface::GetValidityBits(KavriSensor* sensor)
{
    const int port = sensor != nullptr ? PortOf(sensor) : -1;
    if (!mDriver || port < 0)
        return -1;
    if (sensor->GetSensorID() == kCounterAdapter)
    {
        unsigned char sample[kAdapterStateSampleSize] = {};
        int got = 0;
        if (!mDriver->GetOneSample(port, sample, kAdapterStateSampleSize, &got) ||
            got != kAdapterStateSampleSize)
            return -1;
        // Only bits 4 and 5 of the state byte count: 0x30 gives 3 and 0x20 gives 2.
        return (sample[kAdapterStateByte] >> 4) & 3;
    }
    const int size = sensor->GetValidityBitsSize();
    if (size <= 0)
        return -1;
    unsigned char bits[256] = {};
    if (!mDriver->GetValidMeasurements(port, size, bits))
        return -1;
    uint32_t mask = 0;
    // Up to four bytes are joined, lowest first, so 01 02 gives 0x0201. Further bytes are ignored.
    for (int i = 0; i < std::min(size, 4); ++i)
        mask |= uint32_t(bits[i]) << (8 * i);
    if (sensor->GetSensorID() == kDigitalAdapter)
        mask = (mask >> 4) & 3;
    return static_cast<int>(mask);
}

bool VantixInterface::GetPossibleSensors(int port, NameValuePairVector& sensors)
{
    const KavriInterfaceChannels& channels = GetChannels();
    // A port outside the list adds nothing but still returns true, like every other path here.
    if (port < 0 || port >= static_cast<int>(channels.size()))
        return true;
    DatasheetManager* catalogue = DatasheetManager::instance();
    KavriSensor* held = channels[size_t(port)]->GetKavriSensor();
    // An adapter already on the port decides the offer before port-specific lists are considered.
    if (held != nullptr && held->IsAnalogAdapter())
    {
        catalogue->GetSensorSummary(kAnalogGroup, sensors);
        return true;
    }
    const int type = static_cast<int>(GetType());
    std::vector<int> offered;
    if (type == kHandheldType)
    {
        if (port == 4 || port == 5)
            offered = {136};
        else if (port == 6)
            offered = {2002};
        else if (port == 7)
            offered = {2003, 2001};
    }
    else if ((type == 7 || type == 16 || type == 25) && (port == 2 || port == 3))
    {
        offered = {port == 2 ? 2008 : 2009};
    }
    else if (type == kSiblingType && (port == 2 || port == 3))
    {
        offered = {port == 2 ? 2010 : 2011};
    }
    // Ports without a list of their own offer the default group.
    if (offered.empty())
    {
        catalogue->GetSensorSummary(kDefaultGroup, sensors);
        return true;
    }
    for (int id : offered)
        AddSummaryName(sensors, id);
    return true;
}

// Appends to the caller's vector without clearing it. A short read fails before anything is added.
bool VantixInterface::ReadSensorFactoryCalData(int port, int count, QVector<double>& data)
{
    if (!mDriver || count <= 0)
        return false;
    const int size = count * kFactoryCalibrationUnitSize;
    QByteArray bytes(size, '\0');
    int got = 0;
    if (!mDriver->ReadBuffer(port, VantixDriver::kFactoryCalibrationBuffer, bytes.data(), size, &got) ||
        got < size)
        return false;
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
    const KavriInterfaceChannels& channels = GetChannels();
    KavriSensor* sensor = port >= 0 && port < static_cast<int>(channels.size())
                              ? channels[size_t(port)]->GetKavriSensor()
                              : nullptr;
    const int id = sensor != nullptr ? sensor->GetSensorID() : 0;
    if (id == kGateAdapter || id == kGateAdapterB)
    {
        double value = 0.0;
        // Gate adapters store one double at the start of the block. Copying the bytes avoids
        // reading a double from a possibly misaligned address.
        std::memcpy(&value, raw, sizeof value);
        data.append(value);
        return true;
    }
    // Each unit holds four 32-bit fixed-point numbers, so a unit needs at least 16 bytes. Dividing
    // by 65536 restores the fraction: 98304 becomes 1.5.
    for (int i = 0; i < count * 4; ++i)
        data.append(GetI32(raw + 4 * i) / 65536.0);
    return true;
}

bool VantixInterface::ReadSensorDatasheet(int port, QDomElement& datasheet)
{
    return mDriver && mDriver->GetSensorDataSheet(port, datasheet);
}

bool VantixInterface::TareSensor(int port)
{
    return mDriver && mDriver->SendCommand(port, VantixDriver::kTareCommand);
}

bool VantixInterface::ReadRawUserCalDataFromSensor(int port, int size, void* data)
{
    int got = 0;
    // A partial read counts as failure, although the caller's buffer may already hold some bytes.
    return mDriver && mDriver->ReadBuffer(port, VantixDriver::kUserCalibrationBuffer, data, size, &got) &&
           got == size;
}

bool VantixInterface::WriteRawUserCalDataToSensor(int port, int size, const void* data)
{
    return mDriver && mDriver->WriteBuffer(port, VantixDriver::kUserCalibrationBuffer, data, size);
}

bool VantixInterface::ReadSpiDataFromSensor(int port, int size, void* data)
{
    return mDriver && mDriver->SendRdCommand(port, data, size);
}

bool VantixInterface::WriteSpiDataToSensor(int port, int size, const void* data)
{
    return mDriver && mDriver->SendWrCommand(port, data, size);
}

bool VantixInterface::ReadOneSpiSampleFromSensor(int port, int size, void* data)
{
    if (!mDriver)
        return false;
    // With the old link firmware the port is configured for a single value before each read;
    // otherwise the current configuration is used.
    if (mOldLinkFirmware)
        mDriver->SetSampleConfig(port, kOneValuePeriodMs, size, 0, 0, 1, 0);
    int got = 0;
    return mDriver->GetOneSample(port, data, size, &got);
}

bool VantixInterface::SetDigitalAdapterMode(KavriSensor* sensor, int mode, int count)
{
    const int port = PortOf(sensor);
    if (!mDriver || port < 0)
        return false;
    const unsigned char block[3] = {static_cast<unsigned char>(kGainCommand),
                                    static_cast<unsigned char>(mode & 0xFF),
                                    static_cast<unsigned char>((mode >> 8) & 0xFF)};
    // The count covers mode bytes, and one more is sent for the command. Mode 0x0102 with count 2
    // sends 02 then 01 after the command; the clamp keeps the length within the block.
    return mDriver->SendWrCommand(port, block, std::clamp(count + 1, 0, 3));
}

// Analog adapters take only the gain, while the two-gain sensor also needs the stage it applies
// to. Other sensors get no command and still report success.
bool VantixInterface::SetGain(KavriSensor* sensor, int gain, int stage)
{
    const int port = PortOf(sensor);
    if (!mDriver || port < 0)
        return false;
    if (sensor->IsAnalogAdapter())
    {
        const unsigned char value = static_cast<unsigned char>(gain);
        return mDriver->SendWrCommand(port, kGainCommand, &value, 1);
    }
    if (sensor->GetSensorID() == kTwoGainSensor)
    {
        const unsigned char values[2] = {static_cast<unsigned char>(gain), static_cast<unsigned char>(stage)};
        return mDriver->SendWrCommand(port, kGainCommand, values, 2);
    }
    return true;
}
