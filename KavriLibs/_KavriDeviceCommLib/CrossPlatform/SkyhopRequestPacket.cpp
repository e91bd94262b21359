/*
 * Lays out a vendor request as one link packet, working from the outer header inward and then
 * filling in three checksums. The outer length is big-endian while the request's own fields are
 * little-endian, and the long length form is used even for short packets.
 */
#include "SkyhopRequestPacket.h"

#include <cstring>

constexpr unsigned char SkyhopRequestPacket::kSignature[3];

int SkyhopRequestPacket::Build(bool in, int request, int value, int index, const void* data, int length,
                               uint16_t transaction, bool toggle, unsigned char* out)
{
    // An IN request carries no data, yet its length field still tells the device how much is
    // wanted.
    const int n = in ? 0 : length;
    if (n < 0 || n > kMaxData || (n > 0 && data == nullptr))
        return 0;
    // L counts from out[4] through the data check, so an IN request has L = 19 and takes 24 bytes
    // in all.
    const int L = kInLength + n;
    out[0] = kSync;
    out[1] = 0x00;
    out[2] = static_cast<unsigned char>(L >> 8);
    out[3] = static_cast<unsigned char>(L);
    out[4] = 0x00;
    out[5] = kCommandFromHost;
    out[6] = static_cast<unsigned char>(transaction >> 8);
    out[7] = static_cast<unsigned char>(transaction);
    out[8] = 0x00;
    out[9] = kSession;
    std::memcpy(out + 10, kSignature, 3);
    out[13] =
        static_cast<unsigned char>(kRequestTypeOut | (in ? kRequestTypeIn : 0) | (toggle ? kToggleBit : 0));
    out[14] = static_cast<unsigned char>(request);
    out[15] = static_cast<unsigned char>(length);
    out[16] = static_cast<unsigned char>(length >> 8);
    out[17] = static_cast<unsigned char>(value);
    out[18] = static_cast<unsigned char>(value >> 8);
    out[19] = static_cast<unsigned char>(index);
    out[20] = static_cast<unsigned char>(index >> 8);
    unsigned char headerCheck = 0;
    for (int i = 13; i <= 20; ++i)
        headerCheck += out[i];
    out[21] = headerCheck;
    unsigned char dataCheck = 0;
    if (n > 0)
    {
        std::memcpy(out + 22, data, size_t(n));
        for (int i = 0; i < n; ++i)
            dataCheck += out[22 + i];
    }
    out[22 + n] = dataCheck;
    unsigned char sum = 0;
    for (int i = 1; i <= L + 3; ++i)
        sum += out[i];
    // The negated sum brings the bytes after the sync to 0, the test SkyhopPacketCollector
    // applies; it must come last because it covers both inner checks.
    out[L + 4] = static_cast<unsigned char>(-sum);
    return L + 5;
}
