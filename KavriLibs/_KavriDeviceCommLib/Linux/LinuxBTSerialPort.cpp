#include "LinuxBTSerialPort.h"

#include "SerialDeviceDirectory.h"

#include <QDebug>

bool LinuxBTSerialPort::OpenPort(const QString& name)
{
    mRemoteName = name;
    qDebug("Opening Bluetooth Com Port '%s'", qPrintable(name));
    QString port;
    for (const SerialDeviceDirectory::BluetoothPort& row : SerialDeviceDirectory::ListBluetoothPorts())
    {
        // The exact name: a name that merely contains another would open someone else's device.
        if (!name.isEmpty() && row.name == name)
        {
            port = row.port;
            break;
        }
    }
    return SerialPort::OpenPort(port);
}

QString LinuxBTSerialPort::GetPortName() const
{
    return mRemoteName;
}
