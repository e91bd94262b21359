// The driver's numbered commands.
#include "KavriBLEDriver.h"

#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace
{
using Payload = LittleEndianWriter;

// Sent byte for byte as it stands by CO2ProbeCalZero. Its ten bytes are well within the 59 that
// XferCO2ProbeRawCmd accepts.
const unsigned char kCO2ZeroFrame[] = {0xFF, 0x01, 0x87, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x00};
constexpr int kGlidegateStatus = 1;
constexpr int kGlidegateMode = 2;
// Shares the value 1 with kGlidegateStatus. A status request is that byte alone, while the LED
// request carries a second byte with the on/off choice.
constexpr int kGlidegateLed = 1;
constexpr int kDirectionBit = 0x80;
// Flag byte plus a 24-bit count: 1 + 3 bytes. The optional 16-bit capacity brings it to the 6 of
// kLogStatusWithCapacity.
constexpr int kLogStatusMinimum = 4;
constexpr int kLogStatusWithCapacity = 6;

// Copies at most `room` bytes of the response to `buffer`; answers the count.
int CopyOut(const QByteArray& response, void* buffer, int room)
{
    // A negative `room` becomes 0, so the size passed to memcpy cannot wrap to a huge value. With
    // 20 bytes of response and room for 16 the answer is 16; with 5 bytes of response it is 5, and
    // the rest of the buffer keeps its old content.
    const int n = std::max(0, std::min(room, int(response.size())));
    if (buffer != nullptr && n > 0)
        std::memcpy(buffer, response.constData(), size_t(n));
    return n;
}
} // namespace

bool KavriBLEDriver::SendNop()
{
    // The command lock is recursive, so a method that already holds it, such as a burst transfer,
    // can call another command without blocking itself.
    QMutexLocker command(&mCommandMutex);
    return SendGenericData(kDeviceChannel, NopCmd, nullptr, 0, false, 0);
}

bool KavriBLEDriver::SetSampleConfig(int channel, unsigned period, int size, bool flag)
{
    QMutexLocker command(&mCommandMutex);
    // Channel 0 on the wire is the device itself (kDeviceChannel), so sensor channels 0 to 3 go
    // out as 1 to 4. The same shift is made in the other commands for a sensor channel.
    return Exchange(channel + 1, SetSampleConfigCmd, Payload().U32(period).U8(size).U8(flag ? 1 : 0).Get(), 0)
        .Ok();
}

bool KavriBLEDriver::SetSampleSize(int channel, int size)
{
    QMutexLocker command(&mCommandMutex);
    return Exchange(channel + 1, SetSampleSizeCmd, Payload().U16(size).Get(), 0).Ok();
}

// Answers an empty string on failure, so a caller cannot tell that from a device that returns an
// empty name.
QString KavriBLEDriver::GetDeviceName(int index)
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply = Exchange(kDeviceChannel, GetDeviceNameCmd, Payload().U8(index).Get(), kShortWaitMs);
    if (!reply.Ok())
    {
        qDebug("Error %d reading device name", reply.status);
        return QString();
    }
    // The name may fill the whole response with no terminating zero; indexOf then gives -1 and the
    // full payload is taken.
    const int end = reply.payload.indexOf('\0');
    return QString::fromLatin1(reply.payload.left(end < 0 ? reply.payload.size() : end));
}

bool KavriBLEDriver::ReadOneSample(int channel, void* buffer, int length)
{
    // One response carries at most 16 bytes of sample here, so a request for 20 goes out as 16 and
    // a negative length as 0. The clamped count also bounds the copy into `buffer`.
    const int count = std::max(0, std::min(length, kMaxSpiPiece));
    QMutexLocker command(&mCommandMutex);
    const Reply reply = Exchange(channel + 1, ReadOneSampleCmd, Payload().U8(count).Get(), kShortWaitMs);
    if (!reply.Ok())
    {
        qDebug("Error %d while reading a sample", reply.status);
        return false;
    }
    CopyOut(reply.payload, buffer, count);
    return true;
}

