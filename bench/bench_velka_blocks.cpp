// One second of 16-bit analog blocks of the larger universal interface, two sources at 1 MS/s, streamed
// by the simulated device through the real driver's sample queue and converted by the data poll into two
// sensors; beside a plain loop converting the same words into volts and handing each sensor its values in
// one call. The queue holds less than a second, so the second arrives in batches, each read by one poll
// (the batches are queued outside the timed part); the longest poll is reported against its budget. Both
// sides' sensors must take the same samples.
#include "BenchMain.h"
#include "BenchPair.h"
#include "DatasheetManager.h"
#include "FakeVelkaDevice.h"
#include "KavriInterfaceChannel.h"
#include "KavriSensor.h"
#include "SourcePath.h"
#include "VelkaDriver.h"
#include "VelkaInterface.h"

#include <QDomDocument>
#include <QFile>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kSources = 2;
constexpr int kSamplesPerSource = 1000000;
constexpr int kSamplesPerBlock = 8000;
// 1000000 / 8000 gives 125 blocks without a remainder; a block size that does not divide the
// samples would leave the end of the second unsent.
constexpr int kBlocks = kSamplesPerSource / kSamplesPerBlock;
// 8000 samples * 2 sources * 2 bytes = 32000, which has to fit the 16 bits the block header has
// for the length.
constexpr int kPayloadBytes = kSamplesPerBlock * kSources * 2;
// Blocks per batch: the most the driver's queue takes below its overflow mark.
constexpr int kBlocksPerBatch = int(VelkaDriver::kOverflowLimit / (kPayloadBytes + 4));
// Indexes into the interface's channels. Their order is the source order: entry k goes with word k
// of each interleaved pair, offset k and baseline sensor k.
constexpr int kChannels[kSources] = {8, 9};
constexpr double kPeriod = 0.000001;

// A record is 8 bytes, one double, because the plain loop hands its volts to ProcessData as raw
// doubles.
const char* const kBenchSensor = R"(<Sensor ID="5091" Tag="BenchVolts" Name="BenchVolts" DefaultRate="1000Hz"
    MaxRate="1000000Hz"><Measurement ID="1" Name="Raw" Type="RawDigital" DataSize="8" Visible="1"/></Sensor>)";

