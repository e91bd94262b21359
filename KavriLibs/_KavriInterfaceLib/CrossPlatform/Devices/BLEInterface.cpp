#include "BLEInterface.h"
#include "BatteryStatusChangedEventArgs.h"
#include "ConnectAndHarvestDataQueryEventArgs.h"
#include "DatasheetManager.h"
#include "ErrorEventArgs.h"
#include "IKavriFirmwareMgr.h"
#include "InterfaceEventArgs.h"
#include "InterfaceSubtypeChangedEventArgs.h"
#include "KavriBLEDriver.h"
#include "IInterfaceHardware.h"
#include "IHardwareClock.h"
#include "KavriMeasurement.h"
#include "KavriOutput.h"
#include "OutputChangedEventArgs.h"
#include "OutputQueryEventArgs.h"
#include "SensorEventArgs.h"
#include "ZHWResourceInfo.h"
#include <QDebug>
#include <QMutexLocker>
#include <algorithm>

namespace
{
constexpr int kAccessoryStatusLength = 4;

void RaiseOutputEvent(IInterfaceHardware* manager,
                      ZEvent<Vorlan::IOutput&, Vorlan::OutputChangedEventArgs&> Vorlan::IVorlan::*event,
                      BLEInterface* iface, KavriOutput* output)
{
    if (manager == nullptr)
        return;
    Vorlan::OutputChangedEventArgs args(iface, true);
    (manager->*event).Raise(*output, args);
}

bool AskCanRemoveOutput(IInterfaceHardware* manager, KavriOutput* output)
{
    if (manager == nullptr)
        return true;
    Vorlan::OutputQueryEventArgs args(output);
    manager->CanRemoveOutput.Raise(*manager, args);
    return args.GetAnswer();
}
} // namespace

BLEInterface::BLEInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type,
                           ZData::InterfaceSubType::Enum subType)
    : KavriInterface(hardware)
{
    SetType(type);
    SetSubType(subType);
    BuildFromDatasheet(type);
    QDomElement element;
    if (DatasheetManager::instance()->GetInterfaceDatasheet(type, element))
    {
        mSupportsLogging = element.attribute("SupportsLogging").toInt() != 0;
        for (QDomElement child = element.firstChildElement("Channel"); !child.isNull();
             child = child.nextSiblingElement("Channel"))
            mChannelSensorIDs.append(child.attribute("SensorID").toInt());
    }
    if (IInterfaceHardware* hardware = Manager())
        mLastTimeSync = hardware->Clock().Now();
}

BLEInterface::~BLEInterface()
{
    qDebug("BLE Interface destroyed");
    mKeepWhenDisconnected = false;
    // No callback may reach an object being destroyed, nor the manager be asked to remove it.
    mDestroying = true;
    if (mDriver)
        mDriver->SetEventHandler(nullptr);
    ResetInterface();
}

QString BLEInterface::GetQualifiedName()
{
    return mDeviceName;
}

QVector<Vorlan::IOutput*> BLEInterface::Outputs() const
{
    QVector<Vorlan::IOutput*> outputs;
    for (KavriInterfaceChannel* channel : GetChannels())
        if (KavriOutput* output = channel->GetKavriOutput())
            outputs.append(output);
    return outputs;
}

bool BLEInterface::IsOverCable() const
{
    return mDriver && mDriver->GetUsbDriver() != nullptr;
}

void BLEInterface::NotifyFirmwareRemoved()
{
    if (IKavriFirmwareMgr* firmware = KavriFirmware::Manager())
        firmware->OnDeviceRemoved(nullptr, mDriver.get());
}

bool BLEInterface::NotifyFirmwareAdded(UsbDriver* usb)
{
    IKavriFirmwareMgr* firmware = KavriFirmware::Manager();
    return firmware != nullptr && firmware->OnDeviceAdded(usb, mDriver.get());
}

