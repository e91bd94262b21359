#pragma once
#include "PtyPeer.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace KavriTest
{
// The wireless interface at the far end of a Bluetooth serial line: it reads the host's request
// packets from a pseudo-terminal, answers them from a script and can push sample data unasked.
class SkyhopLinkSimulator
{
public:
    struct Request
    {
        QByteArray packet; // every byte as it came
        bool in = false;
        int requestType = 0;
        int request = 0;
        int length = 0;
        int value = 0;
        int index = 0;
        int transaction = 0;
        QByteArray data;
    };
    struct Answer
    {
        bool reply = true;
        QByteArray data;
        bool shortForm = false;
        bool badChecksum = false;
        int requestCode = -1; // -1: the request's own code
    };
    using Script = std::function<Answer(const Request&)>;

    SkyhopLinkSimulator();
    ~SkyhopLinkSimulator();

    bool IsValid() const { return mPeer.IsValid(); }
    QString PortName() const { return mPeer.PortName(); }
    PtyPeer& Peer() { return mPeer; }

    // Without a script every request gets an empty reply.
    void SetScript(Script script);
    std::vector<Request> Requests() const;
    // Samples sent unasked, with the stream's request code unless another is given.
    void PushStream(const QByteArray& samples, int requestCode = 8);

    // The packet the device sends for a record; public for tests of the framing itself.
    static QByteArray DevicePacket(int flags, int requestCode, const QByteArray& data, bool shortForm,
                                   bool badChecksum);

private:
    void Run();
    void Handle(const QByteArray& packet);

    PtyPeer mPeer;
    mutable QMutex mMutex;
    Script mScript;
    std::vector<Request> mRequests;
    std::atomic<bool> mStop{false};
    std::unique_ptr<QThread> mThread;
};
} // namespace KavriTest
