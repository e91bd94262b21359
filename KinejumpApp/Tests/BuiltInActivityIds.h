#pragma once
#include <QString>

namespace KJTest
{
// The built-in activity's motion detector and the position measurement its challenges play against.
inline const QString kMotionSensor = QStringLiteral("{0bc1e843-7a8c-40dd-9144-04e7b61d0c22}");
inline const QString kMotionPosition = QStringLiteral("{57c05ca9-802b-4d39-9323-8b9946387ac0}");
} // namespace KJTest
