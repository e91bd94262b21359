#pragma once
#include <QByteArray>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace KavriTest
{
class PtyPeer;

// A device behind a pseudo-terminal: on a thread of its own, every chunk the code under test writes
// is handed to `feed`, and what it answers is written back, until the responder is destroyed.
class PtyResponder
{
public:
    using Feed = std::function<QByteArray(const QByteArray& received)>;

    PtyResponder(PtyPeer& peer, Feed feed);
    ~PtyResponder();
    PtyResponder(const PtyResponder&) = delete;
    PtyResponder& operator=(const PtyResponder&) = delete;

    // Answers written so far: once it grows, the answer is readable on the terminal.
    int Writes() const { return mWrites; }

private:
    std::atomic<bool> mStop{false};
    std::atomic<int> mWrites{0};
    std::unique_ptr<QThread> mThread;
};
} // namespace KavriTest
