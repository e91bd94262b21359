#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace KavriTest
{
// Points the settings file into a temporary folder for the life of the object, so the serial port
// list and the Bluetooth port table can be configured without touching the user's settings.
class DeviceSettingsSandbox
{
public:
    DeviceSettingsSandbox();
    ~DeviceSettingsSandbox();

    void SetExtraPortNames(const QStringList& names);
    void AddBluetoothPort(const QString& port, const QString& name);
    QString Path() const { return mDir.path(); }

private:
    QTemporaryDir mDir;
    QString mOldOrganisation;
    QString mOldModule;
};
} // namespace KavriTest