bool BLEInterface::ConnectToHardware(const QString& name)
{
    if (mDriver)
    {
        mKeepWhenDisconnected = false;
        qDebug("BLEInterface disconnecting via ConnectTo Hardware");
        mDriver->Disconnect();
        ResetInterface();
    }
    if (name.isEmpty())
    {
        mAccessoryDetected = false;
        mKeepWhenDisconnected = false;
        return false;
    }
    mDriver = std::make_unique<KavriBLEDriver>();
    mDriver->SetEventHandler(this);
    // A name is anyone's to advertise: once a peer is known only that peer is taken.
    if (!mDriver->Connect(name, mPeerAddress))
    {
        mAccessoryDetected = false;
        mKeepWhenDisconnected = false;
        mDriver.reset();
        return false;
    }
    if (mPeerAddress.isEmpty())
        mPeerAddress = mDriver->GetPeerAddress();
    mDeviceTimeOffset = -1;
    mDriver->RequestBatteryInfo();
    if (!IsOverCable())
    {
        LogStatus status;
        if (ReadLogStatus(status) && !status.logging && (status.sampleCount == 0 || !status.newData))
            NotifyFirmwareAdded(nullptr);
    }
    ReadDeviceState();
    if (GetType() == kMagnetometerType)
        mDeclinationPending = true;
    qDebug().noquote() << QStringLiteral("BLEInterface successfully connected to ") + name;
    if (IInterfaceHardware* hardware = Manager())
        SetLastTimeSync(hardware->Clock().Now().addSecs(-kSyncBackdateSeconds));
    mDeviceName = mDriver->GetDeviceName(1);
    return true;
}

void BLEInterface::ReadDeviceState()
{
    for (int i = 0; i < static_cast<int>(GetChannels().size()); ++i)
        UpdateFactoryCalData(i);
    GetGlidecartColor();
    RestoreConstantsFromDevice();
    SelectAccessoryPort();
    if (GetType() != kPortInterfaceType)
        SetCurrentRange(0, GetCurrentRangeIndex(0));
}

void BLEInterface::SelectAccessoryPort()
{
    if (GetType() != kCartType || !mDriver)
        return;
    mAccessoryDetected = static_cast<signed char>(mDriver->SetAccessoryPort(0)) >= 0;
}

bool BLEInterface::SetUsbDriver(UsbDriver* usb)
{
    if (mDriver)
    {
        mKeepWhenDisconnected = false;
        mDriver->SetUsbDriver(nullptr);
        mDriver.reset();
    }
    if (usb == nullptr)
    {
        mAccessoryDetected = false;
        return true;
    }
    mKeepWhenDisconnected = false;
    mDriver = std::make_unique<KavriBLEDriver>();
    mDriver->SetEventHandler(this);
    mDriver->SetUsbDriver(usb);
    int major = 0;
    int minor = 0;
    mDriver->GetFirmwareVersion(major, minor, nullptr);
    mDriver->RequestBatteryInfo();
    if (IKavriFirmwareMgr* firmware = KavriFirmware::Manager())
        if (IKavriFirmwareDevice* device = firmware->FindDevice(usb))
            device->SetBleDriver(mDriver.get());
    GetGlidecartColor();
    SelectAccessoryPort();
    for (int i = 0; i < static_cast<int>(GetChannels().size()); ++i)
        UpdateFactoryCalData(i);
    RestoreConstantsFromDevice();
    if (GetType() != kPortInterfaceType)
        SetCurrentRange(0, GetCurrentRangeIndex(0));
    mDeviceName = mDriver->GetDeviceName(1);
    return true;
}

bool BLEInterface::IsConnectedToHardware()
{
    return GetUsbDriver() != nullptr || GetBLEDriver() != nullptr;
}

QString BLEInterface::GetConnectionDebugInfo()
{
    BleConnectionInfo info;
    if (!mDriver || !mDriver->GetBleConnectionInfo(info))
        return {};
    return QString::asprintf("tx/rx=%d/%d interval=%dms heap=%d", info.maxSendPkt, info.maxRecvPkt,
                             info.ConnInterval, info.heap);
}

UsbDriver* BLEInterface::GetUsbDriver()
{
    return mDriver ? mDriver->GetUsbDriver() : nullptr;
}

