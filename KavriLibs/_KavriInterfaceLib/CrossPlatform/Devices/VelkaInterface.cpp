#include "VelkaInterface.h"

#include "VelkaDriver.h"

VelkaInterface::VelkaInterface(ZData::InterfaceType::Enum type)
    : KavriUsbInterface(type), mDriver(std::make_unique<VelkaDriver>()),
      mIsVelka(static_cast<int>(type) == kLargerType), mBlockBuffer(new unsigned char[kBlockBufferSize])
{
}

VelkaInterface::~VelkaInterface()
{
    mDriver->SetUsbDriver(nullptr);
}

QVector<Vorlan::IOutput*> VelkaInterface::Outputs() const
{
    return {};
}

UsbDriver* VelkaInterface::GetUsbDriver()
{
    return mDriver->GetUsbDriver();
}

void VelkaInterface::SetExpansionPortActive(bool active)
{
    mExpansionPortActive = active;
}

bool VelkaInterface::HasExpansionPortOutputs() const
{
    return false;
}

QString VelkaInterface::GetSerialPortName()
{
    return {};
}

bool VelkaInterface::SetUsbDriver(UsbDriver* usb)
{
    mDriver->SetUsbDriver(usb);
    return true;
}

bool VelkaInterface::GetOutputStatusValue(KavriOutput*, Vorlan::OutputStatus::Enum, double&) const
{
    return false;
}

bool VelkaInterface::SetOutputEnabled(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputAutoEnable(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputWaveform(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputFrequency(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputPhase(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputVoltage(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputVoltageOffset(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputCurrentLimitType(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputSweepType(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputSweepInitialFrequency(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputSweepFinalFrequency(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputSweepStepFrequency(KavriOutput*)
{
    return false;
}

bool VelkaInterface::SetOutputSweepDuration(KavriOutput*)
{
    return false;
}

bool VelkaInterface::ResetExpansionPortOutputs()
{
    return false;
}

bool VelkaInterface::Open(QDomElement& element)
{
    return KavriUsbInterface::Open(element);
}

bool VelkaInterface::Save(QDomElement& element)
{
    return KavriUsbInterface::Save(element);
}

void VelkaInterface::SetSleepFunction(std::function<void(int ms)> sleep)
{
    mSleep = std::move(sleep);
}

void VelkaInterface::SetTickFunction(std::function<uint64_t()> ticks)
{
    mTicks = std::move(ticks);
}
