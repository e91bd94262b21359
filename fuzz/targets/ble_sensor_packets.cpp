// What a sensor sends on its characteristics: the driver's dispatch of responses, events and burst
// data, and one channel's sample stream (ordering, acknowledgements, decompression, hand-out).
#include "KavriBLEDriver.h"
#include "KavriBLESensorInfo.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace
{
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(Quiet), true);
    (void)quiet;
    if (size < 2)
        return 0;
    KavriBLESensorInfo stream;
    stream.SetCompression((data[0] & 1) != 0, (data[0] >> 1) & 7);
    KavriBLEDriver driver;
    unsigned char out[4096];
    unsigned sum = 0;
    // Records: [channel byte][role byte][length][bytes].
    size_t at = 1;
    while (size - at >= 3)
    {
        const int channel = data[at];
        const int role = data[at + 1];
        const size_t length = data[at + 2];
        at += 3;
        if (size - at < length)
            break;
        const int id = 0x4A000000 | (channel << 8) | role;
        driver.OnRecvData(id, data + at, int(length));
        unsigned char ack[KavriBLESensorInfo::kAckSize];
        if (stream.OnPacket(data + at, int(length), ack))
            sum += ack[4];
        int got = 0;
        stream.Read(out, int(sizeof(out)), 1 + (role & 3), got);
        driver.ReadSampleData(channel & 3, out, int(sizeof(out)), 2, got);
        sum += unsigned(got);
        at += length;
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
