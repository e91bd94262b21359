// The program run as `main` runs it in a child process on the virtual display: a save that finds every
// descriptor of the process in use, its error box, and termination requests while the box shows or while
// the window thread is held.
#include "AddressSanitizerBuild.h"
#include "EventPump.h"
#include "KJDescriptorReserve.h"
#include "KJTermination.h"
#include "MainWindow.h"
#include "ProgramWindowFixture.h"
#include "ScriptedSystemDialogs.h"
#include "WindowTest.h"
#include "ZAppDocumentManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
// Set in the child: what it does once the program shows.
const char kScenarioVariable[] = "KJ_OUT_OF_DESCRIPTORS_SCENARIO";
const QString kAnswer = QStringLiteral("answer");
const QString kTerminate = QStringLiteral("terminate");
const QString kHold = QStringLiteral("hold");

const char kBoxShown[] = "child: the error box shows";
const char kBoxAnswered[] = "child: the error box closed";
const char kHeld[] = "child: the window thread is held";

void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Every descriptor number up to a lowered limit in use, as a document's data held them: the limit drops
// to just above the highest descriptor open, and the gaps below it are filled.
class ExhaustedTable
{
public:
    ExhaustedTable()
    {
        getrlimit(RLIMIT_NOFILE, &mOld);
        int highest = 0;
        for (const QString& name :
             QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = std::max(highest, name.toInt());
        rlimit lowered = mOld;
        lowered.rlim_cur = rlim_t(highest) + 1;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd = Open(); fd >= 0; fd = Open())
            mFillers.push_back(fd);
    }
    ~ExhaustedTable() { Release(); }
    void Release()
    {
        for (const int fd : mFillers)
            ::close(fd);
        mFillers.clear();
        setrlimit(RLIMIT_NOFILE, &mOld);
    }
    static bool Full() { return Open() < 0 && errno == EMFILE; }

private:
    static int Open() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
    rlimit mOld{};
    std::vector<int> mFillers;
};

// A sanitizer's runtime opens descriptors of its own to check memory and to report: with the table full it
// reports objects it could not look at.
#if defined(KAVRI_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
#define KAVRI_SANITIZER_NEEDS_DESCRIPTORS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAVRI_SANITIZER_NEEDS_DESCRIPTORS 1
#endif
#endif
#if defined(KAVRI_SANITIZER_NEEDS_DESCRIPTORS)
#define KAVRI_REQUIRE_OWN_DESCRIPTORS() GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own"
#else
#define KAVRI_REQUIRE_OWN_DESCRIPTORS() static_cast<void>(0)
#endif

class KJOutOfDescriptorsProgramTest : public KJTest::ProgramWindowFixture
{
protected:
    static QString Scenario() { return qEnvironmentVariable(kScenarioVariable); }

