#pragma once

// What one sound packet from the link carries, read from its payload (lingo, command, and for data
// from the device the transaction, the session and the tunnel record).
struct SkyhopTunnelRecord
{
    enum Kind
    {
        Ignored,      // command 0x38
        StreamData,   // samples sent unasked
        Reply,        // the answer to a request
        BadSignature, // a tunnel record without the signature
        UnexpectedCommand,
        Malformed // too short, or data running past the packet
    };

    static constexpr int kStreamFlag = 0x40;
    static constexpr int kExtraWordsMask = 0x07;
    static constexpr int kStreamRequestCode = 8;

    Kind kind = Malformed;
    int command = 0;
    int requestCode = 0;
    const unsigned char* data = nullptr; // points into the payload
    int length = 0;

    // Reads the payload of a packet; the record's data stays within the payload.
    static SkyhopTunnelRecord Parse(const unsigned char* payload, int size);
};
