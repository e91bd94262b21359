#include "KJTermination.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
// Both are read by the handler, which may run on any thread at any moment.
std::atomic<bool> sReadingDocument{false};
std::atomic<int> sRequest{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler reads them");

// Set by the window thread once its event loop has the request.
std::atomic<bool> sTakenUp{false};

int sSignalPipe[2] = {-1, -1};
// Wakes the watch, which ends the program when the window thread does not take the request up.
int sWatchPipe[2] = {-1, -1};

constexpr auto kTakeUpBound = std::chrono::milliseconds(500);
constexpr auto kTakeUpPoll = std::chrono::milliseconds(5);

const char kWhileReading[] = "Ended while a document was read: termination requested\n";
const char kWhileHeld[] = "Ended at once: the window thread did not take up the termination request\n";

// Only async-signal-safe calls: the log says why it ends here, and the default action of the signal ends
// the process as it returns.
template <size_t N> [[noreturn]] void EndNow(int signal, const char (&why)[N])
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, why, N - 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    _exit(128 + signal);
}

void OnTerminate(int signal)
{
    sRequest.store(signal);
    if (sReadingDocument.load())
        EndNow(signal, kWhileReading);
    const char byte = 1;
    [[maybe_unused]] const ssize_t toLoop = ::write(sSignalPipe[1], &byte, 1);
    [[maybe_unused]] const ssize_t toWatch = ::write(sWatchPipe[1], &byte, 1);
}

// A window thread held by something that never returns (a reply of the X server that cannot come, a
// lock) would never see the request; the watch then ends the program as while a document is read.
void Watch()
{
    char byte = 0;
    while (::read(sWatchPipe[0], &byte, 1) < 0 && errno == EINTR)
    {
    }
    const auto deadline = std::chrono::steady_clock::now() + kTakeUpBound;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (sTakenUp.load())
            return;
        std::this_thread::sleep_for(kTakeUpPoll);
    }
    if (!sTakenUp.load())
        EndNow(sRequest.load(), kWhileHeld);
}
} // namespace

bool KJTermination::Install(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sSignalPipe) != 0 ||
        ::pipe2(sWatchPipe, O_CLOEXEC) != 0)
        return false;
    auto* notifier = new QSocketNotifier(sSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app,
                     []
                     {
                         sTakenUp.store(true);
                         QCoreApplication::exit(0);
                     });
    try
    {
        std::thread(&Watch).detach();
    }
    catch (const std::system_error&)
    {
        return false;
    }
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
        EndNow(signal, kWhileReading);
}

KJTermination::ReadingDocument::~ReadingDocument()
{
    sReadingDocument.store(false);
}
