#pragma once
// The stored form of a number cell, as block files, range texts and lent runs hold it: 12 bytes without
// padding, the 32-bit attribute word first, then the double, both little-endian and unaligned. Every reader
// and writer of such records goes through here; the loops that take several at a time use
// ZStoredRecordBlocks.h.
#include <cstdint>
#include <cstring>

class ZStoredRecord
{
public:
    static constexpr unsigned int Size = 12;
    static constexpr unsigned int AttributesOffset = 0;
    static constexpr unsigned int ValueOffset = 4;

    static unsigned int ReadAttributes(const unsigned char* record)
    {
        unsigned int attributes;
        std::memcpy(&attributes, record + AttributesOffset, sizeof attributes);
        return attributes;
    }
    static double ReadValue(const unsigned char* record)
    {
        double value;
        std::memcpy(&value, record + ValueOffset, sizeof value);
        return value;
    }
    // The double's bits, for comparisons that must tell -0.0 from 0.0 and one NaN from another.
    static std::uint64_t ReadValueBits(const unsigned char* record)
    {
        std::uint64_t bits;
        std::memcpy(&bits, record + ValueOffset, sizeof bits);
        return bits;
    }

    static void Write(unsigned char* record, unsigned int attributes, double value)
    {
        std::memcpy(record + AttributesOffset, &attributes, sizeof attributes);
        std::memcpy(record + ValueOffset, &value, sizeof value);
    }
    static void WriteAttributes(unsigned char* record, unsigned int attributes)
    {
        std::memcpy(record + AttributesOffset, &attributes, sizeof attributes);
    }

    static_assert(sizeof(unsigned int) == 4 && sizeof(double) == 8, "an attribute word and a double");
    // Records are copied in the machine's byte order, which must be the files' order.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored records are little-endian");
    static_assert(ValueOffset == AttributesOffset + 4 && Size == ValueOffset + 8, "packed without padding");
};
