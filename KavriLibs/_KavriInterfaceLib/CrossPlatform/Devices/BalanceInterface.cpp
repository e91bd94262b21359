/*
 * Connects a balance by serial port name, by advertised Bluetooth name or through a port handed
 * over by the manager, and feeds its weighings to the sensor on the first channel. Each route
 * builds a driver, registers this object as its event handler, and stores it in mDriver only after
 * it has connected. From then on sampling, polling and single readings go through mDriver and
 * return early without it. Driver callbacks leave an error code in mPendingError, which the two
 * poll methods raise on the manager. ReleaseDriver comes before every new connection and in the
 * destructor.
 */
#include "BalanceInterface.h"

#include "BLEDScanner.h"
#include "BalanceDriver.h"
#include "DatasheetManager.h"
#include "DatasheetSummaryItem.h"
#include "ErrorEventArgs.h"
#include "IBLEScanner.h"
#include "InterfaceEventArgs.h"
#include "IInterfaceHardware.h"
#include "KavriInterfaceChannel.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriSensor.h"
#include "NameValuePairVector.h"
#include "SerialPort.h"

#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>

const char* const BalanceInterface::kBleNameText = "OHBT_";

namespace
{
// The peer address of the first listed device of that name, over the system's stack or the dongle.
QString AddressOfBalance(const QString& name)
{
    for (IBLEScanner* scanner :
         {IBLEScanner::GetInstance(), static_cast<IBLEScanner*>(BLEDScanner::GetInstance())})
        for (const auto& entry : scanner->GetAddressedDevices())
            if (entry.second.mName == name && !entry.first.isEmpty())
                return entry.first;
    return QString();
}
} // namespace

BalanceInterface::BalanceInterface(IInterfaceHardware* hardware) : KavriInterface(hardware)
{
    SetType(static_cast<ZData::InterfaceType::Enum>(kType));
    BuildFromDatasheet(static_cast<ZData::InterfaceType::Enum>(kType));
}

BalanceInterface::~BalanceInterface()
{
    // Members are destroyed in reverse order of declaration, which would free mOwnPort while
    // mDriver still points to it. Releasing here takes the driver down first.
    ReleaseDriver();
}

void BalanceInterface::ReleaseDriver()
{
    if (mDriver)
    {
        // The handler is cleared before disconnecting, so this deliberate disconnect is not
        // reported back as an error. The driver goes before the port because it holds only a plain
        // pointer to it.
        mDriver->SetEventHandler(nullptr);
        mDriver->Disconnect();
        mDriver.reset();
    }
    mOwnPort.reset();
}

KavriSensor* BalanceInterface::BalanceSensor()
{
    return GetChannels().empty() ? nullptr : GetChannels()[0]->GetKavriSensor();
}

bool BalanceInterface::ConnectToHardware(const QString& name)
{
    // The old connection is dropped even if the new attempt fails, and a port it held is closed
    // before the same name may be opened again.
    ReleaseDriver();
    if (name.isEmpty())
    {
        OnAutoDetectSensorRemoved(0);
        if (IInterfaceHardware* manager = Manager())
        {
            Vorlan::InterfaceEventArgs args(this);
            manager->InterfaceDisconnected.Raise(*manager, args);
            // The manager schedules this object for deletion here, so it must stay the last step,
            // after the sensor removal and the disconnect event.
            manager->RemoveInterfaceAndDeleteLater(this);
        }
        return false;
    }
    QStringList listed;
    SerialPort::GetAvailablePortNames(listed);
    // A name the system lists as a port is tried only as a port; a failure there does not fall
    // back to Bluetooth.
    const bool connected = listed.contains(name) ? ConnectSerial(name) : ConnectBluetooth(name);
    if (!connected)
        return false;
    if (IInterfaceHardware* manager = Manager())
    {
        Vorlan::InterfaceEventArgs args(this);
        manager->InterfaceConnected.Raise(*manager, args);
    }
    bool queried = false;
    OnAutoDetectSensorAdded(0, kBalanceSensorID, queried, false);
    return true;
}

