#pragma once
#include "SourcePath.h"
#include "StorageTestFolder.h"
#include "ZArchiveReader.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVector>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace KavriTest
{
// The system's python first: a version manager's shim costs seconds per start.
inline QString Python()
{
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return python.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : python;
}

// Runs a program to its end; its exit code, or -1 when it did not start or crashed.
inline int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
                      const QString& workingFolder = QString())
{
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(120000) ||
        process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output != nullptr)
        *output = process.readAll();
    return process.exitCode();
}

// Writes the named cases of the hostile-archive generator into `folder` as "<case>.kj".
inline bool MakeHostileArchives(const QString& folder, const QStringList& cases)
{
    return RunProgram(
               Python(),
               QStringList{SourcePath("KavriLibs/_KavriExperimentFileLib/Tests/Archive/hostile_archives.py"),
                           folder} +
                   cases) == 0;
}

// One entry as Python's zipfile reads it.
struct OracleEntry
{
    QString name;
    int method = -1;
    QByteArray content;
};

// The entries of an archive in central-directory order, read by Python's zipfile; empty when it cannot
// read them (the check of each entry's CRC included).
inline QVector<OracleEntry> ReadWithZipfile(const QString& archive)
{
    static const char* script = R"(import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps([[i.filename, i.compress_type, base64.b64encode(z.read(i)).decode()]
                      for i in z.infolist()]))
)";
    QByteArray output;
    if (RunProgram(Python(), {QStringLiteral("-c"), QString::fromLatin1(script), archive}, &output) != 0)
        return {};
    QVector<OracleEntry> entries;
    for (const QJsonValue& value : QJsonDocument::fromJson(output).array())
    {
        const QJsonArray row = value.toArray();
        entries.append(
            {row[0].toString(), row[1].toInt(), QByteArray::fromBase64(row[2].toString().toLatin1())});
    }
    return entries;
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and folder below `folder`, as relative paths, sorted; links listed, not followed.
inline QStringList TreeOf(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// What the targets of saves killed midway held.
struct KilledSaves
{
    int keptOld = 0;
    int foundNew = 0;
    // Neither the old file nor the new one: the failure the saves must never leave.
    QStringList broken;
};

// Writes `old` to `target`, starts `save` in a forked child and kills it, at `points` moments spread
// over `spanMicroseconds`, and notes what the target holds; `isNew` tells the complete new file. The last
// fifth of the points wait for the save to end instead, since a loaded machine can outlast any measured
// span. `save` answers false when it failed, which counts as broken.
inline KilledSaves KillSavesMidway(const std::function<bool()>& save, const QString& target,
                                   const QByteArray& old, const std::function<bool(const QByteArray&)>& isNew,
                                   qint64 spanMicroseconds, int points)
{
    KilledSaves result;
    for (int point = 0; point < points; ++point)
    {
        if (!WriteBytes(target, old))
        {
            result.broken << QStringLiteral("point %1: the old file was not written").arg(point);
            continue;
        }
        int started[2];
        if (pipe(started) != 0)
            return result;
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0)
        {
            ::close(started[0]);
            alarm(20);
            const char byte = 1;
            if (::write(started[1], &byte, 1) != 1)
                std::_Exit(2);
            std::_Exit(save() ? 0 : 1);
        }
        ::close(started[1]);
        char byte = 0;
        const bool running = ::read(started[0], &byte, 1) == 1;
        ::close(started[0]);
        const bool afterTheSave = point >= points - points / 5;
        if (running && !afterTheSave)
            usleep(useconds_t(spanMicroseconds * point / qMax(1, points - points / 5)));
        if (!afterTheSave)
            ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            result.broken << QStringLiteral("point %1: the save failed").arg(point);
        const QByteArray found = ReadBytes(target);
        if (found == old)
            ++result.keptOld;
        else if (isNew(found))
            ++result.foundNew;
        else
            result.broken << QStringLiteral("point %1: neither the old file nor the new one").arg(point);
    }
    return result;
}

// A path as a message puts it inside a sentence: embedded left to right.
inline QString LeftToRight(const QString& path)
{
    return QChar(0x202A) + path + QChar(0x202C);
}

// A volume query that answers `available` bytes free for any folder.
inline ZArchiveReader::FreeSpaceQuery FreeSpace(quint64 available)
{
    return [available](const QString&, quint64& answer)
    {
        answer = available;
        return true;
    };
}

// Debug lines written while it lives.
class ArchiveLogCapture
{
public:
    ArchiveLogCapture()
    {
        Current() = this;
        mPrevious = qInstallMessageHandler(&ArchiveLogCapture::Handle);
    }
    ~ArchiveLogCapture()
    {
        qInstallMessageHandler(mPrevious);
        Current() = nullptr;
    }
    ArchiveLogCapture(const ArchiveLogCapture&) = delete;
    ArchiveLogCapture& operator=(const ArchiveLogCapture&) = delete;

    bool Contains(const QString& text) const
    {
        for (const QString& line : lines)
            if (line.contains(text))
                return true;
        return false;
    }

    QStringList lines;

private:
    static ArchiveLogCapture*& Current()
    {
        static ArchiveLogCapture* current = nullptr;
        return current;
    }
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (Current() != nullptr)
            Current()->lines << text;
    }
    QtMessageHandler mPrevious = nullptr;
};
} // namespace KavriTest
