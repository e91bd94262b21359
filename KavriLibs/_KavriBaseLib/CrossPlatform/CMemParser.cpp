/*
 * Walks a cursor through a caller-owned block of bytes and turns them into numbers and strings.
 * Each numeric read first asks Fits whether enough bytes remain; if not, it sets mOverrun, returns
 * zero and leaves the cursor where it was. Nothing here clears mOverrun, so one test after a
 * series of reads covers them all. The block is not copied and must outlive the parser.
 */
#include "CMemParser.h"
#include <cstring>

CMemParser::CMemParser(const void* data, long length)
    : mStart(static_cast<const unsigned char*>(data)), mPos(mStart),
      mEnd(mStart + ((data != nullptr && length > 0) ? length : 0)), mOverrun(0)
{
}

namespace
{
// Copies through memcpy because the cursor may stand at any address, where a direct cast could be
// a misaligned access. It checks no bounds, so callers must have passed Fits for sizeof(T) first.
template <typename T> T ReadRaw(const unsigned char*& pos)
{
    T value;
    std::memcpy(&value, pos, sizeof(T));
    pos += sizeof(T);
    return value;
}
} // namespace

int8_t CMemParser::ReadUINT1()
{
    if (!Fits(1))
    {
        mOverrun = 1;
        return 0;
    }
    return static_cast<int8_t>(*mPos++);
}

uint16_t CMemParser::ReadUINT2()
{
    if (!Fits(2))
    {
        mOverrun = 1;
        return 0;
    }
    return ReadRaw<uint16_t>(mPos);
}

uint32_t CMemParser::ReadUINT4()
{
    if (!Fits(4))
    {
        mOverrun = 1;
        return 0;
    }
    return ReadRaw<uint32_t>(mPos);
}

double CMemParser::ReadFixed()
{
    if (!Fits(4))
    {
        mOverrun = 1;
        return 0.0;
    }
    // The value is signed with 16 fraction bits: raw 0x00018000 is 98304, and 98304 / 65536 gives
    // 1.5.
    return static_cast<double>(ReadRaw<int32_t>(mPos)) / 65536.0;
}

double CMemParser::ReadFloat()
{
    if (!Fits(4))
    {
        mOverrun = 1;
        return 0.0;
    }
    return static_cast<double>(ReadRaw<float>(mPos));
}

double CMemParser::ReadDouble()
{
    if (!Fits(8))
    {
        mOverrun = 1;
        return 0.0;
    }
    return ReadRaw<double>(mPos);
}

void CMemParser::SkipPastTerminator(int unitSize)
{
    while (Fits(unitSize))
    {
        bool zero = true;
        // A unit counts as the terminator only when all of its bytes are zero, so a two-byte
        // character with one zero byte does not end the skip.
        for (int k = 0; k < unitSize; ++k)
            zero = zero && mPos[k] == 0;
        mPos += unitSize;
        if (zero)
            return;
    }
    mOverrun = 1;
    mPos = mEnd;
}

void CMemParser::ReadString(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    int copied = 0;
    // With size 4, "abcdef" yields "abc", and the skip below then passes "def" and its terminator,
    // seven bytes in all.
    while (copied < size - 1)
    {
        if (Fits(1) && *mPos == 0)
            break;
        // A character needs room for itself and a terminator after it.
        if (!Fits(2))
        {
            mOverrun = 1;
            buffer[copied] = 0;
            return;
        }
        buffer[copied++] = static_cast<char>(*mPos++);
    }
    buffer[copied] = 0;
    // Skip the rest of a string that was cut, so the next read starts after its terminator.
    SkipPastTerminator(1);
}

void CMemParser::ReadAsciiString(QString& text)
{
    char buffer[1024];
    ReadString(buffer, sizeof(buffer));
    text = QString::fromUtf8(buffer);
}

void CMemParser::ReadUnicodeString(QString& text)
{
    text.clear();
    // Stops at 1023 units, the same limit ReadAsciiString gets from its buffer; a longer string is
    // cut and its rest skipped.
    while (text.size() < 1023)
    {
        if (!Fits(2))
        {
            mOverrun = 1;
            return;
        }
        const uint16_t unit = ReadRaw<uint16_t>(mPos);
        if (unit == 0)
            return;
        text += QChar(unit);
    }
    SkipPastTerminator(2);
}

void CMemParser::ReadBuffer(char* buffer, int n)
{
    if (n <= 0)
        return;
    // The copy is all or nothing: on failure neither the buffer nor the cursor changes.
    if (buffer == nullptr || !Fits(n))
    {
        mOverrun = 1;
        return;
    }
    std::memcpy(buffer, mPos, static_cast<size_t>(n));
    mPos += n;
}