// Installs the shipped catalogue with the benchmark's sensor added. On false the manager's
// document has not been touched, and the benchmark reports the failure in its comparison.
bool UseCatalogue()
{
    QFile file(KavriTest::SourcePath("Resources/Sensors/datasheets.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    // The sensor goes in just ahead of the closing tag, so it becomes a child of the sensor list
    // and GetDatasheet can find it by its ID.
    text.replace("</Sensors>", QByteArray(kBenchSensor) + "</Sensors>");
    QDomDocument doc;
    if (!doc.setContent(text))
        return false;
    DatasheetManager::instance()->SetDocument(doc);
    DatasheetManager::instance()->SummarizeSensors();
    return true;
}

std::unique_ptr<KavriSensor> BuildSensor()
{
    QDomElement element;
    DatasheetManager::instance()->GetDatasheet(5091, element);
    auto sensor = std::make_unique<KavriSensor>(nullptr);
    sensor->BuildFromDatasheet(element);
    sensor->SetStoredSamplePeriods(kPeriod);
    return sensor;
}

// Interleaved words of the two sources, a slow ramp and its mirror.
std::vector<uint16_t> Words()
{
    std::vector<uint16_t> words(size_t(kSamplesPerSource) * kSources);
    for (int j = 0; j < kSamplesPerSource; ++j)
    {
        // Both words stay within 0 to 16383 and add up to 16383, so swapped sources would show as
        // different values: sample 16384 gives 0 and 16383.
        words[size_t(j) * kSources] = uint16_t(j % 16384);
        words[size_t(j) * kSources + 1] = uint16_t(16383 - j % 16384);
    }
    return words;
}

QByteArray Block(const std::vector<uint16_t>& words, int block)
{
    QByteArray bytes;
    bytes.reserve(kPayloadBytes + 4);
    // The payload length, 32000 or 0x7D00, takes the upper 16 bits, and the loop below sends the
    // header low byte first, like the sample words.
    const uint32_t header = VelkaInterface::kBlockSync | 4u << 8 | uint32_t(kPayloadBytes) << 16;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((header >> (8 * i)) & 0xFF));
    // A block covers 16000 words: block 1 starts at word 16000, and block 124 ends at word
    // 2000000, the end of the vector.
    const size_t first = size_t(block) * kSamplesPerBlock * kSources;
    for (size_t i = first; i < first + size_t(kSamplesPerBlock) * kSources; ++i)
        bytes.append(char(words[i] & 0xFF)).append(char(words[i] >> 8));
    return bytes;
}

void BM_VelkaBlocks(benchmark::State& state)
{
    const bool catalogue = UseCatalogue();
    KavriTest::FakeVelkaDevice device;
    VelkaInterface iface(nullptr, static_cast<ZData::InterfaceType::Enum>(VelkaInterface::kLargerType));
    iface.SetUsbDriver(device.Driver());
    std::vector<std::unique_ptr<KavriSensor>> baseline;
    for (int channel : kChannels)
    {
        iface.GetChannels()[size_t(channel)]->SetSensor(BuildSensor().release());
        baseline.push_back(BuildSensor());
        baseline.back()->StartSampling();
    }
    // Called once both sensors are in their channels and before sampling is prepared, so the
    // interface works from the final set.
    iface.OnSensorAddedOrRemoved();
    const bool prepared = iface.PreStartSampling() && iface.StartSampling(0);
    VelkaDriver* driver = iface.GetVelkaDriver();
    driver->SetPollPeriodMs(1);

    const std::vector<uint16_t> words = Words();
    std::vector<QByteArray> blocks;
    for (int b = 0; b < kBlocks; ++b)
        blocks.push_back(Block(words, b));
    // Allocated once and reused for both sources, which keeps the allocation out of the plain
    // loop's time.
    std::vector<double> volts(kSamplesPerSource);

    double longestPoll = 0.0;
    ReportPair(
        state, {"poll", "plain_loop"},
        [&]
        {
            double seconds = 0.0;
            // The last batch may be short: with ten blocks to a batch, 125 blocks would make
            // twelve full batches and one of five.
            for (int b = 0; b < kBlocks; b += kBlocksPerBatch)
            {
                const int end = std::min(kBlocks, b + kBlocksPerBatch);
                long bytes = 0;
                for (int i = b; i < end; ++i)
                {
                    device.Device().QueueBulkIn(blocks[size_t(i)]);
                    bytes += blocks[size_t(i)].size();
                }
                // Waits until the whole batch, headers included, is in the driver's queue, since a
                // poll made earlier would find only part of it. This counts on the previous poll
                // having emptied the queue. A read error ends the wait, which could otherwise last
                // forever.
                while (driver->GetQueuedCount() < bytes && !driver->HasReadError())
                    QThread::yieldCurrentThread();
                const double poll = SecondsOf([&] { iface.PollForData(); });
                // Kept outside the lambda, so it is the maximum over all rounds, while the
                // returned time is the sum of one round's polls.
                longestPoll = std::max(longestPoll, poll);
                seconds += poll;
            }
            return seconds;
        },
        [&]
        {
            return SecondsOf(
                [&]
                {
                    for (int k = 0; k < kSources; ++k)
                    {
                        // The plain loop uses the interface's own offset for the source. Before
                        // the offset, word 0 is 10 V, word 8192 is 0 V and word 16383 is about
                        // -9.9988 V.
                        const double offset = iface.GetAdcOffset(k);
                        for (int j = 0; j < kSamplesPerSource; ++j)
                            volts[size_t(j)] =
                                10.0 - 20.0 * words[size_t(j) * kSources + size_t(k)] / 16384.0 - offset;
                        baseline[size_t(k)]->ProcessData(reinterpret_cast<unsigned char*>(volts.data()),
                                                         int(volts.size() * sizeof(double)), false);
                    }
                });
        },
        [&]
        {
            // A missing catalogue and a refused start share one message; without either, the
            // sample counts would mean nothing.
            if (!catalogue || !prepared)
                return std::string("the interface did not start sampling");
            for (int k = 0; k < kSources; ++k)
            {
                std::string differs = UnlessClose(
                    "the samples of source " + std::to_string(k),
                    double(iface.GetChannels()[size_t(kChannels[k])]->GetKavriSensor()->GetSampleCount()),
                    double(baseline[size_t(k)]->GetSampleCount()), 0.0);
                if (!differs.empty())
                    return differs;
            }
            return std::string();
        });
    state.counters["sources"] = double(iface.AnalogSources().size());
    ReportBudget(state, "longest_poll", 1e3 * longestPoll, VelkaInterface::kPollBudgetMs, "ms");
    // Sampling stops while the driver is still attached; the driver is then detached before iface
    // and the device are destroyed.
    iface.StopSampling();
    iface.SetUsbDriver(nullptr);
}
BENCHMARK(BM_VelkaBlocks)->Unit(benchmark::kMillisecond)->Iterations(8);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
