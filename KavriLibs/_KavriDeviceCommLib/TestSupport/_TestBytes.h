#pragma once

#include <QByteArray>

namespace KavriTest
{
// Two little-endian bytes of a value, as the simulated devices send them.
inline QByteArray U16(int value)
{
    return QByteArray().append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}
} // namespace KavriTest
