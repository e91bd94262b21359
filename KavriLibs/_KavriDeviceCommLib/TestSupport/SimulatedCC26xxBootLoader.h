#pragma once
#include "PtyPeer.h"

#include <QByteArray>
#include <QMutex>

#include <memory>
#include <vector>

namespace KavriTest
{
class PtyResponder;

// A CC26xx wireless microcontroller at the far end of a pseudo-terminal, as TI publishes its serial ROM
// boot loader: once reset into the boot loader it waits for the auto-baud bytes 55 55, then takes packets
// (length, checksum of the rest, command, operands most significant byte first), acknowledges each with
// 00 CC or refuses it with 00 33, answers GET_STATUS with a packet of its own that the host
// acknowledges, and programs the downloaded data into its flash. Out of the boot loader it runs its
// application and the line is silent.
class SimulatedCC26xxBootLoader
{
public:
    static constexpr int kFlashSize = 0x20000;
    enum Status : int
    {
        Success = 0x40,
        UnknownCommand = 0x41,
        InvalidCommand = 0x42,
        InvalidAddress = 0x43,
        FlashFailed = 0x44
    };

    SimulatedCC26xxBootLoader();
    ~SimulatedCC26xxBootLoader();
    SimulatedCC26xxBootLoader(const SimulatedCC26xxBootLoader&) = delete;
    SimulatedCC26xxBootLoader& operator=(const SimulatedCC26xxBootLoader&) = delete;

    // The module's UART as the interface's controller opens it.
    QString LinePath() const { return mPeer.PortPath(); }

    // The reset lines: into the ROM boot loader, or a plain reset, which runs the application unless the
    // flash is blank.
    void EnterBootLoader();
    void Reset();
    bool InBootLoader() const;

    QByteArray Flash() const;
    void SetFlash(const QByteArray& image);
    // The next `count` auto-baud sequences go unanswered, as after a reset the module missed.
    void MissAutoBaud(int count);
    // Every packet it took, as received.
    std::vector<QByteArray> Packets() const;
    // Acknowledgements the host sent for the module's answers (CC or 33).
    QByteArray HostAcks() const;

private:
    enum class Mode
    {
        Application,
        AwaitingBaud,
        Ready
    };

    QByteArray Feed(const QByteArray& received);
    QByteArray TakePacket();
    QByteArray Handle(const QByteArray& packet);

    PtyPeer mPeer;
    mutable QMutex mMutex;
    Mode mMode = Mode::Application;
    QByteArray mPending;
    QByteArray mFlash;
    int mStatus = Success;
    int mMissBauds = 0;
    uint32_t mDownloadAt = 0;
    uint32_t mDownloadLeft = 0;
    std::vector<QByteArray> mPackets;
    QByteArray mHostAcks;
    std::unique_ptr<PtyResponder> mResponder;
};
} // namespace KavriTest
