/*
 * Turns commands that arrive as control transfers, as blocks on the bulk command endpoint or as
 * wireless link requests into one Command form and answers them from the same place. Answer
 * records the command, then takes a queued reply, else the hook's, else one made from the per-port
 * state. Control and link callers get the reply as a return value, while BulkOut leaves it in
 * mCommandIn for BulkIn to hand out. One mutex guards the state, and ScriptedAnswer takes it
 * itself, so callers of Answer must have let go of it.
 */
#include "FakeVantixDevice.h"

#include "DeviceTestIDs.h"
#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"

#include <QMutexLocker>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace KavriTest
{
namespace
{
constexpr int kCommandSignature = 0x1357;
constexpr int kEndpointsRequest = 0xF0;
constexpr int kSensorRequest = 0x01;
constexpr int kStartRequest = 0x82;
constexpr int kStopRequest = 0x83;
constexpr int kPortStatusRequest = 0xF1;
constexpr int kPortStatusSize = 16;
constexpr int kPresentByte = 10;
constexpr int kFauxProductRequest = 0xED;
constexpr int kBufferRequest = 0xC3;
constexpr int kFactoryCalibrationBuffer = 1;

int U16At(const QByteArray& bytes, int at)
{
    LittleEndianReader reader(bytes);
    reader.Skip(at);
    return reader.U16();
}

QByteArray LittleEndian16(int value)
{
    return LittleEndianWriter().U16(value).Get();
}
} // namespace

FakeVantixDevice::FakeVantixDevice(int productID, int ports) : mProductID(productID), mPorts(ports) {}

FakeVantixDevice::FakeVantixDevice(FakeUsbBus& bus, int productID, int ports)
    : FakeVantixDevice(bus, kMaker, productID, ports)
{
}

FakeVantixDevice::FakeVantixDevice(FakeUsbBus& bus, int vendorID, int productID, int ports)
    : FakeVantixDevice(productID, ports)
{
    mUsb = bus.Plug(vendorID, productID);
    // The three callbacks keep a bare this, so this object must live as long as transfers can
    // reach the plugged device.
    mUsb->SetControlScript([this](const FakeUsbDevice::Control& control, unsigned char* buffer)
                           { return ControlTransfer(control, buffer); });
    mUsb->SetBulkOutHook([this](int endpoint, const QByteArray& data) { BulkOut(endpoint, data); });
    mUsb->SetBulkInScript([this](int endpoint, unsigned char* data, int length, int* transferred)
                          { return BulkIn(endpoint, data, length, transferred); });
}

void FakeVantixDevice::QueueReplies(int request, const std::vector<Reply>& replies)
{
    QMutexLocker lock(&mMutex);
    for (const Reply& reply : replies)
        mQueued[request].push_back(reply);
}

void FakeVantixDevice::SetDataSheet(int port, const QByteArray& sheet)
{
    QMutexLocker lock(&mMutex);
    mSheets[port] = sheet;
}

void FakeVantixDevice::SetFactoryCalibration(int port, const QByteArray& memory)
{
    QMutexLocker lock(&mMutex);
    mFactoryCalibrations[port] = memory;
}

void FakeVantixDevice::SetPortStatus(int port, int status)
{
    QMutexLocker lock(&mMutex);
    mPortStatus[port] = status;
}

void FakeVantixDevice::SetSensorPresent(int port, bool present)
{
    QMutexLocker lock(&mMutex);
    mPresent[port] = present;
}

void FakeVantixDevice::PushStream(const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    mStream.push_back(bytes);
}

// One-shot: BulkIn clears the flag when it fails the read, and stream bytes already pushed stay
// for the read after it.
void FakeVantixDevice::FailNextStreamRead()
{
    QMutexLocker lock(&mMutex);
    mFailStream = true;
}

void FakeVantixDevice::SetNamesEndpoints(bool names)
{
    QMutexLocker lock(&mMutex);
    mNamesEndpoints = names;
}

void FakeVantixDevice::SetAnswerHook(AnswerHook hook)
{
    QMutexLocker lock(&mMutex);
    mAnswerHook = std::move(hook);
}

void FakeVantixDevice::SetBulkOutHandler(std::function<void(int, const QByteArray&)> handler)
{
    QMutexLocker lock(&mMutex);
    mBulkOutHandler = std::move(handler);
}

std::vector<FakeVantixDevice::Command> FakeVantixDevice::Commands() const
{
    QMutexLocker lock(&mMutex);
    return mCommands;
}

// Counts commands by code in either direction, failed ones included, since they are recorded
// before they are answered. The endpoint query in ControlTransfer and the product query in
// LinkAnswer return earlier and do not show up here.
int FakeVantixDevice::Count(int request) const
{
    QMutexLocker lock(&mMutex);
    return int(std::count_if(mCommands.begin(), mCommands.end(),
                             [request](const Command& c) { return c.request == request; }));
}

bool FakeVantixDevice::IsSampling() const
{
    QMutexLocker lock(&mMutex);
    return mSampling;
}

FakeVantixDevice::Reply FakeVantixDevice::Answer(const Command& command)
{
    Reply reply = ScriptedAnswer(command);
    // The host reads no more than it asked for: a longer script would lose its tail unseen.
    if (command.in && reply.data.size() > command.length && !reply.overrun)
        ADD_FAILURE() << "request 0x" << std::hex << command.request << std::dec << " asked for "
                      << command.length << " bytes but the script answers " << reply.data.size();
    return reply;
}

// The first source that has a reply wins and the later ones are not run. A queued reply to
// kStartRequest, for example, leaves mSampling unchanged, because the switch is not reached.
FakeVantixDevice::Reply FakeVantixDevice::ScriptedAnswer(const Command& command)
{
    QMutexLocker lock(&mMutex);
    mCommands.push_back(command);
    auto queued = mQueued.find(command.request);
    if (queued != mQueued.end() && !queued->second.empty())
    {
        Reply reply = queued->second.front();
        queued->second.pop_front();
        return reply;
    }
    Reply reply;
    // The hook runs with mMutex held, and a QMutex is not recursive by default, so a hook that
    // calls Commands() or a setter of this device would deadlock. What it wrote to reply before
    // returning false carries over into the switch.
    if (mAnswerHook && mAnswerHook(command, reply))
        return reply;
    switch (command.request)
    {
    case kSensorRequest:
        reply.data = mSheets[command.index].left(command.length);
        break;
    case kBufferRequest:
        if (command.in && command.value == kFactoryCalibrationBuffer)
            reply.data = mFactoryCalibrations[command.index].left(command.length);
        break;
    case kPortStatusRequest:
        // The block keeps its 16 bytes whatever the host asked for, so an IN request for 8 would
        // trip the length check in Answer.
        reply.data = QByteArray(kPortStatusSize, '\0');
        reply.data[0] = char(mPortStatus[command.index]);
        reply.data[kPresentByte] = char(mPresent[command.index] ? 1 : 0);
        break;
    case kStartRequest:
        mSampling = true;
        break;
    case kStopRequest:
        mSampling = false;
        break;
    default:
        break;
    }
    return reply;
}

int FakeVantixDevice::ControlTransfer(const FakeUsbDevice::Control& control, unsigned char* buffer)
{
    const bool in = (control.requestType & 0x80) != 0;
    if (control.request == kEndpointsRequest)
    {
        QMutexLocker lock(&mMutex);
        if (!mNamesEndpoints || control.length < 2)
            return FakeUsbDevice::kIoError;
        buffer[0] = kCommandOutEndpoint;
        buffer[1] = kCommandInEndpoint;
        return 2;
    }
    Command command;
    command.in = in;
    command.request = control.request;
    command.value = control.value;
    command.index = control.index;
    command.length = control.length;
    if (!in)
        command.data = control.data;
    const Reply reply = Answer(command);
    if (!reply.ok)
        return FakeUsbDevice::kIoError;
    if (!in)
        return control.length;
    const int n = std::min(control.length, int(reply.data.size()));
    // A request without data stage comes without a buffer.
    if (n > 0)
        std::memcpy(buffer, reply.data.constData(), size_t(n));
    return n;
}

// A command takes one transfer, or two when it is an OUT command with data: the first is kept in
// mPending and the next transfer on this endpoint is taken as its bytes, whatever they look like.
void FakeVantixDevice::BulkOut(int endpoint, const QByteArray& data)
{
    if (endpoint != kCommandOutEndpoint)
    {
        QMutexLocker lock(&mMutex);
        if (mBulkOutHandler)
            mBulkOutHandler(endpoint, data);
        return;
    }
    Command command;
    {
        QMutexLocker lock(&mMutex);
        if (mHavePending)
        {
            mHavePending = false;
            command = mPending;
            command.data = data;
        }
        else
        {
            // The size test comes first, so U16At does not read past a short block. A rejected
            // block gets no status.
            if (data.size() != 12 || U16At(data, 0) != kCommandSignature)
                return;
            // A new command drops answers the host did not read.
            mCommandIn.clear();
            // For example 57 13 00 00 C0 F1 00 00 02 00 10 00 is an IN command, since C0 has its
            // top bit set, with request 0xF1, value 0, index 2 and length 16.
            command.in = (static_cast<unsigned char>(data[4]) & 0x80) != 0;
            command.request = static_cast<unsigned char>(data[5]);
            command.value = U16At(data, 6);
            command.index = U16At(data, 8);
            command.length = U16At(data, 10);
            if (!command.in && command.length > 0)
            {
                mPending = command;
                mHavePending = true;
                return;
            }
        }
    }
    const Reply reply = Answer(command);
    QMutexLocker lock(&mMutex);
    // With no status queued, the host's read of the command endpoint times out.
    if (!reply.ok)
        return;
    const int announced = reply.announced >= 0 ? reply.announced : (command.in ? int(reply.data.size()) : 0);
    // A 16-byte reply with the default fields gives the status 68 24 00 00 10 00 00 00. The data
    // goes in as a block of its own, so the host reads it in a separate transfer.
    mCommandIn.push_back(
        LittleEndianWriter().U16(reply.signature).U16(0).U16(announced).U16(reply.statusWord).Get());
    if (command.in && !reply.data.isEmpty())
        mCommandIn.push_back(reply.data);
}

int FakeVantixDevice::BulkIn(int endpoint, unsigned char* data, int length, int* transferred)
{
    QMutexLocker lock(&mMutex);
    *transferred = 0;
    std::deque<QByteArray>* queue = nullptr;
    if (endpoint == kCommandInEndpoint)
    {
        queue = &mCommandIn;
    }
    else if (endpoint == kStreamEndpoint)
    {
        if (mFailStream)
        {
            mFailStream = false;
            return FakeUsbDevice::kIoError;
        }
        // An idle stream answers with an empty packet.
        if (mStream.empty())
            return 0;
        queue = &mStream;
    }
    if (queue == nullptr || queue->empty())
        return FakeUsbDevice::kTimeoutError;
    // What does not fit into this read waits for the next one.
    QByteArray& block = queue->front();
    // A read takes from one block and never joins two: a 100-byte block read 64 at a time gives
    // 64, then 36, and the read after that starts on the next block.
    const int n = std::min(length, int(block.size()));
    std::memcpy(data, block.constData(), size_t(n));
    block.remove(0, n);
    if (block.isEmpty())
        queue->pop_front();
    *transferred = n;
    return 0;
}

SkyhopLinkSimulator::Answer FakeVantixDevice::LinkAnswer(const SkyhopLinkSimulator::Request& request)
{
    SkyhopLinkSimulator::Answer answer;
    if (request.request == kFauxProductRequest)
    {
        answer.data = LittleEndian16(mProductID);
        return answer;
    }
    Command command;
    command.in = request.in;
    command.request = request.request;
    command.value = request.value;
    command.index = request.index;
    command.length = request.length;
    command.data = request.data;
    const Reply reply = Answer(command);
    answer.reply = reply.ok;
    // Data past the requested length is cut off here, even when the reply set overrun.
    if (request.in)
        answer.data = reply.data.left(request.length);
    return answer;
}
} // namespace KavriTest
