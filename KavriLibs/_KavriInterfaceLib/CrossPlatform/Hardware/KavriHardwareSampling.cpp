/*
 * Starts and stops sampling on the interfaces, spaces out sensors that interfere with each other,
 * and applies sample periods and data export. StartSampling sets up the measurement queues and
 * start offsets, asks the connected interfaces to prepare, works out a start frame for those that
 * take one, and then starts them in turn. mIsSampling carries the outcome through these steps, and
 * a refusal at any of them ends in StopSampling.
 */
#include "KavriDigitalInterface.h"
#include "KavriHardware.h"
#include "KavriSensor.h"
#include "SkyhopUsbDriver.h"
#include "UsbDriver.h"
#include "VantixDigitalInterface.h"
#include <algorithm>

namespace
{
// Largest offset between neighbouring sensors, in the unit of the sample period.
constexpr double kMaxStaggerStep = 0.5;
// The second of two such sensors on the larger older serial interface gets a fixed offset instead.
constexpr int kPairedStaggerSensorID = 21130;
constexpr int kPairedStaggerInterfaceType = 9;
constexpr double kPairedStaggerSecondOffset = 0.0241;

bool IsSingleInterfaceType(int type)
{
    return type == 13 || type == 3 || type == 17 || type == 5;
}
} // namespace

int KavriHardware::StartSampling(bool restart)
{
    mTriggerState.Reset();
    if (restart)
        mTriggerState.SetRestarting(true);

    // The timer sensor samples with the rest and is re-based with them.
    KavriMeasurementVector measurements;
    GetAllMeasurements(measurements);
    const bool fast = mTriggerState.GetSource() == nullptr;
    for (KavriMeasurement* measurement : measurements)
        measurement->SetDataQueueSize(kDataQueueSize, fast);
    if (!fast)
        TriggerArmed.Raise(*this, 0);
    StaggerInterferingSensors();
    if (mKavriDigitalInterface && mKavriDigitalInterface->GetTimerSensor() != nullptr)
        mKavriDigitalInterface->GetTimerSensor()->StartSampling();

    // The Vantix digital interface prepares first and is skipped in the loop, so it is not
    // prepared twice. One refusal ends the loop and leaves mIsSampling false, which also keeps the
    // start loop from running.
    bool prepared = mVantixDigitalInterface == nullptr || mVantixDigitalInterface->PreStartSampling();
    for (KavriInterface* iface : mInterfaces)
    {
        if (!prepared)
            break;
        if (iface == mVantixDigitalInterface || !iface->IsConnectedToHardware())
            continue;
        prepared = iface->PreStartSampling();
    }
    mIsSampling = prepared;

    // Interfaces with a frame are prepended to both lists, so frames[i] belongs to order[i] and
    // the others follow behind. With A and C framed and B not, order is C, A, B and frames holds
    // those of C and A.
    QVector<KavriInterface*> order;
    QVector<int> frames;
    int delay = 0;
    for (KavriInterface* iface : mInterfaces)
    {
        if (!iface->IsConnectedToHardware())
            continue;
        UsbDriver* usb = iface->GetUsbDriver();
        if (iface->IsVantixInterface() && dynamic_cast<SkyhopUsbDriver*>(usb) == nullptr)
        {
            int frame = kNoStartFrame;
            if (usb != nullptr)
                frame = usb->GetCurrentFrame() & kFrameMask;
            else if (iface->GetBLEDriver() != nullptr)
                frame = static_cast<int>(mClock->HighResolutionMs()) & kFrameMask;
            order.prepend(iface);
            frames.prepend(frame);
            // The delay is a sum over the framed interfaces: two wired and one wireless give twice
            // the wired delay plus the wireless one.
            delay += iface->GetBLEDriver() != nullptr ? kWirelessStartDelayMs : kWiredStartDelayMs;
        }
        else
        {
            order.append(iface);
        }
    }
    // A non-empty frames list implies a non-empty order, so front() is valid here.
    const bool single = frames.size() == 1 && IsSingleInterfaceType(order.front()->GetType());
    mSamplingStartTime = mClock->Now();
    // The recorded start moves by the same delay that is added to the start frames below, which
    // keeps the two in step. A single interface of the listed types gets neither.
    if (!single)
        mSamplingStartTime = mSamplingStartTime.addMSecs(delay);
    for (int i = 0; i < order.size() && mIsSampling; ++i)
    {
        int startFrame = kNoStartFrame;
        if (!single && i < frames.size() && frames[i] != kNoStartFrame)
            startFrame = frames[i] + delay;
        mIsSampling = order[i]->StartSampling(startFrame);
    }
    // Interfaces that had already started are stopped again, so a refused start does not leave
    // some of them running.
    if (!mIsSampling)
        StopSampling(false, false);
    if (restart)
        mTriggerState.SetRestarting(false);
    return mIsSampling ? 0 : kSamplingRefused;
}

