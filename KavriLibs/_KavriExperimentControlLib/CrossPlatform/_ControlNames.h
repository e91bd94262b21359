#pragma once

#include <QString>

namespace ExperimentControls
{
// Names several experiment-control files write or look up, spelt once so they stay alike.
const QString kRunNamespace = QStringLiteral("Run");
const QString kSensorUidAttribute = QStringLiteral("SensorUid");
const QString kUnitsAttribute = QStringLiteral("Units");
} // namespace ExperimentControls
