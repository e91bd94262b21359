// Raw records of the shipped motion detector (its catalogue entry read from the shipped catalogue) through
// the sensor's macros (echo time, position corrected for motion, velocity and acceleration as derivatives)
// into data sets of the data side, in blocks of 50, beside a plain loop doing the same arithmetic (the
// derivatives' sliding sums once each) into buffers of the same 12-byte records; each column's count, times
// and values must agree. 2 x 10^5 records at 20 Hz, warm pages: the same data sets, emptied, every iteration.
#include "BenchMain.h"
#include "BenchPair.h"
#include "KavriDataQueue.h"
#include "KavriMeasurement.h"
#include "KavriSensor.h"
#include "ZDataSet.h"
#include "ZDataCache.h"
#include "ZStoredRecord.h"

#include <QDomDocument>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kRecords = 200000;
constexpr int kBlock = 50;
constexpr double kPeriod = 0.05;
constexpr double kSpeedOfSound = 343.0;
constexpr unsigned int kRecord = ZStoredRecord::Size;
constexpr int kSensorID = 1130;
// Position, velocity and acceleration.
constexpr int kVisible[] = {1, 2, 3};

QDomElement ShippedEntry(QDomDocument& doc)
{
    QFile file(QStringLiteral(KAVRI_SOURCE_DIR "/Resources/Sensors/datasheets.xml"));
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return QDomElement();
    const QDomNodeList sensors = doc.elementsByTagName(QStringLiteral("Sensor"));
    for (int i = 0; i < sensors.size(); ++i)
    {
        const QDomElement e = sensors.at(i).toElement();
        if (e.attribute(QStringLiteral("ID")).toInt() == kSensorID)
            return e;
    }
    return QDomElement();
}

// Echo counts of a target swinging between 0.7 and 2.3 m: the device reports half the echo time in us.
std::vector<unsigned char> RawRecords()
{
    std::vector<unsigned char> bytes(4 * size_t(kRecords));
    for (int i = 0; i < kRecords; ++i)
    {
        const double distance = 1.5 + 0.8 * std::sin(0.01 * i);
        const auto counts = uint32_t(std::lround(distance / kSpeedOfSound * 1e6));
        std::memcpy(&bytes[4 * size_t(i)], &counts, 4);
    }
    return bytes;
}

// A derivative by the averaging algorithm on a span of 5, pre-filled from 3 points, the calculator's
// defaults, on a ring of the newest points.
class PlainDerivative
{
public:
    bool Add(double x, double y, double& outX, double& outY)
    {
        mX[mCount % 5] = x;
        mY[mCount % 5] = y;
        ++mCount;
        if (mCount == 3)
        {
            const double spacing = (mX[2] - mX[0]) / 2;
            outX = (mX[0] + mX[2]) * 0.5;
            outY = ((mY[1] + mY[2]) / 2 - (mY[0] + mY[1]) / 2) / spacing;
            return true;
        }
        if (mCount < 5)
            return false;
        const int o = mCount % 5;
        const double* yy = mY;
        const double y0 = yy[o], y1 = yy[(o + 1) % 5], y2 = yy[(o + 2) % 5], y3 = yy[(o + 3) % 5],
                     y4 = yy[(o + 4) % 5];
        const double x0 = mX[o], x4 = mX[(o + 4) % 5];
        const double spacing = (x4 - x0) / 4;
        outX = (x0 + x4) * 0.5;
        outY = ((y2 + y3 + y4) / 3 - (y0 + y1 + y2) / 3) / (2 * spacing);
        return true;
    }

private:
    double mX[5] = {};
    double mY[5] = {};
    int mCount = 0;
};

struct RecordColumn
{
    void Put(double value)
    {
        ZStoredRecord::Write(write, ZDataValue::StateReal, value);
        write += kRecord;
    }
    // The count and sum of the values written since the last start.
    std::pair<size_t, double> CountAndSum() const
    {
        double sum = 0.0;
        for (const unsigned char* at = bytes.data(); at < write; at += kRecord)
            sum += ZStoredRecord::ReadValue(at);
        return {size_t(write - bytes.data()) / kRecord, sum};
    }
    std::vector<unsigned char> bytes = std::vector<unsigned char>(size_t(kRecords) * kRecord);
    unsigned char* write = nullptr;
};

