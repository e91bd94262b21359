/*
 * Plays a BLE dongle on a pseudo-terminal. A thread in Run cuts the incoming bytes into packets,
 * and Handle records each one and answers it with a response and the events that follow. Sensors
 * and the test raise further events from their own threads through SendEvent. mMutex guards the
 * links, the recorded commands and the notification switches, mWriteMutex the outgoing stream;
 * mMutex is not recursive, so it is released before calls that may come back for it. Handles are
 * computed from the position of a service and characteristic, so discovery, writes and
 * notifications agree without a stored table.
 */
#include "DongleSimulator.h"

#include "BLEClock.h"
#include "IBLEDevice.h"
#include "SerialDeviceDirectory.h"
#include "SimulatedBLESensor.h"
#include "_TestBytes.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <algorithm>

namespace KavriTest
{
namespace
{
// A packet starts with a kind byte, the payload length, the message class and the message number;
// the payload follows.
constexpr int kHeader = 4;
// One handle for the service itself and three for each characteristic, so up to five
// characteristics fit (1 + 5 * 3 = 16). A sixth would run into the handles of the next service.
constexpr int kHandlesPerService = 16;
constexpr int kLocalHostReason = 0x0216;

// A length byte goes before the data, so 02 29 becomes 02 02 29. One byte holds the length, which
// limits the data to 255 bytes.
QByteArray Array(const QByteArray& bytes)
{
    return QByteArray(1, char(bytes.size())) + bytes;
}

// UUIDs are kept in the opposite byte order to the one on the wire, so they are turned round just
// before sending.
QByteArray Reversed(QByteArray bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

bool WriteText(const QString& path, const char* text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) > 0;
}
} // namespace

DongleSimulator::DongleSimulator()
{
    // The pty stands in for the dongle's tty: a device folder naming it ttyACM0 and a sysfs tree that
    // gives ttyACM0 the dongle's USB numbers.
    const QDir dev(mDev.path());
    const QDir sys(mSys.path());
    const QString usb = QStringLiteral("devices/usb1/1-1");
    const QString iface = usb + QStringLiteral("/1-1:1.0");
    // The device folder and sysfs are switched over only when the pty and the whole tree are in
    // place; otherwise the directory keeps its previous roots.
    if (IsValid() && sys.mkpath(iface) && sys.mkpath(QStringLiteral("class/tty/ttyACM0")) &&
        WriteText(sys.filePath(usb + QStringLiteral("/idVendor")), "2458\n") &&
        WriteText(sys.filePath(usb + QStringLiteral("/idProduct")), "0001\n"))
    {
        // As in a real sysfs, the device link leads to the USB interface folder, and idVendor and
        // idProduct lie one level above it.
        QFile::link(sys.filePath(iface), sys.filePath(QStringLiteral("class/tty/ttyACM0/device")));
        QFile::link(mPeer.PortPath(), dev.filePath(QStringLiteral("ttyACM0")));
        SerialDeviceDirectory::SetDeviceRoot(mDev.path());
        SerialDeviceDirectory::SetSysfsRoot(mSys.path());
    }
    mThread.reset(QThread::create([this] { Run(); }));
    mThread->start();
}

DongleSimulator::~DongleSimulator()
{
    mStop = true;
    // The thread must end before the members go, since Run uses the pty, the mutexes and the
    // links.
    mThread->wait();
    SerialDeviceDirectory::SetDeviceRoot(QString());
    SerialDeviceDirectory::SetSysfsRoot(QString());
}

bool DongleSimulator::IsValid() const
{
    return mPeer.IsValid() && mDev.isValid() && mSys.isValid();
}

// Six bytes, least significant first: Address(1) gives 01 ee dd cc bb aa, which is usually written
// AA:BB:CC:DD:EE:01.
QByteArray DongleSimulator::Address(int last)
{
    return QByteArray().append(char(last)).append(QByteArray::fromHex("eeddccbbaa"));
}

void DongleSimulator::AddPeripheral(const QByteArray& address, std::shared_ptr<SimulatedBLESensor> sensor)
{
    // The callback holds a plain pointer to the simulator, so the sensor must not notify after the
    // simulator is gone. Unlike Notify, this path does not look at mNotifying; it asks only for a
    // connection.
    sensor->SetNotify(
        [this, address](int id, const QByteArray& value)
        {
            // An address without a link yields a default Link, whose connection is -1, so a value
            // sent before the peripheral is added or connected is dropped.
            int connection = -1;
            {
                QMutexLocker lock(&mMutex);
                connection = mLinks.value(address).connection;
            }
            if (connection < 0)
                return;
            for (const Attribute& attribute : Attributes())
            {
                if (attribute.characteristicId == id)
                    SendEvent(4, 5,
                              QByteArray(1, char(connection)) + U16(attribute.valueHandle) +
                                  QByteArray(1, '\1') + Array(value));
            }
        });
    Link link;
    link.sensor = std::move(sensor);
    QMutexLocker lock(&mMutex);
    mLinks[address] = link;
}

void DongleSimulator::AddGenericPeripheral(const QByteArray& address, const GenericPeripheral& generic)
{
    Link link;
    link.generic = generic;
    QMutexLocker lock(&mMutex);
    mLinks[address] = link;
}

void DongleSimulator::Notify(const QByteArray& address, const QByteArray& characteristic,
                             const QByteArray& value)
{
    int connection = -1;
    {
        QMutexLocker lock(&mMutex);
        connection = mLinks.value(address).connection;
    }
    if (connection < 0)
        return;
    const QSet<int> notifying = NotifyingHandles();
    for (const Attribute& attribute : AttributesOf(address))
    {
        // Notifications are switched by the client configuration, one handle above the value: a
        // value at handle 3 is sent only after the host has switched on handle 4.
        if (attribute.uuid == characteristic && notifying.contains(attribute.valueHandle + 1))
            SendEvent(4, 5,
                      QByteArray(1, char(connection)) + U16(attribute.valueHandle) + QByteArray(1, '\1') +
                          Array(value));
    }
}

void DongleSimulator::Advertise(const QByteArray& address, const QString& name, int rssi, int txPower)
{
    const QByteArray text = name.toUtf8();
    // The length of an advertising field counts its type byte too: the name "AB" becomes 03 09 41
    // 42, and a TX power of 4 adds 02 0A 04.
    QByteArray data = QByteArray(1, char(text.size() + 1)) + QByteArray(1, char(0x09)) + text;
    if (txPower != 127)
        data += QByteArray().append(char(2)).append(char(0x0A)).append(char(txPower));
    SendScanResponse(rssi, address, 0, data);
}

void DongleSimulator::SendScanResponse(int rssi, const QByteArray& address, int addressType,
                                       const QByteArray& data)
{
    // The signal strength travels as a signed byte, so -60 is sent as C4.
    SendEvent(6, 0,
              QByteArray().append(char(rssi)).append(char(0)) + address +
                  QByteArray().append(char(addressType)).append(char(0xFF)) + Array(data));
}

void DongleSimulator::DropConnection(const QByteArray& address, int reason)
{
    int connection = -1;
    {
        QMutexLocker lock(&mMutex);
        connection = mLinks.value(address).connection;
        // Cleared under the same lock that read it, so a second drop finds -1 and sends no second
        // event.
        mLinks[address].connection = -1;
    }
    if (connection >= 0)
        SendEvent(3, 4, QByteArray(1, char(connection)) + U16(reason));
}

void DongleSimulator::SendBoot()
{
    SendEvent(0, 0, QByteArray(12, '\0'));
}

void DongleSimulator::SetAnswering(bool on)
{
    QMutexLocker lock(&mMutex);
    mAnswering = on;
}

std::vector<DongleSimulator::Command> DongleSimulator::Commands() const
{
    QMutexLocker lock(&mMutex);
    return mCommands;
}

std::vector<DongleSimulator::Command> DongleSimulator::CommandsOf(int messageClass, int number) const
{
    std::vector<Command> found;
    // Commands returns a copy, so the search runs without the lock while the simulator goes on
    // recording.
    for (const Command& command : Commands())
    {
        if (command.messageClass == messageClass && command.number == number)
            found.push_back(command);
    }
    return found;
}

QSet<int> DongleSimulator::NotifyingHandles() const
{
    QMutexLocker lock(&mMutex);
    return mNotifying;
}

int DongleSimulator::ServiceFirst(int channel)
{
    return 1 + channel * kHandlesPerService;
}

int DongleSimulator::ServiceLast(int channel)
{
    return ServiceFirst(channel) + kHandlesPerService - 1;
}

QVector<DongleSimulator::Attribute> DongleSimulator::Attributes()
{
    // Per characteristic: its declaration, its value, then its client configuration.
    QVector<Attribute> attributes;
    for (int channel = 0; channel < SimulatedBLESensor::kChannels; ++channel)
    {
        // The first handle belongs to the service. In channel 0 the first characteristic has its
        // declaration at 2, value at 3 and configuration at 4, and the second has its value at 6;
        // channel 1 begins at 17, with its first value at 19. Only the value handle is stored, and
        // the other two are one below and one above it.
        int handle = ServiceFirst(channel) + 1;
        for (int id : SimulatedBLESensor::CharacteristicIds(channel))
        {
            attributes.append(Attribute{id, handle + 1, SimulatedBLESensor::CharacteristicUuid(id)});
            handle += 3;
        }
    }
    return attributes;
}

QVector<DongleSimulator::ServiceRange> DongleSimulator::ServicesOf(const QByteArray& address) const
{
    QVector<ServiceRange> services;
    QVector<QByteArray> uuids;
    {
        QMutexLocker lock(&mMutex);
        for (const GenericPeripheral::Service& service : mLinks.value(address).generic.services)
            uuids.append(service.uuid);
    }
    // No services of its own means a sensor, an unknown address or an empty generic layout; all
    // three get the sensor's services. AttributesOf falls back in the same way and must keep doing
    // so, or the two stages of discovery would disagree.
    if (uuids.isEmpty())
    {
        for (int channel = 0; channel < SimulatedBLESensor::kChannels; ++channel)
            uuids.append(SimulatedBLESensor::ServiceUuid(channel));
    }
    for (int i = 0; i < uuids.size(); ++i)
        services.append(ServiceRange{ServiceFirst(i), ServiceLast(i), uuids[i]});
    return services;
}

QVector<DongleSimulator::Attribute> DongleSimulator::AttributesOf(const QByteArray& address) const
{
    QVector<GenericPeripheral::Service> services;
    {
        QMutexLocker lock(&mMutex);
        services = mLinks.value(address).generic.services;
    }
    if (services.isEmpty())
        return Attributes();
    QVector<Attribute> attributes;
    for (int i = 0; i < services.size(); ++i)
    {
        // Same numbering as in Attributes, so the handle arithmetic in Handle and Notify holds for
        // both kinds of peripheral.
        int handle = ServiceFirst(i) + 1;
        for (const QByteArray& uuid : services[i].characteristics)
        {
            const int id = IBLEDevice::ConvertUuid(reinterpret_cast<const unsigned char*>(uuid.constData()),
                                                   uuid.size());
            attributes.append(Attribute{id, handle + 1, uuid});
            handle += 3;
        }
    }
    return attributes;
}

// Returns an empty address when no link holds the connection, for example after a drop.
QByteArray DongleSimulator::AddressOf(int connection) const
{
    QMutexLocker lock(&mMutex);
    for (auto it = mLinks.cbegin(); it != mLinks.cend(); ++it)
    {
        if (it->connection == connection)
            return it.key();
    }
    return QByteArray();
}

void DongleSimulator::Write(bool event, int messageClass, int number, const QByteArray& payload)
{
    QByteArray packet;
    // The top bit of the first byte tells an event from a response. A success response to an
    // attribute write on connection 0 is 00 03 04 05 00 00 00: three payload bytes, class 4,
    // number 5, then the connection and a zero result.
    packet.append(char(event ? 0x80 : 0x00))
        .append(char(payload.size()))
        .append(char(messageClass))
        .append(char(number));
    packet.append(payload);
    // Run, sensors and the test may write at the same time; the lock keeps the bytes of two
    // packets from mixing.
    QMutexLocker lock(&mWriteMutex);
    mPeer.Write(packet);
}

void DongleSimulator::SendEvent(int messageClass, int number, const QByteArray& payload)
{
    Write(true, messageClass, number, payload);
}

void DongleSimulator::Respond(int messageClass, int number, const QByteArray& payload)
{
    Write(false, messageClass, number, payload);
}

void DongleSimulator::Run()
{
    QByteArray pending;
    while (!mStop)
    {
        // Without a pty the thread only sleeps in short steps, so it still notices mStop and the
        // destructor can join it.
        if (!mPeer.IsValid())
        {
            QThread::msleep(5);
            continue;
        }
        pending.append(mPeer.Read(1, 5));
        // Reads do not follow packet borders. The header must be complete before its length byte
        // is used; with 10 bytes pending and a payload length of 3, one packet of 7 is handled and
        // 3 bytes wait for the rest.
        while (pending.size() >= kHeader && pending.size() >= kHeader + uchar(pending[1]))
        {
            const int length = kHeader + uchar(pending[1]);
            Handle(pending.left(length));
            pending.remove(0, length);
        }
    }
}

void DongleSimulator::Handle(const QByteArray& packet)
{
    const int messageClass = uchar(packet[2]);
    const int number = uchar(packet[3]);
    const QByteArray payload = packet.mid(kHeader);
    {
        QMutexLocker lock(&mMutex);
        // Recorded before the answering check, so a test that switched answers off can still see
        // what the host sent.
        mCommands.push_back(Command{messageClass, number, payload, packet, BLEClock::Instance()->NowMs()});
        if (!mAnswering)
            return;
    }
    const QByteArray ok = U16(0);
    // Commands on a connection carry its number in their first payload byte. For a direct connect
    // that byte is part of the address, and the value is not used.
    const int connection = payload.isEmpty() ? -1 : uchar(payload[0]);
    const QByteArray conn(1, char(connection));
    // Reads a 16-bit number with its low byte first, so 04 00 is 4; a payload that is too short
    // gives 0.
    auto u16At = [&](int at)
    { return payload.size() >= at + 2 ? uchar(payload[at]) | (uchar(payload[at + 1]) << 8) : 0; };

    if (messageClass == 6 && number == 3) // connect direct
    {
        const QByteArray address = payload.left(6);
        int handle = -1;
        {
            QMutexLocker lock(&mMutex);
            // Only a known address gets a connection number. For an unknown one the command is
            // still answered with success and number 0, but no connection event follows, like a
            // device that is out of reach.
            if (mLinks.contains(address))
                handle = mLinks[address].connection = mNextConnection++;
        }
        Respond(6, 3, ok + QByteArray(1, char(std::max(handle, 0))));
        if (handle >= 0)
            SendEvent(3, 0,
                      QByteArray().append(char(handle)).append(char(0x05)) + address +
                          QByteArray(1, payload.size() > 6 ? payload[6] : '\0') + U16(40) + U16(500) +
                          U16(0) + QByteArray(1, char(0xFF)));
    }
    else if (messageClass == 3 && number == 0) // disconnect
    {
        Respond(3, 0, conn + ok);
        // The address must be looked up before the connection is cleared, since the connection
        // number is the search key.
        const QByteArray address = AddressOf(connection);
        {
            QMutexLocker lock(&mMutex);
            if (mLinks.contains(address))
                mLinks[address].connection = -1;
        }
        SendEvent(3, 4, conn + U16(kLocalHostReason));
    }
    else if (messageClass == 4 && number == 1) // read by group type: the services
    {
        Respond(4, 1, conn + ok);
        for (const ServiceRange& service : ServicesOf(AddressOf(connection)))
            SendEvent(4, 2, conn + U16(service.first) + U16(service.last) + Array(Reversed(service.uuid)));
        // This completion event ends the list of services; the host can tell by it that no more
        // will come.
        SendEvent(4, 1, conn + ok + U16(0));
    }
    else if (messageClass == 4 && number == 3) // find information: the attributes of a range
    {
        Respond(4, 3, conn + ok);
        const int first = u16At(1);
        const int last = u16At(3);
        for (const Attribute& attribute : AttributesOf(AddressOf(connection)))
        {
            // A characteristic is reported only when all three of its handles lie in the range.
            // For 1 to 16, the one at 14 to 16 is included, and the one starting at 18 belongs to
            // the next service.
            if (attribute.valueHandle - 1 < first || attribute.valueHandle + 1 > last)
                continue;
            // The type UUIDs are written in wire order, low byte first: 0328 is 0x2803, a
            // characteristic declaration, and 0229 below is 0x2902, the client configuration.
            SendEvent(4, 4, conn + U16(attribute.valueHandle - 1) + Array(QByteArray::fromHex("0328")));
            SendEvent(4, 4, conn + U16(attribute.valueHandle) + Array(Reversed(attribute.uuid)));
            SendEvent(4, 4, conn + U16(attribute.valueHandle + 1) + Array(QByteArray::fromHex("0229")));
        }
        SendEvent(4, 1, conn + ok + U16(0));
    }
    else if (messageClass == 4 && number == 5) // attribute write
    {
        const int handle = u16At(1);
        // After the connection and the two handle bytes come a length byte and the data from
        // offset 4; mid returns fewer bytes if the packet holds fewer than the length says.
        const QByteArray data = payload.size() > 3 ? payload.mid(4, uchar(payload[3])) : QByteArray();
        const QByteArray address = AddressOf(connection);
        const QVector<Attribute> attributes = AttributesOf(address);
        // A configuration write takes effect before it is confirmed, as on a real peripheral.
        for (const Attribute& attribute : attributes)
        {
            if (handle == attribute.valueHandle + 1)
            {
                QMutexLocker lock(&mMutex);
                // Only 01 00 switches notifications on; other data, including 00 00, switches them
                // off.
                if (data == QByteArray::fromHex("0100"))
                    mNotifying.insert(handle);
                else
                    mNotifying.remove(handle);
            }
        }
        Respond(4, 5, conn + ok);
        // The completion is sent before the peripheral sees the data, so notifications it raises
        // in reply come after the confirmation.
        SendEvent(4, 1, conn + ok + U16(handle));
        std::shared_ptr<SimulatedBLESensor> sensor;
        GenericPeripheral::WriteHandler onWrite;
        {
            // The sensor and the handler are copied out and called without the lock: a sensor that
            // notifies from OnWrite comes back into the callback of AddPeripheral, which takes
            // mMutex and would deadlock.
            QMutexLocker lock(&mMutex);
            sensor = mLinks.value(address).sensor;
            onWrite = mLinks.value(address).generic.onWrite;
        }
        for (const Attribute& attribute : attributes)
        {
            if (handle == attribute.valueHandle + 1)
                continue;
            if (handle == attribute.valueHandle && sensor)
            {
                sensor->OnWrite(attribute.characteristicId, data);
            }
            else if (handle == attribute.valueHandle && onWrite)
            {
                onWrite(attribute.uuid, data);
            }
        }
    }
    else if (messageClass == 4 && number == 4) // read by handle
    {
        Respond(4, 4, conn + ok);
        // A read yields an empty value for whichever handle was asked; the type byte is 0 here and
        // 1 for notifications.
        SendEvent(4, 5, conn + U16(u16At(1)) + QByteArray(1, '\0') + Array(QByteArray()));
    }
    else
    {
        // Commands without a case of their own get a bare success result under their own class and
        // number, so the host does not wait in vain.
        Respond(messageClass, number, ok);
    }
}
} // namespace KavriTest
