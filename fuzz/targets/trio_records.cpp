// The smaller older serial interface's record decoder on device bytes: byte 0 picks the sensors (bits
// 0-2 an analog sensor on channels 0-2, bit 3 a counter on input 0, bit 4 one on input 1, bit 5 one
// sensor counting on both inputs, bit 6 a motion sensor), byte 1 their gain index; the rest is the
// record stream, decoded in one piece and again arriving in pieces of byte 1's low nibble plus one.
#include "FuzzTarget.h"

#include "FuzzCatalogue.h"
#include "KavriSensor.h"
#include "TrioInterface.h"

#include <climits>
#include <memory>
#include <vector>

namespace
{
constexpr size_t kHead = 2;

// Build picks sensors by their position here, so the order matters: 0 is Volts, 1 Count, 2 Turns
// and 3 Motion.
const char* const kTrioSensors = R"(<Sensors>
  <Sensor ID="5101" Tag="Volts" DefaultRate="1000Hz">
    <Measurement ID="1" Name="Raw" Type="RawDigital" DataSize="8" Visible="1"/></Sensor>
  <Sensor ID="5102" Tag="Count" DefaultRate="1000Hz" IsDigitalCounter="1">
    <Measurement ID="1" Name="Raw" Type="RawDigital" DataSize="2" Visible="1"/></Sensor>
  <Sensor ID="5103" Tag="Turns" DefaultRate="1000Hz" IsDigitalCounter="1">
    <Measurement ID="1" Name="Raw" Type="RawDigital" DataSize="4" Visible="1"/></Sensor>
  <Sensor ID="1130" Tag="Motion" DefaultRate="20Hz">
    <Measurement ID="1" Name="Raw" Type="RawDigital" DataSize="4" Visible="1"/></Sensor>
</Sensors>)";

std::unique_ptr<KavriSensor> Build(QDomDocument& doc, int index)
{
    QDomElement element = doc.elementsByTagName(QStringLiteral("Sensor")).at(index).toElement();
    auto sensor = std::make_unique<KavriSensor>(nullptr);
    sensor->BuildFromDatasheet(element);
    // Each sensor gets the same period, including Motion, whose DefaultRate differs from the
    // others.
    sensor->SetStoredSamplePeriods(0.001);
    return sensor;
}

// Runs one pass with its own interface and sensors, so the two passes over an input share no
// decoder state. The step is the largest number of bytes handed over at once.
void Decode(const uint8_t* data, size_t size, int step)
{
    TrioInterface iface{nullptr};
    const auto& channels = iface.GetChannels();
    QDomDocument doc;
    doc.setContent(QByteArray(kTrioSensors));
    // Owns the sensors, while the channels get plain pointers to them.
    std::vector<std::unique_ptr<KavriSensor>> sensors;
    auto place = [&](int channel, KavriSensor* sensor)
    {
        if (channel < static_cast<int>(channels.size()))
            channels[static_cast<size_t>(channel)]->SetSensor(sensor);
    };
    for (int channel = 0; channel < TrioInterface::kAnalogChannels; ++channel)
        if ((data[0] & (1 << channel)) != 0)
        {
            sensors.push_back(Build(doc, 0));
            // The high nibble is the gain and the low nibble sets the piece size: 0x73 gives gain
            // code 7 and pieces of 4 bytes.
            sensors.back()->SetGainCode(data[1] >> 4);
            place(channel, sensors.back().get());
        }
    // A sensor that takes both inputs wins over single counters, and bit 5 wins over bit 6. With
    // 0x78, bits 3 to 6 are all set and one Turns sensor is placed on both digital channels.
    if ((data[0] & 0x20) != 0 || (data[0] & 0x40) != 0)
    {
        sensors.push_back(Build(doc, (data[0] & 0x20) != 0 ? 2 : 3));
        place(TrioInterface::kFirstDigitalChannel, sensors.back().get());
        place(TrioInterface::kFirstDigitalChannel + 1, sensors.back().get());
    }
    else
        for (int input = 0; input < TrioInterface::kDigitalInputs; ++input)
            if ((data[0] & (8 << input)) != 0)
            {
                sensors.push_back(Build(doc, 1));
                place(TrioInterface::kFirstDigitalChannel + input, sensors.back().get());
            }
    for (const auto& sensor : sensors)
        sensor->StartSampling();
    // Comes after the sensors are placed and started, and before the entry counts are checked and
    // bytes accepted.
    iface.PrepareSampleState();
    if (iface.AnalogEntryCount() + iface.CounterEntryCount() > TrioInterface::kMaxEntries)
        KavriFuzz::Fail("more entries than the device has inputs");

    const uint8_t* stream = data + kHead;
    const size_t length = size - kHead;
    for (size_t at = 0; at < length; at += static_cast<size_t>(step))
    {
        // The last piece is cut to what remains: 10 bytes in steps of 4 arrive as 4, 4 and 2.
        const int piece = static_cast<int>(std::min<size_t>(static_cast<size_t>(step), length - at));
        iface.AcceptBytes(stream + at, piece);
        if (iface.BufferedCount() > TrioInterface::kIntakeSize)
            KavriFuzz::Fail("intake count outside the buffer");
    }
    // The sensors are declared after the interface and so destroyed before it; detaching them
    // keeps the channels from holding dangling pointers during the interface's teardown.
    for (const auto& channel : channels)
        channel->SetSensor(nullptr);
}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    // Both head bytes must exist, or the stream length, size - kHead, would wrap around.
    if (size < kHead || size > INT_MAX)
        return 0;
    KavriFuzz::EnsureApplication();
    static const bool loaded = (KavriFuzz::LoadShippedCatalogue(), true);
    (void)loaded;
    // This step is so large that inputs up to about 1 GiB arrive in one piece; the second pass
    // uses steps of 1 to 16 bytes.
    Decode(data, size, INT_MAX / 2);
    Decode(data, size, (data[1] & 0x0F) + 1);
    return 0;
}
