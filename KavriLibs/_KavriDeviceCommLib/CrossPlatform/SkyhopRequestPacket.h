#pragma once
#include <cstdint>

// Builds the packet that carries one USB vendor request over the wireless link.
class SkyhopRequestPacket
{
public:
    static constexpr unsigned char kSync = 0x55;
    static constexpr unsigned char kCommandFromHost = 0x43;
    static constexpr unsigned char kCommandFromDevice = 0x42;
    static constexpr unsigned char kCommandIgnored = 0x38;
    static constexpr unsigned char kSignature[3] = {0xAF, 0x78, 0xE6};
    static constexpr int kSession = 1;
    static constexpr int kRequestTypeOut = 0x42;
    static constexpr int kRequestTypeIn = 0x80;
    static constexpr int kToggleBit = 0x10;
    static constexpr int kInLength = 19; // the L of an IN request; an OUT request adds its data
    static constexpr int kMaxData = 8192;
    static constexpr int kMaxPacket = 8292;

    // Writes the packet into `out` (room for kMaxPacket bytes) and answers its size, or 0 when the
    // data is longer than kMaxData.
    static int Build(bool in, int request, int value, int index, const void* data, int length,
                     uint16_t transaction, bool toggle, unsigned char* out);
};
