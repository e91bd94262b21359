/*
 * Finds serial ports by listing a device folder and adding names from the settings, and finds a
 * port's USB numbers by following its sysfs links. Port lists are not cached: each listing reads
 * the folder and the settings again, so it follows devices as they come and go. The shared state
 * is the two root paths, which a mutex guards and which are copied out before the file system is
 * read.
 */
#include "SerialDeviceDirectory.h"

#include "ZSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace
{
QMutex sRootMutex;
QString sDeviceRoot = QStringLiteral("/dev");
QString sSysfsRoot = QStringLiteral("/sys");

const char* const kPortPrefixes[] = {"ttyUSB", "ttyACM", "rfcomm"};

// A configured name stays inside the device folder.
bool IsSafeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    // Folders are allowed: "pts/3" passes, while "../x", "a//b" and "a/" fail, the last two
    // because splitting them gives an empty part.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts)
    {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool ReadHexFile(const QString& path, int& value)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    // The file holds hex digits and a newline, so "1a2b" gives 0x1A2B = 6699. Text that is not hex
    // sets the value to 0 and returns false.
    value = QString::fromLatin1(file.read(16)).trimmed().toInt(&ok, 16);
    return ok;
}
} // namespace

void SerialDeviceDirectory::SetDeviceRoot(const QString& root)
{
    QMutexLocker lock(&sRootMutex);
    sDeviceRoot = root.isEmpty() ? QStringLiteral("/dev") : root;
}

QString SerialDeviceDirectory::DeviceRoot()
{
    QMutexLocker lock(&sRootMutex);
    return sDeviceRoot;
}

void SerialDeviceDirectory::SetSysfsRoot(const QString& root)
{
    QMutexLocker lock(&sRootMutex);
    sSysfsRoot = root.isEmpty() ? QStringLiteral("/sys") : root;
}

QString SerialDeviceDirectory::SysfsRoot()
{
    QMutexLocker lock(&sRootMutex);
    return sSysfsRoot;
}

QStringList SerialDeviceDirectory::ListPortNames()
{
    QStringList names;
    const QDir root(DeviceRoot());
    // QDir counts device nodes as System entries; Files adds regular files.
    const QStringList entries =
        root.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& entry : entries)
    {
        for (const char* prefix : kPortPrefixes)
        {
            if (entry.startsWith(QLatin1String(prefix)))
            {
                names.append(entry);
                break;
            }
        }
    }
    ZSettings settings;
    const QStringList extras = settings.value(QStringLiteral("SerialPorts/ExtraNames")).toStringList();
    for (const QString& extra : extras)
    {
        // An extra that already matched a prefix is not listed twice, and one whose device is
        // absent is left out.
        if (IsSafeName(extra) && !names.contains(extra) && QFileInfo::exists(root.filePath(extra)))
            names.append(extra);
    }
    return names;
}

bool SerialDeviceDirectory::HoldsPort(const QString& name)
{
    return !name.isEmpty() && ListPortNames().contains(name);
}

QString SerialDeviceDirectory::DevicePath(const QString& name)
{
    return DeviceRoot() + QLatin1Char('/') + name;
}

bool SerialDeviceDirectory::GetUsbIDs(const QString& name, int& vendorID, int& productID)
{
    // The name becomes one folder under class/tty, so a slash is refused.
    if (!IsSafeName(name) || name.contains(QLatin1Char('/')))
        return false;
    // Resolved like the device path below, since the loop compares the two as text. Empty when the
    // root does not exist.
    const QString sysfs = QFileInfo(SysfsRoot()).canonicalFilePath();
    if (sysfs.isEmpty())
        return false;
    QString path = QFileInfo(SysfsRoot() + QStringLiteral("/class/tty/") + name + QStringLiteral("/device"))
                       .canonicalFilePath();
    // Walk up from the tty's device to the USB device that carries the numbers.
    while (!path.isEmpty() && path.startsWith(sysfs + QLatin1Char('/')))
    {
        if (ReadHexFile(path + QStringLiteral("/idVendor"), vendorID) &&
            ReadHexFile(path + QStringLiteral("/idProduct"), productID))
            return true;
        // For example, .../1-2/1-2:1.0/ttyUSB0 steps to 1-2:1.0 and then to 1-2, which holds both
        // files. The walk ends at the sysfs root; the outputs may have changed even when it fails.
        path = QFileInfo(path).path();
    }
    return false;
}

QString SerialDeviceDirectory::GetHardwareID(const QString& name)
{
    int vendorID = 0;
    int productID = 0;
    if (!GetUsbIDs(name, vendorID, productID))
        return QString();
    // Each number is padded to four hex digits: 0x1A2B and 0x3C give VID_1A2B&PID_003C.
    return QStringLiteral("FTDIBUS\\COMPORT&VID_%1&PID_%2")
        .arg(vendorID, 4, 16, QLatin1Char('0'))
        .arg(productID, 4, 16, QLatin1Char('0'))
        .toUpper();
}

QString SerialDeviceDirectory::FindPortOfUsbDevice(int vendorID, int productID)
{
    // Of two identical devices, the one listed first wins.
    for (const QString& name : ListPortNames())
    {
        int vendor = 0;
        int product = 0;
        if (GetUsbIDs(name, vendor, product) && vendor == vendorID && product == productID)
            return name;
    }
    return QString();
}

QVector<SerialDeviceDirectory::BluetoothPort> SerialDeviceDirectory::ListBluetoothPorts()
{
    QVector<BluetoothPort> ports;
    const QStringList listed = ListPortNames();
    ZSettings settings;
    const int count = settings.beginReadArray(QStringLiteral("BluetoothSerialPorts"));
    for (int i = 0; i < count; ++i)
    {
        settings.setArrayIndex(i);
        BluetoothPort row{settings.value(QStringLiteral("Port")).toString(),
                          settings.value(QStringLiteral("Name")).toString()};
        // Skips rows without a name and rows whose port is not present now.
        if (!row.name.isEmpty() && listed.contains(row.port))
            ports.append(row);
    }
    settings.endArray();
    return ports;
}
