/*
 * Keeps the list of Bluetooth connections on offer and connects the one picked by row. Each
 * UpdateDeviceList call asks the hardware manager afresh, filters and orders the answer through
 * SelectOffered and replaces the whole model. GetStatusText explains an empty list from the
 * discovery state and the number of refreshes so far, and ConnectToSkyhop records the choice for
 * the dialog's getters.
 */
#include "KJSkyhopDialogData.h"

#include "IInterface.h"
#include "IVorlan.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

#include <algorithm>

namespace
{
bool IsWirelessDevice(int type)
{
    return type == KJSkyhopDialogData::SkyhopThird || type == KJSkyhopDialogData::Glidecart ||
           type == KJSkyhopDialogData::WirelessMotion;
}

bool IsWirelessInterface(int type)
{
    return type == KJSkyhopDialogData::SkyhopSecond || type == KJSkyhopDialogData::GlintwireAir ||
           type == KJSkyhopDialogData::Minka;
}
} // namespace

KJSkyhopDialogData::KJSkyhopDialogData(QObject* parent) : QAbstractListModel(parent) {}

QVector<Vorlan::NamedConnection>
KJSkyhopDialogData::SelectOffered(const QVector<Vorlan::NamedConnection>& connections)
{
    // Types in neither of the two groups above are left out of the list.
    QVector<Vorlan::NamedConnection> offered;
    for (const Vorlan::NamedConnection& connection : connections)
        if (IsWirelessDevice(connection.interfaceType))
            offered.append(connection);
    // Only the wireless devices are in the list at this point. Strengths 40, 70, 40 become 70, 40,
    // 40, and the two equal ones keep their order, so rows do not swap places between refreshes
    // without cause.
    std::stable_sort(offered.begin(), offered.end(),
                     [](const Vorlan::NamedConnection& a, const Vorlan::NamedConnection& b)
                     { return a.signalStrength > b.signalStrength; });
    // Added after the sort, so the interfaces keep the order in which the hardware manager gave
    // them, whatever their strength.
    for (const Vorlan::NamedConnection& connection : connections)
        if (IsWirelessInterface(connection.interfaceType))
            offered.append(connection);
    return offered;
}

void KJSkyhopDialogData::UpdateDeviceList()
{
    // Stays empty when there is no hardware manager, which clears the list.
    QVector<Vorlan::NamedConnection> connections;
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->GetSerialPortStrings(nullptr, connections);
    // The reset tells views to drop their rows. A row number from before it may now mean another
    // device.
    beginResetModel();
    mDevices = SelectOffered(connections);
    endResetModel();
    // Never set back, so it counts over the object's whole life, including refreshes that did list
    // devices.
    ++mRefreshes;
}

QString KJSkyhopDialogData::GetStatusText() const
{
    if (!mDevices.isEmpty())
        return QString();
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    const Vorlan::BluetoothDiscovery::Enum state =
        hardware != nullptr ? hardware->GetBluetoothDiscoveryState() : Vorlan::BluetoothDiscovery::Stopped;
    // Stands for a stopped search, for missing hardware and for a search past its limit. While
    // searching, counts up to 7 still say that the search goes on; from 8 this text shows.
    unsigned int text = KJStrings::NoWirelessDeviceFound;
    if (state == Vorlan::BluetoothDiscovery::ServiceMissing)
        text = KJStrings::BluetoothServiceMissing;
    else if (state == Vorlan::BluetoothDiscovery::AdapterUnavailable)
        text = KJStrings::BluetoothAdapterOff;
    else if (state == Vorlan::BluetoothDiscovery::Searching && mRefreshes <= kRefreshesWhileSearching)
        text = KJStrings::SearchingWirelessDevices;
    return ZResourceManager::sInstance.LoadStringResource(text);
}

int KJSkyhopDialogData::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mDevices.size();
}

QVariant KJSkyhopDialogData::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != NameRole)
        return QVariant();
    // The row's upper bound is checked in GetDevicePortName, which gives an empty string past the
    // end.
    return GetDevicePortName(index.row());
}

QHash<int, QByteArray> KJSkyhopDialogData::roleNames() const
{
    return {{NameRole, "name"}};
}

QString KJSkyhopDialogData::GetDevicePortName(int index) const
{
    return index >= 0 && index < mDevices.size() ? mDevices[index].displayName : QString();
}

bool KJSkyhopDialogData::ConnectToSkyhop(int index)
{
    if (index < 0 || index >= mDevices.size())
        return false;
    const Vorlan::NamedConnection& device = mDevices[index];
    // Stored before the attempt, so the getters name the clicked device even when connecting
    // fails. An index outside the list leaves the earlier choice in place.
    mSelectedInterfaceType = device.interfaceType;
    mSelectedPortName = device.displayName;
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    if (hardware == nullptr)
        return false;
    // Asks for an interface of this type and name whether or not one was added before, so a second
    // click can try the same device again.
    Vorlan::IInterface* iface = hardware->AddInterfaceIfNotExists(
        device.interfaceType, ZData::InterfaceSubType::None, device.displayName);
    // Each interface family connects over Bluetooth its own way: through the wireless link or directly.
    return iface != nullptr && iface->ConnectToHardware(device.displayName);
}

QString KJSkyhopDialogData::GetTitleString() const
{
    return ZResourceManager::sInstance.LoadStringResource(KJStrings::WirelessInterfaces);
}

QString KJSkyhopDialogData::GetConnetButtonString() const
{
    return ZResourceManager::sInstance.LoadStringResource(KJStrings::Connect);
}