bool BalanceInterface::ConnectSerial(const QString& name)
{
    auto port = std::make_unique<SerialPort>();
    if (!port->OpenPort(name))
        return false;
    auto driver = std::make_unique<BalanceDriver>();
    driver->SetSerialPort(port.get());
    // Moving the owner leaves the port's address unchanged, so the driver's pointer stays valid.
    // If Attach fails, its driver is already destroyed when the port is reset below.
    mOwnPort = std::move(port);
    if (Attach(std::move(driver), name))
        return true;
    mOwnPort.reset();
    return false;
}

bool BalanceInterface::ConnectBluetooth(const QString& name)
{
    if (!name.contains(QLatin1String(kBleNameText)))
        return false;
    // A name is only what a device advertises: after the first balance, only its address is taken.
    const QString address = mPeerAddress.isEmpty() ? AddressOfBalance(name) : mPeerAddress;
    if (address.isEmpty())
        return false;
    auto driver = std::make_unique<BalanceDriver>();
    driver->SetPeerAddress(address);
    if (!Attach(std::move(driver), name))
        return false;
    // The address is kept only after a successful connection, so a failed attempt does not tie the
    // interface to that device.
    mPeerAddress = address;
    return true;
}

bool BalanceInterface::Attach(std::unique_ptr<BalanceDriver> driver, const QString& name)
{
    // The handler is set before connecting so that errors during the attempt are noted too. On
    // failure the driver is destroyed on return and mDriver stays empty.
    driver->SetEventHandler(this);
    if (!driver->Connect(name))
    {
        driver->SetEventHandler(nullptr);
        return false;
    }
    mDriver = std::move(driver);
    return true;
}

bool BalanceInterface::SetSerialDriver(ISerialPort* port)
{
    ReleaseDriver();
    // A null port means release only, which ReleaseDriver has just done.
    if (port == nullptr)
        return true;
    auto driver = std::make_unique<BalanceDriver>();
    driver->SetEventHandler(this);
    driver->SetSerialPort(port);
    // The adapter's chip is common to many devices: the port is kept only when a balance answers.
    if (!driver->Connect(port->GetPortName()) || !ProbeBalance(*driver))
    {
        driver->SetEventHandler(nullptr);
        driver->Disconnect();
        return false;
    }
    mDriver = std::move(driver);
    return true;
}

bool BalanceInterface::ProbeBalance(BalanceDriver& driver)
{
    double grams = 0.0;
    // Only whether a reading arrives matters; the mass itself is dropped.
    return driver.ReadOneSample(&grams, sizeof grams);
}

ISerialPort* BalanceInterface::GetSerialDriver()
{
    return mDriver ? mDriver->GetSerialPort() : nullptr;
}

QString BalanceInterface::GetSerialPortName()
{
    return mDriver ? mDriver->GetPortName() : QString();
}

bool BalanceInterface::IsConnectedToHardware()
{
    return mDriver && (mDriver->GetSerialPort() != nullptr || mDriver->HasBLEDevice());
}

void BalanceInterface::PollForConnections()
{
    RaisePendingError();
    if (GetChannels().empty() || BalanceSensor() != nullptr)
        return;
    // SetSerialDriver adds no sensor itself, so an empty first channel gets the balance sensor at
    // this poll. Later polls find it and return above.
    AddSensor(GetChannels()[0], kBalanceSensorID, false);
}

void BalanceInterface::PollForData()
{
    RaisePendingError();
    KavriSensor* sensor = BalanceSensor();
    if (!mDriver || !mDriver->IsSampling() || sensor == nullptr)
        return;
    // A missed weighing stays NaN, so the sensor's data shows a gap rather than 0 g.
    QVector<double> readings;
    mDriver->GetSampleData(readings);
    if (readings.isEmpty())
        return;
    // The sensor takes raw bytes, so the length is counted in bytes: three readings are passed as
    // 24.
    sensor->ProcessData(reinterpret_cast<unsigned char*>(readings.data()),
                        readings.size() * int(sizeof(double)), false);
}