    // The child: main's guards, then the program with its window.
    void RunChild()
    {
        KJDescriptorReserve::Take();
        KJDescriptorReserve::Guard(KJTest::App());
        ASSERT_TRUE(KJTermination::Install(KJTest::App()));
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("class.kj"));
        // Save As names the file the first time, and again after the failed save forgot it.
        KJTest::ScriptedSystemDialogs dialogs;
        dialogs.answers << path << path;
        RunProgram({QStringLiteral("lang-enu")},
                   [&](MainWindow& window)
                   {
                       PassTheFirstCheck(window);
                       ASSERT_TRUE(window.SlotSaveExperiment());
                       if (Scenario() == kHold)
                           HoldTheWindowThread();
                       SaveWithoutDescriptors(window, path);
                   });
    }

    void SaveWithoutDescriptors(MainWindow& window, const QString& path)
    {
        ASSERT_TRUE(QFile::remove(path));
        QString shownText;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout,
                         [&]
                         {
                             auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                             if (box == nullptr || box->windowHandle() == nullptr ||
                                 !box->windowHandle()->isExposed())
                                 return;
                             watch.stop();
                             shownText = box->text();
                             KavriTest::KeepScreenshot(box->grab().toImage(),
                                                       QStringLiteral("KinejumpSaveWithoutDescriptors"));
                             Say(kBoxShown);
                             if (Scenario() == kAnswer)
                                 QTest::keyClick(box, Qt::Key_Return);
                         });
        watch.start(10);
        // The progress dialog would show at a moment of its own timing and take the first share of the
        // reserve, which the save could then use up or not: this save fails at once, and the box asks.
        ZAppDocumentManager* documents = KJTest::App().GetDocumentManager();
        documents->SetShowProgress(false);
        {
            ExhaustedTable table;
            ASSERT_TRUE(ExhaustedTable::Full());
            EXPECT_FALSE(window.SlotSaveExperiment());
        }
        documents->SetShowProgress(true);
        if (Scenario() != kAnswer)
            return;
        Say(kBoxAnswered);
        EXPECT_TRUE(shownText.contains(QString::fromLocal8Bit(std::strerror(EMFILE))))
            << shownText.toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The cause released, the next save writes the file.
        EXPECT_TRUE(window.SlotSaveExperiment());
        EXPECT_GT(QFileInfo(path).size(), 0);
    }

    // As a reply that never comes holds it.
    [[noreturn]] static void HoldTheWindowThread()
    {
        int never[2];
        if (::pipe(never) != 0)
            std::abort();
        Say(kHeld);
        char byte = 0;
        for (;;)
            [[maybe_unused]] const ssize_t read = ::read(never[0], &byte, 1);
    }

    // The parent: the same test in a child process with the scenario.
    void StartChild(const QString& scenario)
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kScenarioVariable), scenario);
        mChild.setProcessEnvironment(environment);
        mChild.setProcessChannelMode(QProcess::MergedChannels);
        mChild.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=%1.%2")
                 .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
        ASSERT_TRUE(mChild.waitForStarted());
    }
    bool WaitFor(const char* line, int timeoutMs)
    {
        const QDeadlineTimer deadline(KavriTest::Scaled(timeoutMs));
        while (!Output().contains(line))
        {
            if (mChild.state() != QProcess::Running || deadline.hasExpired())
                return false;
            mChild.waitForReadyRead(50);
        }
        return true;
    }
    // The time from the request to the end, -1 when the child did not end in `timeoutMs`.
    qint64 TerminateAndTime(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(mChild.processId()), SIGTERM);
        if (!mChild.waitForFinished(timeoutMs))
            return -1;
        return clock.elapsed();
    }
    bool Ends(int timeoutMs) { return mChild.waitForFinished(KavriTest::Scaled(timeoutMs)); }
    QString Output()
    {
        mOutput += QString::fromLocal8Bit(mChild.readAll());
        return mOutput;
    }
    void TearDown() override
    {
        if (mChild.state() != QProcess::NotRunning)
        {
            mChild.kill();
            mChild.waitForFinished();
        }
        ProgramWindowFixture::TearDown();
    }

    QProcess mChild;
    QString mOutput;
};

constexpr int kStartMs = 60000;
} // namespace

TEST_F(KJOutOfDescriptorsProgramTest, ASaveWithEveryDescriptorInUseShowsItsBoxWhichClosesAndTheNextSaveWrites)
{
    KAVRI_REQUIRE_WINDOW();
    KAVRI_REQUIRE_OWN_DESCRIPTORS();
    if (!Scenario().isEmpty())
        return RunChild();
    StartChild(kAnswer);
    EXPECT_TRUE(WaitFor(kBoxShown, kStartMs)) << Output().toStdString();
    ASSERT_TRUE(Ends(kStartMs)) << Output().toStdString();
    EXPECT_TRUE(Output().contains(kBoxAnswered)) << Output().toStdString();
    EXPECT_EQ(mChild.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mChild.exitCode(), 0) << Output().toStdString();
}

TEST_F(KJOutOfDescriptorsProgramTest,
       ATerminationWhileTheErrorBoxShowsEndsTheProgramWithinASecondAfterItsShutDown)
{
    KAVRI_REQUIRE_WINDOW();
    KAVRI_REQUIRE_OWN_DESCRIPTORS();
    if (!Scenario().isEmpty())
        return RunChild();
    StartChild(kTerminate);
    ASSERT_TRUE(WaitFor(kBoxShown, kStartMs)) << Output().toStdString();
    const qint64 elapsed = TerminateAndTime(5000);
    ASSERT_GE(elapsed, 0) << "still running: " << Output().toStdString();
    EXPECT_LE(elapsed, 1000);
    EXPECT_TRUE(Output().contains(QStringLiteral("KinejumpApp: stopping the repository")))
        << Output().toStdString();
    EXPECT_EQ(mChild.exitStatus(), QProcess::NormalExit);
}

TEST_F(KJOutOfDescriptorsProgramTest, ATerminationWhileTheWindowThreadIsHeldEndsTheProgramAtOnceWithinASecond)
{
    KAVRI_REQUIRE_WINDOW();
    KAVRI_REQUIRE_OWN_DESCRIPTORS();
    if (!Scenario().isEmpty())
        return RunChild();
    StartChild(kHold);
    ASSERT_TRUE(WaitFor(kHeld, kStartMs)) << Output().toStdString();
    const qint64 elapsed = TerminateAndTime(5000);
    ASSERT_GE(elapsed, 0) << "still running: " << Output().toStdString();
    EXPECT_LE(elapsed, 1000);
    EXPECT_TRUE(
        Output().contains(QStringLiteral("the window thread did not take up the termination request")))
        << Output().toStdString();
    EXPECT_EQ(mChild.exitStatus(), QProcess::CrashExit) << "ended by the request's own signal";
}