bool KavriBLEDriver::StartSampling(const unsigned short* values, int count)
{
    // The channels are reset before the command goes out. The device may stream as soon as it gets
    // the command, and a reset after it could discard the first packets of the new run.
    for (const std::unique_ptr<KavriBLESensorInfo>& channel : mChannels)
        channel->Reset();
    Payload payload;
    // At most eight values are sent, 16 bytes in all, and further ones are dropped. Null `values`
    // gives an empty payload rather than a failure.
    for (int i = 0; values != nullptr && i < std::min(count, kMaxStartValues); ++i)
        payload.U16(values[i]);
    QMutexLocker command(&mCommandMutex);
    return Exchange(kDeviceChannel, StartSamplingCmd, payload.Get(), 0).Ok();
}

bool KavriBLEDriver::StopSampling()
{
    QMutexLocker command(&mCommandMutex);
    return Exchange(kDeviceChannel, StopSamplingCmd, QByteArray(), 0).Ok();
}

bool KavriBLEDriver::RequestSensorID(int channel)
{
    QMutexLocker command(&mCommandMutex);
    return Exchange(channel + 1, RequestSensorIDCmd, QByteArray(), 0).Ok();
}

bool KavriBLEDriver::WriteBurstData(int index, const void* data, int length)
{
    // The range is checked before the payload is built, so a negative length never reaches
    // Bytes(). The index byte comes on top of the 144 allowed here.
    if (length < 0 || length > kMaxBurstData)
        return false;
    QMutexLocker command(&mCommandMutex);
    return Exchange(kDeviceChannel, WriteBurstDataCmd, Payload().U8(index).Bytes(data, length).Get(), 0).Ok();
}

bool KavriBLEDriver::EraseFlash(int a, int b, int c)
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply =
        Exchange(kDeviceChannel, EraseFlashCmd, Payload().U32(uint32_t(a)).U16(b).U8(c).Get(), kEraseWaitMs);
    if (reply.Ok())
        return true;
    qDebug("Error %d erasing flash", reply.status);
    return false;
}

bool KavriBLEDriver::XferBurstRam(bool direction, int kind, int address, int count, int* moved)
{
    // Cleared first, so a failed command leaves 0 in `moved`. It also stays 0 when the command
    // succeeds but the response has fewer than two bytes.
    if (moved != nullptr)
        *moved = 0;
    // Bit 7 of the mode byte belongs to the direction alone, so it is masked out of `kind`: kind
    // 0x81 with direction false gives 0x01, and kind 0x01 with direction true gives 0x81.
    const int mode = (direction ? kDirectionBit : 0) | (kind & ~kDirectionBit);
    QMutexLocker command(&mCommandMutex);
    const Reply reply = Exchange(kDeviceChannel, XferBurstRamCmd,
                                 Payload().U8(mode).U32(uint32_t(address)).U16(count).Get(), kShortWaitMs);
    if (!reply.Ok())
    {
        qDebug("Error %d reading flash into RAM", reply.status);
        return false;
    }
    if (moved != nullptr && reply.payload.size() >= 2)
        *moved = LittleEndianReader(reply.payload).U16();
    return true;
}

bool KavriBLEDriver::XferSingleVantixSpiData(int channel, const void* out, int outCount, void* in,
                                             int inCount)
{
    // Longer transfers must be cut into pieces by XferVantixSpiData; both counts may be 0 up to
    // 16, so a pure write or a pure read is allowed.
    if (outCount < 0 || inCount < 0 || outCount > kMaxSpiPiece || inCount > kMaxSpiPiece)
    {
        qDebug("XferSingleVantixSpiData: Rd/Wr count %d/%d is incorrect", inCount, outCount);
        return false;
    }
    QMutexLocker command(&mCommandMutex);
    const Reply reply =
        Exchange(channel + 1, XferSpiDataCmd, Payload().U8(inCount).Bytes(out, outCount).Get(), kShortWaitMs);
    if (!reply.Ok())
    {
        qDebug("Error %d reading Vantix SPI data", reply.status);
        return false;
    }
    // The device can answer with fewer bytes than asked for. Only those are copied, and the call
    // still succeeds.
    CopyOut(reply.payload, in, inCount);
    return true;
}

