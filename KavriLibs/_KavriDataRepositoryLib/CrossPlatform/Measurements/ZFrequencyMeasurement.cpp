/*
 * Keeps one default name for the whole process, empty until set.
 */
#include "ZFrequencyMeasurement.h"

namespace
{
QString sDefaultName;
}

void ZFrequencyMeasurement::SetDefaultName(const QString& name)
{
    sDefaultName = name;
}

QString ZFrequencyMeasurement::GetDefaultName()
{
    return sDefaultName;
}
