#pragma once
#include "EventPump.h"
#include "SourcePath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

namespace KJTest
{
// Python's csv module's reading of the file: an array of rows, each an array of cell texts.
inline QJsonArray ReadCsvWithPython(const QString& path)
{
    QProcess python;
    // The sanitizer runs preload the GL driver into the window tests; python3 would load it in vain.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    python.setProcessEnvironment(environment);
    python.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                 {KavriTest::SourcePath("KinejumpApp/Tests/Game/read_csv.py"), path});
    EXPECT_TRUE(python.waitForFinished(KavriTest::Scaled(30000)));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}
} // namespace KJTest