bool KavriBLEDriver::XferVantixSpiData(int channel, const void* out, int outCount, void* in, int inCount)
{
    // The first exchange already reads. If the write needed more than one piece, reading would
    // begin before all of it was out, so a long write is accepted only without a read.
    if (outCount > kMaxSpiPiece && inCount > 0)
    {
        qDebug("XferVantixSpiData: Write count %d is too long", outCount);
        return false;
    }
    const auto* outBytes = static_cast<const unsigned char*>(out);
    auto* inBytes = static_cast<unsigned char*>(in);
    int firstOut = std::min(outCount, kMaxSpiPiece);
    int firstIn = std::min(inCount, kMaxSpiPiece);
    // Carries the first piece of both directions. Writing 4 bytes and reading 40 becomes 4 out
    // with 16 in, followed by reads of 16 and 8.
    if (!XferSingleVantixSpiData(channel, outBytes, firstOut, inBytes, firstIn))
        return false;
    // Runs only for a pure write of more than 16 bytes, as the check above rules out a read with
    // it: 40 bytes go as 16, 16 and 8. A failed piece ends the transfer, with earlier pieces
    // already sent.
    for (int done = firstOut; done < outCount; done += kMaxSpiPiece)
    {
        if (!XferSingleVantixSpiData(channel, outBytes + done, std::min(kMaxSpiPiece, outCount - done),
                                     nullptr, 0))
            return false;
    }
    // Continues the read with empty writes, each piece landing right behind the one before it in
    // `in`.
    for (int done = firstIn; done < inCount; done += kMaxSpiPiece)
    {
        if (!XferSingleVantixSpiData(channel, nullptr, 0, inBytes + done,
                                     std::min(kMaxSpiPiece, inCount - done)))
            return false;
    }
    return true;
}

bool KavriBLEDriver::InstallFirmware(int value)
{
    QMutexLocker command(&mCommandMutex);
    return Exchange(kDeviceChannel, InstallFirmwareCmd, Payload().U32(uint32_t(value)).Get(), 0).Ok();
}

bool KavriBLEDriver::GetFirmwareVersion(int& major, int& minor, QString* build)
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply = Exchange(kDeviceChannel, GetFirmwareVersionCmd, QByteArray(), kShortWaitMs);
    // Both version bytes must be there before they are indexed. On failure `major`, `minor` and
    // `build` are left untouched.
    if (!reply.Ok() || reply.payload.size() < 2)
    {
        qDebug("Error %d while getting firmware version", reply.status);
        return false;
    }
    // The cast to uchar keeps a byte above 127 from turning negative where char is signed.
    major = uchar(reply.payload[0]);
    minor = uchar(reply.payload[1]);
    if (build != nullptr)
    {
        // What follows the two version bytes is the build text, ended by a zero byte or by the end
        // of the response. With no text `build` becomes empty.
        const QByteArray text = reply.payload.mid(2);
        const int end = text.indexOf('\0');
        *build = QString::fromUtf8(text.left(end < 0 ? text.size() : end));
    }
    return true;
}

bool KavriBLEDriver::RequestBatteryInfo()
{
    QMutexLocker command(&mCommandMutex);
    return Exchange(kDeviceChannel, RequestBatteryInfoCmd, QByteArray(), 0).Ok();
}

bool KavriBLEDriver::StartLogging(qint64 start, bool flag)
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply =
        Exchange(kDeviceChannel, StartLoggingCmd, Payload().I64(start).U8(flag ? 1 : 0).Get(), kShortWaitMs);
    if (reply.Ok())
        return true;
    qDebug("Error %d while starting logging", reply.status);
    return false;
}

bool KavriBLEDriver::StopLogging()
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply = Exchange(kDeviceChannel, StopLoggingCmd, QByteArray(), kShortWaitMs);
    if (reply.Ok())
        return true;
    qDebug("Error %d while stopping logging", reply.status);
    return false;
}

bool KavriBLEDriver::GetLogStatus(bool& logging, bool& configured, int& count, int& capacity)
{
    // The flag comes from non-volatile record 31, not from the status response. A failed or empty
    // read just means not configured, and the status is still requested. `configured` is therefore
    // set even when the method returns false, while the other three outputs are then left alone.
    unsigned char flag = 0;
    int got = 0;
    configured = ReadNVR(kLogStatusRecord, &flag, 1, got) && got == 1 && flag != 0;
    const Reply reply = Exchange(kDeviceChannel, GetLogStatusCmd, QByteArray(), kLongWaitMs);
    if (!reply.Ok())
        return false;
    if (reply.payload.size() < kLogStatusMinimum)
        return false;
    LittleEndianReader in(reply.payload);
    logging = (in.U8() & 1) != 0;
    // The count is 24 bits wide, low 16 bits first. Bytes 34 12 02 give 0x1234, then 0x021234,
    // which is 135732.
    count = in.U16();
    count |= in.U8() << 16;
    // The device reports capacity in units of 1024, so 128 means 131072. A response too short to
    // hold that field gets the default, which is the same 131072.
    capacity = reply.payload.size() >= kLogStatusWithCapacity ? in.U16() * 1024 : kDefaultLogCapacity;
    return true;
}

