#pragma once

#include <QString>

// The resource folder of the window's images.
const QString kImages = QStringLiteral(":/Resources/Images/");
