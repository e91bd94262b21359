/*
 * Runs the program and its process set-up in separate processes, since resource limits, signals
 * and exit codes cannot be tried inside the test runner. Short checks fork a child and report
 * through its exit code; the others start the built program with a temporary home, wait for a line
 * in its log or an entry in its settings, then ask it to end. What is compared afterwards is what
 * the run left behind: exit code, log, error output, settings and staging folder. The cases cover
 * moved settings, a missing display, damaged settings and a termination in the middle of a long
 * open.
 */
#include "Documents/DocumentFiles.h"
#include "EventPump.h"
#include "KinejumpApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Runs `body` in a child process; its result is the child's exit code, -signal when a signal ended it.
template <typename Body> int InChild(Body body)
{
    // The child is a copy of the test process, so limits and signal settings changed in the body
    // never reach the runner.
    const pid_t pid = fork();
    // _exit skips exit handlers and the flushing of buffers inherited from the parent, which would
    // otherwise run or be printed twice. Only the low eight bits of the body's result survive, so
    // bodies return small codes.
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Creates missing parent folders first, because the settings paths do not exist in a fresh home.
// The file is closed, and so flushed, when the function returns, before a program is started on
// it.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened reads as empty, which lets the waiting loops poll a log that the
// program has not created yet.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The defaults describe a program that never started, so an early return needs no further
// assignments.
struct ProgramRun
{
    bool started = false;
    bool ended = false;
    int exitCode = -1;
    QString log;
};

// The program's environment with a home of its own.
QProcessEnvironment HomeEnvironment(const QString& home)
{
    // Setting HOME alone is not enough: XDG variables inherited from the tester's session take
    // precedence over it and would lead the program to the real settings and data.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    return environment;
}

// Must agree with the data folder set in HomeEnvironment, since the tests learn through this log
// when the program has started.
QString LogPath(const QString& home)
{
    return home + QStringLiteral("/data/KAVRI/Kinejump/Kinejump.log");
}

// The built program in a home of its own.
void StartProgram(QProcess& program, const QString& home, const QStringList& arguments)
{
    QProcessEnvironment environment = HomeEnvironment(home);
    // The offscreen platform lets the program create its windows on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    // The program's output goes straight to the test's own output, so it appears beside a failure
    // and needs no reading here.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(KINEJUMP_PROGRAM), arguments);
}

// The built program in a home of its own, asked to end once it says it has started.
ProgramRun RunProgram(const QString& home)
{
    QProcess program;
    StartProgram(program, home, {QStringLiteral("lang-enu")});

    ProgramRun run;
    const QString logPath = LogPath(home);
    if (!program.waitForStarted())
        return run;
    // Waiting also stops when the program has ended, so a crash at start does not cost the full
    // minute.
    run.started = KavriTest::PumpUntil(
        [&] {
            return program.state() == QProcess::NotRunning ||
                   ReadFile(logPath).contains("KinejumpApp: started");
        },
        60000);
    // The wait may have been satisfied by an exit, so only a program still running counts as
    // started.
    run.started = run.started && program.state() == QProcess::Running;
    // On Unix this sends SIGTERM. A program that did not handle it would be reported as crashed,
    // so the NormalExit check below proves an orderly end.
    program.terminate();
    run.ended = program.waitForFinished(30000) && program.exitStatus() == QProcess::NormalExit;
    run.exitCode = program.exitCode();
    // Read only after the program has ended, so that the lines of its shutdown are included.
    run.log = QString::fromUtf8(ReadFile(logPath));
    return run;
}
} // namespace

TEST(KinejumpProcessTest, AWritePastTheFileSizeLimitIsRefusedNotFatal)
{
    QTemporaryDir dir;
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("big.tmp")).toLocal8Bit();
    const int result = InChild(
        [&path]
        {
            // By default the system ends a process with SIGXFSZ when it writes past the limit. The
            // write can return EFBIG only if that signal no longer kills, so the process must be
            // prepared before the write.
            KinejumpApp::PrepareProcess(QCoreApplication::applicationFilePath());
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            // The soft limit equals one block: the first write of 4096 bytes fills the file
            // exactly, and the single byte after it is the first one past the limit.
            limit.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            char block[4096] = {};
            if (fd < 0 || ::write(fd, block, sizeof block) != ssize_t(sizeof block))
                return 2;
            const ssize_t past = ::write(fd, block, 1);
            // Code 2 above means that the preparation failed, 3 that the write past the limit
            // ended in some other way.
            return past == -1 && errno == EFBIG ? 0 : 3;
        });
    EXPECT_EQ(result, 0) << "a negative result is the signal that ended the child";
}

