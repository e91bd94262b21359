#pragma once
#include <QByteArray>

namespace KavriTest
{
// A binary sensor data sheet that gen_datasheets.py packed, by its name there; empty (and a test
// failure) for an unknown name.
QByteArray GeneratedDataSheet(const char* name);
} // namespace KavriTest
