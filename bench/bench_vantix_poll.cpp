// One data poll of a four-port digital-sensor interface, 4096 queued bytes on every port, through the
// real driver's port queues into catalogue sensors (2-byte records under a two-point calibration),
// beside the same sensors' ProcessData on the same bytes; every port's sensor must take as many samples as
// its baseline. The stream is queued outside the timed part; the poll's own allocations are counted.
#include "BenchMain.h"
#include "BenchPair.h"
#include "CountingAllocator.h"
#include "DatasheetManager.h"
#include "DeviceTestIDs.h"
#include "FakeUsbBus.h"
#include "FakeVantixDevice.h"
#include "KavriSensor.h"
#include "LibUsbDriverMgr.h"
#include "RecordingUsbHandler.h"
#include "UsbDeviceIDs.h"
#include "VantixDriver.h"
#include "VantixInterface.h"

#include <QDomDocument>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// The port count is also the channel count of the catalogue's interface: port n uses the channel
// at index n.
constexpr int kPorts = 4;
// One round offers each port as many bytes as the interface's poll buffer size; with 2-byte
// records, 4096 bytes make 2048 samples.
constexpr int kBytesPerPort = VantixInterface::kPollBufferSize;
constexpr int kProduct = 3;

// Interface ID 5 is the type the interface is built with below, and 5100 is the sensor that
// BuildSensor looks up, so these numbers must change together. Measurement 1 takes measurement 0
// as its input; its parameters are the two calibration points, raw 0 giving -1 and raw 65535
// giving 1.
const char* const kCatalogue = R"(<Datasheets><Interfaces>
  <Interface ID="5" NameTag="Roamex">
    <Channel ID="0" NameTag="ChannelPort" Ordinal="1" Type="Vantix" PlugDetect="1"/>
    <Channel ID="1" NameTag="ChannelPort" Ordinal="2" Type="Vantix" PlugDetect="1"/>
    <Channel ID="2" NameTag="ChannelPort" Ordinal="3" Type="Vantix" PlugDetect="1"/>
    <Channel ID="3" NameTag="ChannelPort" Ordinal="4" Type="Vantix" PlugDetect="1"/>
  </Interface>
</Interfaces><Sensors>
  <Sensor ID="5100" Name="Bench" DefaultRate="1000Hz" MaxRate="1000Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="1" Name="Value" Type="UserCal" Inputs="0" Params="0,-1,65535,1" CalFlags="1,1,0,0" Visible="1"/>
  </Sensor>
</Sensors></Datasheets>)";

// Each call builds a separate sensor from the same datasheet, so the interface's sensors and the
// baseline's start out alike. The installed catalogue must already hold sensor 5100. The period of
// 0.001 s matches the datasheet's 1000 Hz.
std::unique_ptr<KavriSensor> BuildSensor()
{
    QDomElement element;
    DatasheetManager::instance()->GetDatasheet(5100, element);
    auto sensor = std::make_unique<KavriSensor>(nullptr);
    sensor->BuildFromDatasheet(element);
    sensor->SetStoredSamplePeriods(0.001);
    return sensor;
}

