#include "ZSettingsFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The program's own settings decode in a few kilobytes of stack; a value nested deeply enough to need
// more is no setting of it, and the next reader on another thread might not have the room.
constexpr size_t kProbeStackBytes = 1024 * 1024;
constexpr int kProbeTimeoutMs = 10000;

// Exit codes of the child.
constexpr int kReadable = 0;
constexpr int kUnreadable = 1;
constexpr int kNotTried = 2;

struct Probe
{
    QString path;
    int result = kNotTried;
};

void* ReadEveryValue(void* data)
{
    auto* probe = static_cast<Probe*>(data);
    try
    {
        QSettings settings(probe->path, QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        for (const QString& key : keys)
            settings.value(key);
        probe->result = settings.status() == QSettings::NoError ? kReadable : kUnreadable;
    }
    catch (...)
    {
        probe->result = kUnreadable;
    }
    return nullptr;
}

void Silent(QtMsgType, const QMessageLogContext&, const QString&) {}

int ProbeInChild(const QString& path)
{
    // The log belongs to the parent.
    qInstallMessageHandler(Silent);
    Probe probe{path};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return kNotTried;
    pthread_attr_setstacksize(&attributes, kProbeStackBytes);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, &ReadEveryValue, &probe) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return kNotTried;
    pthread_join(thread, nullptr);
    return probe.result;
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

QString ZSettingsFile::Path(const QString& organisation, const QString& module)
{
    // Asked without the module name, so that finding the file does not load it.
    const QString organisationFile =
        QSettings(QSettings::IniFormat, QSettings::UserScope, organisation).fileName();
    return QFileInfo(organisationFile).path() + QLatin1Char('/') + organisation + QLatin1Char('/') + module +
           QStringLiteral(".ini");
}

bool ZSettingsFile::MoveFrom(const QString& formerOrganisation, const QString& organisation,
                             const QString& module)
{
    const QString target = Path(organisation, module);
    const QString source = Path(formerOrganisation, module);
    if (source == target || QFileInfo::exists(target) || QFileInfo(target).isSymLink() ||
        !QFileInfo(source).isFile())
        return false;
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::rename(source, target))
    {
        qWarning("The settings in %s could not be moved to %s", qPrintable(Native(source)),
                 qPrintable(Native(target)));
        return false;
    }
    // Only when nothing else is left there.
    QDir().rmdir(QFileInfo(source).path());
    qInfo("Settings moved from %s to %s", qPrintable(Native(source)), qPrintable(Native(target)));
    return true;
}

ZSettingsFile::State ZSettingsFile::Check(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return State::Absent;
    if (!info.isFile() || !info.isReadable() || info.size() > kMaxFileSize)
        return State::Unreadable;

    const pid_t child = ::fork();
    if (child < 0)
        return State::Unknown;
    if (child == 0)
        ::_exit(ProbeInChild(path));

    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;)
    {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return State::Unknown;
        if (clock.elapsed() > kProbeTimeoutMs)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return State::Unknown;
        }
        ::usleep(1000);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kReadable)
        return State::Readable;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNotTried)
        return State::Unknown;
    // The reading failed, or ended the child.
    return State::Unreadable;
}

QString ZSettingsFile::SetAsideIfUnreadable(const QString& path)
{
    if (Check(path) != State::Unreadable)
        return QString();

    for (int n = 1; n <= 99; ++n)
    {
        const QString backup =
            path + (n == 1 ? QStringLiteral(".unreadable") : QStringLiteral(".unreadable-%1").arg(n));
        const QFileInfo taken(backup);
        if (taken.exists() || taken.isSymLink())
            continue;
        if (!QFile::rename(path, backup))
            break;
        qWarning("The settings file %s cannot be read: it is kept as %s and the program starts with default "
                 "settings",
                 qPrintable(Native(path)), qPrintable(Native(backup)));
        return backup;
    }

    // Left where it is the file would end the program at its first setting; this run keeps its settings
    // apart and leaves the file for the user.
    static QTemporaryDir session;
    if (session.isValid())
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, session.path());
    qWarning("The settings file %s cannot be read nor moved aside: the program starts with default settings, "
             "kept in %s until it ends",
             qPrintable(Native(path)), qPrintable(Native(session.path())));
    return QString();
}
