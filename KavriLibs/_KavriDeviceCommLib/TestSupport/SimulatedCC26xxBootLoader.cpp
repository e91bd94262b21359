/*
 * Emulates a serial boot loader that erases and programs a flash image held in memory. Feed
 * ignores everything in application mode, waits for the baud sequence after entry, and then cuts
 * the stream into packets for Handle. A download command sets the address and byte count that the
 * following data packets use up. An acknowledgement only says that a packet was well formed;
 * whether the command worked is kept in the status, which the host has to ask for.
 */
#include "SimulatedCC26xxBootLoader.h"

#include "PtyResponder.h"

#include <QMutexLocker>

namespace KavriTest
{
namespace
{
constexpr char kBootLoaderAck = char(0xCC);
constexpr char kNak = char(0x33);
constexpr char kBaud = char(0x55);
constexpr int kPing = 0x20;
constexpr int kDownload = 0x21;
constexpr int kGetStatus = 0x23;
constexpr int kSendData = 0x24;
constexpr int kBankErase = 0x2C;

const QByteArray kAckBytes = QByteArray(1, '\0') + kBootLoaderAck;
const QByteArray kNakBytes = QByteArray(1, '\0') + kNak;

uint32_t BigEndian(const QByteArray& bytes, int at)
{
    // The caller guarantees four bytes from `at`. The uchar cast keeps bytes from 0x80 up from
    // sign-extending; 00 01 20 00 gives 0x00012000.
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | uchar(bytes[at + i]);
    return value;
}

int Sum(const QByteArray& bytes, int from)
{
    int sum = 0;
    for (int i = from; i < bytes.size(); ++i)
        sum += uchar(bytes[i]);
    return sum & 0xFF;
}
} // namespace

SimulatedCC26xxBootLoader::SimulatedCC26xxBootLoader() : mFlash(kFlashSize, char(0xFF))
{
    mResponder = std::make_unique<PtyResponder>(mPeer, [this](const QByteArray& in) { return Feed(in); });
}

SimulatedCC26xxBootLoader::~SimulatedCC26xxBootLoader()
{
    // The handler works on the other members, so the responder is dropped before they are.
    mResponder.reset();
}

void SimulatedCC26xxBootLoader::EnterBootLoader()
{
    QMutexLocker lock(&mMutex);
    mMode = Mode::AwaitingBaud;
    mPending.clear();
    mDownloadLeft = 0;
    mStatus = Success;
}

void SimulatedCC26xxBootLoader::Reset()
{
    QMutexLocker lock(&mMutex);
    // A blank part has no application to run and stays in its boot loader.
    mMode = mFlash.count(char(0xFF)) == mFlash.size() ? Mode::AwaitingBaud : Mode::Application;
    mPending.clear();
    // A download cut off by the reset cannot be continued; it needs a new download command.
    mDownloadLeft = 0;
}

bool SimulatedCC26xxBootLoader::InBootLoader() const
{
    QMutexLocker lock(&mMutex);
    return mMode != Mode::Application;
}

QByteArray SimulatedCC26xxBootLoader::Flash() const
{
    QMutexLocker lock(&mMutex);
    return mFlash;
}

void SimulatedCC26xxBootLoader::SetFlash(const QByteArray& image)
{
    QMutexLocker lock(&mMutex);
    // Longer images are cut to the flash size and shorter ones padded with FF, so the array keeps
    // its fixed size, which the programming code relies on for its bounds.
    mFlash =
        image.left(kFlashSize) + QByteArray(kFlashSize - std::min(int(image.size()), kFlashSize), char(0xFF));
}

void SimulatedCC26xxBootLoader::MissAutoBaud(int count)
{
    QMutexLocker lock(&mMutex);
    mMissBauds = count;
}

std::vector<QByteArray> SimulatedCC26xxBootLoader::Packets() const
{
    QMutexLocker lock(&mMutex);
    return mPackets;
}

QByteArray SimulatedCC26xxBootLoader::HostAcks() const
{
    QMutexLocker lock(&mMutex);
    return mHostAcks;
}

QByteArray SimulatedCC26xxBootLoader::Feed(const QByteArray& received)
{
    QMutexLocker lock(&mMutex);
    // Bytes for the application are dropped, not buffered, so they cannot turn up later as boot
    // loader input.
    if (mMode == Mode::Application)
        return QByteArray();
    mPending.append(received);
    QByteArray out;
    while (!mPending.isEmpty())
    {
        if (mMode == Mode::AwaitingBaud)
        {
            // Anything before the pair is discarded as noise.
            const int at = mPending.indexOf(QByteArray(2, kBaud));
            if (at < 0)
            {
                // Keep a lone 55 that may be the first half of the sequence.
                mPending = mPending.endsWith(kBaud) ? QByteArray(1, kBaud) : QByteArray();
                break;
            }
            mPending.remove(0, at + 2);
            // A missed pair is swallowed without an answer. With a count of 1, four 55 bytes in a
            // row lose the first pair and get one acknowledgement for the second.
            if (mMissBauds > 0)
            {
                --mMissBauds;
                continue;
            }
            mMode = Mode::Ready;
            out.append(kAckBytes);
            continue;
        }
        // Between packets: zeros are idle, CC and 33 are the host's word on the last answer.
        const char first = mPending[0];
        if (first == '\0' || first == kBootLoaderAck || first == kNak)
        {
            if (first != '\0')
                mHostAcks.append(first);
            mPending.remove(0, 1);
            continue;
        }
        const QByteArray packet = TakePacket();
        // Null means the packet is still incomplete; its bytes stay pending until the next call.
        if (packet.isNull())
            break;
        out.append(Handle(packet));
    }
    return out;
}

QByteArray SimulatedCC26xxBootLoader::TakePacket()
{
    // The first byte counts the whole packet, itself included. Feed has already skipped zeros, so
    // at least one byte is removed and the loop advances.
    const int size = uchar(mPending[0]);
    if (mPending.size() < size)
        return QByteArray();
    QByteArray packet = mPending.left(size);
    mPending.remove(0, size);
    return packet;
}

QByteArray SimulatedCC26xxBootLoader::Handle(const QByteArray& packet)
{
    mPackets.push_back(packet);
    // Layout is size, checksum, command, data, and the checksum covers everything from the command
    // on. A ping is 03 20 20. A refused packet leaves the status as it was.
    if (packet.size() < 3 || Sum(packet, 2) != uchar(packet[1]))
        return kNakBytes;
    const int command = uchar(packet[2]);
    switch (command)
    {
    case kPing:
        mStatus = Success;
        break;
    case kBankErase:
        mFlash.fill(char(0xFF));
        mStatus = Success;
        break;
    case kDownload:
    {
        if (packet.size() != 11)
            return kNakBytes;
        const uint32_t address = BigEndian(packet, 3);
        const uint32_t size = BigEndian(packet, 7);
        // Comparing with the room left avoids overflow: address FFFFFFF0 plus size 20 (hex) would
        // wrap to 10 and seem to fit.
        const bool fits = address < uint32_t(kFlashSize) && size <= uint32_t(kFlashSize) - address;
        mStatus = fits ? Success : InvalidAddress;
        mDownloadAt = address;
        // With nothing left to download, data sent after a refused address is rejected too.
        mDownloadLeft = fits ? size : 0;
        break;
    }
    case kSendData:
    {
        const QByteArray data = packet.mid(3);
        if (mDownloadLeft == 0 || uint32_t(data.size()) > mDownloadLeft)
        {
            mStatus = InvalidCommand;
            break;
        }
        mStatus = Success;
        for (int i = 0; i < data.size(); ++i)
        {
            char& cell = mFlash.data()[int(mDownloadAt) + i];
            // Programming can only clear bits, as in real flash. Writing 0F over F0 leaves 00 and
            // reports FlashFailed, so the flash must be erased first; an erased FF cell takes any
            // value.
            cell = char(cell & data[i]);
            if (cell != data[i])
                mStatus = FlashFailed;
        }
        mDownloadAt += uint32_t(data.size());
        mDownloadLeft -= uint32_t(data.size());
        break;
    }
    case kGetStatus:
    {
        // The checksum of a single byte is that byte, hence the status twice. Reading it resets it
        // to Success, so a failure is reported once.
        const QByteArray answer = QByteArray(1, char(3)) + char(mStatus) + char(mStatus);
        mStatus = Success;
        return kAckBytes + answer;
    }
    default:
        mStatus = UnknownCommand;
        break;
    }
    return kAckBytes;
}
} // namespace KavriTest
