#pragma once
#include "PtyPeer.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace KavriTest
{
class PtyResponder;

// A classic Bluetooth module with a text command interface at the far end of a pseudo-terminal, as the
// interface's serial FIFO reaches it: "INFO" answers its version banner, "SET" alone lists its
// settings (its address first, then its name and the others, ended by a line "SET"), "SET <group>
// <name> <value>" changes a setting without an answer, "SET BT PAIR *" empties its pairing table, and
// anything else is a syntax error. Lines end with a line feed; carriage returns and blank lines are
// ignored. It writes its answers itself and counts what it took and answered, so that the FIFO on the
// interface's side can tell when it has all of an answer.
class SimulatedBluetoothModule
{
public:
    static constexpr const char* kBanner = "WRAP THOR AI (4.1.0 build 1088)\r\nREADY.\r\n";
    static constexpr const char* kAddress = "00:07:80:aa:bb:cc";

    SimulatedBluetoothModule();
    ~SimulatedBluetoothModule();
    SimulatedBluetoothModule(const SimulatedBluetoothModule&) = delete;
    SimulatedBluetoothModule& operator=(const SimulatedBluetoothModule&) = delete;

    // The module's UART as the interface's controller opens it.
    QString LinePath() const { return mPeer.PortPath(); }

    // The answer to "INFO".
    void SetBanner(const QByteArray& banner);
    // The text listed after "SET BT BDADDR".
    void SetAddress(const QByteArray& address);
    // Settings with this key ("CONTROL ECHO") are taken but not kept, as a module whose firmware lacks
    // them.
    void IgnoreSetting(const QByteArray& key);
    // The value of a setting ("BT NAME"), empty when none.
    QByteArray Setting(const QByteArray& key) const;
    void SetSetting(const QByteArray& key, const QByteArray& value);
    // Every line it took, in order.
    std::vector<QByteArray> Lines() const;
    int PairingClears() const;

    // Bytes taken from the line, and bytes of answers written to it.
    qint64 Received() const { return mReceived; }
    qint64 Answered() const { return mAnswered; }

private:
    QByteArray Feed(const QByteArray& received);
    QByteArray Handle(const QByteArray& line);
    QByteArray Listing() const;

    PtyPeer mPeer;
    mutable QMutex mMutex;
    QByteArray mBanner = kBanner;
    QByteArray mAddress = kAddress;
    QByteArray mPending;
    std::map<QByteArray, QByteArray> mSettings;
    std::vector<QByteArray> mIgnored;
    std::vector<QByteArray> mLines;
    int mPairingClears = 0;
    std::atomic<qint64> mReceived{0};
    std::atomic<qint64> mAnswered{0};
    std::unique_ptr<PtyResponder> mResponder;
};
} // namespace KavriTest
