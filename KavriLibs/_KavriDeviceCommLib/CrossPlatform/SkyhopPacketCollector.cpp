/*
 * Assembles packets one byte at a time, skipping bytes until a sync and deriving the full size
 * from the length field. Payload and PayloadSize are valid from PacketReady until the next Add.
 */
#include "SkyhopPacketCollector.h"

#include "SkyhopRequestPacket.h"

SkyhopPacketCollector::SkyhopPacketCollector() : mPacket(kMaxPosition + 1) {}

SkyhopPacketCollector::Result SkyhopPacketCollector::Add(unsigned char byte)
{
    if (mPosition == 0)
    {
        if (byte != SkyhopRequestPacket::kSync)
            return Collecting;
        mPacket[0] = byte;
        mPosition = 1;
        mSum = 0;
        mSize = 0;
        mLongForm = false;
        return Collecting;
    }
    mPacket[mPosition] = byte;
    mSum = static_cast<unsigned char>(mSum + byte);
    if (mPosition == 1)
    {
        mLongForm = byte == 0;
        // Sync, length and checksum add 3, so a length of 3 makes 6 bytes; the long form adds 5.
        if (!mLongForm)
            mSize = byte + 3;
    }
    else if (mPosition == 2 && mLongForm)
        mSize = 256 * byte + 5;
    else if (mPosition == 3 && mLongForm)
        mSize += byte;
    ++mPosition;

    if (mPosition >= kMaxPosition || mSize > kMaxSize)
    {
        mDropped = mPosition;
        mPosition = 0;
        return TooLarge;
    }
    // At least four bytes are needed before a long-form size includes its low length byte.
    if (mPosition >= 4 && mPosition == mSize)
    {
        mPosition = 0;
        return mSum == 0 ? PacketReady : ChecksumFailed;
    }
    return Collecting;
}

const unsigned char* SkyhopPacketCollector::Payload() const
{
    return mPacket.data() + (mLongForm ? 4 : 2);
}

int SkyhopPacketCollector::PayloadSize() const
{
    return mSize - (mLongForm ? 5 : 3);
}
