// Raw records of a catalogue-built sensor (an internal 2-byte reader under a two-point calibration)
// through the sensor's data path in blocks of 50 to a NewData subscriber that sums the points, beside a
// plain loop applying the same calibration line to the same bytes into a buffer that the same subscriber
// sums; both sums must agree. 10^6 records, warm buffers that every iteration reuses.
#include "BenchMain.h"
#include "BenchPair.h"
#include "KavriSensor.h"

#include <QDomDocument>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr int kRecords = 1000000;
// Must divide kRecords evenly: both loops step by whole blocks (20,000 of them) and have no path
// for a shorter last one.
constexpr int kBlock = 50;
constexpr int kQueueSize = 16384;
// Used for the sensor's sample period and for the plain loop's times, so the two sums of times
// share one step; it matches the 1000Hz of the catalogue entry.
constexpr double kPeriod = 0.001;
// The calibration points (x1, y1, x2, y2) of the catalogue entry.
constexpr double kX1 = 0.0, kY1 = -1.0, kX2 = 65535.0, kY2 = 1.0;

// Params repeats kX1, kY1, kX2, kY2 as text. Change both together, or the plain loop applies
// another line than the sensor and the sums part.
const char* const kCatalogueEntry = R"(<Sensor ID="5100" Name="Bench" DefaultRate="1000Hz">
  <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="2" Internal="1"/>
  <Measurement ID="1" Name="Value" Type="UserCal" Inputs="0" Params="0,-1,65535,1" CalFlags="1,1,0,0" Visible="1"/>
</Sensor>)";

// Nothing resets the sums, so they grow over all rounds; the two sides compare equal only after
// the same number of passes.
struct PointSum : ZEventHandlerHost
{
    void Add(const ZPointEx<double>* points, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            time += points[i].x;
            value += points[i].y;
        }
    }
    // Adds whatever number of points an event carries, so the sums don't depend on how the sensor
    // groups its deliveries.
    void OnNewData(Vorlan::IDataStreamProvider&, Vorlan::ZNewDataEventArgs& args)
    {
        Add(args.GetPoints(), args.GetCount());
    }
    double time = 0.0;
    double value = 0.0;
};

std::vector<unsigned char> RawRecords()
{
    std::vector<unsigned char> bytes(2 * kRecords);
    // A fixed seed gives the same bytes on every run.
    uint32_t state = 12345;
    for (int i = 0; i < kRecords; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // Takes the upper 16 bits, low byte first, since the low bits of such a generator repeat
        // quickly. The first state is 87628868, whose upper half is 1337, stored as 57, 5.
        bytes[2 * i] = static_cast<unsigned char>(state >> 16);
        bytes[2 * i + 1] = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

void BM_SensorProcessData(benchmark::State& state)
{
    QDomDocument doc;
    doc.setContent(QString::fromUtf8(kCatalogueEntry));
    QDomElement element = doc.documentElement();
    KavriSensor sensor{nullptr};
    sensor.BuildFromDatasheet(element);
    KavriMeasurement* calibrated = sensor.FindMeasurement(1);
    calibrated->SetDataQueueSize(kQueueSize, true);
    sensor.SetCurrentSamplePeriod(kPeriod);
    PointSum sensorSum;
    calibrated->NewData.AddDelegate(MakeDelegate(&sensorSum, &PointSum::OnNewData));
    std::vector<unsigned char> bytes = RawRecords();
    // RawRecords packs 2 bytes per record, so this must be 2 for the block offsets below to stay
    // inside the buffer.
    const int recordLength = sensor.GetRecordLength();

    // The line through both points: m = 2/65535 and b = -1, so raw 0 gives -1, 65535 gives 1 and
    // 1337 about -0.959.
    const double m = (kY2 - kY1) / (kX2 - kX1);
    const double b = (kY2 + kY1 - (kX2 + kX1) * m) / 2.0;
    std::vector<ZPointEx<double>> buffer(kBlock);
    PointSum plainSum;

    ReportPair(
        state, {"process_data", "plain_loop"},
        [&]
        {
            return SecondsOf(
                [&]
                {
                    // Runs before every pass, inside the timing. The plain loop counts its times
                    // from 0 each pass, so the sums agree only if the sensor's times start over as
                    // well.
                    sensor.StartSampling();
                    for (int r = 0; r < kRecords; r += kBlock)
                        sensor.ProcessData(bytes.data() + r * recordLength, kBlock * recordLength, false);
                });
        },
        [&]
        {
            return SecondsOf(
                [&]
                {
                    for (int r = 0; r < kRecords; r += kBlock)
                    {
                        for (int i = 0; i < kBlock; ++i)
                        {
                            const unsigned char* record = bytes.data() + 2 * (r + i);
                            // Low byte first, as RawRecords wrote it: 57, 5 reads as 57 + 5 * 256
                            // = 1337.
                            const double v = record[0] | (record[1] << 8);
                            buffer[i] = ZPointEx<double>((r + i) * kPeriod, m * v + b);
                        }
                        plainSum.Add(buffer.data(), kBlock);
                    }
                });
        },
        [&]
        {
            // A difference in the values is reported first; the times are compared only when the
            // values agree.
            const std::string values =
                UnlessClose("the sum of the values", sensorSum.value, plainSum.value, 1e-9);
            return values.empty() ? UnlessClose("the sum of the times", sensorSum.time, plainSum.time, 1e-9)
                                  : values;
        });
}
BENCHMARK(BM_SensorProcessData)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
