// A wireless sensor's log memory as the device hands it over: blocks of a tag, a length and a payload.
#include "BLELogBlockReader.h"
#include "FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Touches every byte the reader hands on, so that a range outside the log shows under ASan.
class FuzzBlockHandler : public BLELogBlockReader::Handler
{
public:
    bool OnStartTime(uint64_t startMs) override { return Add(startMs); }
    bool OnTimeOffset(uint32_t offset) override { return Add(offset); }
    bool OnChannelPeriod(int channel, uint32_t period) override { return Add(uint64_t(channel) + period); }
    bool OnChannelData(int channel, int address, const unsigned char* data, int length) override
    {
        for (int i = 0; i < length; ++i)
            sum += data[i];
        return Add(uint64_t(channel + address));
    }

    uint64_t sum = 0;

private:
    bool Add(uint64_t value)
    {
        sum += value;
        return true;
    }
};
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    // An exact copy: a read past the log's last byte is a read past the block.
    std::vector<unsigned char> log(data, data + size);
    FuzzBlockHandler handler;
    const bool whole = BLELogBlockReader::Read(log.data(), int(log.size()), handler);
    return int((handler.sum & 1) + (whole ? 1 : 0));
}
