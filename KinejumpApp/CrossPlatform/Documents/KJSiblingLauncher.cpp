/*
 * Turns a sibling into the path of a program and starts that program on a file. Find() walks the
 * launchers from Candidates() and asks ReadLauncher() about each: a desktop file is parsed for its
 * program and version, while another launcher has to be an executable file and is run once to
 * learn its version. No result is kept between calls, so each Find() looks at the launchers anew.
 * Start() takes the path as it gets it and does not check it again.
 */
#include "KJSiblingLauncher.h"

#include "ZSettings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

#include <climits>

namespace
{
const QString kDesktopSuffix = QStringLiteral(".desktop");

// A folder can carry the execute permission as well, so the permission alone would not do.
bool IsExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The first word of a desktop file's "Exec" value, with its quoting undone.
QString FirstExecWord(const QString& exec)
{
    QString word;
    int i = 0;
    while (i < exec.size() && exec.at(i).isSpace())
        ++i;
    // A quoted word may hold spaces: "/opt/a b/run" %f gives /opt/a b/run.
    if (i < exec.size() && exec.at(i) == QLatin1Char('"'))
    {
        for (++i; i < exec.size() && exec.at(i) != QLatin1Char('"'); ++i)
        {
            // Steps onto the character after a backslash, so that an escaped quote joins the word
            // instead of ending it.
            if (exec.at(i) == QLatin1Char('\\') && i + 1 < exec.size())
                ++i;
            word += exec.at(i);
        }
        // A missing closing quote gives an empty word, which ReadDesktopFile() takes as no
        // program.
        return i < exec.size() ? word : QString();
    }
    for (; i < exec.size() && !exec.at(i).isSpace(); ++i)
        word += exec.at(i);
    return word;
}

QString VersionFromOutput(const QByteArray& output)
{
    // Takes the first digits with their dotted parts: "Tool 2.10 build 7" gives "2.10".
    static const QRegularExpression number(QStringLiteral("\\d+(?:\\.\\d+)*"));
    const QRegularExpressionMatch match = number.match(QString::fromUtf8(output));
    return match.hasMatch() ? match.captured(0) : QString();
}
} // namespace

QString KJSiblingLauncher::SettingKey(Sibling sibling)
{
    return sibling == Sibling::Glintora ? QStringLiteral("Siblings/GlintoraLauncher")
                                        : QStringLiteral("Siblings/SummitorLauncher");
}

QString KJSiblingLauncher::DefaultDesktopFileName(Sibling sibling)
{
    return sibling == Sibling::Glintora ? QStringLiteral("glintora.desktop")
                                        : QStringLiteral("kavri-summitor.desktop");
}

QStringList KJSiblingLauncher::Candidates(Sibling sibling)
{
    const QString configured = ZSettings().ReadText(SettingKey(sibling));
    // A configured launcher that proves unusable is not replaced by the default one; Find() then
    // fails.
    if (!configured.isEmpty())
        return {configured};
    return QStandardPaths::locateAll(QStandardPaths::ApplicationsLocation, DefaultDesktopFileName(sibling));
}

int KJSiblingLauncher::LeadingNumber(const QString& version)
{
    int digits = 0;
    // isDigit() also accepts the digits of other scripts, which toInt() cannot read.
    while (digits < version.size() && version.at(digits).isDigit() && version.at(digits).unicode() < 128)
        ++digits;
    if (digits == 0)
        return -1;
    bool ok = false;
    const int number = version.left(digits).toInt(&ok);
    // A number too large for an int counts as a very high version, not as a missing one.
    return ok ? number : INT_MAX;
}

bool KJSiblingLauncher::ReadDesktopFile(const QString& path, QString& program, QString& version)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    bool inEntry = false;
    QString exec;
    QString found;
    while (!in.atEnd())
    {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')))
        {
            // Other groups of a desktop file, such as its actions, may have "Exec" lines of their
            // own, which must not win.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("X-KAVRI-Version"))
            found = value;
    }
    const QString word = FirstExecWord(exec);
    if (word.isEmpty())
        return false;
    // A bare name is looked up on the PATH; a name not found gives an empty path, which the next
    // check refuses.
    const QString resolved = word.contains(QLatin1Char('/')) ? word : QStandardPaths::findExecutable(word);
    if (!IsExecutableFile(resolved))
        return false;
    program = resolved;
    version = found;
    return true;
}

bool KJSiblingLauncher::ReadLauncher(const QString& launcher, QString& program, QString& version)
{
    if (launcher.endsWith(kDesktopSuffix))
        return ReadDesktopFile(launcher, program, version);
    if (!IsExecutableFile(launcher))
        return false;
    // The launcher is the sibling itself: its own answer names its version.
    QProcess query;
    query.setProcessChannelMode(QProcess::MergedChannels);
    query.setStandardInputFile(QProcess::nullDevice());
    query.start(launcher, {QStringLiteral("--version")});
    QByteArray output;
    // The waits block the calling thread, for up to 2000 ms each.
    if (query.waitForStarted(kVersionQueryMilliseconds))
    {
        if (!query.waitForFinished(kVersionQueryMilliseconds))
        {
            query.kill();
            query.waitForFinished(kVersionQueryMilliseconds);
        }
        output = query.readAll();
    }
    program = QFileInfo(launcher).absoluteFilePath();
    version = VersionFromOutput(output);
    return true;
}

bool KJSiblingLauncher::Find(Sibling sibling, QString& program)
{
    for (const QString& launcher : Candidates(sibling))
    {
        QString candidate;
        QString version;
        if (!ReadLauncher(launcher, candidate, version))
            continue;
        // "1.9" gives 1 and is passed over, and so is a launcher without a version, which gives
        // -1.
        if (sibling == Sibling::Glintora && LeadingNumber(version) < kGlintoraMinimumVersion)
            continue;
        program = candidate;
        return true;
    }
    return false;
}

bool KJSiblingLauncher::Start(const QString& program, const QString& file, QString* error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({file});
    // The sibling outlives this program; its output does not belong in our log.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    // Success means that the program was started, not that it could open the file.
    if (process.startDetached(&pid))
        return true;
    qDebug().noquote() << QStringLiteral("Could not start \"%1\": %2").arg(program, process.errorString());
    if (error != nullptr)
        *error = process.errorString();
    return false;
}