KavriBLEDriver* BLEInterface::GetBLEDriver()
{
    return mDriver.get();
}

QString BLEInterface::GetSerialPortName()
{
    return mDriver ? mDriver->GetPortName() : QString();
}

void BLEInterface::SetChannelSensorID(int channel, int sensorID)
{
    QMutexLocker lock(&mChannelSensorIDsMutex);
    if (channel >= 0 && channel < mChannelSensorIDs.size())
        mChannelSensorIDs[channel] = sensorID;
}

KavriSensor* BLEInterface::AddSensor(const Vorlan::InterfaceChannelCollection& channels, int sensorID,
                                     bool ignored, bool fromDocument)
{
    KavriSensor* sensor = KavriInterface::AddSensor(channels, sensorID, ignored, fromDocument);
    if (!fromDocument)
    {
        const KavriInterfaceChannels& own = GetChannels();
        for (Vorlan::IInterfaceChannel* channel : channels)
        {
            const auto it = std::find(own.begin(), own.end(), channel);
            if (it != own.end())
                SetChannelSensorID(static_cast<int>(it - own.begin()), sensorID);
        }
    }
    return sensor;
}

bool BLEInterface::ClearChannelSensorID(Vorlan::IInterfaceChannel* channel)
{
    if (channel == nullptr)
        return false;
    const int number = channel->GetChannelID();
    if (number < 0 || number >= GetChannelSensorIDs().size())
        return false;
    SetChannelSensorID(number, 0);
    return true;
}

bool BLEInterface::RemoveSensor(Vorlan::IInterfaceChannel* channel, bool keepForUndo, bool toUnconnected,
                                Vorlan::IInterfaceChannel* probeChannel)
{
    if (!ClearChannelSensorID(channel))
        return false;
    return KavriInterface::RemoveSensor(channel, keepForUndo, toUnconnected, probeChannel);
}

bool BLEInterface::RemoveSensor(Vorlan::IInterfaceChannel* channel, Vorlan::ISensor* replacement,
                                bool keepForUndo)
{
    if (!ClearChannelSensorID(channel))
        return false;
    return KavriInterface::RemoveSensor(channel, replacement, keepForUndo);
}

QString BLEInterface::GetFirmwareVersion()
{
    IKavriFirmwareMgr* firmware = KavriFirmware::Manager();
    if (!mDriver || firmware == nullptr)
        return {};
    std::unique_ptr<IKavriFirmwareDevice> device = firmware->CreateDevice();
    if (!device)
        return {};
    device->SetUsbDriver(mDriver->GetUsbDriver());
    device->SetBleDriver(mDriver.get());
    device->LoadFirmwareInfo();
    return device->GetFirmwareVersionString();
}

bool BLEInterface::StartFirmwareUpgrade()
{
    if (!mDriver)
        return false;
    return NotifyFirmwareAdded(mDriver->GetUsbDriver());
}

int BLEInterface::GetBatteryPercent(bool* charging, bool* full)
{
    if (charging != nullptr)
        qDebug("Charging has not been defined in the firmware yet.");
    if (full != nullptr)
        qDebug("Full has not been defined in the firmware yet.");
    return mBatteryPercent;
}

bool BLEInterface::GetIsBatteryLow() const
{
    return mBatteryLow;
}

bool BLEInterface::KeepDisconnectedInterface()
{
    bool removable = true;
    for (KavriInterfaceChannel* channel : GetChannels())
    {
        if (KavriSensor* sensor = channel->GetKavriSensor())
        {
            if (removable && !sensor->CanRemoveSensor())
                removable = false;
        }
        else if (KavriOutput* output = channel->GetKavriOutput())
        {
            if (!AskCanRemoveOutput(Manager(), output))
                removable = false;
        }
    }
    if (!removable)
        return true;
    IInterfaceHardware* hardware = Manager();
    if (hardware != nullptr && hardware->GetConnectingBluetoothInterface() != nullptr)
        return true;
    return mKeepWhenDisconnected;
}

