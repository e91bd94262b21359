/*
 * Polls the hardware manager for a device that should reappear under a known port name. Start
 * stores the interface type and name and starts the timer, whose timeouts run Check. A non-empty
 * mPortName means a device is still wanted; Check clears it once the name is offered. Start does
 * not call DropConnection, so the caller drops the old connection itself.
 */
#include "KJBluetoothReconnection.h"

#include "IInterface.h"
#include "IVorlan.h"
#include "NamedConnection.h"

#include <QVector>

KJBluetoothReconnection::KJBluetoothReconnection(QObject* parent) : QObject(parent)
{
    mTimer.setInterval(kIntervalMs);
    mTimer.setTimerType(Qt::CoarseTimer);
    connect(&mTimer, &QTimer::timeout, this, &KJBluetoothReconnection::Check);
}

bool KJBluetoothReconnection::IsWirelessDevice(int productId, const QString& portName)
{
    // Both ends of the range count as wireless.
    return productId >= ZData::InterfaceType::WirelessRangeFirst &&
           productId <= ZData::InterfaceType::WirelessRangeLast && !portName.isEmpty();
}

bool KJBluetoothReconnection::DropConnection(const QString& portName)
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    if (hardware == nullptr || portName.isEmpty())
        return false;
    for (Vorlan::IInterface* iface : hardware->GetInterfaces())
    {
        if (iface != nullptr && iface->GetSerialPortName() == portName)
        {
            iface->ConnectToHardware(QString());
            return true;
        }
    }
    return false;
}

bool KJBluetoothReconnection::Start(int productId, const QString& portName)
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    if (!IsWirelessDevice(productId, portName) || hardware == nullptr)
        return false;
    // The cast relies on IsWirelessDevice having checked the range of the id.
    mType = static_cast<ZData::InterfaceType::Enum>(productId);
    mPortName = portName;
    hardware->StartBluetoothDiscovery();
    // The first Check comes one interval later, not at once. Starting again replaces the wanted
    // device and restarts the interval.
    mTimer.start();
    return true;
}

void KJBluetoothReconnection::Check()
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    if (mPortName.isEmpty() || hardware == nullptr)
    {
        mTimer.stop();
        return;
    }
    QVector<Vorlan::NamedConnection> offered;
    hardware->GetSerialPortStrings(nullptr, offered);
    // Advertising devices are offered after the older wireless interfaces: a name on both is taken as
    // the advertising device.
    for (int i = offered.size() - 1; i >= 0; --i)
    {
        if (offered[i].displayName != mPortName)
            continue;
        hardware->StopBluetoothDiscovery();
        // The type comes from Start, the subtype from the offer that matched.
        Vorlan::IInterface* iface = hardware->AddInterfaceIfNotExists(
            mType, static_cast<ZData::InterfaceSubType::Enum>(offered[i].subType), mPortName);
        if (iface != nullptr)
            iface->ConnectToHardware(mPortName);
        // Cleared only now, because adding and connecting the interface still need the name.
        mPortName.clear();
        mTimer.stop();
        return;
    }
}
