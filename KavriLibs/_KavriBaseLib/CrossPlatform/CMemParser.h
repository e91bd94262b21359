#pragma once
#include <QString>
#include <cstdint>

// Reads host-order (little-endian) values and strings from a memory block. A read that does not fit
// sets mOverrun, which callers test after a series of reads.
class CMemParser
{
public:
    CMemParser(const void* data, long length);

    int8_t ReadUINT1();
    uint16_t ReadUINT2();
    uint32_t ReadUINT4();
    double ReadFixed();
    double ReadFloat();
    double ReadDouble();

    // Copies a zero-terminated string (at most size - 1 characters) and a terminator into buffer, and
    // moves past the whole string and its terminator even when it had to be cut.
    void ReadString(char* buffer, int size);
    void ReadAsciiString(QString& text);
    void ReadUnicodeString(QString& text);
    void ReadBuffer(char* buffer, int n);

    long GetPosition() const { return static_cast<long>(mPos - mStart); }
    // The block itself, for checksums over what has been read.
    const unsigned char* GetStart() const { return mStart; }
    long GetRemaining() const { return static_cast<long>(mEnd - mPos); }

private:
    bool Fits(long n) const { return n >= 0 && mEnd - mPos >= n; }
    // Moves past the next zero unit of unitSize bytes; sets mOverrun and moves to the end when none.
    void SkipPastTerminator(int unitSize);

    const unsigned char* mStart;
    const unsigned char* mPos;
    const unsigned char* mEnd;

public:
    long mOverrun;
};
