/*
 * Turns samples into a byte stream, either as 16-bit values with the low byte first or as
 * differences coded in as few bytes as they fit, and cuts a stream into packets. The last value is
 * carried over between calls to Encode, so one encoder serves one stream.
 */
#include "SampleStreamEncoder.h"

namespace KavriTest
{
namespace
{
bool Fits(int32_t value, int bits)
{
    // Range of a signed number of that width: 5 bits hold -16 to 15.
    return value >= -(1 << (bits - 1)) && value < (1 << (bits - 1));
}

void Extended(int kind, int32_t delta, int extensionBytes, QByteArray& out)
{
    const uint32_t bits = uint32_t(delta);
    // The first byte holds the kind and the low five bits, the next ones the higher bits: 100 with
    // kind 4 becomes 0x84 0x03.
    out.append(char((kind << 5) | (bits & 0x1F)));
    for (int i = 0; i < extensionBytes; ++i)
        out.append(char((bits >> (5 + 8 * i)) & 0xFF));
}
} // namespace

void SampleStreamEncoder::Difference(int32_t delta, QByteArray& out) const
{
    if (Fits(delta, 5))
        out.append(char(0xA0 | (uint32_t(delta) & 0x1F)));
    else if (Fits(delta, 13))
        Extended(4, delta, 1, out);
    else if (Fits(delta, 21))
        Extended(3, delta, 2, out);
    else if (Fits(delta, 29))
        Extended(2, delta, 3, out);
    else
        Extended(1, delta, 4, out);
}

QByteArray SampleStreamEncoder::Encode(const std::vector<int16_t>& samples)
{
    QByteArray out;
    if (!mCompressed)
    {
        for (int16_t sample : samples)
            out.append(char(uint16_t(sample) & 0xFF)).append(char(uint16_t(sample) >> 8));
        return out;
    }
    std::vector<int32_t> deltas;
    deltas.reserve(samples.size());
    for (int16_t sample : samples)
    {
        deltas.push_back((int32_t(sample) - mPrevious) >> mShift);
        // Follows the value a decoder rebuilds, so what the shift cuts off does not add up: with
        // shift 2, sample 7 leaves 4 here.
        mPrevious += deltas.back() << mShift;
    }
    for (size_t i = 0; i < deltas.size();)
    {
        size_t run = 0;
        while (i + run < deltas.size() && deltas[i + run] == 0 && run < 15)
            ++run;
        if (run >= 2)
        {
            out.append(char(run));
            i += run;
        }
        else if (i + 1 < deltas.size() && Fits(deltas[i], 3) && Fits(deltas[i + 1], 3))
        {
            // Two small differences share a byte: 1 and -1 give 0xCF.
            out.append(char(0xC0 | ((deltas[i] & 7) << 3) | (deltas[i + 1] & 7)));
            i += 2;
        }
        else
        {
            Difference(deltas[i], out);
            ++i;
        }
    }
    return out;
}

QVector<QByteArray> SampleStreamEncoder::Packetize(const QByteArray& stream, int payloadSize,
                                                   int firstSequence)
{
    QVector<QByteArray> packets;
    for (int at = 0, sequence = firstSequence; at < stream.size(); at += payloadSize, ++sequence)
    {
        QByteArray packet;
        packet.append(char(sequence & 0x1F));
        packet.append(stream.mid(at, payloadSize));
        packets.append(packet);
    }
    return packets;
}
} // namespace KavriTest
