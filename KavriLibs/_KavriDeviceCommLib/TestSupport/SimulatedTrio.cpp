/*
 * Plays the device end of a serial download protocol, then of a sampling protocol once the
 * downloaded programs have been run. Bytes reach Feed from a pseudo-terminal or a USB bridge; it
 * buffers them, takes complete commands one by one and returns the reply bytes. Download records
 * fill the memory and mark a patch or an image as loaded, and execute then moves the stage from
 * Boot to Patched to Ram. Only in Ram are the sampling commands recognised.
 */
#include "SimulatedTrio.h"

#include "FakeUsbDevice.h"
#include "PtyResponder.h"

#include <QMutexLocker>

namespace KavriTest
{
namespace
{
constexpr int kMemorySize = 0x10000;
constexpr int kAnswerLength = 31;
constexpr int kBrgClock = 0xB71B0;
constexpr int kBaudRequest = 17;
constexpr int kBrgRequest = 18;
constexpr int kBulkOut = 2;
constexpr int kStartCommand = 0x21;
constexpr int kOneSampleCommand = 0x27;

// The bytes of each set-up and sampling command, its code included; 0 for other bytes.
int CommandLength(int command)
{
    switch (command)
    {
    case 0x11:
        return 3;
    case 0x12:
        return 12;
    case 0x13:
        return 5;
    case 0x14:
        return 2;
    case 0x21:
    case 0x22:
    case 0x27:
        return 1;
    default:
        return 0;
    }
}
} // namespace

SimulatedTrio::SimulatedTrio(Stage stage) : mStage(stage), mMemory(kMemorySize, '\0') {}

// Defined here because PtyResponder is incomplete in the header. mResponder is declared last and
// so destroyed first, before the state its thread uses.
SimulatedTrio::~SimulatedTrio() = default;

SimulatedTrio::Stage SimulatedTrio::GetStage() const
{
    QMutexLocker lock(&mMutex);
    return mStage;
}

std::vector<SimulatedTrio::Record> SimulatedTrio::Records() const
{
    QMutexLocker lock(&mMutex);
    return mRecords;
}

QByteArray SimulatedTrio::Memory(int address, int size) const
{
    QMutexLocker lock(&mMutex);
    // A range that runs past the end of the memory comes back shorter than asked.
    return mMemory.mid(address, size);
}

std::vector<QByteArray> SimulatedTrio::Commands() const
{
    QMutexLocker lock(&mMutex);
    return mCommands;
}

void SimulatedTrio::SetStream(const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    mStream = bytes;
}

void SimulatedTrio::SetOneSample(const QByteArray& record)
{
    QMutexLocker lock(&mMutex);
    mOneSample = record;
}

int SimulatedTrio::Answers() const
{
    return mResponder ? mResponder->Writes() : 0;
}

QByteArray SimulatedTrio::IdentifyAnswer() const
{
    static const char* const kKinds[] = {"BOOT", "PAT", "RAM"};
    QByteArray answer("Trioi");
    // Fields start at fixed offsets: the name at 0, the stage at 8 and the version at 12, with
    // zeros filling up to 31 bytes.
    answer.append(QByteArray(8 - answer.size(), '\0'));
    answer.append(kKinds[mStage]);
    answer.append(QByteArray(12 - answer.size(), '\0'));
    answer.append("1.1");
    answer.append(QByteArray(kAnswerLength - answer.size(), '\0'));
    return answer;
}

void SimulatedTrio::Execute()
{
    // Runs under the lock Feed holds, so it must not lock again. Without a matching download the
    // stage stays as it is.
    if (mStage == Boot && mPatchLoaded)
        mStage = Patched;
    else if (mStage == Patched && mImageLoaded)
        mStage = Ram;
}

QByteArray SimulatedTrio::Feed(const QByteArray& bytes)
{
    // At the wrong speed the bytes are lost, not kept for later.
    if (mBaud != 0 && mLineBaud != mBaud)
        return QByteArray();
    QMutexLocker lock(&mMutex);
    mPending += bytes;
    QByteArray out;
    while (!mPending.isEmpty())
    {
        const int command = uchar(mPending[0]);
        if (command == 2)
        {
            // An incomplete record stays in mPending until later calls bring the rest.
            if (mPending.size() < 2 || mPending.size() < 2 + uchar(mPending[1]))
                break;
            const int count = uchar(mPending[1]);
            const int address = (uchar(mPending[2]) << 16) | (uchar(mPending[3]) << 8) | uchar(mPending[4]);
            // The count covers three address bytes, the data and the checksum: 02 06 00 01 00 AA
            // BB and a checksum put two bytes at 0x100.
            const int size = count - 4;
            const char checksum = mPending[1 + count];
            // A record that does not fit leaves the memory untouched but is still listed and
            // echoed.
            if (address + size <= kMemorySize && size >= 0)
                mMemory.replace(address, size, mPending.mid(5, size));
            mRecords.push_back({address, size});
            (mStage == Boot ? mPatchLoaded : mImageLoaded) = true;
            out.append(checksum);
            mPending.remove(0, 2 + count);
            continue;
        }
        const int length = mStage == Ram ? CommandLength(command) : 0;
        if (length > 0)
        {
            if (mPending.size() < length)
                break;
            mCommands.push_back(mPending.left(length));
            mPending.remove(0, length);
            if (command == kStartCommand)
                out += mStream;
            else if (command == kOneSampleCommand)
                out += mOneSample;
            continue;
        }
        // Anything else is dropped a byte at a time, so the parser finds the next command after
        // stray input.
        mPending.remove(0, 1);
        if (command == 1)
            out += IdentifyAnswer();
        else if (command == 3)
            Execute();
    }
    return out;
}

void SimulatedTrio::ServePty(PtyPeer& peer)
{
    mResponder = std::make_unique<PtyResponder>(peer, [this](const QByteArray& in) { return Feed(in); });
}

void SimulatedTrio::ServeBridge(FakeUsbDevice& adapter)
{
    adapter.SetControlScript(
        [this](const FakeUsbDevice::Control& request, unsigned char*)
        {
            if (request.request == kBaudRequest)
                mLineBaud = request.value;
            else if (request.request == kBrgRequest && request.value > 0)
                mLineBaud = kBrgClock / request.value;
            return request.length;
        });
    adapter.SetBulkOutHook(
        [this, &adapter](int endpoint, const QByteArray& data)
        {
            if (endpoint != kBulkOut)
                return;
            const QByteArray answer = Feed(data);
            if (!answer.isEmpty())
                adapter.QueueBulkIn(answer);
        });
}
} // namespace KavriTest
