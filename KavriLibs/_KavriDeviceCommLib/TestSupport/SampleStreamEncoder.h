#pragma once
#include <QByteArray>
#include <QVector>

#include <cstdint>
#include <vector>

namespace KavriTest
{
// The sensor's side of the sample stream: 16-bit samples as raw bytes or as the compressed stream
// of differences, cut into numbered packets.
class SampleStreamEncoder
{
public:
    explicit SampleStreamEncoder(bool compressed, int shift = 0) : mCompressed(compressed), mShift(shift) {}

    // Continues the stream from the samples encoded before.
    QByteArray Encode(const std::vector<int16_t>& samples);
    // Packets of at most `payloadSize` stream bytes after a header byte numbered from `firstSequence`.
    static QVector<QByteArray> Packetize(const QByteArray& stream, int payloadSize, int firstSequence = 0);

private:
    void Difference(int32_t delta, QByteArray& out) const;

    bool mCompressed;
    int mShift;
    int32_t mPrevious = 0;
};
} // namespace KavriTest
