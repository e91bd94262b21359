#include "SourcePath.h"

#include <QtGlobal>

namespace KavriTest
{
// The built-in paths are defined for this file alone, so that no other compile differs between clones.
QString SourcePath(const QString& relative)
{
    const QString root = qEnvironmentVariable("KAVRI_SOURCE_DIR", QStringLiteral(KAVRI_BUILT_SOURCE_DIR));
    return root + '/' + relative;
}

QString CommonResourcePath()
{
    return qEnvironmentVariable("KAVRI_COMMON_RESOURCE_DIR", QStringLiteral(KAVRI_BUILT_COMMON_RESOURCE_DIR));
}
} // namespace KavriTest
