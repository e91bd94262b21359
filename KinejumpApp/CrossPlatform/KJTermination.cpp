#include "KJTermination.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Both are read by the handler, which may run on any thread at any moment.
std::atomic<bool> sReadingDocument{false};
std::atomic<int> sRequest{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler reads them");

int sSignalPipe[2] = {-1, -1};

// Only async-signal-safe calls: the log says why it ends here, and the default action of the signal ends
// the process as it returns.
[[noreturn]] void EndNow(int signal)
{
    static const char kEnding[] = "Ended while a document was read: termination requested\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kEnding, sizeof kEnding - 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    _exit(128 + signal);
}

void OnTerminate(int signal)
{
    sRequest.store(signal);
    if (sReadingDocument.load())
        EndNow(signal);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(sSignalPipe[1], &byte, 1);
}
} // namespace

bool KJTermination::Install(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sSignalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(sSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

KJTermination::ReadingDocument::ReadingDocument()
{
    sReadingDocument.store(true);
    if (const int signal = sRequest.load())
        EndNow(signal);
}

KJTermination::ReadingDocument::~ReadingDocument()
{
    sReadingDocument.store(false);
}
