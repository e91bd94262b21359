#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

// Where serial devices are found: the device folder ("/dev": ttyUSB*, ttyACM*, rfcomm* and the names
// of the setting "SerialPorts/ExtraNames"), the USB identity of each from sysfs, and the table that
// names the Bluetooth serial ports (setting array "BluetoothSerialPorts" of "Port" and "Name").
// The roots can be moved for tests.
class SerialDeviceDirectory
{
public:
    struct BluetoothPort
    {
        QString port;
        QString name;
    };

    static void SetDeviceRoot(const QString& root);
    static QString DeviceRoot();
    static void SetSysfsRoot(const QString& root);
    static QString SysfsRoot();

    // Port names without the device folder, in directory order, then the configured extras.
    static QStringList ListPortNames();
    static bool HoldsPort(const QString& name);
    static QString DevicePath(const QString& name);

    // The vendor and product numbers of the USB device a port belongs to.
    static bool GetUsbIDs(const QString& name, int& vendorID, int& productID);
    // "FTDIBUS\COMPORT&VID_xxxx&PID_xxxx" for a USB port, else empty.
    static QString GetHardwareID(const QString& name);
    // The first listed port that belongs to the USB device, else empty.
    static QString FindPortOfUsbDevice(int vendorID, int productID);

    // Table rows whose port is listed, in table order.
    static QVector<BluetoothPort> ListBluetoothPorts();
};
