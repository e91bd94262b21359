/*
 * Checks what ZMessageOutput writes to its log file and what still reaches the standard error
 * stream. A child process opens the log, sends messages and ends itself; the parent then checks
 * its exit status and error output and reads the log from disk. The log folder is static state set
 * in the parent before the fork, so the child inherits it and both sides build the same path.
 * Results that leave no trace in the file, such as the return value of initialize, travel back as
 * the exit code.
 */
#include "TempFolderFixture.h"
#include "ZMessageOutput.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
// Each scenario runs in a forked child: the log takes over the standard error stream of the
// process, which the test runner itself must keep.
class ZMessageOutputTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        ZMessageOutput::SetLogFolder(PathOf("log"));
    }
    void TearDown() override
    {
        // An empty folder brings back the default location, so the static setting does not leak
        // into later tests.
        ZMessageOutput::SetLogFolder(QString());
        TempFolderFixture::TearDown();
    }

    // The marker text keeps a log that could not be opened distinct from one that is empty.
    QByteArray ReadLog() const
    {
        QFile file(ZMessageOutput::BuildLogPathName(QStringLiteral("Test")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no log>");
    }

    // Ends the child without running destructors or exit handlers. _Exit need not flush open
    // streams, hence the explicit fflush.
    static void Finish()
    {
        std::fflush(stderr);
        std::_Exit(0);
    }
};

// Cuts by code points, not UTF-16 units, so a character stored as a surrogate pair counts once and
// is never halved.
QString LineCutAtLimit(const QString& line)
{
    const QVector<uint> codes = line.toUcs4();
    return QString::fromUcs4(codes.constData(), std::min<int>(codes.size(), ZMessageOutput::kMaxLineLength));
}
} // namespace