// The same arithmetic as the sensor's macros, into time and value records of three columns.
class PlainLoop
{
public:
    double Run(const std::vector<unsigned char>& raw)
    {
        for (RecordColumn& c : mColumns)
            c.write = c.bytes.data();
        PlainDerivative velocity;
        PlainDerivative slope;
        bool primed = false;
        double previousX = 0.0, previousEcho = 0.0;
        double sum = 0.0;
        for (int r = 0; r < kRecords; ++r)
        {
            int32_t counts;
            std::memcpy(&counts, &raw[4 * size_t(r)], 4);
            const double t = r * kPeriod;
            const double echo = 2.0 * counts + 0.0;
            if (!primed)
            {
                primed = true;
                previousX = t;
                previousEcho = echo;
                continue;
            }
            const double t0 = previousEcho / 1e6;
            const double t1 = echo / 1e6;
            const double x = previousX;
            const double position = (1.0 - (t1 - t0) / (2.0 * kPeriod + t1 - t0)) * 0.5 * t0 * kSpeedOfSound;
            previousX = t;
            previousEcho = echo;
            mColumns[0].Put(x);
            mColumns[1].Put(position);
            sum += position;
            double vx, vy;
            if (!velocity.Add(x, position, vx, vy))
                continue;
            mColumns[2].Put(vx);
            mColumns[3].Put(vy);
            sum += vy;
            double ax, ay;
            if (!slope.Add(vx, vy, ax, ay))
                continue;
            mColumns[4].Put(ax);
            mColumns[5].Put(ay);
            sum += ay;
        }
        return sum;
    }

    // Times and values of position, velocity and acceleration, in that order.
    const RecordColumn& Column(int i) const { return mColumns[i]; }

private:
    RecordColumn mColumns[6];
};

ZDataCache* NewCache()
{
    auto* cache = new ZDataCache(false);
    cache->SetDeleteFileOnDestroy(true);
    cache->Initialize(kRecords);
    return cache;
}

// The data sets of a run, one per visible measurement, fed by the measurement's data stream as a
// collecting column connects them (a sensor with no interface has no column of its own).
struct RunColumns
{
    explicit RunColumns(KavriSensor& sensor)
    {
        for (int id : kVisible)
        {
            KavriMeasurement* measurement = sensor.FindMeasurement(id);
            measurement->SetDataQueueSize(KavriDataQueue::kSamplingQueueSize, true);
            auto set = std::make_unique<ZDataSet>(
                ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::Run, false,
                ZData::IndependentVariableType::Time, NewCache(), NewCache(), nullptr);
            set->ConnectToProvider(measurement->GetDataStreamProvider());
            sets.push_back(std::move(set));
        }
    }
    void Clear()
    {
        for (auto& set : sets)
            set->ClearAllData();
    }
    // Each set's times and values beside the plain loop's columns of the same measurement.
    std::string UnlessSameAs(const PlainLoop& plain) const
    {
        for (size_t s = 0; s < sets.size(); ++s)
        {
            const unsigned int rows = sets[s]->GetDataSizeFullAccess();
            double sums[2] = {0.0, 0.0};
            for (unsigned int i = 0; i < rows; ++i)
            {
                ZDataValue x;
                ZDataValue y;
                sets[s]->GetIndependentValueAtIndexFullAccess(i, x);
                sets[s]->GetDataAtIndexFullAccess(i, y);
                sums[0] += x.GetValue();
                sums[1] += y.GetValue();
            }
            const std::string measurement = "measurement " + std::to_string(kVisible[s]);
            for (int c = 0; c < 2; ++c)
            {
                const std::pair<size_t, double> expected = plain.Column(int(2 * s) + c).CountAndSum();
                std::string differs =
                    UnlessClose(measurement + ": the rows", rows, double(expected.first), 0.0);
                if (differs.empty())
                    differs = UnlessClose(measurement +
                                              (c == 0 ? ": the sum of the times" : ": the sum of the values"),
                                          sums[c], expected.second, 1e-9);
                if (!differs.empty())
                    return differs;
            }
        }
        return std::string();
    }
    std::vector<std::unique_ptr<ZDataSet>> sets;
};

void BM_MotionRecordsIntoTheRunBesideAPlainLoop(benchmark::State& state)
{
    QDomDocument doc;
    QDomElement entry = ShippedEntry(doc);
    KavriSensor sensor{nullptr};
    if (entry.isNull() || !sensor.BuildFromDatasheet(entry))
    {
        state.SkipWithError("the shipped motion detector could not be built");
        return;
    }
    sensor.SetCurrentSamplePeriod(kPeriod);
    RunColumns run(sensor);
    const std::vector<unsigned char> raw = RawRecords();
    const int recordLength = sensor.GetRecordLength();
    PlainLoop plain;
    double plainSum = 0.0;

    const auto throughSensor = [&]
    {
        run.Clear();
        return SecondsOf(
            [&]
            {
                sensor.StartSampling();
                for (int r = 0; r < kRecords; r += kBlock)
                    sensor.ProcessData(const_cast<unsigned char*>(raw.data()) + r * recordLength,
                                       kBlock * recordLength, false);
            });
    };
    const auto plainLoop = [&] { return SecondsOf([&] { plainSum = plain.Run(raw); }); };
    // Warm pages: one round of each before timing.
    throughSensor();
    plainLoop();
    ReportPair(state, {"sensor", "plain_loop"}, throughSensor, plainLoop,
               [&] { return run.UnlessSameAs(plain); });
    benchmark::DoNotOptimize(plainSum);
}
BENCHMARK(BM_MotionRecordsIntoTheRunBesideAPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
