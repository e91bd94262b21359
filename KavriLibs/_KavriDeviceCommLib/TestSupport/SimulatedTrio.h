#pragma once
#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <memory>
#include <vector>

namespace KavriTest
{
class FakeUsbDevice;
class PtyPeer;
class PtyResponder;

// The older serial interface (smaller model) as its boot program and the programs it is given show
// it: it answers identify, echoes the checksum of every download record into its memory, and runs
// what was downloaded when told to execute. It hears only at its line speed, when one is set.
class SimulatedTrio
{
public:
    enum Stage : int
    {
        Boot,
        Patched,
        Ram
    };
    struct Record
    {
        int address;
        int size;
    };

    explicit SimulatedTrio(Stage stage = Boot);
    ~SimulatedTrio();

    // Bytes from the host; answers the bytes the device sends back.
    QByteArray Feed(const QByteArray& bytes);
    // The device hears (and answers) only at this line speed; 0 hears at any.
    void SetBaud(int baud) { mBaud = baud; }
    void SetLineBaud(int baud) { mLineBaud = baud; }

    Stage GetStage() const;
    std::vector<Record> Records() const;
    // The bytes downloaded at `address` and after it.
    QByteArray Memory(int address, int size) const;

    // The set-up and sampling commands (0x11 to 0x27) the device has heard, each with its bytes.
    std::vector<QByteArray> Commands() const;
    // What the device streams when told to start sampling, and answers a one-sample command with.
    void SetStream(const QByteArray& bytes);
    void SetOneSample(const QByteArray& record);
    // Answers written to the pseudo-terminal so far.
    int Answers() const;

    // Runs the device behind a pseudo-terminal on a thread of its own until destroyed.
    void ServePty(PtyPeer& peer);
    // Runs it behind the USB-to-serial bridge: its line speed follows the bridge's requests.
    void ServeBridge(FakeUsbDevice& adapter);

private:
    void Execute();
    QByteArray IdentifyAnswer() const;

    mutable QMutex mMutex;
    Stage mStage;
    QByteArray mPending;
    QByteArray mMemory;
    std::vector<Record> mRecords;
    std::vector<QByteArray> mCommands;
    QByteArray mStream;
    QByteArray mOneSample;
    bool mPatchLoaded = false;
    bool mImageLoaded = false;
    std::atomic<int> mBaud{0};
    std::atomic<int> mLineBaud{0};
    std::unique_ptr<PtyResponder> mResponder;
};
} // namespace KavriTest
