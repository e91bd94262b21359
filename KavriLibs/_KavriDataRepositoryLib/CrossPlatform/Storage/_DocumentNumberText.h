#pragma once

#include <QString>

// A double as a document keeps it: 16 significant digits, enough to read the same value back.
inline QString DoubleText(double value)
{
    return QString::number(value, 'g', 16);
}