TEST_F(ZMessageOutputTest, WritesOneLinePerTypeAndStartsANewLogEachRun)
{
    // Leaves a line in the log for the second child to discard; the exact comparison at the end
    // would fail if it survived.
    EXPECT_EXIT(
        {
            ZMessageOutput::initialize(QStringLiteral("Test"));
            qInfo("from the first run");
            Finish();
        },
        ::testing::ExitedWithCode(0), "");
    // "%%1" is the printf escape for a literal "%1", which must come through unchanged and not be
    // taken for a QString placeholder. Type 7 is no QtMsgType value, and its message leaves no
    // line.
    EXPECT_EXIT(
        {
            ZMessageOutput::initialize(QStringLiteral("Test"));
            qDebug("debug %%1 %%2 text");
            qInfo("info");
            qWarning("warning");
            qCritical("critical");
            ZMessageOutput::output(static_cast<QtMsgType>(7), QMessageLogContext(),
                                   QStringLiteral("unknown"));
            qDebug("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5");
            Finish();
        },
        ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(ReadLog(), QByteArray("Debug: debug %1 %2 text\n"
                                    "Info:  info\n"
                                    "Warning: warning\n"
                                    "Critical: critical\n"
                                    "Debug: \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\n"));
}

TEST_F(ZMessageOutputTest, CutsLongLinesAtTheCharacterLimitWithoutSplittingCharacters)
{
    const QString musicalSymbol = QString::fromUcs4(U"\U0001D11E");
    // Each musical symbol takes two UTF-16 units and four UTF-8 bytes, which tells a limit in
    // characters from one in units or bytes. The last message plus the seven characters of "Debug:
    // " is one short of the limit and must stay whole.
    const QString cases[] = {QString(9000, QLatin1Char('a')), musicalSymbol.repeated(9000),
                             QString(ZMessageOutput::kMaxLineLength - 8, QLatin1Char('b'))};
    for (const QString& message : cases)
    {
        EXPECT_EXIT(
            {
                ZMessageOutput::initialize(QStringLiteral("Test"));
                qDebug().noquote() << message;
                qInfo("next");
                Finish();
            },
            ::testing::ExitedWithCode(0), "");

        // The limit covers the prefix as well as the message, but not the newline. The "next" line
        // shows that a cut line still ends properly.
        const QString expected =
            LineCutAtLimit(QStringLiteral("Debug: ") + message) + QStringLiteral("\nInfo:  next\n");
        EXPECT_EQ(QString::fromUtf8(ReadLog()), expected) << "message length " << message.size();
    }
}

TEST_F(ZMessageOutputTest, FatalMessageAbortsAfterItsLineIsWritten)
{
    // Finish is reached only if the fatal message fails to abort; the child would then exit with 0
    // and not match SIGABRT.
    EXPECT_EXIT(
        {
            ZMessageOutput::initialize(QStringLiteral("Test"));
            ZMessageOutput::output(QtFatalMsg, QMessageLogContext(), QStringLiteral("out of memory"));
            Finish();
        },
        ::testing::KilledBySignal(SIGABRT), "Fatal: out of memory\n");

    // abort need not flush buffers, so the line has to be in the file before the signal is raised.
    EXPECT_EQ(ReadLog(), QByteArray("Fatal: out of memory\n"));
}

TEST_F(ZMessageOutputTest, AFatalLineAnAnnouncementAndTheFatalHintReachTheStreamTheProgramStartedWith)
{
    // The anchors make the pattern cover the whole error output, so the info line may not appear
    // there. The hint comes before the fatal line.
    EXPECT_EXIT(
        {
            ZMessageOutput::initialize(QStringLiteral("Test"));
            qInfo("only in the log");
            ZMessageOutput::SetFatalHint(QStringLiteral("It needs a display."));
            ZMessageOutput::output(QtFatalMsg, QMessageLogContext(), QStringLiteral("no platform"));
            Finish();
        },
        ::testing::KilledBySignal(SIGABRT), "^It needs a display.\nFatal: no platform\n$");
    // The hint goes to the error stream only and is absent from the log.
    EXPECT_EQ(ReadLog(), QByteArray("Info:  only in the log\nFatal: no platform\n"));

    // Setting and clearing a hint prints nothing by itself. The announcement reaches the stream as
    // bare text, while the log holds it as a "Critical: " line.
    EXPECT_EXIT(
        {
            ZMessageOutput::initialize(QStringLiteral("Test"));
            ZMessageOutput::SetFatalHint(QStringLiteral("It needs a display."));
            ZMessageOutput::SetFatalHint(QString());
            ZMessageOutput::Announce(QString::fromUtf8("Said once, \xC3\xA9t\xC3\xA9."));
            qWarning("only in the log");
            Finish();
        },
        ::testing::ExitedWithCode(0), "^Said once, \xC3\xA9t\xC3\xA9.\n$");
    EXPECT_EQ(ReadLog(), QByteArray("Critical: Said once, \xC3\xA9t\xC3\xA9.\nWarning: only in the log\n"));
}

TEST_F(ZMessageOutputTest, LinesFromSeveralThreadsNeverInterleave)
{
    constexpr int kThreads = 8;
    constexpr int kLinesPerThread = 200;
    constexpr int kLength = 1500;
    // The threads start inside the child because a fork carries over only the calling thread. They
    // are joined before Finish, since _Exit would cut off lines still to be written.
    EXPECT_EXIT(
        {
            ZMessageOutput::initialize(QStringLiteral("Test"));
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
            {
                // The thread number is captured by value because the loop changes it; each thread
                // then writes a letter of its own, from A to H.
                threads.emplace_back(
                    [t]
                    {
                        const QString text(kLength, QLatin1Char(char('A' + t)));
                        for (int i = 0; i < kLinesPerThread; ++i)
                            qWarning().noquote() << text;
                    });
            }
            for (std::thread& thread : threads)
                thread.join();
            Finish();
        },
        ::testing::ExitedWithCode(0), "");

    const QList<QByteArray> lines = ReadLog().split('\n');
    // 8 * 200 = 1600 lines, plus the empty piece that split leaves after the last newline, make
    // 1601.
    ASSERT_EQ(lines.size(), kThreads * kLinesPerThread + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    for (int i = 0; i + 1 < lines.size(); ++i)
    {
        const QByteArray& line = lines[i];
        ASSERT_EQ(line.size(), 9 + kLength) << "line " << i;
        ASSERT_TRUE(line.startsWith("Warning: ")) << "line " << i;
        // Position 9 is the first character after "Warning: ". That prefix contains none of the
        // letters A to H, so a count of 1500 means the text came from one thread.
        ASSERT_EQ(line.count(line.at(9)), kLength) << "line " << i;
    }
}

TEST_F(ZMessageOutputTest, CreatesAPrivateLogFolderInTheDataLocationForAnyModuleName)
{
    ZMessageOutput::SetLogFolder(QString());
    const QString module = QStringLiteral("Kin\u00E9jump \u65E5\u672C");
    const QString folder = PathOf(QStringLiteral("xdg-data/KAVRI/") + module);
    // A mismatch ends the test here, before the child creates folders anywhere but under the
    // temporary one.
    ASSERT_EQ(ZMessageOutput::BuildLogPathName(module),
              folder + QLatin1Char('/') + module + QStringLiteral(".log"));

    // Finish would always report 0, so the child exits by hand to pass on whether the log was
    // opened.
    EXPECT_EXIT(
        {
            const bool opened = ZMessageOutput::initialize(module);
            qInfo("started");
            std::fflush(stderr);
            std::_Exit(opened ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    QFile log(ZMessageOutput::BuildLogPathName(module));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("Info:  started\n"));
    for (const QString& created : {PathOf("xdg-data/KAVRI"), folder})
    {
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(created).constData(), &info), 0) << created.toStdString();
        // The mask drops the file type bits; 0700 leaves access to the owner alone. Both levels
        // are checked, the shared parent and the module's folder.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << created.toStdString();
    }
}

TEST_F(ZMessageOutputTest, ALogThatCannotBeOpenedLeavesTheStandardErrorStreamWorking)
{
    // A regular file stands where a parent folder is needed, so the log folder cannot be created
    // whatever the user's rights are.
    QFile blocker(PathOf("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ZMessageOutput::SetLogFolder(PathOf("blocker/log"));

    // The exit code is reversed here: 0 means that initialize returned false, as it must.
    EXPECT_EXIT(
        {
            const bool opened = ZMessageOutput::initialize(QStringLiteral("Test"));
            qInfo("still here");
            std::fflush(stderr);
            std::_Exit(opened ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "Warning: Cannot open the log file .*blocker/log/Test.log\nInfo:  still here\n");
}

TEST_F(ZMessageOutputTest, RefusesALinkedLogAndAFolderOthersCouldReach)
{
    // prepare arranges the folder before the child starts; warning is a pattern for the text after
    // "Warning: ".
    struct Case
    {
        const char* name;
        std::function<void(const QString& folder)> prepare;
        const char* warning;
    };
    const QString victim = PathOf("victim.txt");
    const Case cases[] = {
        {"log is a link",
         [&victim](const QString& folder)
         {
             // The folder gets mode 0700 explicitly, as mkpath depends on the umask. The link is
             // then the only reason left to refuse.
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0700);
             QFile::link(victim, folder + QStringLiteral("/Test.log"));
         },
         "Cannot open the log file .*/Test.log\n"},
        {"folder open to others",
         [](const QString& folder)
         {
             // 0755 lets group and others list and enter the folder, which is enough for a refusal
             // with its own wording.
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0755);
         },
         "Cannot open the log file .*/Test.log: its folder is not private to the user\n"},
        {"folder is a link",
         [this](const QString& folder)
         {
             // The target folder is itself private, so the refusal comes from the link in its
             // place.
             QDir().mkpath(PathOf("elsewhere"));
             ::chmod(QFile::encodeName(PathOf("elsewhere")).constData(), 0700);
             QFile::link(PathOf("elsewhere"), folder);
         },
         "Cannot open the log file .*/Test.log\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The pointer difference is the case's index, giving log-0, log-1 and log-2, so no case
        // meets a folder prepared by another.
        const QString folder = PathOf(QStringLiteral("log-") + QString::number(&c - cases));
        // Rewritten for each case, so the check afterwards does not depend on what earlier cases
        // did.
        QFile original(victim);
        ASSERT_TRUE(original.open(QIODevice::WriteOnly | QIODevice::Truncate));
        original.write("keep me\n");
        original.close();
        c.prepare(folder);
        ZMessageOutput::SetLogFolder(folder);

        EXPECT_EXIT(
            {
                const bool opened = ZMessageOutput::initialize(QStringLiteral("Test"));
                qInfo("still here");
                std::fflush(stderr);
                std::_Exit(opened ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), std::string("Warning: ") + c.warning + "Info:  still here\n");

        // Opening the log through the link would have emptied or extended this file.
        QFile after(victim);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), QByteArray("keep me\n"));
        // Matters for the last case, where following the linked folder would have put the log
        // here.
        EXPECT_FALSE(QFileInfo::exists(PathOf("elsewhere/Test.log")));
    }
}
