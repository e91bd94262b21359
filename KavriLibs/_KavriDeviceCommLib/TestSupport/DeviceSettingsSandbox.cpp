/*
 * Redirects user-scope INI settings into a temporary folder under a test organisation and module
 * name, and puts both names back on destruction. The setters write the entries that code under
 * test then reads.
 */
#include "DeviceSettingsSandbox.h"

#include "ZModuleInstance.h"
#include "ZSettings.h"

#include <QCoreApplication>

namespace KavriTest
{
DeviceSettingsSandbox::DeviceSettingsSandbox()
    : mOldOrganisation(QCoreApplication::organizationName()), mOldModule(ZModuleInstance::GetModuleName())
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mDir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("KAVRI"));
    ZModuleInstance::SetModuleName(QStringLiteral("DeviceTests"));
}

DeviceSettingsSandbox::~DeviceSettingsSandbox()
{
    QCoreApplication::setOrganizationName(mOldOrganisation);
    ZModuleInstance::SetModuleName(mOldModule);
}

void DeviceSettingsSandbox::SetExtraPortNames(const QStringList& names)
{
    ZSettings settings;
    settings.setValue(QStringLiteral("SerialPorts/ExtraNames"), names);
}

void DeviceSettingsSandbox::AddBluetoothPort(const QString& port, const QString& name)
{
    ZSettings settings;
    // The array is read only for its size, which is the first free index: with two ports stored,
    // the new one goes to index 2 and the size becomes 3.
    const int count = settings.beginReadArray(QStringLiteral("BluetoothSerialPorts"));
    settings.endArray();
    settings.beginWriteArray(QStringLiteral("BluetoothSerialPorts"));
    settings.setArrayIndex(count);
    settings.setValue(QStringLiteral("Port"), port);
    settings.setValue(QStringLiteral("Name"), name);
    settings.endArray();
}
} // namespace KavriTest