bool BLEInterface::CO2ProbeCalZero()
{
    return mDriver && mDriver->CO2ProbeCalZero();
}

void BLEInterface::Sleep()
{
    // The device is let go before the computer sleeps; a cable connection is kept.
    if (mDriver && !IsOverCable())
        ConnectToHardware(QString());
}

int BLEInterface::GetErrorCode()
{
    return mErrorCode;
}

void BLEInterface::KeepAlive()
{
    if (mDriver && mConnected)
        mDriver->SendNop();
}

bool BLEInterface::GetPossibleSensors(int channelID, NameValuePairVector& sensors)
{
    if (GetType() != kPortInterfaceType || channelID < 0 ||
        channelID >= static_cast<int>(GetChannels().size()))
        return true;
    KavriSensor* sensor = GetChannels()[channelID]->GetKavriSensor();
    const int group =
        sensor != nullptr && sensor->IsAnalogAdapter() ? kAnalogAdapterSensorGroup : kPortSensorGroup;
    DatasheetManager::instance()->GetSensorSummary(group, sensors);
    return true;
}

void BLEInterface::OnInterfaceRestored()
{
    qDebug("BLE Interface Restored");
    mKeepWhenDisconnected = true;
}

bool BLEInterface::SetOutputEnabled(KavriOutput* output)
{
    if (!mDriver)
        return false;
    return SetOutputVoltage(output);
}

bool BLEInterface::SetOutputVoltage(KavriOutput* output)
{
    if (output == nullptr || !mDriver)
        return false;
    int level = output->GetOutputEnabled() ? static_cast<int>(output->GetOutputVoltage()) : 0;
    if (level > kFanLevelMax)
        level = kFanLevelMax;
    if (level < kFanLevelLowestKept)
        level = kFanLevelMin;
    unsigned char command[2] = {kFanLevelCmd, static_cast<unsigned char>(static_cast<signed char>(level))};
    return mDriver->XferAccessoryCmd(command, 2);
}

void BLEInterface::ResetInterface()
{
    qDebug("BLEInterface::ResetInterface");
    mConnected = false;
    mErrorPending = false;
    CleanupDriver();
}

void BLEInterface::CleanupDriver()
{
    if (mDriver)
    {
        if (!IsOverCable())
            NotifyFirmwareRemoved();
        // Deleting the driver reaches OnInterfaceRemoved; the pointer is cleared first so that it
        // sees the interface without a driver.
        std::unique_ptr<KavriBLEDriver> driver = std::move(mDriver);
        driver.reset();
    }
    mAccessoryDetected = false;
    if (mDestroying)
        return;
    for (int i = 0; i < static_cast<int>(GetChannels().size()); ++i)
    {
        OnAutoDetectSensorRemoved(i);
        if (KavriSensor* sensor = GetChannels()[i]->GetKavriSensor())
            sensor->SetMarkedAsDisconnected(true);
    }
}

bool BLEInterface::ReadLogStatus(LogStatus& status)
{
    if (!mDriver)
        return false;
    int capacity = 0;
    if (!mDriver->GetLogStatus(status.logging, status.newData, status.sampleCount, capacity))
        return false;
    status.size = capacity;
    mLogCapacity = capacity;
    return true;
}

int BLEInterface::RaisePendingError()
{
    const int code = mErrorCode;
    mErrorPending = false;
    if (IInterfaceHardware* hardware = Manager())
    {
        Vorlan::ErrorEventArgs args(code);
        hardware->Error.Raise(*hardware, args);
    }
    return code;
}

