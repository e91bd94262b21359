#include "BLEInterface.h"
#include "KavriBLEDriver.h"
#include "KavriHardware.h"
#include <QMutexLocker>

BLEInterface::BLEInterface(ZData::InterfaceType::Enum type, ZData::InterfaceSubType::Enum subType)
{
    SetType(type);
    SetSubType(subType);
    if (KavriHardware* hardware = Manager())
        mLastTimeSync = hardware->Clock().Now();
}

BLEInterface::~BLEInterface()
{
    mDestroying = true;
    if (mDriver)
        mDriver->SetEventHandler(nullptr);
}

QString BLEInterface::GetQualifiedName()
{
    return mDeviceName;
}

QVector<Vorlan::IOutput*> BLEInterface::Outputs() const
{
    return {};
}

bool BLEInterface::ConnectToHardware(const QString& name)
{
    if (mDriver)
        return true;
    auto driver = std::make_unique<KavriBLEDriver>();
    if (!driver->Connect(name, mPeerAddress))
        return false;
    driver->SetEventHandler(this);
    mDriver = std::move(driver);
    return true;
}

bool BLEInterface::IsConnectedToHardware()
{
    return GetUsbDriver() != nullptr || GetBLEDriver() != nullptr;
}

QString BLEInterface::GetConnectionDebugInfo()
{
    return {};
}

UsbDriver* BLEInterface::GetUsbDriver()
{
    return nullptr;
}

KavriBLEDriver* BLEInterface::GetBLEDriver()
{
    return mDriver.get();
}

KavriSensor* BLEInterface::AddSensor(const Vorlan::InterfaceChannelCollection& channels, int sensorID,
                                     bool ignored, bool fromDocument)
{
    return KavriInterface::AddSensor(channels, sensorID, ignored, fromDocument);
}

bool BLEInterface::RemoveSensor(Vorlan::IInterfaceChannel* channel, bool keepForUndo, bool toUnconnected,
                                Vorlan::IInterfaceChannel* probeChannel)
{
    return KavriInterface::RemoveSensor(channel, keepForUndo, toUnconnected, probeChannel);
}

bool BLEInterface::RemoveSensor(Vorlan::IInterfaceChannel* channel, Vorlan::ISensor* replacement,
                                bool keepForUndo)
{
    return KavriInterface::RemoveSensor(channel, replacement, keepForUndo);
}

QString BLEInterface::GetFirmwareVersion()
{
    return {};
}

bool BLEInterface::StartFirmwareUpgrade()
{
    return false;
}

int BLEInterface::GetBatteryPercent(bool*, bool*)
{
    return mBatteryPercent;
}

bool BLEInterface::GetIsBatteryLow() const
{
    return mBatteryLow;
}

bool BLEInterface::KeepDisconnectedInterface()
{
    return mKeepWhenDisconnected;
}

bool BLEInterface::CO2ProbeCalZero()
{
    return false;
}

void BLEInterface::Sleep() {}

int BLEInterface::GetErrorCode()
{
    return mErrorCode;
}

QString BLEInterface::GetSerialPortName()
{
    return {};
}

void BLEInterface::KeepAlive() {}

void BLEInterface::PollForConnections() {}

bool BLEInterface::GetPossibleSensors(int, NameValuePairVector&)
{
    return true;
}

void BLEInterface::OnInterfaceRestored()
{
    mKeepWhenDisconnected = true;
}

bool BLEInterface::SetOutputEnabled(KavriOutput*)
{
    return false;
}

bool BLEInterface::SetOutputVoltage(KavriOutput*)
{
    return false;
}

bool BLEInterface::SetUsbDriver(UsbDriver*)
{
    return true;
}

void BLEInterface::ResetInterface() {}

bool BLEInterface::ReadLogStatus(LogStatus&)
{
    return false;
}

void BLEInterface::OnRecvSensorID(int, int) {}
void BLEInterface::OnRecvBatteryInfo(int, int, bool, bool, bool) {}
void BLEInterface::OnSyncDone()
{
    mTimeSyncInProgress = false;
}
void BLEInterface::OnInterfaceConnected() {}
void BLEInterface::OnInterfaceDisconnected(int) {}
void BLEInterface::OnInterfaceRemoved() {}
void BLEInterface::OnAccessoryDetected(bool) {}
void BLEInterface::OnError(int) {}
void BLEInterface::OnError(int, int) {}

void BLEInterface::SetBLEDriver(std::unique_ptr<KavriBLEDriver> driver)
{
    mDriver = std::move(driver);
    if (mDriver)
        mDriver->SetEventHandler(this);
    mConnected = mDriver != nullptr;
}

QDateTime BLEInterface::GetLastTimeSync() const
{
    QMutexLocker lock(&mLastTimeSyncMutex);
    return mLastTimeSync;
}

void BLEInterface::SetLastTimeSync(const QDateTime& time)
{
    QMutexLocker lock(&mLastTimeSyncMutex);
    mLastTimeSync = time;
}

bool BLEInterface::RequestAllSensorIDs()
{
    return false;
}

int BLEInterface::GetChannelSensorID(int channel) const
{
    QMutexLocker lock(&mChannelSensorIDsMutex);
    return channel >= 0 && channel < mChannelSensorIDs.size() ? mChannelSensorIDs[channel] : 0;
}

QVector<int> BLEInterface::GetChannelSensorIDs() const
{
    QMutexLocker lock(&mChannelSensorIDsMutex);
    return mChannelSensorIDs;
}
