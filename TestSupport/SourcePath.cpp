#include "SourcePath.h"

#include <QtGlobal>

namespace KavriTest
{
QString SourcePath(const QString& relative)
{
    // The built-in path is defined for this file alone, so that no other compile differs between clones.
    const QString root = qEnvironmentVariable("KAVRI_SOURCE_DIR", QStringLiteral(KAVRI_BUILT_SOURCE_DIR));
    return root + '/' + relative;
}
} // namespace KavriTest