int KavriHardware::StopSampling(bool flushed, bool restart)
{
    if (restart)
        mTriggerState.SetRestarting(true);
    mIsSampling = false;
    for (KavriInterface* iface : mInterfaces)
        iface->StopSampling();
    if (restart)
        mTriggerState.SetRestarting(false);
    if (flushed)
        DataBuffersFlushed.Raise(*this, ZEventArgs::Empty);
    return 0;
}

bool KavriHardware::IsSampling() const
{
    return mIsSampling;
}

QDateTime KavriHardware::GetSamplingStartTime() const
{
    return mSamplingStartTime;
}

void KavriHardware::StaggerInterferingSensors()
{
    KavriSensorVector sensors;
    GetAllSensors(sensors);
    KavriSensorVector interfering;
    for (KavriSensor* sensor : sensors)
    {
        if (!sensor->GetInterferenceFlag())
            continue;
        // Offsets are cleared even on unconnected sensors, so that an earlier stagger does not
        // survive when fewer than two remain.
        sensor->SetStartOffset(0.0);
        if (sensor->IsSensorConnected())
            interfering.push_back(sensor);
    }
    if (interfering.size() < 2)
        return;
    const double period = interfering.front()->GetSamplePeriod(true);
    // The first sensor's period sets the step. Four sensors at period 1.0 get 0, 0.25, 0.5 and
    // 0.75; two at period 2.0 would be 1.0 apart but are held to 0.5.
    const double step = std::min(kMaxStaggerStep, period / static_cast<double>(interfering.size()));
    int pairedSeen = 0;
    for (size_t i = 0; i < interfering.size(); ++i)
    {
        KavriSensor* sensor = interfering[i];
        const double offset = static_cast<double>(i) * step;
        sensor->SetStartOffset(offset);
        if (sensor->GetSensorID() != kPairedStaggerSensorID)
            continue;
        const Vorlan::InterfaceChannelCollection inputs = sensor->GetInputChannels();
        if (inputs.empty())
            continue;
        // Counts just the paired sensors that have an input channel, so one without a channel does
        // not make the next one second.
        ++pairedSeen;
        Vorlan::IInterface* iface = sensor->GetInterface();
        if (pairedSeen == 2 && iface != nullptr && iface->GetType() == kPairedStaggerInterfaceType)
        {
            sensor->SetStartOffset(kPairedStaggerSecondOffset);
            continue;
        }
        if (mVantixDigitalInterface == nullptr)
            continue;
        // The adapter that carries the sensor gets the same offset, to keep both aligned.
        if (auto* adapter = dynamic_cast<KavriSensor*>(
                mVantixDigitalInterface->GetDigitalAdapterForSensor(inputs.front())))
            adapter->SetStartOffset(offset);
    }
}

bool KavriHardware::SetSamplePeriod(double period)
{
    KavriSensorVector sensors;
    GetAllSensors(sensors);
    for (KavriSensor* sensor : sensors)
        sensor->SetSamplePeriod(period);
    return true;
}

bool KavriHardware::ExportLoggedData(const Vorlan::SensorCollection& sensors, bool flag)
{
    // Each interface is collected once, so two sensors on the same one do not export its data
    // twice.
    QVector<Vorlan::IInterface*> interfaces;
    for (Vorlan::ISensor* sensor : sensors)
    {
        Vorlan::IInterface* iface = sensor == nullptr ? nullptr : sensor->GetInterface();
        if (iface != nullptr && !interfaces.contains(iface))
            interfaces.append(iface);
    }
    // The first failure ends the export, leaving later interfaces untouched. An empty sensor list
    // succeeds.
    for (Vorlan::IInterface* iface : interfaces)
        if (!iface->ExportLoggedData(flag))
            return false;
    return true;
}
