/*
 * Feeds fuzzed coefficient text to a sensor and checks the block it writes, then runs one command
 * and checks the byte count it reports. The sensor sits on a channel of an in-memory interface
 * that keeps the latest write and serves reads from one running position. Both steps share that
 * interface, so reply bytes read while the coefficients are set are gone for the command.
 */
#include "FuzzTarget.h"

#include "KavriInterface.h"
#include "KavriInterfaceChannel.h"
#include "KavriSensor.h"

#include <QtGlobal>
#include <cctype>
#include <cstring>

namespace
{
constexpr int kOxygenSensorID = 236;
constexpr int kBlockBytes = 25;
constexpr int kSerialOffset = 16;
constexpr int kReplyRoom = 40;

void QuietOxygenMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Takes every write and answers reads from the input's reply bytes.
class ReplyingInterface : public KavriInterface
{
public:
    explicit ReplyingInterface(QByteArray replies) : KavriInterface(nullptr), mReplies(std::move(replies)) {}
    bool WriteSpiDataToSensor(int, int length, const void* data) override
    {
        if (length < 0)
            KavriFuzz::Fail("negative write length");
        lastWrite = QByteArray(static_cast<const char*>(data), length);
        return true;
    }
    bool ReadSpiDataFromSensor(int, int length, void* data) override
    {
        if (length < 0)
            KavriFuzz::Fail("negative read length");
        // A read that asks for more than is left fails whole and leaves the position alone, so a
        // shorter read can still succeed afterwards.
        if (mPosition + length > mReplies.size())
            return false;
        std::memcpy(data, mReplies.constData() + mPosition, static_cast<size_t>(length));
        mPosition += length;
        return true;
    }

    QByteArray lastWrite;

private:
    QByteArray mReplies;
    int mPosition = 0;
};
} // namespace

// Cap coefficients typed by a user or read from a cap, then one command read answered by the sensor.
// The text runs to the first NUL byte; the bytes after it are the sensor's replies.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    const QtMessageHandler previous = qInstallMessageHandler(QuietOxygenMessages);
    const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = end != nullptr ? size_t(end - data) : size;
    const QByteArray text(reinterpret_cast<const char*>(data), int(textSize));
    // With ten input bytes and the NUL at index 6, the text is 6 bytes and the replies are 3.
    // Without a NUL the replies stay empty.
    const QByteArray replies =
        textSize < size
            ? QByteArray(reinterpret_cast<const char*>(data) + textSize + 1, int(size - textSize - 1))
            : QByteArray();
    {
        // The inner scope destroys the interface before the previous message handler is restored,
        // so messages from its teardown are dropped too.
        ReplyingInterface iface(replies);
        auto* channel = new KavriInterfaceChannel(&iface);
        iface.AppendChannel(channel);
        auto* sensor = new KavriSensor(nullptr, kOxygenSensorID);
        channel->SetSensor(sensor);

        Vorlan::ODOCapCoeffErrorCode::Enum code = Vorlan::ODOCapCoeffErrorCode::Success;
        if (sensor->SetODOCapCoefficients(text, code))
        {
            const QByteArray& block = iface.lastWrite;
            if (block.size() != kBlockBytes)
                KavriFuzz::Fail("coefficient block of the wrong size");
            // Offsets 16, 17 and 19 to 24 must be digits; offset 18, the letter's place, is
            // skipped.
            for (int i = kSerialOffset; i < kBlockBytes; ++i)
                if (i != kSerialOffset + 2 && !std::isdigit(static_cast<unsigned char>(block[i])))
                    KavriFuzz::Fail("serial number text is not two digits, a letter and six digits");
        }
        unsigned char reply[kReplyRoom];
        // Starting at -1 makes a successful command that never sets the count fail the check.
        int copied = -1;
        // The remainder keeps the length within 0 to 39, inside the 40-byte buffer: a first byte
        // of 100 gives 20. The byte is only peeked at here, so it also stays in the reply stream.
        const int length = replies.isEmpty() ? 0 : static_cast<unsigned char>(replies[0]) % kReplyRoom;
        if (sensor->ExecuteODOCmd(length, reply, length, &copied) && (copied < 0 || copied > length))
            KavriFuzz::Fail("reply copied beyond the buffer");
    }
    qInstallMessageHandler(previous);
    return 0;
}
