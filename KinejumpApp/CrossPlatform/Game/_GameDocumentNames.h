#pragma once

#include <QString>

// Attribute names more than one game document writes.
const QString kName = QStringLiteral("Name");
