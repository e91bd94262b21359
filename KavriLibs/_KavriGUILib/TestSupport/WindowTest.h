#pragma once
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

// A test that needs a real window runs in the xvfb entry (QT_QPA_PLATFORM=xcb) and skips itself in the
// offscreen ones.
#define KAVRI_REQUIRE_WINDOW()                                                                               \
    if (QGuiApplication::platformName() != QLatin1String("xcb"))                                             \
    GTEST_SKIP() << "needs a real window: runs in the WindowTests.UnderXvfb entry"

namespace KavriTest
{
// Keeps a grabbed window as <KAVRI_SCREENSHOT_DIR>/<name>.png; false when it could not be written.
bool KeepScreenshot(const QImage& image, const QString& name);
} // namespace KavriTest