TEST(KinejumpProcessTest, TheOpenFileLimitIsRaisedUpToItsCap)
{
    const int result = InChild(
        []
        {
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            // Starts from a low soft limit so that the raise can be seen. The hard limit bounds
            // it, since the system refuses a soft limit above the hard one.
            limit.rlim_cur = std::min<rlim_t>(256, limit.rlim_max);
            setrlimit(RLIMIT_NOFILE, &limit);
            KinejumpApp::PrepareProcess(QCoreApplication::applicationFilePath());
            rlimit raised{};
            getrlimit(RLIMIT_NOFILE, &raised);
            // The expected value is the smaller of the hard limit and 10240: a hard limit of 4096
            // gives 4096, one of 524288 gives 10240.
            return raised.rlim_cur == std::min<rlim_t>(raised.rlim_max, 10240) ? 0 : 1;
        });
    EXPECT_EQ(result, 0);
}

TEST(KinejumpProgramTest, TheLogSettingsAndStagingFolderShareOneNameAndFormerSettingsMoveOnTheFirstStart)
{
    QTemporaryDir home;
    // The former settings lie under another organisation folder than the ones the program uses
    // now. The SaveToFolder entry serves as the mark that is looked for after the move.
    const QString former = home.filePath(QStringLiteral("config/KAVRI Scientific/Kinejump.ini"));
    const QString runs = home.filePath(QStringLiteral("runs"));
    WriteFile(former, "[General]\nSaveToFolder=" + runs.toUtf8() + "\n");

    const ProgramRun run = RunProgram(home.path());
    ASSERT_TRUE(run.started) << qPrintable(run.log);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.log.contains(QStringLiteral("Experiment Staging Path ") + home.path() +
                                 QStringLiteral("/data/KAVRI/Kinejump/Kinejump/Kinejump_")))
        << qPrintable(run.log);
    // The old file must be gone and its value readable at the new place, so a mere copy would fail
    // as well.
    EXPECT_FALSE(QFileInfo::exists(former));
    QSettings settings(home.filePath(QStringLiteral("config/KAVRI/Kinejump.ini")), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("SaveToFolder")).toString(), runs);
}

namespace
{
struct WindowlessRun
{
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QStringList errorLines;
    QString log;
};

// The built program without a display to show its window on: no platform named, DISPLAY as given.
WindowlessRun RunWithoutWindow(const QString& home, const QString& display)
{
    QProcessEnvironment environment = HomeEnvironment(home);
    // All three are removed because the environment is inherited: any one of them could lead the
    // program to a real display of the tester's session.
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KINEJUMP_PROGRAM), {QStringLiteral("lang-enu")});
    WindowlessRun run;
    run.finished = program.waitForFinished(30000);
    run.crashed = program.exitStatus() == QProcess::CrashExit;
    run.exitCode = program.exitCode();
    // Here standard error stays with the QProcess instead of being forwarded, since its lines are
    // what the callers check.
    run.errorLines = QString::fromUtf8(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    run.log = QString::fromUtf8(ReadFile(LogPath(home)));
    return run;
}
} // namespace

TEST(KinejumpProgramTest, WithoutADisplaySaysInOneLineWhatItNeedsAndEnds)
{
    QTemporaryDir home;
    const WindowlessRun run = RunWithoutWindow(home.path(), QString());
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(run.crashed);
    // The program has to end by its own decision: no crash, but a code that tells a script it
    // failed.
    EXPECT_NE(run.exitCode, 0);
    ASSERT_EQ(run.errorLines.size(), 1) << qPrintable(run.errorLines.join('\n'));
    EXPECT_TRUE(run.errorLines[0].contains(QStringLiteral("needs a desktop session")))
        << qPrintable(run.errorLines[0]);
    EXPECT_TRUE(run.errorLines[0].contains(QStringLiteral("xvfb-run -a ") + QStringLiteral(KINEJUMP_PROGRAM)))
        << qPrintable(run.errorLines[0]);
    // The same sentence goes to the log, for a user who started the program from a menu and sees
    // no terminal.
    EXPECT_TRUE(run.log.contains(run.errorLines[0])) << qPrintable(run.log);
}

