// The universal interface's data poll on device bytes: byte 0 picks the model (bit 0) and the number
// of analog sources (bits 1-3), the next bytes are the sources' channel numbers, the rest is the
// sample queue, read in one piece and again arriving in five-byte steps.
#include "FuzzTarget.h"

#include "FuzzCatalogue.h"
#include "KavriSensor.h"
#include "VelkaInterface.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kStep = 5;
// Bus ports, analog inputs, the generator pair, digital inputs and a mirror of either model.
constexpr int kSensorChannels[] = {0, 1, 2, 4, 5, 6, 8, 11, 23, 24, 45};

const char* const kVoltsSensor = R"(<Sensor ID="5090" Tag="Volts" DefaultRate="1000Hz" MaxRate="1000000Hz">
  <Measurement ID="1" Name="Raw" Type="RawDigital" DataSize="8" Visible="1"/></Sensor>)";

class FuzzQueue : public VelkaInterface::BlockSource
{
public:
    FuzzQueue(const unsigned char* data, long size) : mData(data), mSize(size) {}
    void Grow(long size) { mVisible = std::min(mSize, size); }
    long Available() override { return mVisible - mTaken; }
    bool Take(unsigned char* buffer, int length) override
    {
        if (length < 0 || length > Available())
            return false;
        std::memcpy(buffer, mData + mTaken, static_cast<size_t>(length));
        mTaken += length;
        return true;
    }
    bool HasOverflow() const override { return false; }
    bool HasReadError() const override { return false; }

private:
    const unsigned char* mData;
    long mSize;
    long mVisible = 0;
    long mTaken = 0;
};

void Poll(const uint8_t* data, size_t size, int step)
{
    const int type = (data[0] & 1) != 0 ? VelkaInterface::kSmallerType : VelkaInterface::kLargerType;
    VelkaInterface iface(nullptr, static_cast<ZData::InterfaceType::Enum>(type));
    iface.SetTickFunction([] { return uint64_t(0); });
    const auto& channels = iface.GetChannels();
    std::vector<std::unique_ptr<KavriSensor>> sensors;
    QDomDocument doc;
    doc.setContent(QByteArray(kVoltsSensor));
    for (int channel : kSensorChannels)
    {
        if (channel >= static_cast<int>(channels.size()))
            continue;
        QDomElement element = doc.documentElement();
        sensors.push_back(std::make_unique<KavriSensor>(nullptr));
        sensors.back()->BuildFromDatasheet(element);
        channels[static_cast<size_t>(channel)]->SetSensor(sensors.back().get());
        sensors.back()->StartSampling();
    }
    const size_t count = std::min<size_t>((data[0] >> 1) & 7, size - 1);
    std::vector<int8_t> sources(data + 1, data + 1 + count);
    iface.SetBlockSetup(sources, 0.00001, 0.0000025);

    const size_t head = 1 + count;
    FuzzQueue queue(data + head, static_cast<long>(size - head));
    for (long visible = step;; visible += step)
    {
        queue.Grow(visible);
        iface.ReadBlocks(queue);
        if (visible >= static_cast<long>(size - head))
            break;
    }
    for (const auto& channel : channels)
        channel->SetSensor(nullptr);
}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size < 1 || size > INT_MAX)
        return 0;
    KavriFuzz::EnsureApplication();
    static const bool loaded = (KavriFuzz::LoadShippedCatalogue(), true);
    (void)loaded;
    Poll(data, size, INT_MAX / 2);
    Poll(data, size, kStep);
    return 0;
}
