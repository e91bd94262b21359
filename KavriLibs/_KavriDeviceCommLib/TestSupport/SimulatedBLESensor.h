#pragma once
#include "SparseMemory.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QVector>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace KavriTest
{
// One of the maker's wireless sensors as its characteristics show it, whatever carries them: it
// answers commands written to role 2 on role 3, runs burst transfers, and streams numbered sample
// packets on role 4 of its channels, resending what the host's acknowledgements on role 5 report
// missing. Its module flash is erased in pieces, programmed from the burst RAM, and a new image in it
// (16-byte header: magic, 0, length, complement of the word sum) is installed when the header holds.
// The transport hands it the host's writes and delivers what it notifies.
class SimulatedBLESensor
{
public:
    static constexpr int kChannels = 5; // the device and four sensor channels
    static constexpr int kCommandRole = 2;
    static constexpr int kResponseRole = 3;
    static constexpr int kSampleRole = 4;
    static constexpr int kAckRole = 5;

    struct Command
    {
        int channel;
        int code;
        QByteArray payload;
    };
    struct Reply
    {
        bool send = true;
        int status = 0;
        QByteArray payload;
    };
    using Script = std::function<std::optional<Reply>(const Command&)>;
    using Notify = std::function<void(int characteristicId, const QByteArray& value)>;

    SimulatedBLESensor();

    // Identifiers 0x4A00ccrr of every characteristic, channel by channel.
    static QVector<int> CharacteristicIds(int channel);
    // 16 bytes, most significant first: 4A 5C 00 cc 00 rr and a fixed tail.
    static QByteArray CharacteristicUuid(int id);
    static QByteArray ServiceUuid(int channel);
    static int Id(int channel, int role) { return 0x4A000000 | (channel << 8) | role; }

    void SetNotify(Notify notify);
    // A write of the host to one of the characteristics.
    void OnWrite(int characteristicId, const QByteArray& value);

    // A script answers first; nullopt leaves the command to the sensor's own behaviour.
    void SetScript(Script script);
    void SetConnectionInfo(int maxRecv, int maxSend);
    void SetFirmware(int major, int minor, const QByteArray& build);
    void SetSensorID(int channel, int id);
    std::vector<Command> Commands() const;
    int CountOf(int code) const;

    // Bursts: data the device sends when asked to read, what it received when written, and packets
    // to leave out on a given pass (1 for the first).
    void SetBurstReadData(const QByteArray& data);
    QByteArray BurstWritten() const;
    void DropBurstPackets(int pass, const QSet<int>& packets);
    // Every burst data packet (index) the device received, in order.
    QVector<int> BurstPacketsReceived() const;
    QVector<int> BurstPacketsSent() const;

    // Sample stream of a sensor channel (1 to 4): numbered packets of `payloadSize` stream bytes;
    // those in `withheld` are kept for resending but not sent now.
    void StreamSamples(int channel, const QByteArray& stream, int payloadSize,
                       const QSet<int>& withheld = {});
    void SendPacket(int channel, const QByteArray& packet);
    void SetAutoResend(bool on);
    std::vector<QByteArray> Acks(int channel) const;
    // Anything on a characteristic.
    void Emit(int characteristicId, const QByteArray& value);

    // The module flash and the images installed from it.
    QByteArray ModuleFlash(uint32_t address, int length) const;
    int Installs() const;
    int RefusedInstalls() const;

    // What the device tells about itself. Index 0 of the name request asks for the short name, 1 for
    // the long one.
    void SetDeviceName(const QByteArray& shortName, const QByteArray& longName);
    void SetBattery(int percent, bool low);
    // The sensor IDs a device of that catalogue type reports on its channels (1 to 4).
    void PresentAs(int interfaceType);
    void SetRecord(int id, const QByteArray& bytes);
    QByteArray Record(int id) const;
    bool HasRecord(int id) const;
    // Answered to the log status request; without it the request gets an empty answer.
    void SetLogStatus(bool logging, int byteCount, int capacityKiB);
    // The accessory port's answer to being selected (a negative value: none), and whether the fan
    // accessory answers the status query.
    void SetAccessoryPortAnswer(int answer);
    void SetFanPresent(bool present);
    // The accessory commands the device received, in order.
    std::vector<QByteArray> AccessoryCommands() const;

private:
    struct Outgoing
    {
        int id;
        QByteArray value;
    };

    void Behave(const Command& command, std::vector<Outgoing>& out);
    void BurstPackets(int pass, std::vector<Outgoing>& out);
    void Send(const std::vector<Outgoing>& out);

    mutable QMutex mMutex;
    Notify mNotify;
    Script mScript;
    std::vector<Command> mCommands;
    QByteArray mConnectionInfo;
    QByteArray mFirmware;
    QHash<int, int> mSensorIDs;
    QHash<int, QByteArray> mRecords;
    QByteArray mShortName;
    QByteArray mLongName;
    QByteArray mBatteryEvent;
    QByteArray mLogStatus;
    std::optional<int> mAccessoryPortAnswer;
    bool mFanPresent = false;
    std::vector<QByteArray> mAccessoryCommands;

    bool mBurstRead = false;
    int mBurstSize = 0;
    int mBurstPacketSize = 0;
    int mBurstPass = 0;
    QByteArray mBurstData;
    QByteArray mBurstReceived;
    QSet<int> mBurstArrived;
    std::map<int, QSet<int>> mBurstDrops;
    QVector<int> mBurstPacketsReceived;
    QVector<int> mBurstPacketsSent;

    SparseMemory mModuleFlash{char(0xFF)};
    int mInstalls = 0;
    int mRefusedInstalls = 0;

    bool mAutoResend = true;
    QHash<int, int> mNextSequence;
    QHash<int, QHash<int, QByteArray>> mSent;
    std::map<int, std::vector<QByteArray>> mAcks;
};
} // namespace KavriTest
