#pragma once

#include <cstdint>

// Reads and writes of device words in each byte order, so every device file names its order.
inline uint16_t BigEndianU16At(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t BigEndianU32At(const unsigned char* p)
{
    return static_cast<uint32_t>(BigEndianU16At(p)) << 16 | BigEndianU16At(p + 2);
}

inline uint16_t LittleEndianU16At(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t LittleEndianU32At(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void PutU16(unsigned char* at, int value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}
