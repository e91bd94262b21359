#include "KinejumpApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Runs `body` in a child process; its result is the child's exit code, -signal when a signal ended it.
template <typename Body> int InChild(Body body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}
} // namespace

TEST(KinejumpProcessTest, AWritePastTheFileSizeLimitIsRefusedNotFatal)
{
    QTemporaryDir dir;
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("big.tmp")).toLocal8Bit();
    const int result = InChild(
        [&path]
        {
            KinejumpApp::PrepareProcess(QCoreApplication::applicationFilePath());
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            char block[4096] = {};
            if (fd < 0 || ::write(fd, block, sizeof block) != ssize_t(sizeof block))
                return 2;
            const ssize_t past = ::write(fd, block, 1);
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
            limit.rlim_cur = std::min<rlim_t>(256, limit.rlim_max);
            setrlimit(RLIMIT_NOFILE, &limit);
            KinejumpApp::PrepareProcess(QCoreApplication::applicationFilePath());
            rlimit raised{};
            getrlimit(RLIMIT_NOFILE, &raised);
            return raised.rlim_cur == std::min<rlim_t>(raised.rlim_max, 10240) ? 0 : 1;
        });
    EXPECT_EQ(result, 0);
}
