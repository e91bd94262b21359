#include "ZMessageOutput.h"

#include "QDirHelper.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

const char* const ZMessageOutput::sDebugMsg = "Debug: %1\n";
const char* const ZMessageOutput::sWarningMsg = "Warning: %1\n";
const char* const ZMessageOutput::sCriticalMsg = "Critical: %1\n";
const char* const ZMessageOutput::sFatalMsg = "Fatal: %1\n";
const char* const ZMessageOutput::sInfoMsg = "Info:  %1\n";

namespace
{
QString& LogFolderOverride()
{
    static QString folder;
    return folder;
}

// Messages arrive on any thread; the line buffer, the fatal hint and the starting stream are shared, so one
// line is built and written at a time. Every message, the hint's setter and the log's opening take it.
std::mutex sOutputMutex;
// Up to four UTF-8 bytes per character, a newline and the terminating zero.
char sLineBuffer[ZMessageOutput::kMaxLineLength * 4 + 2];
QByteArray sFatalHint;
// The standard error stream the process started with, once the log has taken its place; -1 before.
int sStartingErrorStream = -1;

void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// The stream whoever started the program reads: the one it started with, or standard error while no log
// has replaced it.
int StartingErrorStream()
{
    return sStartingErrorStream >= 0 ? sStartingErrorStream : STDERR_FILENO;
}

// Others could read the log or swap it for a link to a file of the user's: the folder must be the user's
// own and closed to others, and neither it nor the log may be a link. The folder is checked through the
// descriptor the log is then opened in, so it cannot be swapped in between.
int OpenPrivateLog(const QByteArray& folder, const QByteArray& name, bool& folderRefused)
{
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return -1;
    struct stat info = {};
    if (::fstat(dir, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    {
        folderRefused = true;
        ::close(dir);
        return -1;
    }
    const int fd =
        ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(dir);
    return fd;
}

const char* FormatFor(QtMsgType type)
{
    switch (type)
    {
    case QtDebugMsg:
        return ZMessageOutput::sDebugMsg;
    case QtWarningMsg:
        return ZMessageOutput::sWarningMsg;
    case QtCriticalMsg:
        return ZMessageOutput::sCriticalMsg;
    case QtFatalMsg:
        return ZMessageOutput::sFatalMsg;
    case QtInfoMsg:
        return ZMessageOutput::sInfoMsg;
    }
    return nullptr;
}

// Appends ASCII format text, counting characters against the line limit.
void AppendAscii(const char* text, int length, int& bytes, int& chars)
{
    for (int i = 0; i < length && chars < ZMessageOutput::kMaxLineLength; ++i, ++chars)
        sLineBuffer[bytes++] = text[i];
}

// Appends the message as UTF-8 by code points, so a cut never splits a character.
void AppendMessage(const QString& message, int& bytes, int& chars)
{
    const QChar* data = message.constData();
    const int length = message.size();
    for (int i = 0; i < length && chars < ZMessageOutput::kMaxLineLength; ++chars)
    {
        char32_t code = data[i].unicode();
        ++i;
        if (QChar::isHighSurrogate(code) && i < length && data[i].isLowSurrogate())
            code = QChar::surrogateToUcs4(static_cast<ushort>(code), data[i++].unicode());
        else if (QChar::isSurrogate(code))
            code = 0xFFFD;

        if (code < 0x80)
        {
            sLineBuffer[bytes++] = static_cast<char>(code);
        }
        else if (code < 0x800)
        {
            sLineBuffer[bytes++] = static_cast<char>(0xC0 | (code >> 6));
            sLineBuffer[bytes++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            sLineBuffer[bytes++] = static_cast<char>(0xE0 | (code >> 12));
            sLineBuffer[bytes++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            sLineBuffer[bytes++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            sLineBuffer[bytes++] = static_cast<char>(0xF0 | (code >> 18));
            sLineBuffer[bytes++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            sLineBuffer[bytes++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            sLineBuffer[bytes++] = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
}
} // namespace

bool ZMessageOutput::initialize(const QString& moduleName)
{
    const QFileInfo path(BuildLogPathName(moduleName));
    QDirHelper::MakePrivatePath(path.absolutePath());

    // Open first and only then replace the standard error stream, so a log that cannot be opened
    // leaves the previous stream working instead of closing it.
    std::fflush(stderr);
    bool folderRefused = false;
    const int fd = OpenPrivateLog(QFile::encodeName(path.absolutePath()), QFile::encodeName(path.fileName()),
                                  folderRefused);
    bool opened = false;
    if (fd >= 0)
    {
        const int starting = sStartingErrorStream >= 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        opened = ::dup2(fd, STDERR_FILENO) >= 0;
        ::close(fd);
        if (opened && starting >= 0)
        {
            std::lock_guard<std::mutex> lock(sOutputMutex);
            sStartingErrorStream = starting;
        }
        else if (starting >= 0)
            ::close(starting);
    }

    qInstallMessageHandler(&ZMessageOutput::output);
    const QByteArray encoded = QFile::encodeName(path.filePath());
    if (folderRefused)
        qWarning("Cannot open the log file %s: its folder is not private to the user", encoded.constData());
    else if (!opened)
        qWarning("Cannot open the log file %s", encoded.constData());
    return opened;
}

QString ZMessageOutput::BuildLogPathName(const QString& moduleName)
{
    QString folder = LogFolderOverride();
    if (folder.isEmpty())
        folder = QDirHelper::ModuleDataFolder(moduleName);
    return QDir::toNativeSeparators(QDir(folder).filePath(moduleName + QStringLiteral(".log")));
}

void ZMessageOutput::SetLogFolder(const QString& folder)
{
    LogFolderOverride() = folder;
}

void ZMessageOutput::Announce(const QString& message)
{
    output(QtCriticalMsg, QMessageLogContext(), message);
    std::lock_guard<std::mutex> lock(sOutputMutex);
    if (sStartingErrorStream < 0)
        return;
    const QByteArray line = message.toUtf8() + '\n';
    WriteAll(sStartingErrorStream, line.constData(), static_cast<size_t>(line.size()));
}

void ZMessageOutput::SetFatalHint(const QString& hint)
{
    std::lock_guard<std::mutex> lock(sOutputMutex);
    sFatalHint = hint.isEmpty() ? QByteArray() : hint.toUtf8() + '\n';
}

void ZMessageOutput::output(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context);
    std::lock_guard<std::mutex> lock(sOutputMutex);

    int bytes = 0;
    int chars = 0;
    if (const char* format = FormatFor(type))
    {
        const char* placeholder = std::strstr(format, "%1");
        AppendAscii(format, static_cast<int>(placeholder - format), bytes, chars);
        AppendMessage(message, bytes, chars);
        const char* rest = placeholder + 2;
        AppendAscii(rest, static_cast<int>(std::strlen(rest)), bytes, chars);
        // A cut line still ends its line, or the next message would run on into it.
        if (sLineBuffer[bytes - 1] != '\n')
            sLineBuffer[bytes++] = '\n';
    }
    sLineBuffer[bytes] = '\0';

    if (type == QtFatalMsg && !sFatalHint.isEmpty())
        WriteAll(StartingErrorStream(), sFatalHint.constData(), static_cast<size_t>(sFatalHint.size()));
    if (bytes > 0)
        std::fwrite(sLineBuffer, 1, static_cast<size_t>(bytes), stderr);
    std::fflush(stderr);

    if (type == QtFatalMsg)
    {
        if (sStartingErrorStream >= 0)
            WriteAll(sStartingErrorStream, sLineBuffer, static_cast<size_t>(bytes));
        std::abort();
    }
}
