// Adapter bytes as a real interface hands them on: byte 0 picks the adapter, byte 1 what sits on its
// inputs (bits 0-3 a counter on that input, bit 7 a time-stamp sensor on the first input), the rest is
// the adapter's stream, fed in one piece and then again in three-byte steps.
#include "FuzzTarget.h"

#include "DatasheetManager.h"
#include "KavriSensor.h"
#include "FuzzCatalogue.h"
#include "VantixDigitalInterface.h"

#include <climits>
#include <memory>

namespace
{
constexpr int kAdapters[] = {1128, 1129, 266, 2055};
constexpr int kCounter = 21030;
constexpr int kTimeStampSensor = 21130;
constexpr int kInputs = 4;
constexpr int kStep = 3;

KavriSensor* Build(int sensorID)
{
    QDomElement element;
    if (!DatasheetManager::instance()->GetDatasheet(sensorID, element))
        KavriFuzz::Fail("a catalogue sensor is missing");
    auto* sensor = new KavriSensor(nullptr);
    sensor->BuildFromDatasheet(element);
    return sensor;
}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size < 2 || size > INT_MAX)
        return 0;
    KavriFuzz::EnsureApplication();
    static const bool loaded = (KavriFuzz::LoadShippedCatalogue(), true);
    (void)loaded;
    const int adapterID = kAdapters[data[0] % (sizeof(kAdapters) / sizeof(kAdapters[0]))];
    const std::unique_ptr<KavriSensor> adapter(Build(adapterID));
    VantixDigitalInterface host{nullptr};
    if (!host.AddAdapter(adapter.get(), 0))
        KavriFuzz::Fail("an adapter is refused");
    const auto& channels = host.GetChannels();
    for (int j = 0; j < kInputs && j < static_cast<int>(channels.size()); ++j)
    {
        if (j == 0 && (data[1] & 0x80) != 0)
            channels[0]->SetSensor(Build(kTimeStampSensor));
        else if ((data[1] & (1 << j)) != 0)
            channels[static_cast<size_t>(j)]->SetSensor(Build(kCounter));
    }
    host.PreStartSampling();
    const unsigned char* stream = data + 2;
    const int length = static_cast<int>(size - 2);
    host.ProcessData(adapter.get(), stream, length, false);
    host.PreStartSampling();
    for (int at = 0; at < length; at += kStep)
        host.ProcessData(adapter.get(), stream + at, std::min(kStep, length - at), false);
    return 0;
}
