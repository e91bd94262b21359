#pragma once

#include <QString>

// Element and attribute names more than one calculator document writes.
const QString kScope = QStringLiteral("Scope");
const QString kSourceID = QStringLiteral("EUID");
