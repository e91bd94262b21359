// Sampling, the device-side trigger, single readings and the time synchronisation of a wireless device.
#include "BLEInterface.h"

#include "KavriBLEDriver.h"
#include "IInterfaceHardware.h"
#include "IHardwareClock.h"
#include "IBLEServices.h"
#include "KavriInterfaceChannel.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriSensor.h"
#include "KavriTriggerState.h"
#include "VantixDigitalInterface.h"
#include "VantixInterface.h"
#include "_ByteOrder.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr unsigned short kStartAtOnce = 0xFFFE;
constexpr int kStartTimeModulus = 2048;
constexpr int kKeepAliveMs = 15000;

// The wireless interface's ports take the digital-bus sensors and their commands.
using Bus = VantixInterface;

constexpr unsigned kSlowDevicePeriodUs = 10000000;
constexpr double kCompressedBelow = 0.1;
constexpr double kFastestOtherPeriod = 0.0001;
constexpr double kOtherStepsPerSecond = 10000.0;
constexpr double kTriggeredDeviceLimit = 0.001;

constexpr int kDisabledSize = 2;
constexpr int kMaxDirectSample = 16;
constexpr int kMaxTriggerCount = 768;
constexpr int kTriggerOffPostCount = 100;
constexpr unsigned kTriggeredPeriodUs = 1000;
constexpr int kTriggeredSampleSize = 1;
constexpr int kRateCommandSize = 5;
constexpr int kBurstFetchSize = 4;

void PutU32(unsigned char* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

} // namespace

bool BLEInterface::IsPortInterface()
{
    return int(GetType()) == kPortInterfaceType;
}

double BLEInterface::ValidateSamplePeriod(KavriSensor* sensor, double period, bool triggered)
{
    if (ChannelOfSensor(sensor) < 0)
        return 0.0;
    if (triggered && sensor->GetSupportsTrigger() && GetUsbDriver() != nullptr)
        return VantixInterface::TriggeredPeriodAtLeast(
            std::max(sensor->GetFastestSamplePeriod(false, true), period));
    if (period == 0.0)
        return 0.0;
    if (IsPortInterface())
        return std::max(std::trunc(period * 1000.0 + Bus::kPeriodRounding) / 1000.0,
                        Bus::kFastestMillisecondPeriod);
    return std::max(std::trunc(period * kOtherStepsPerSecond + Bus::kPeriodRounding) / kOtherStepsPerSecond,
                    kFastestOtherPeriod);
}

bool BLEInterface::PreStartSampling()
{
    if (!mDriver)
        return false;
    if (mFanOutputChannel > 0)
        EnableAutoOutputs(mFanOutputChannel, mFanOutputChannel, true);
    mSamplingConfigured = false;
    const KavriInterfaceChannels& channels = GetChannels();
    for (int i = 0; i < int(channels.size()); ++i)
    {
        KavriSensor* sensor = channels[size_t(i)]->GetKavriSensor();
        if (sensor != nullptr && !PrepareChannelForRun(i, sensor))
            return false;
    }
    mDeviceTimeOffset = mDriver->GetSyncOffset();
    return true;
}

