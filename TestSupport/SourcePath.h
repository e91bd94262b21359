#pragma once
#include <QString>

namespace KavriTest
{
// `relative` inside the source tree: the folder KAVRI_SOURCE_DIR names, else the tree this program was
// built from.
QString SourcePath(const QString& relative);
} // namespace KavriTest
