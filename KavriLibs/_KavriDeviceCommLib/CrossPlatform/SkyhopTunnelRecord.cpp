/*
 * Sorts a packet's payload into a kind and, for device data, locates the bytes inside it without
 * copying. The result is usable only while the payload buffer keeps its contents.
 */
#include "SkyhopTunnelRecord.h"

#include "SkyhopRequestPacket.h"

#include <cstring>

SkyhopTunnelRecord SkyhopTunnelRecord::Parse(const unsigned char* payload, int size)
{
    // The kind starts as Malformed, so each early return for a short payload reports that.
    SkyhopTunnelRecord record;
    if (payload == nullptr || size < 2)
        return record;
    record.command = payload[1];
    if (record.command == SkyhopRequestPacket::kCommandIgnored)
    {
        record.kind = Ignored;
        return record;
    }
    if (record.command != SkyhopRequestPacket::kCommandFromDevice)
    {
        record.kind = UnexpectedCommand;
        return record;
    }
    // Lingo, command, transaction (2) and session (2) come before the tunnel record.
    const unsigned char* tunnel = payload + 6;
    // Payloads of 2 to 5 bytes make this negative, and the next test turns them away.
    const int tunnelSize = size - 6;
    if (tunnelSize < 3)
        return record;
    if (std::memcmp(tunnel, SkyhopRequestPacket::kSignature, 3) != 0)
    {
        record.kind = BadSignature;
        return record;
    }
    if (tunnelSize < 8)
        return record;
    const int flags = tunnel[3];
    record.requestCode = tunnel[4];
    const int length = tunnel[5] | (tunnel[6] << 8);
    // The low three flag bits count extra 16-bit words before the data: flags 0x42 give 8 + 2 * 2
    // = 12.
    const int dataStart = 8 + 2 * (flags & kExtraWordsMask);
    if (dataStart + length > tunnelSize)
        return record;
    record.data = tunnel + dataStart;
    record.length = length;
    record.kind = (flags & kStreamFlag) != 0 ? StreamData : Reply;
    return record;
}
