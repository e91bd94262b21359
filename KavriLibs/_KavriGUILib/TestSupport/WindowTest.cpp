/*
 * Saves a test image as PNG, creating the folder first and falling back to the system's temporary
 * one.
 */
#include "WindowTest.h"

#include <QDir>

namespace KavriTest
{
bool KeepScreenshot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("KAVRI_SCREENSHOT_DIR", QDir::tempPath());
    return QDir().mkpath(folder) && image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}
} // namespace KavriTest