bool BalanceInterface::PreStartSampling()
{
    KavriSensor* sensor = BalanceSensor();
    if (!mDriver || sensor == nullptr)
        return false;
    // The sensor is started here, while the driver's weighing starts separately in StartSampling.
    sensor->StartSampling();
    return true;
}

bool BalanceInterface::StartSampling(int)
{
    KavriSensor* sensor = BalanceSensor();
    if (!mDriver || sensor == nullptr)
        return false;
    return mDriver->StartSampling(WholeSeconds(sensor->GetSamplePeriod(true)));
}

bool BalanceInterface::StopSampling()
{
    if (!mDriver)
        return false;
    const bool stopped = mDriver->StopSampling();
    // The driver stops before the base class does, and its result is the one returned.
    KavriInterface::StopSampling();
    return stopped;
}

double BalanceInterface::ReadOneValue(KavriMeasurement* measurement)
{
    KavriSensor* sensor = measurement != nullptr ? measurement->GetKavriSensor() : nullptr;
    if (!mDriver || sensor == nullptr || GetSensorChannel(sensor) == nullptr)
        return 0.0;
    // The request is capped at the 64-byte buffer. A record shorter than one double (8 bytes)
    // cannot hold a mass and gives 0.
    const int size = std::min(sensor->GetRecordLength(), kMaxOneValueBytes);
    if (size < int(sizeof(double)))
        return 0.0;
    unsigned char buffer[kMaxOneValueBytes] = {};
    mDriver->ReadOneSample(buffer, size);
    // The reading passes through the sensor before the macro is asked for its value, so the macro
    // can work from this weighing.
    sensor->ProcessData(buffer, size, false);
    KavriMeasurementMacro* macro = measurement->GetMacro();
    return macro != nullptr ? macro->GetValue() : 0.0;
}

int BalanceInterface::WholeSeconds(double period)
{
    // The small addition keeps a period just under a whole second from losing one: 2.9995 becomes
    // 3.0005 and gives 3. Other fractions are cut, so 2.5 gives 2, and 0.4 is raised to the
    // minimum of 1.
    return std::max(kShortestPeriodSeconds, int(period + kPeriodRounding));
}

double BalanceInterface::ValidateSamplePeriod(KavriSensor*, double period, bool)
{
    // The same rounding as in StartSampling, so the accepted period equals the one the driver runs
    // at.
    return WholeSeconds(period);
}

bool BalanceInterface::GetPossibleSensors(int, NameValuePairVector& sensors)
{
    // Without a datasheet entry the list stays as it was, and the call still succeeds.
    if (const DatasheetSummaryItem* item = DatasheetManager::instance()->FindSummaryItem(kBalanceSensorID))
        sensors.AddItem(item->name, item->sensorID);
    return true;
}

bool BalanceInterface::Save(QDomElement& element)
{
    KavriInterface::Save(element);
    return true;
}

void BalanceInterface::OnError(int, int)
{
    // There is one slot, so a later error replaces an earlier one that no poll has raised yet.
    mPendingError = kReadError;
}

void BalanceInterface::OnError(int)
{
    mPendingError = kReadError;
}

void BalanceInterface::OnInterfaceDisconnected(int code)
{
    // Code 0 is not treated as an error and leaves a pending one in place.
    if (code != 0)
        mPendingError = kDisconnectedError;
}

void BalanceInterface::RaisePendingError()
{
    // Reading and clearing are one atomic step, so a code stored by a driver thread at the same
    // moment is either taken now or left for the next poll. The code is taken even when there is
    // no manager to raise it on.
    const int code = mPendingError.exchange(0);
    IInterfaceHardware* manager = Manager();
    if (code == 0 || manager == nullptr)
        return;
    Vorlan::ErrorEventArgs args(code);
    manager->Error.Raise(*manager, args);
}