bool BLEInterface::PrepareChannelForRun(int channel, KavriSensor* sensor)
{
    if (!sensor->IsSensorEnabledAndOn())
        return mDriver->SetSampleConfig(channel, 0, kDisabledSize, false);

    if (sensor->IsDigitalAdapter())
        sensor->SetSamplePeriod(sensor->GetSamplePeriod(true));
    mSamplingConfigured = true;
    const int size = sensor->GetRecordLength();
    double period = sensor->GetSamplePeriod(true);

    if (KavriSensor* follower = Bus::PeriodFollower(Manager(), sensor, false))
    {
        period = follower->GetSamplePeriod(true);
        if (follower->GetZeroOnStart())
            follower->ZeroSensor();
    }

    if (sensor->GetZeroOnStart())
    {
        if (IsPortInterface() && sensor->GetSendsCommand65())
        {
            const unsigned char zeroRate[kRateCommandSize] = {Bus::kRateCommand, Bus::kZeroRateValue, 0, 0,
                                                              0};
            mDriver->XferVantixSpiData(channel, zeroRate, sizeof zeroRate, nullptr, 0);
        }
        sensor->ZeroSensor();
    }

    sensor->StartSampling();
    sensor->SetDecimationFactor(0);
    if (IsPortInterface())
        mDriver->SetSampleSize(channel, size);

    if (period >= Bus::kSlowPeriod)
    {
        if (!mDriver->SetSampleConfig(channel, kSlowDevicePeriodUs, size, false))
            return false;
        sensor->SetDecimationFactor(int(std::lround(period / Bus::kSlowDeviceSeconds)));
    }
    else
    {
        if (!mDriver->SetSampleConfig(channel, unsigned(period * 1e6), size, sensor->GetSendResetCommand()))
            return false;
        mDriver->SetCompressionParams(channel, period < kCompressedBelow, 0);
    }

    const int type = int(GetType());
    if (type == kLightIdleType || type == kCartType)
        mDriver->SetRMSLEDOffWhileNotSampling(sensor->GetZeroOnStart());

    if (sensor->GetZeroOnRead() && sensor->GetZeroOnStart())
    {
        unsigned char dropped[Bus::kMaxDiscardRead] = {};
        if (IsPortInterface())
            ReadOneSpiSampleFromSensor(
                channel, size < 0 || size >= Bus::kMaxDiscardRead ? Bus::kMaxDiscardRead : size, dropped);
        else
            mDriver->ReadOneSample(channel, dropped, Bus::kMaxDiscardRead);
    }

    if (sensor->GetSendsCommand65())
    {
        unsigned char rate[kRateCommandSize] = {Bus::kRateCommand};
        PutU32(rate + 1, period > 0.0 ? uint32_t(1.0 / period) : 0u);
        if (!mDriver->XferVantixSpiData(channel, rate, sizeof rate, nullptr, 0))
            return false;
    }

    if (!IsPortInterface())
        SetCurrentRange(channel, GetCurrentRangeIndex(channel));

    if (sensor->GetSupportsTrigger() && !ArmDeviceTrigger(channel, sensor, period))
        return false;

    Bus::ApplyGains(sensor, channel,
                    [this, sensor](int gain, int input) { return SetGain(sensor, gain, input); });
    return true;
}

bool BLEInterface::SendTriggerBlock(int channel, const unsigned char* block)
{
    unsigned char command[Bus::kTriggerBlockSize + 1] = {Bus::kTriggerSetupCommand};
    std::memcpy(command + 1, block, Bus::kTriggerBlockSize);
    return mDriver->XferVantixSpiData(channel, command, sizeof command, nullptr, 0);
}

bool BLEInterface::ArmDeviceTrigger(int channel, KavriSensor* sensor, double period)
{
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return true;
    KavriTriggerState& trigger = hardware->GetTriggerState();
    trigger.SetUsingHardwareTrigger(false);
    const unsigned char disabled[Bus::kTriggerBlockSize] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    KavriMeasurement* source = trigger.GetSource();
    ZData::TriggerMode::Enum mode = trigger.GetMode();
    if (mode == ZData::TriggerMode::None || source == nullptr)
    {
        if (IsPortInterface())
            SendTriggerBlock(channel, disabled);
        else
            mDriver->SetTriggerMode(0, 0, 0, 0, kTriggerOffPostCount);
        return true;
    }

    double scale = 1.0;
    double offset = 0.0;
    KavriMeasurementMacro* macro = source->GetMacro();
    KavriMeasurement* root = macro != nullptr ? macro->GetRootMeasurement(&scale, &offset) : nullptr;
    if (root == nullptr)
        return false;
    const double rawLevel = trigger.GetLevel() * scale + offset;
    if (scale < 0.0 && mode == ZData::TriggerMode::PositiveEdge)
        mode = ZData::TriggerMode::NegativeEdge;
    else if (scale < 0.0 && mode == ZData::TriggerMode::NegativeEdge)
        mode = ZData::TriggerMode::PositiveEdge;
    int pre = period > 0.0 ? int(trigger.GetPreTriggerSize() / period) : 0;
    int post = period > 0.0 ? int(trigger.GetPostTriggerSize() / period) : 0;

    if (!IsPortInterface())
    {
        int deviceMode = 0;
        if (period <= kTriggeredDeviceLimit && GetUsbDriver() != nullptr)
        {
            trigger.SetUsingHardwareTrigger(true);
            deviceMode = mode == ZData::TriggerMode::PositiveEdge   ? 2
                         : mode == ZData::TriggerMode::NegativeEdge ? 3
                                                                    : 1;
        }
        return mDriver->SetTriggerMode(0, deviceMode, int(rawLevel), std::min(pre, kMaxTriggerCount),
                                       std::min(post, kMaxTriggerCount));
    }

    const int index = sensor->GetRawMeasurementIndex(root);
    if (index < 0)
    {
        SendTriggerBlock(channel, disabled);
        return true;
    }
    VantixInterface::LimitTriggerSamples(pre, post);
    int flags = (index & 0x0F) | Bus::kTriggerEnabledFlag;
    if (mode == ZData::TriggerMode::Immediate)
        flags |= Bus::kTriggerMode1Flag;
    else if (mode == ZData::TriggerMode::PositiveEdge)
        flags |= Bus::kTriggerMode2Flag;
    unsigned char block[Bus::kTriggerBlockSize] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    PutU16(block, int(rawLevel));
    PutU16(block + 2, pre);
    PutU16(block + 4, post);
    PutU16(block + 8, flags);
    if (!mDriver->SetSampleConfig(channel, kTriggeredPeriodUs, kTriggeredSampleSize, true))
        return false;
    trigger.SetUsingHardwareTrigger(true);
    return SendTriggerBlock(channel, block);
}