void BLEInterface::PollForConnections()
{
    IInterfaceHardware* hardware = Manager();
    if (mErrorPending)
    {
        if (RaisePendingError() != kErrorOverflow)
        {
            qDebug("BLEInterface::PollForConnections deleting driver due to error");
            mKeepWhenDisconnected = false;
            ResetInterface();
        }
        return;
    }
    PollFanAccessory();
    if (!mConnected && mDriver)
    {
        mConnected = mDriver->ConnectDevice(kConnectTimeoutMs);
        qDebug("KavriBLEInterface: Connection %s", mConnected ? "succeeded" : "failed");
        if (!mConnected)
        {
            mAccessoryDetected = false;
            mDriver.reset();
            return;
        }
        LogStatus status;
        if (!IsOverCable() && ReadLogStatus(status) &&
            (status.logging || (status.newData && status.sampleCount != 0)))
        {
            AddOrRemoveSensors();
            Vorlan::ConnectAndHarvestDataQueryEventArgs args(this);
            if (hardware != nullptr)
                hardware->ConnectAndHarvestDataQuery.Raise(*hardware, args);
            if (!args.GetConnect())
                RemoveInterfaceAndHardware();
            else
                NotifyHardwareConnected();
        }
        else
        {
            AddOrRemoveSensors();
            NotifyHardwareConnected();
        }
        if (GetType() == kPortInterfaceType)
            RequestAllSensorIDs();
    }
    if (mConnected && hardware != nullptr)
    {
        Vorlan::BatteryStatusChangedEventArgs args(this, mBatteryLow);
        hardware->BatteryStatusChanged.Raise(*hardware, args);
    }
    AddOrRemoveSensors();
    PollDeclination();
}

void BLEInterface::PollFanAccessory()
{
    IInterfaceHardware* hardware = Manager();
    if (mAccessoryDetected)
    {
        unsigned char reply[kAccessoryStatusLength] = {kAccessoryStatusCmd, 0, 0, 0};
        if (!mDriver || !mDriver->XferAccessoryCmd(reply, kAccessoryStatusLength) ||
            reply[1] != kFanPresentReply)
            return;
        if (GetChannels().empty() || GetChannels().back()->GetKavriOutput() == nullptr)
        {
            bool created = AppendOutputChannel(Vorlan::OutputDeviceType::CartFan);
            KavriOutput* output = created ? GetChannels().back()->GetKavriOutput() : nullptr;
            if (output != nullptr)
            {
                output->SetOutputName(
                    ZHWResourceInfo::Instance()->GetLocalizedInterfaceName("GlideFanAccessory"));
                RaiseOutputEvent(hardware, &Vorlan::IVorlan::OutputAdded, this, output);
            }
        }
        mFanOutputChannel = static_cast<int>(GetChannels().size()) - 1;
        if (KavriOutput* output = GetChannels().back()->GetKavriOutput())
        {
            RaiseOutputEvent(hardware, &Vorlan::IVorlan::OutputConnected, this, output);
            mFanConnected = true;
        }
        return;
    }
    const int index = mFanOutputChannel;
    if (index < 0 || index >= static_cast<int>(GetChannels().size()))
        return;
    KavriInterfaceChannel* channel = GetChannels()[index];
    KavriOutput* output = channel->GetKavriOutput();
    if (output == nullptr)
        return;
    if (mFanConnected)
    {
        RaiseOutputEvent(hardware, &Vorlan::IVorlan::OutputDisconnected, this, output);
        mFanConnected = false;
    }
    mFanOutputChannel = -1;
    if (!AskCanRemoveOutput(hardware, output))
        return;
    RaiseOutputEvent(hardware, &Vorlan::IVorlan::OutputRemoved, this, output);
    DeleteOutputChannel(channel);
}