bool KavriBLEDriver::WriteNVR(int id, const void* data, int count)
{
    // A record holds 1 to 16 bytes; other counts are refused before anything is sent.
    if (count < 1 || count > kMaxNVRCount)
    {
        qDebug("Invalid count %d while writing NVR", count);
        return false;
    }
    QMutexLocker command(&mCommandMutex);
    const Reply reply =
        Exchange(kDeviceChannel, WriteNVRCmd, Payload().U8(id).Bytes(data, count).Get(), kShortWaitMs);
    if (reply.Ok())
        return true;
    qDebug("Error %d while writing NVR", reply.status);
    return false;
}

bool KavriBLEDriver::ReadNVR(int id, void* buffer, int count, int& got)
{
    // Set before the first return, so `got` is 0 on each failure path. On success it may be less
    // than `count`, so callers should check it as well as the result.
    got = 0;
    if (count < 1 || count > kMaxNVRCount)
    {
        qDebug("Invalid count %d while reading NVR", count);
        return false;
    }
    QMutexLocker command(&mCommandMutex);
    const Reply reply = Exchange(kDeviceChannel, ReadNVRCmd, Payload().U8(id).U8(count).Get(), kShortWaitMs);
    if (!reply.Ok())
        return false;
    got = CopyOut(reply.payload, buffer, count);
    return true;
}

bool KavriBLEDriver::DeleteNVR(int id)
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply = Exchange(kDeviceChannel, DeleteNVRCmd, Payload().U8(id).Get(), kShortWaitMs);
    if (reply.Ok())
        return true;
    qDebug("Error %d while writing NVR", reply.status);
    return false;
}

bool KavriBLEDriver::GetBleConnectionInfo(BleConnectionInfo& info)
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply = Exchange(kDeviceChannel, GetBleConnectionInfoCmd, QByteArray(), kShortWaitMs);
    if (!reply.Ok())
        return false;
    // `info` is overwritten only once the device has answered. Fields that a shorter response
    // lacks keep the defaults of a new BleConnectionInfo.
    info = BleConnectionInfo();
    LittleEndianReader in(reply.payload);
    if (reply.payload.size() >= 4)
    {
        info.mByte0Set = in.U8() != 0;
        info.mBytes1To3 = in.U16();
        info.mBytes1To3 |= in.U8() << 16;
    }
    // The longer form adds two one-byte packet limits and two 16-bit values to the first four
    // bytes, 10 in all. The reader is already past those four, so this block relies on the one
    // above having run.
    if (reply.payload.size() >= 10)
    {
        info.maxRecvPkt = in.U8();
        info.maxSendPkt = in.U8();
        // The raw interval counts steps of 1.25 ms, the unit BLE uses. 24 becomes 30 ms, and
        // fractions are dropped: 7 gives 8.
        info.ConnInterval = in.U16() * 5 / 4;
        info.heap = in.U16();
        info.ExtdPkts = true;
    }
    return true;
}

bool KavriBLEDriver::SetRange(int channel, int range)
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply =
        Exchange(channel + 1, SetRangeCmd, Payload().U8(0).U8(0).U8(range).Get(), kShortWaitMs);
    if (reply.Ok())
        return true;
    qDebug("Error %d while calling SetRange", reply.status);
    return false;
}

bool KavriBLEDriver::SetTriggerMode(int channel, int a, int b, int c, int d)
{
    if (!SensorChannel(channel))
        return false;
    // The host side of the channel switches before the command is sent, so it is ready for packets
    // that arrive in the new mode. Any nonzero `a` turns triggered mode on. The channel check
    // above keeps the array index in range.
    mChannels[size_t(channel)]->SetTriggeredMode(a != 0);
    QMutexLocker command(&mCommandMutex);
    return Exchange(channel + 1, SetTriggerModeCmd, Payload().U16(a).U16(b).U16(c).U16(d).Get(), 0).Ok();
}

