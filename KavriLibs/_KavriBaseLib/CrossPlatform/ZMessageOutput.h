#pragma once
#include <QString>
#include <QtGlobal>

// Turns every toolkit message into one line of the per-run log file. A fatal message also reaches the
// standard error stream the program was started with, so that whoever started it learns why it ended.
class ZMessageOutput
{
public:
    // Reopens the standard error stream on the module's log file (truncated, so each run starts a
    // new log) and installs `output` as the message handler. Answers whether the log file opened;
    // when it did not, lines keep going to the previous standard error stream. A log or log folder
    // that is a symbolic link, and a folder not owned by the user or open to others, are refused.
    static bool initialize(const QString& moduleName);

    // Says `message` to whoever started the program, on the standard error stream it was started with,
    // and writes it to the log as a critical line.
    static void Announce(const QString& message);
    // While not empty, a fatal message is preceded on the starting standard error stream by `hint`: what
    // the program needs, in its own words, before the toolkit's text.
    static void SetFatalHint(const QString& hint);

    // The full log path: the log folder, the module name and ".log", in native separators.
    static QString BuildLogPathName(const QString& moduleName);

    // Overrides the log folder (tests); an empty text restores the standard folder.
    static void SetLogFolder(const QString& folder);

    static void output(QtMsgType type, const QMessageLogContext& context, const QString& message);

    // Lines are cut at this many characters.
    static constexpr int kMaxLineLength = 8191;

    static const char* const sDebugMsg;
    static const char* const sWarningMsg;
    static const char* const sCriticalMsg;
    static const char* const sFatalMsg;
    static const char* const sInfoMsg;
};
