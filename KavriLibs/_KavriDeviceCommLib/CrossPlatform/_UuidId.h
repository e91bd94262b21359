#pragma once

#include "IBLEDevice.h"

#include <QByteArray>

// The identifier of a UUID held in a byte array, as the BLE back ends compare them.
inline int IdOf(const QByteArray& uuid)
{
    return IBLEDevice::ConvertUuid(reinterpret_cast<const unsigned char*>(uuid.constData()), uuid.size());
}