void BLEInterface::AddOrRemoveSensors()
{
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return;
    DatasheetManager* datasheets = DatasheetManager::instance();
    bool lastAdded = false;
    const int count = std::min(GetChannelSensorIDs().size(), static_cast<int>(GetChannels().size()));
    for (int i = 0; i < count; ++i)
    {
        KavriSensor* sensor = GetChannels()[i]->GetKavriSensor();
        const int current = sensor != nullptr ? sensor->GetSensorID() : 0;
        int reported = 0;
        {
            QMutexLocker lock(&mChannelSensorIDsMutex);
            if (mChannelSensorIDs[i] == kPlaceholderSensorID && current != 0 &&
                datasheets->IsSensorInGroup(current, kPlaceholderSensorGroup))
                mChannelSensorIDs[i] = current;
            reported = mChannelSensorIDs[i];
        }
        // The receive thread only records the ID; the channel learns of it here.
        if (reported != 0)
            GetChannels()[i]->SetSensorDetected(true);
        bool queried = false;
        if (reported != current)
        {
            if (sensor != nullptr && !sensor->IsSensorMarkedAsDisconnected())
            {
                OnAutoDetectSensorRemoved(i);
                if (KavriSensor* kept = GetChannels()[i]->GetKavriSensor())
                    kept->SetMarkedAsDisconnected(true);
            }
            if (reported != 0)
            {
                if (KavriSensor* held = GetChannels()[i]->GetKavriSensor())
                    held->SetMarkedAsDisconnected(false);
                OnAutoDetectSensorAdded(i, reported, queried, GetType() != kPortInterfaceType);
                KavriSensor* added = GetChannels()[i]->GetKavriSensor();
                lastAdded = added != nullptr;
                if (added != nullptr)
                {
                    if (added->IsDigitalAdapter())
                        added->SetSamplePeriod(added->GetSamplePeriod(true));
                    SetCurrentRange(0, GetCurrentRangeIndex(0));
                    RestoreUserCalsFromDevice();
                    RestoreConstantsFromDevice();
                }
                else
                {
                    SetChannelSensorID(i, 0);
                }
            }
        }
        else if (reported != 0 && sensor != nullptr && sensor->IsSensorMarkedAsDisconnected())
        {
            sensor->SetMarkedAsDisconnected(false);
            OnAutoDetectSensorAdded(i, reported, queried, false);
            SetCurrentRange(0, GetCurrentRangeIndex(0));
        }
        if (GetType() == kPortInterfaceType && reported != 0)
            if (KavriSensor* polled = GetChannels()[i]->GetKavriSensor())
                polled->PollForConnections();
    }
    if (lastAdded && IsMutuallyExclusive())
        for (size_t i = 0; i < GetChannels().size(); ++i)
            if (KavriSensor* sensor = GetChannels()[i]->GetKavriSensor())
                sensor->SetSensorTurnedOn(i == 0);
}

void BLEInterface::NotifyHardwareConnected()
{
    IInterfaceHardware* hardware = Manager();
    if (hardware != nullptr)
    {
        Vorlan::InterfaceEventArgs args(this);
        hardware->InterfaceConnected.Raise(*hardware, args);
        for (KavriInterfaceChannel* channel : GetChannels())
            if (KavriSensor* sensor = channel->GetKavriSensor())
            {
                Vorlan::SensorEventArgs sensorArgs(sensor);
                hardware->SensorConnected.Raise(*hardware, sensorArgs);
            }
    }
    if (GetType() == kIonSelectiveType && mDriver && !GetChannels().empty() &&
        GetChannels()[0]->GetKavriSensor() != nullptr)
    {
        unsigned char chosen = 0;
        int got = 0;
        if (!mDriver->ReadNVR(kIonSelectiveRecord, &chosen, 1, got) || got != 1)
            UpdateStoredSensorProperties();
    }
    RestoreUserCalsFromDevice();
}

void BLEInterface::RemoveInterfaceAndHardware()
{
    if (IInterfaceHardware* hardware = Manager())
        for (KavriInterfaceChannel* channel : KavriInterfaceChannels(GetChannels()))
            if (KavriSensor* sensor = channel->GetKavriSensor())
                if (sensor->CanRemoveSensor())
                    static_cast<Vorlan::IVorlan*>(hardware)->RemoveSensor(sensor, false, nullptr);
    ConnectToHardware(QString());
}

bool BLEInterface::RequestAllSensorIDs()
{
    if (!mDriver)
        return false;
    for (int i = 0; i < static_cast<int>(GetChannels().size()); ++i)
    {
        if (!mDriver->RequestSensorID(i))
        {
            qDebug(" BLEInterface could not request sensor IDs!");
            return false;
        }
    }
    return true;
}

