#pragma once
#include "FakeUsbBus.h"
#include "SkyhopLinkSimulator.h"

#include <QByteArray>
#include <QMutex>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace KavriTest
{
// A digital-sensor interface on the fake USB bus: it names its command endpoints on request 0xF0,
// then takes 12-byte command blocks on its OUT endpoint and answers with an 8-byte status block and
// the reply on its IN endpoint; samples go out on bulk endpoint 0x82. The same commands can reach it
// as plain vendor requests, or through the wireless link (LinkAnswer as the link simulator's script).
class FakeVantixDevice
{
public:
    static constexpr int kCommandOutEndpoint = 0x04;
    static constexpr int kCommandInEndpoint = 0x88;
    static constexpr int kStreamEndpoint = 0x82;

    struct Command
    {
        bool in = false;
        int request = 0;
        int value = 0;
        int index = 0;
        int length = 0;
        QByteArray data; // sent by an OUT command
    };
    struct Reply
    {
        bool ok = true;     // false: the status read fails
        QByteArray data;    // the reply of an IN command
        int statusWord = 0; // offset 6 of the status
        int announced = -1; // offset 4 of the status; -1: the size of `data`
        int signature = 0x2468;
        bool overrun = false; // more data than the host asked for, on purpose
        static Reply Failure()
        {
            Reply reply;
            reply.ok = false;
            return reply;
        }
        static Reply Data(const QByteArray& bytes)
        {
            Reply reply;
            reply.data = bytes;
            return reply;
        }
    };

    // Plugs the device into the bus with the test maker's vendor number.
    FakeVantixDevice(FakeUsbBus& bus, int productID, int ports);
    // Plugged with another vendor's number, as a bare controller shows itself.
    FakeVantixDevice(FakeUsbBus& bus, int vendorID, int productID, int ports);
    // Only for the wireless link: nothing is plugged.
    FakeVantixDevice(int productID, int ports);

    std::shared_ptr<FakeUsbDevice> Usb() const { return mUsb; }
    int Ports() const { return mPorts; }

    // Answers to come for a request code, taken one per command before the device's own answers.
    void QueueReplies(int request, const std::vector<Reply>& replies);
    // The bytes read from a port with request 0x01 (the data sheet, its header first).
    void SetDataSheet(int port, const QByteArray& sheet);
    // The factory calibration memory of the sensor on a port (buffer 1 of request 0xC3).
    void SetFactoryCalibration(int port, const QByteArray& memory);
    // Byte 0 of the port's status (request 0xF1).
    void SetPortStatus(int port, int status);
    // Byte 10 of the port's status: whether a sensor is plugged into it.
    void SetSensorPresent(int port, bool present);
    // Stream bytes for endpoint 0x82; a chunk longer than one read is taken over several.
    void PushStream(const QByteArray& bytes);
    void FailNextStreamRead();
    // Whether the device answers request 0xF0 with its command endpoints.
    void SetNamesEndpoints(bool names);
    // Answers before the device's own ones, under the device's lock; false leaves the command to them.
    using AnswerHook = std::function<bool(const Command&, Reply&)>;
    void SetAnswerHook(AnswerHook hook);
    // Bulk OUT transfers to the other endpoints, under the device's lock.
    void SetBulkOutHandler(std::function<void(int endpoint, const QByteArray& data)> handler);

    std::vector<Command> Commands() const;
    int Count(int request) const;
    bool IsSampling() const;

    // A control request as the device answers it on the bus (for a device that shares its cable).
    int ControlTransfer(const FakeUsbDevice::Control& control, unsigned char* buffer);

    // The wireless link's side: the device behind the link simulator.
    SkyhopLinkSimulator::Answer LinkAnswer(const SkyhopLinkSimulator::Request& request);

private:
    Reply Answer(const Command& command);
    Reply ScriptedAnswer(const Command& command);
    void BulkOut(int endpoint, const QByteArray& data);
    int BulkIn(int endpoint, unsigned char* data, int length, int* transferred);

    const int mProductID;
    const int mPorts;
    std::shared_ptr<FakeUsbDevice> mUsb;
    mutable QMutex mMutex;
    std::map<int, std::deque<Reply>> mQueued;
    std::map<int, QByteArray> mSheets;
    std::map<int, QByteArray> mFactoryCalibrations;
    std::map<int, int> mPortStatus;
    std::map<int, bool> mPresent;
    std::vector<Command> mCommands;
    std::deque<QByteArray> mCommandIn;
    std::deque<QByteArray> mStream;
    bool mFailStream = false;
    bool mNamesEndpoints = true;
    AnswerHook mAnswerHook;
    std::function<void(int, const QByteArray&)> mBulkOutHandler;
    bool mSampling = false;
    bool mHavePending = false;
    Command mPending;
};
} // namespace KavriTest