bool BLEInterface::StartSampling(int startCode)
{
    const KavriInterfaceChannels& channels = GetChannels();
    if (!mDriver || channels.empty() || channels.front()->GetKavriSensor() == nullptr)
        return false;
    const bool wireless = GetUsbDriver() == nullptr;
    unsigned short code = kStartAtOnce;
    if (!(wireless && mDeviceTimeOffset < 0) && startCode != kStartAtOnce)
    {
        int start =
            int(std::floor(channels.front()->GetKavriSensor()->GetStartOffset() * 1000.0)) + startCode;
        if (wireless)
            start += mDeviceTimeOffset;
        code = static_cast<unsigned short>(((start % kStartTimeModulus) + kStartTimeModulus) %
                                           kStartTimeModulus);
    }
    mTimeSyncInProgress = false;
    if (!mSamplingConfigured)
        return true;
    return mDriver->StartSampling(&code, 1);
}

bool BLEInterface::StopSampling()
{
    if (!mDriver)
        return false;
    const bool stopped = mDriver->StopSampling();
    if (mFanOutputChannel > 0)
        EnableAutoOutputs(mFanOutputChannel, mFanOutputChannel, false);
    KavriInterface::StopSampling();
    return stopped;
}

void BLEInterface::PollForData()
{
    if (!mDriver)
        return;
    IInterfaceHardware* hardware = Manager();
    if (mErrorPending)
    {
        const int code = RaisePendingError();
        if (code != kErrorLink && code != kErrorOverflow)
        {
            qDebug("BLEInterface PollForData deleting driver due to error");
            ResetInterface();
        }
        return;
    }

    if (hardware != nullptr)
    {
        const uint64_t now = hardware->Clock().TickCountMs();
        if (now > mNextKeepAliveTick)
        {
            mNextKeepAliveTick = now + kKeepAliveMs;
            KeepAlive();
        }
    }

    KavriTriggerState* trigger = hardware != nullptr ? &hardware->GetTriggerState() : nullptr;
    const KavriInterfaceChannels& channels = GetChannels();
    for (int i = 0; i < int(channels.size()) && mDriver; ++i)
    {
        KavriSensor* sensor = channels[size_t(i)]->GetKavriSensor();
        if (sensor == nullptr)
            continue;
        int count = 0;
        mDriver->ReadSampleData(i, mSampleBuffer.data(), kSampleBufferSize, sensor->GetRecordLength(), count);
        count = std::clamp(count, 0, int(kSampleBufferSize));
        if (count == 0)
            continue;
        const bool triggerSensor = trigger != nullptr && trigger->IsUsingHardwareTrigger() &&
                                   trigger->GetSource() != nullptr &&
                                   trigger->GetSource()->GetKavriSensor() == sensor;
        if (!triggerSensor)
        {
            if (sensor->IsDigitalAdapter())
            {
                if (VantixDigitalInterface* adapters =
                        hardware != nullptr ? hardware->GetVantixDigitalInterface(false) : nullptr)
                    adapters->ProcessData(sensor, mSampleBuffer.data(), count, false);
            }
            else
            {
                sensor->ProcessData(mSampleBuffer.data(), count, false);
            }
            continue;
        }
        if (!IsPortInterface())
        {
            hardware->HardwareTriggered.Raise(*hardware, 0);
            trigger->SetTriggered(true);
            trigger->SetTriggerTime(trigger->GetPreTriggerSize());
            sensor->ProcessData(mSampleBuffer.data(), count, false);
            sensor->SetBurstDone(true);
            continue;
        }
        const bool fired = std::any_of(mSampleBuffer.begin(), mSampleBuffer.begin() + count,
                                       [](unsigned char byte) { return (byte & 1) != 0; });
        if (fired && !ReadTriggeredBurst(i, sensor, count))
            return;
    }
}