TEST(KinejumpProgramTest, ADisplayThatDoesNotAnswerIsNamedBeforeTheToolkitsFatalMessage)
{
    const QString display = QStringLiteral(":7391");
    // Display :7391 is reached through a local socket of this name. If one exists the premise does
    // not hold, so the test is skipped and not failed.
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X7391")))
        GTEST_SKIP() << "a display " << display.toStdString() << " exists";
    QTemporaryDir home;
    const WindowlessRun run = RunWithoutWindow(home.path(), display);
    ASSERT_TRUE(run.finished);
    // The toolkit may abort or exit with a code, and either is accepted. What counts is that the
    // explanation stands in the first line, before the fatal message.
    EXPECT_TRUE(run.crashed || run.exitCode != 0);
    ASSERT_GE(run.errorLines.size(), 2) << qPrintable(run.errorLines.join('\n'));
    EXPECT_TRUE(
        run.errorLines[0].contains(QStringLiteral("could not open its window on the display \":7391\"")))
        << qPrintable(run.errorLines[0]);
    EXPECT_TRUE(run.errorLines[1].startsWith(QStringLiteral("Fatal: "))) << qPrintable(run.errorLines[1]);
    EXPECT_TRUE(run.log.contains(QStringLiteral("Fatal: "))) << qPrintable(run.log);
}

namespace
{
// Bytes of a string list whose count the stream cannot hold.
const QByteArray kOversizedVariant = "[General]\nLanguage=@Variant(\\0\\0\\0\\xb\\\"0c)\n";

// A linear congruential generator with a fixed seed, so each run gets the same 64 KiB. The
// arithmetic wraps at 32 bits, and the top byte is taken because the low bits of such a generator
// repeat after short periods.
QByteArray BinaryGarbage()
{
    QByteArray bytes;
    quint32 state = 12345;
    for (int i = 0; i < 64 * 1024; ++i)
    {
        state = state * 1103515245u + 12345u;
        bytes.append(char(state >> 24));
    }
    return bytes;
}

// Lists within lists, deeper than the stack reaches when decoded.
QByteArray DeeplyNestedVariant()
{
    // The same escaped prefix is repeated 30,000 times before one closing value, so the depth
    // grows with the loop while the text remains a single entry.
    QByteArray value;
    for (int level = 0; level < 30000; ++level)
        value += "\\0\\0\\0\\x9\\0\\0\\0\\x1";
    return "[General]\nLanguage=@Variant(" + value + "\\0\\0\\0\\x2\\0\\0\\0\\x5)\n";
}

QByteArray TenMegabytesOfText()
{
    QByteArray text = "[General]\n";
    // The entries are well formed, so it is their amount that is tested. The size is checked
    // before each append, so the text passes 10 MiB by less than one line.
    for (int line = 0; text.size() < 10 * 1024 * 1024; ++line)
        text += "Key" + QByteArray::number(line) + "=" + QByteArray(100, 'x') + "\n";
    return text;
}

struct DamagedSettings
{
    const char* name;
    // A function and not the bytes themselves, so that the large inputs are built when their test
    // runs and not when the suite is registered.
    std::function<QByteArray()> bytes;
    bool readOnly;
};

// Makes a failure name the case instead of dumping the parameter's bytes.
void PrintTo(const DamagedSettings& settings, std::ostream* out)
{
    *out << settings.name;
}

class DamagedSettingsTest : public ::testing::TestWithParam<DamagedSettings>
{
};
} // namespace

TEST_P(DamagedSettingsTest, StartsWithDefaultsKeepsTheFileAsideAndSaysSoOnce)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("config/KAVRI"));
    const QString file = folder + QStringLiteral("/Kinejump.ini");
    const QByteArray bytes = GetParam().bytes();
    WriteFile(file, bytes);
    if (GetParam().readOnly)
    {
        // The folder loses its write permission as well, because renaming a file needs write
        // access to its folder, not to the file.
        QFile(file).setPermissions(QFile::ReadOwner);
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }

    const ProgramRun run = RunProgram(home.path());
    // Given back before the first assertion that can leave the test, so that the temporary home
    // can be deleted in each outcome.
    QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(run.started) << qPrintable(run.log.left(4000));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.log.count(QStringLiteral("cannot be read")), 1) << qPrintable(run.log.left(4000));
    // Nothing of the user's is lost: set aside, or left where it was when it could not be moved.
    const QString backup = file + QStringLiteral(".unreadable");
    EXPECT_EQ(QFileInfo::exists(backup) ? ReadFile(backup) : ReadFile(file), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    KinejumpProgramTest, DamagedSettingsTest,
    ::testing::Values(DamagedSettings{"BinaryGarbage", &BinaryGarbage, false},
                      DamagedSettings{"OversizedVariant", [] { return kOversizedVariant; }, false},
                      DamagedSettings{"DeeplyNestedVariant", &DeeplyNestedVariant, false},
                      DamagedSettings{"TenMegabytesOfText", &TenMegabytesOfText, false},
                      DamagedSettings{"ReadOnlyFileAndFolder", [] { return kOversizedVariant; }, true}),
    [](const ::testing::TestParamInfo<DamagedSettings>& info) { return std::string(info.param.name); });