// Fills one port's bytes from a linear congruential generator seeded with 12345 plus the port, so
// the ports differ while repeated runs see the same data. The top eight bits are taken because the
// low bits of such a generator repeat after short periods.
std::vector<unsigned char> PortBytes(int port)
{
    std::vector<unsigned char> bytes(kBytesPerPort);
    uint32_t state = 12345u + uint32_t(port);
    for (unsigned char& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

void BM_VantixPoll(benchmark::State& state)
{
    QDomDocument doc;
    doc.setContent(QString::fromUtf8(kCatalogue));
    DatasheetManager::instance()->SetDocument(doc);
    DatasheetManager::instance()->SummarizeSensors();

    KavriTest::FakeUsbBus bus;
    UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
    LibUsbDriverMgr manager(bus.CreateBackend());
    KavriTest::RecordingUsbHandler handler;
    KavriTest::FakeVantixDevice device(bus, kProduct, kPorts);
    // The simulated device is already on the bus when the manager looks for devices, so that the
    // handler has a driver to give to the interface below.
    manager.SetRescanBudget(1);
    manager.CheckDevices(&handler);
    VantixInterface::SetDriverFactory([] { return std::make_unique<VantixDriver>(false); });

    VantixInterface iface(nullptr, static_cast<ZData::InterfaceType::Enum>(5));
    iface.SetUsbDriver(handler.LastAdded());
    std::vector<std::unique_ptr<KavriSensor>> baseline;
    std::vector<std::vector<unsigned char>> bytes;
    std::vector<unsigned char> stream;
    for (int port = 0; port < kPorts; ++port)
    {
        KavriInterfaceChannel* channel = iface.GetChannels()[size_t(port)];
        // After release() the sensor is no longer this function's to delete. Its twin for the
        // baseline stays owned by the vector and is started by hand, as no interface does it.
        channel->SetSensor(BuildSensor().release());
        channel->SetSensorDetected(true);
        baseline.push_back(BuildSensor());
        baseline.back()->StartSampling();
        bytes.push_back(PortBytes(port));
        // The length goes low byte first: 4096 is 0x1000, so the last two header bytes are 0x00
        // and 0x10. Four ports make a stream of 4 * (4 + 4096) = 16400 bytes.
        const unsigned char header[] = {0xC3, static_cast<unsigned char>(port), kBytesPerPort & 0xFF,
                                        kBytesPerPort >> 8};
        stream.insert(stream.end(), std::begin(header), std::end(header));
        stream.insert(stream.end(), bytes.back().begin(), bytes.back().end());
    }
    // A failed start does not stop the run here; the comparison below reports it in place of the
    // sample counts.
    const bool prepared = iface.PreStartSampling() && iface.StartSampling(VantixInterface::kStartAtOnce);
    VantixDriver* driver = iface.GetVantixDriver();

    long long pollAllocations = 0;
    long long polls = 0;
    ReportPair(
        state, {"poll", "process_data", {}, "us", 1e6},
        [&]
        {
            driver->QueueMultichannelData(stream.data(), long(stream.size()));
            // Read after the queueing, so that the driver's copying of the stream is not counted
            // as the poll's.
            const long long before = KavriTest::AllocationCount();
            const double seconds = SecondsOf([&] { iface.PollForData(); });
            pollAllocations += KavriTest::AllocationCount() - before;
            ++polls;
            return seconds;
        },
        [&]
        {
            return SecondsOf(
                [&]
                {
                    for (int port = 0; port < kPorts; ++port)
                        baseline[size_t(port)]->ProcessData(bytes[size_t(port)].data(), kBytesPerPort, false);
                });
        },
        [&]
        {
            if (!prepared)
                return std::string("the interface did not start sampling");
            for (int port = 0; port < kPorts; ++port)
            {
                // Neither side clears its sensors between rounds, so these are running totals,
                // equal only if both sides have run equally often.
                std::string differs =
                    UnlessClose("the samples of port " + std::to_string(port),
                                double(iface.GetChannels()[size_t(port)]->GetKavriSensor()->GetSampleCount()),
                                double(baseline[size_t(port)]->GetSampleCount()), 0.0);
                if (!differs.empty())
                    return differs;
            }
            return std::string();
        });
    state.counters["record_length"] = baseline[0]->GetRecordLength();
    state.counters["samples"] = iface.GetChannels()[0]->GetKavriSensor()->GetSampleCount();
    state.counters["allocations_per_poll"] = polls > 0 ? double(pollAllocations) / double(polls) : -1.0;
    // Detached while the device and the manager still exist. The factory is set through a static
    // call and would otherwise stay in place after this function.
    iface.SetUsbDriver(nullptr);
    VantixInterface::SetDriverFactory(nullptr);
}
BENCHMARK(BM_VantixPoll)->Unit(benchmark::kMicrosecond)->Iterations(2000);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
