#include "KavriMeasurementMacro.h"

std::unique_ptr<KavriMeasurementMacro>
KavriMeasurementMacro::CreateSignalMacro(const QString&, const QDomElement&, KavriMeasurement*)
{
    return nullptr;
}
