#pragma once
#include "SourcePath.h"
#include "ZEventHandlerHost.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <vector>

namespace FirmwareTest
{
// An image of the synthetic firmware folder the tests read.
inline QString TestImage(const QString& name)
{
    return KavriTest::SourcePath(QStringLiteral("KavriLibs/_KavriFirmwareLib/Tests/Firmware/") + name);
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Runs one of the oracle scripts beside the tests with Debian's interpreter, which has the archive's
// modules; its standard output, or a null array when it failed.
inline QByteArray RunOracle(const QString& script, const QStringList& arguments, QString* error = nullptr)
{
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess process;
    // The sanitizers' runners preload their libraries into the test program, not into the oracle.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    process.setProcessEnvironment(environment);
    process.start(python, QStringList{KavriTest::SourcePath(
                              QStringLiteral("KavriLibs/_KavriFirmwareLib/Tests/") + script)} +
                              arguments);
    const bool finished = process.waitForFinished(120000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    {
        if (error != nullptr)
            *error = QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
        return QByteArray();
    }
    QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

// Every percent a programmer reported, in order.
class PercentLog : public ZEventHandlerHost
{
public:
    void OnPercent(int percent) { values.push_back(percent); }
    std::vector<int> values;
};
} // namespace FirmwareTest
