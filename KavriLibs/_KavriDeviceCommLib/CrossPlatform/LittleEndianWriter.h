/*
 * Appends fields to one byte array, lowest byte first. Wider integers are split into U8 calls, so
 * the order doesn't depend on the host, and each appending call returns the writer for chaining.
 */
#pragma once
#include <QByteArray>

#include <cstdint>

// Builds a payload of little-endian fields.
class LittleEndianWriter
{
public:
    LittleEndianWriter& U8(int value)
    {
        mBytes.append(char(value & 0xFF));
        return *this;
    }
    // U8 drops all but the low eight bits: 0x1234 becomes 0x34, 0x12.
    LittleEndianWriter& U16(int value) { return U8(value).U8(value >> 8); }
    LittleEndianWriter& U32(uint32_t value) { return U16(int(value & 0xFFFF)).U16(int(value >> 16)); }
    LittleEndianWriter& I64(int64_t value)
    {
        // Unsigned halves keep the bit pattern of negative values: -2 becomes 0xFE and seven 0xFF.
        return U32(uint32_t(uint64_t(value) & 0xFFFFFFFFu)).U32(uint32_t(uint64_t(value) >> 32));
    }
    LittleEndianWriter& Bytes(const QByteArray& bytes)
    {
        mBytes.append(bytes);
        return *this;
    }
    LittleEndianWriter& Bytes(const void* data, int length)
    {
        if (data != nullptr && length > 0)
            mBytes.append(static_cast<const char*>(data), length);
        return *this;
    }
    // A byte array with its length byte in front.
    LittleEndianWriter& Array(const QByteArray& bytes) { return U8(bytes.size()).Bytes(bytes); }
    const QByteArray& Get() const { return mBytes; }

private:
    QByteArray mBytes;
};