bool KavriBLEDriver::XferAccessoryCmd(unsigned char* buffer, int length)
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply =
        Exchange(kDeviceChannel, XferAccessoryCmdCmd, Payload().Bytes(buffer, length).Get(), kShortWaitMs);
    if (!reply.Ok())
    {
        qDebug("Error %d while sending accessory cmd", reply.status);
        return false;
    }
    // `buffer` is both the command and the place for the answer, so it is overwritten only after a
    // successful exchange. On failure the caller still has its command bytes.
    CopyOut(reply.payload, buffer, length);
    return true;
}

int KavriBLEDriver::SetAccessoryPort(int mode)
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply = Exchange(kDeviceChannel, SetAccessoryPortCmd, Payload().U8(mode).Get(), kShortWaitMs);
    // Three kinds of result share one int: 0 when the command could not be sent, -1 when the
    // device gave an error or no data, and otherwise the first response byte, 0 to 255.
    if (!reply.sent)
        return 0;
    if (!reply.Ok() || reply.payload.isEmpty())
    {
        qDebug("Error %d while setting accessory port", reply.status);
        return -1;
    }
    return uchar(reply.payload[0]);
}

bool KavriBLEDriver::SyncStartSyncEvents(int a, int b, int c)
{
    // Cleared before the command, since sync events may come in while the response is awaited.
    // Offsets are kept modulo 2048, so a smallest value starting at 1000000 lies above any real
    // one, just as the largest starts at 0.
    mSyncOffset = -1;
    mLargestOffset = 0;
    mSmallestOffset = kSyncSmallestStart;
    return Exchange(kDeviceChannel, SyncStartCmd, Payload().U8(a).U32(uint32_t(b)).U32(uint32_t(c)).Get(),
                    kShortWaitMs)
        .Ok();
}

bool KavriBLEDriver::XferCO2ProbeRawCmd(int a, const unsigned char* data, int length)
{
    // With the leading byte `a` the payload is at most 60 bytes.
    if (length < 0 || length > kMaxCO2Bytes)
        return false;
    QMutexLocker command(&mCommandMutex);
    return Exchange(kDeviceChannel, CO2ProbeRawCmd, Payload().U8(a).Bytes(data, length).Get(), kShortWaitMs)
        .Ok();
}

bool KavriBLEDriver::CO2ProbeCalZero()
{
    return XferCO2ProbeRawCmd(0, kCO2ZeroFrame, int(sizeof(kCO2ZeroFrame)));
}

int KavriBLEDriver::GetGlidegateStatus()
{
    QMutexLocker command(&mCommandMutex);
    const Reply reply =
        Exchange(kDeviceChannel, GlidegateCmd, Payload().U8(kGlidegateStatus).Get(), kShortWaitMs);
    if (!reply.Ok())
        return -1;
    // A response of any size other than two bytes counts as status 0, while -1 is kept for a
    // failed command.
    return reply.payload.size() == 2 ? LittleEndianReader(reply.payload).U16() : 0;
}

bool KavriBLEDriver::SetGlidegateMode(int mode)
{
    QMutexLocker command(&mCommandMutex);
    return Exchange(kDeviceChannel, GlidegateCmd, Payload().U8(kGlidegateMode).U16(mode).Get(), kShortWaitMs)
        .Ok();
}

bool KavriBLEDriver::SetRMSLEDOffWhileNotSampling(bool off)
{
    QMutexLocker command(&mCommandMutex);
    return Exchange(kDeviceChannel, GlidegateCmd, Payload().U8(kGlidegateLed).U8(off ? 1 : 0).Get(),
                    kShortWaitMs)
        .Ok();
}

bool KavriBLEDriver::SetCompressionParams(int channel, bool enable, int shift)
{
    if (!SensorChannel(channel))
        return false;
    QMutexLocker command(&mCommandMutex);
    // The opposite order to SetTriggerMode: the host changes how it treats the channel's stream
    // only after the device has accepted the settings. If the command fails, both sides stay with
    // the old ones.
    if (!Exchange(channel + 1, SetCompressionParamsCmd, Payload().U8(enable ? 1 : 0).U8(shift).Get(),
                  kLongWaitMs)
             .Ok())
        return false;
    mChannels[size_t(channel)]->SetCompression(enable, shift);
    return true;
}