void BLEInterface::GetGlidecartColor()
{
    if (GetType() != kCartType || !mDriver)
        return;
    unsigned char colour = 0;
    int got = 0;
    if (!mDriver->ReadNVR(kCartColourRecord, &colour, 1, got) || got != 1 || colour == 0)
        return;
    const ZData::InterfaceSubType::Enum old = GetSubType();
    const ZData::InterfaceSubType::Enum now =
        colour == 1 ? ZData::InterfaceSubType::RedGlidecart : ZData::InterfaceSubType::BlueGlidecart;
    if (now == old)
        return;
    SetSubType(now);
    SetUniqueIDString(QStringLiteral("?"));
    if (IInterfaceHardware* hardware = Manager())
    {
        hardware->GenerateUniqueInterfaceIDStrings();
        Vorlan::InterfaceSubtypeChangedEventArgs args(this, old, now);
        hardware->InterfaceSubtypeChanged.Raise(*hardware, args);
    }
}

void BLEInterface::PollDeclination()
{
    if (!mDeclinationPending)
        return;
    bool positionSensor = false;
    for (KavriInterfaceChannel* channel : GetChannels())
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor == nullptr || sensor->GetSensorID() != kPositionSensorID)
            continue;
        positionSensor = true;
        auto value = [&](int id)
        {
            KavriMeasurement* measurement = sensor->FindMeasurement(id);
            return measurement != nullptr ? ReadOneValue(measurement) : 0.0;
        };
        const double latitude = value(kLatitudeMeasurementID);
        const double longitude = value(kLongitudeMeasurementID);
        const double altitudeKm = value(kAltitudeMeasurementID) / 1000.0;
        if (latitude != 0.0 && longitude != 0.0)
            HandleMagneticDeclination(longitude, latitude, altitudeKm);
    }
    if (!positionSensor)
        mDeclinationPending = false;
}

void BLEInterface::OnRecvSensorID(int channel, int sensorID)
{
    {
        QMutexLocker lock(&mChannelSensorIDsMutex);
        if (channel < 0 || channel >= mChannelSensorIDs.size())
            return;
        mChannelSensorIDs[channel] = sensorID;
    }
    qDebug("Sensor ID: %d", sensorID);
}

void BLEInterface::OnRecvBatteryInfo(int, int percent, bool low, bool, bool)
{
    mBatteryPercent = percent;
    mBatteryLow = low;
}

void BLEInterface::OnSyncDone()
{
    mTimeSyncInProgress = false;
}

void BLEInterface::OnInterfaceConnected()
{
    qDebug("BLE OnInterfaceConnected");
}

void BLEInterface::OnInterfaceDisconnected(int code)
{
    qDebug().noquote() << QStringLiteral("BLE OnInterfaceDisconnected with code ") + QString::number(code);
    NotifyFirmwareRemoved();
    if (code != 0)
    {
        mErrorCode = kErrorDisconnected;
        mErrorPending = true;
    }
}

void BLEInterface::OnInterfaceRemoved()
{
    if (mDestroying)
        return;
    qDebug("BLEInterface OnInterfaceRemoved");
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return;
    Vorlan::InterfaceEventArgs args(this);
    hardware->InterfaceDisconnected.Raise(*hardware, args);
    if (!KeepDisconnectedInterface())
        hardware->RemoveInterfaceAndDeleteLater(this);
}

void BLEInterface::OnAccessoryDetected(bool present)
{
    mAccessoryDetected = present;
}

void BLEInterface::OnError(int code)
{
    qDebug().noquote() << QStringLiteral("KavriBLE Interface Error") + QString::number(code);
    mErrorCode = code == kDriverErrorCode ? kErrorDriver : kErrorLink;
    mErrorPending = true;
}

void BLEInterface::OnError(int, int second)
{
    mErrorCode = second == kErrorOverflow ? kErrorOverflow : kErrorLink;
    mErrorPending = true;
}

void BLEInterface::SetBLEDriver(std::unique_ptr<KavriBLEDriver> driver)
{
    if (mDriver)
        mDriver->SetEventHandler(nullptr);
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
