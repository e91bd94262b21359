#pragma once
#include <QString>

namespace KavriTest
{
// `relative` inside the source tree: the folder KAVRI_SOURCE_DIR names, else the tree this program was
// built from.
QString SourcePath(const QString& relative);

// The common resource folder the build generates: the one KAVRI_COMMON_RESOURCE_DIR names, else the one
// this program was built with.
QString CommonResourcePath();
} // namespace KavriTest