bool BLEInterface::ReadTriggeredBurst(int channel, KavriSensor* sensor, int received)
{
    IInterfaceHardware* hardware = Manager();
    KavriTriggerState& trigger = hardware->GetTriggerState();
    trigger.SetTriggered(true);
    mDriver->StopSampling();

    const unsigned char indexCommand = Bus::kTriggerIndexCommand;
    unsigned char reply[Bus::kTriggerIndexReplySize] = {};
    if (!mDriver->XferVantixSpiData(channel, &indexCommand, 1, reply, Bus::kTriggerIndexReplySize))
        return false;
    const int32_t index = int32_t(uint32_t(reply[Bus::kTriggerIndexOffset]) |
                                  uint32_t(reply[Bus::kTriggerIndexOffset + 1]) << 8 |
                                  uint32_t(reply[Bus::kTriggerIndexOffset + 2]) << 16 |
                                  uint32_t(reply[Bus::kTriggerIndexOffset + 3]) << 24);
    const double period = sensor->GetSamplePeriod(true);
    const double pre = trigger.GetPreTriggerSize();
    const double post = trigger.GetPostTriggerSize();
    const int preCount = period > 0.0 ? int(pre / period) : 0;
    const int postCount = period > 0.0 ? int(post / period) : 0;
    trigger.SetTriggerTime(period * (index - postCount));
    sensor->SetFirstSampleIndex(index - (period > 0.0 ? int((pre + post) / period) : 0));
    const int window = std::min(preCount + postCount, Bus::kMaxBurstSamples) * sensor->GetRecordLength();

    unsigned char area[kBurstFetchSize];
    PutU16(area, -window);
    PutU16(area + 2, window);
    const unsigned char fetchCommand = Bus::kBurstFetchCommand;
    if (!mDriver->XferVantixSpiData(channel, &fetchCommand, 1, area, kBurstFetchSize))
        return false;
    hardware->HardwareTriggered.Raise(*hardware, 0);
    // The device names the count; it never reaches past the window or the bytes this poll holds.
    const int answered = int(area[2]) | int(area[3]) << 8;
    sensor->ProcessData(mSampleBuffer.data(), std::min({answered, window, received}), false);
    sensor->SetBurstDone(true);
    return true;
}

double BLEInterface::ReadOneValue(KavriMeasurement* measurement)
{
    KavriSensor* sensor = measurement != nullptr ? measurement->GetKavriSensor() : nullptr;
    const int index = ChannelOfSensor(sensor);
    if (!mDriver || index < 0)
        return 0.0;
    int size = std::clamp(sensor->GetRecordLength(), 0, Bus::kMaxDiscardRead);
    unsigned char bytes[Bus::kMaxDiscardRead] = {};
    bool read = false;
    if (IsPortInterface())
    {
        read = ReadOneSpiSampleFromSensor(index, size, bytes);
    }
    else
    {
        size = std::min(size, kMaxDirectSample);
        read = mDriver->ReadOneSample(index, bytes, size);
    }
    if (!read)
        return 0.0;
    sensor->ProcessData(bytes, size, true);
    KavriMeasurementMacro* macro = measurement->GetMacro();
    return macro != nullptr ? macro->GetValue() : 0.0;
}

bool BLEInterface::SetGain(KavriSensor* sensor, int gain, int input)
{
    const int index = ChannelOfSensor(sensor);
    if (!mDriver || index < 0)
        return false;
    if (sensor->IsAnalogAdapter())
    {
        const unsigned char command[2] = {Bus::kGainCommand, static_cast<unsigned char>(gain)};
        return mDriver->XferVantixSpiData(index, command, sizeof command, nullptr, 0);
    }
    if (sensor->GetSensorID() == kTwoInputGainSensorID)
    {
        const unsigned char command[3] = {Bus::kGainCommand, static_cast<unsigned char>(gain),
                                          static_cast<unsigned char>(input)};
        return mDriver->XferVantixSpiData(index, command, sizeof command, nullptr, 0);
    }
    return true;
}

bool BLEInterface::DetermineTimeOffset(unsigned int*)
{
    IInterfaceHardware* hardware = Manager();
    if (!mDriver || hardware == nullptr)
        return false;
    mTimeSyncInProgress = true;
    SetLastTimeSync(hardware->Clock().Now());
    hardware->BLEServices().StartTimeSync(mDriver.get());
    return true;
}
