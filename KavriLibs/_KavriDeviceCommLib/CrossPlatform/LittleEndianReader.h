#pragma once
#include <QByteArray>

#include <cstdint>

// Reads little-endian fields from bytes a device sent; every read past the end fails and leaves the
// reader failed.
class LittleEndianReader
{
public:
    LittleEndianReader(const unsigned char* data, int length) : mData(data), mLength(length > 0 ? length : 0)
    {
    }
    explicit LittleEndianReader(const QByteArray& bytes)
        : LittleEndianReader(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size())
    {
    }

    bool Ok() const { return mOk; }
    int Remaining() const { return mLength - mPos; }

    int U8() { return Have(1) ? mData[mPos++] : 0; }
    int I8() { return static_cast<signed char>(U8()); }
    int U16()
    {
        if (!Have(2))
            return 0;
        const int value = mData[mPos] | (mData[mPos + 1] << 8);
        mPos += 2;
        return value;
    }
    uint32_t U32()
    {
        const uint32_t low = uint32_t(U16());
        return low | (uint32_t(U16()) << 16);
    }
    // Skips `count` bytes.
    void Skip(int count)
    {
        if (Have(count))
            mPos += count;
    }
    QByteArray Bytes(int count)
    {
        if (count < 0 || !Have(count))
            return QByteArray();
        const QByteArray bytes(reinterpret_cast<const char*>(mData + mPos), count);
        mPos += count;
        return bytes;
    }
    // A byte array with its length byte in front.
    QByteArray Array() { return Bytes(U8()); }

private:
    bool Have(int count)
    {
        if (mOk && mLength - mPos >= count)
            return true;
        mOk = false;
        return false;
    }

    const unsigned char* mData;
    int mLength;
    int mPos = 0;
    bool mOk = true;
};
