/*
 * Builds boot loader packets in one shared buffer and exchanges them through USB vendor requests.
 * Each command fills in its length byte, its command byte and its payload, then DoCmd adds the
 * checksum and sends it; an answer read back overwrites the request. Of the commands here only
 * GetStatus asks for an answer, so the outcome of another command is learned by calling GetStatus
 * after it. SetUsbDriver has to come first.
 */
#include "CC26xxBootloader.h"

#include "UsbDriver.h"

#include <QDebug>

#include <cstring>

namespace
{
constexpr int kHeaderSize = 3;
constexpr int kDownloadSize = 11;

unsigned int Checksum(const unsigned char* bytes, int from, int to)
{
    unsigned int sum = 0;
    for (int i = from; i < to; ++i)
        sum += bytes[i];
    // The sum covers the command byte and the payload, so a header-only command is its own
    // checksum: 0x20 for COMMAND_PING.
    return sum & 0xFF;
}

void PutBigEndian(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}
} // namespace

bool CC26xxBootloader::DoCmd(int length, bool wantAnswer)
{
    if (mUsb == nullptr)
    {
        qDebug("CC26xxBootloader::DoCmd: No driver specified");
        return false;
    }
    if (length < 0 || length > kBufferSize)
        return false;
    // The two-byte auto-baud packet carries no checksum; writing one would replace its second
    // 0x55.
    if (length >= kHeaderSize)
        mBuffer[1] = static_cast<unsigned char>(Checksum(mBuffer.data(), 2, length));
    if (!mUsb->VendorRequestOut(kPassThroughRequest, wantAnswer ? 1 : 0, kPassThroughIndex, mBuffer.data(),
                                length))
    {
        qDebug("CC26xxBootloader::DoCmd: Failed to send request");
        return false;
    }
    mReceived = 0;
    if (!wantAnswer)
        return true;
    if (!mUsb->VendorRequestIn(kPassThroughRequest, 0, kPassThroughIndex, mBuffer.data(), kBufferSize,
                               &mReceived))
    {
        qDebug("CC26xxBootloader::DoCmd: Failed to read response");
        return false;
    }
    // An answer too short to hold a checksum still counts as a completed exchange, so GetStatus
    // checks mReceived itself.
    if (mReceived < kHeaderSize)
        return true;
    const unsigned int sum = Checksum(mBuffer.data(), 2, mReceived);
    if (sum == mBuffer[1])
        return true;
    qDebug("CC26xxBootloader::DoCmd: Checksum failed: %04x/%04x", sum, unsigned(mBuffer[1]));
    return false;
}

bool CC26xxBootloader::Simple(int command)
{
    mBuffer[0] = kHeaderSize;
    mBuffer[2] = static_cast<unsigned char>(command);
    return DoCmd(kHeaderSize, false);
}

bool CC26xxBootloader::AutoBaudDetect()
{
    mBuffer[0] = kAutoBaudByte;
    mBuffer[1] = kAutoBaudByte;
    return DoCmd(2, false);
}

bool CC26xxBootloader::Ping()
{
    return Simple(COMMAND_PING);
}

bool CC26xxBootloader::BankErase()
{
    return Simple(COMMAND_BANK_ERASE);
}

bool CC26xxBootloader::Download(int address, int size)
{
    mBuffer[0] = kDownloadSize;
    mBuffer[2] = COMMAND_DOWNLOAD;
    PutBigEndian(&mBuffer[3], uint32_t(address));
    PutBigEndian(&mBuffer[7], uint32_t(size));
    return DoCmd(kDownloadSize, false);
}

uint32_t CC26xxBootloader::GetStatus()
{
    mBuffer[0] = kHeaderSize;
    mBuffer[2] = COMMAND_GET_STATUS;
    if (!DoCmd(kHeaderSize, true) || mReceived < kHeaderSize)
        return kNoStatus;
    return mBuffer[2];
}

bool CC26xxBootloader::SendData(const void* data, int count)
{
    // 252 data bytes and the 3 header bytes make 255, the most that the one-byte length can state.
    if (count < 0 || count > kMaxSendData || (data == nullptr && count > 0))
        return false;
    mBuffer[0] = static_cast<unsigned char>(count + kHeaderSize);
    mBuffer[2] = COMMAND_SEND_DATA;
    if (count > 0)
        std::memcpy(&mBuffer[kHeaderSize], data, size_t(count));
    return DoCmd(count + kHeaderSize, false);
}
