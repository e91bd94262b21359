#include "FuzzTarget.h"

#include "DigitalEventDetector.h"
#include "KavriInterfaceChannel.h"

namespace
{
constexpr int kGates = 3;
constexpr int kEventBytes = 3;
} // namespace

// A timer test from a catalogue, a device or a document, then a stream of digital events. The text runs
// to the first NUL byte (UTF-8); each following three bytes are one event: its kind, its gate (one of
// three, or none) and the time step.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    size_t textSize = 0;
    const QString text = KavriFuzz::TextBeforeNul(data, size, textSize);

    KavriInterfaceChannel gates[kGates];
    for (int i = 0; i < kGates; ++i)
        gates[i].SetChannelID(i);

    DigitalEventDetector detector;
    detector.SetTests(text);
    detector.ResolveChannels(true);
    detector.UpdateInterfaceChannel(0, &gates[0]);
    detector.UpdateInterfaceChannel(1, &gates[1]);
    detector.Restart();

    double time = 0.0;
    for (size_t i = textSize + 1; i + kEventBytes <= size; i += kEventBytes)
    {
        DigitalEventRecord event;
        event.kind = data[i];
        event.channel = data[i + 1] % (kGates + 1) < kGates ? &gates[data[i + 1] % (kGates + 1)] : nullptr;
        time += data[i + 2] / 100.0;
        event.time = time;
        event.value = data[i + 2];
        detector.TestEvent(event);
        detector.GetEventTime();
    }
    int kind = 0;
    Vorlan::IInterfaceChannel* channel = nullptr;
    for (int i = 0; detector.GetTest(i, kind, channel); ++i)
        if (channel != nullptr && channel != &gates[0] && channel != &gates[1] && channel != &gates[2])
            KavriFuzz::Fail("a test bound to a channel it was never given");
    return 0;
}
