/*
 * A plain record with public fields, whose defaults describe an unnamed entry with no interface
 * type, zero numbers and all flags off.
 */
#pragma once
#include "ZInterfaceType.h"
#include <QString>
#include <QtGlobal>

namespace Vorlan
{
// One connection offered to the user.
struct NamedConnection
{
    QString displayName;
    quint64 reserved = 0;
    ZData::InterfaceType::Enum interfaceType = ZData::InterfaceType::None;
    int subType = 0;
    int signalStrength = 0;
    double distance = 0.0;
    bool isWirelessBLE = false;
    bool isConnectedOrAssigned = false;
    bool scannerFlag = false;
};
} // namespace Vorlan
