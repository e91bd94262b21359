// The record stream of the larger older interface: the first input byte picks the entry count of
// a sample record (above the limit too), the rest is the stream.
#include "FuzzTarget.h"

#include "QuartoRecordDecoder.h"

#include <algorithm>

namespace
{
class CheckingHandler : public QuartoRecordDecoder::Handler
{
public:
    // The limit is applied here as well, because Decode is given the raw count and its sample
    // records must still follow the clamped one.
    explicit CheckingHandler(int entries) : mEntries(std::min(entries, QuartoRecordDecoder::kMaxEntries)) {}
    void OnSample(const int16_t*, int count) override
    {
        if (count != mEntries)
            KavriFuzz::Fail("sample record with another entry count");
    }
    void OnEdge(int states, uint32_t) override
    {
        // Four inputs give one bit each, so 15 is the highest state value.
        if (states < 0 || states > 15)
            KavriFuzz::Fail("input states beyond four inputs");
    }
    void OnMotion(int input, uint16_t) override
    {
        if (input < 0 || input > 2)
            KavriFuzz::Fail("motion reading of an input without a motion sensor");
    }
    void OnOverflow() override { ++overflows; }
    int overflows = 0;

private:
    int mEntries;
};
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The low nibble gives 0 to 15 entries.
    const int entries = data[0] & 0x0F;
    const int length = static_cast<int>(std::min<size_t>(size - 1, 1 << 16));
    CheckingHandler handler(entries);
    const int used = QuartoRecordDecoder::Decode(data + 1, length, entries, handler);
    if (used < 0 || used > length)
        KavriFuzz::Fail("used more bytes than came");
    // An overflow may be reported once at most, and it must use up the whole stream.
    if (handler.overflows > 1 || (handler.overflows == 1 && used != length))
        KavriFuzz::Fail("bytes after an overflow were kept");
    // Leftover bytes are allowed only as the start of an unfinished record. The stream begins at
    // data[1], so data[1 + used] is the first leftover byte, and testing used < length first keeps
    // that index inside the input.
    if (used < length &&
        length - used >= QuartoRecordDecoder::RecordLength(
                             data[1 + used], std::min(entries, QuartoRecordDecoder::kMaxEntries)))
        KavriFuzz::Fail("a whole record was left for the next poll");
    return 0;
}
