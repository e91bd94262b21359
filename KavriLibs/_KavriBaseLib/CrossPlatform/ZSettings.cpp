#include "ZSettings.h"

#include "ZModuleInstance.h"

#include <QCoreApplication>

ZSettings::ZSettings(QSettings::Scope scope)
    : QSettings(QSettings::IniFormat, scope, QCoreApplication::organizationName(),
                ZModuleInstance::GetModuleName())
{
}

ZSettings::~ZSettings() = default;