namespace
{
// A document of one typed-in column of ten million values, whose open takes several seconds.
void WriteLongDocument(const QString& path)
{
    // The records take 10,000,000 * 12 = 120,000,000 bytes, which still fits an int. Each holds a
    // 4-byte attribute followed by an 8-byte double.
    constexpr int kRows = 10000000;
    QByteArray records(kRows * 12, Qt::Uninitialized);
    for (int i = 0; i < kRows; ++i)
    {
        const quint32 attribute = 1;
        const double value = double(i % 1000) * 0.01;
        // Copied byte by byte because the double at offset 12 * i + 4 is not always aligned to
        // eight bytes. Together the two copies fill each record, so the uninitialised buffer has
        // no gaps.
        std::memcpy(records.data() + i * 12, &attribute, 4);
        std::memcpy(records.data() + i * 12 + 4, &value, 8);
    }
    // The two cache counts must equal kRows, and FileName must match the member written below, or
    // the document would not describe its data.
    const QByteArray mainXml =
        "<KinejumpExperiment><DataRepository><DataSource DataMeasSourceType=\"1001\" "
        "MeasurementIsVirtual=\"FALSE\" LongName=\"Walk\" BaseUnit=\"1280\" DefaultUnit=\"1280\" "
        "NamingConvention=\"2\" EUID=\"{5e1f0000-0000-4000-8000-000000000011}\" GenericType=\"7\" "
        "Visible=\"TRUE\" ShowUnits=\"TRUE\" DataGroup=\"2\" UserDataType2=\"1\" UserBuffStorageType=\"1\">"
        "<DataSet Name=\"Set #1\" DataSetIndVarType=\"2\" "
        "DataSetID=\"{5e1f0000-0000-4000-8000-000000000012}\" "
        "DataGroupNumber=\"1\" DataGroup=\"2\" DataSetReadOnly=\"FALSE\" ZeroOffsetValue=\"0\">"
        "<DataSegmentElement><DependentStorageElement StorageType=\"0\" FileName=\"data/Z_5e1f0011_1.tmp\" "
        "DataCacheDataSize=\"10000000\"/><IndependentStorageElement StorageType=\"4\" "
        "CacheDataCount=\"10000000\"/></DataSegmentElement></DataSet></DataSource></DataRepository>"
        "</KinejumpExperiment>";
    KJTest::WriteDocument(path, mainXml, {{QStringLiteral("data/Z_5e1f0011_1.tmp"), records}});
}
} // namespace

TEST(KinejumpProgramTest, ATerminationDuringALongOpenEndsTheProgramWithinASecondAndTheNextStartClearsUp)
{
    QTemporaryDir home;
    const QString document = home.filePath(QStringLiteral("long.kj"));
    WriteLongDocument(document);
    const QString settings = home.filePath(QStringLiteral("config/KAVRI/Kinejump.ini"));

    QProcess program;
    StartProgram(program, home.path(), {QStringLiteral("lang-enu"), document});
    ASSERT_TRUE(program.waitForStarted());
    // The staging folder carries the process id, which has to be read now: QProcess reports 0 once
    // the program has ended.
    const QString staging =
        home.filePath(QStringLiteral("data/KAVRI/Kinejump/Kinejump/Kinejump_%1").arg(program.processId()));
    // The store notes each open in the settings before it begins.
    ASSERT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            return program.state() == QProcess::NotRunning || QSettings(settings, QSettings::IniFormat)
                                                                  .value(QStringLiteral("isOpeningDocument"))
                                                                  .toBool();
        },
        60000));
    ASSERT_EQ(program.state(), QProcess::Running);
    // The clock starts just before the signal, so loading the program and reaching the open are
    // not counted. The wait below allows far more than the second, so a slow end fails with its
    // measured time.
    QElapsedTimer clock;
    clock.start();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_LE(clock.elapsed(), 1000);
    EXPECT_TRUE(QFileInfo(staging).isDir()) << "the open's staging folder is left behind";
    const QString logPath = home.filePath(QStringLiteral("data/KAVRI/Kinejump/Kinejump.log"));
    // Shows that the signal arrived during the open and not after it had completed.
    EXPECT_TRUE(ReadFile(logPath).contains("Ended while a document was read"));

    // The next start's own log, not the ended program's, tells when it has started.
    QFile::remove(logPath);
    const ProgramRun next = RunProgram(home.path());
    ASSERT_TRUE(next.started) << qPrintable(next.log);
    EXPECT_TRUE(next.ended);
    EXPECT_FALSE(QFileInfo::exists(staging)) << "the next start removes it";
}
