// A nearest-point search of 10^6 rows through a 2-D bundle's finder (request, worker thread, block reads,
// the result raised by the bundle), the pause after each block injected as nothing, beside a plain loop that
// finds the same row in the same vectors; every search must find the plain loop's row. Pages warm: the rows
// are made once.
#include "BenchMain.h"
#include "BenchPair.h"
#include "IDataBundleOwner.h"
#include "ZDataBundle2D.h"
#include "ZFindNearestPointEventArgs.h"
#include "ZNearestDataPoint.h"

#include <QSemaphore>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <limits>
#include <string>

namespace
{
constexpr unsigned int kRows = 1000000;

class NearestBenchOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("cursor"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// Aligned rows held in memory; a block read copies them out.
class NearestBenchBundle : public ZDataBundle2D
{
public:
    explicit NearestBenchBundle(NearestBenchOwner* owner) : ZDataBundle2D(nullptr, owner)
    {
        unsigned long long state = 12345;
        auto draw = [&state]
        {
            state = (1103515245ull * state + 12345ull) % 2147483648ull;
            return state >> 8;
        };
        xs.reserve(kRows);
        ys.reserve(kRows);
        for (unsigned int i = 0; i < kRows; ++i)
        {
            const double x = double(draw() % 200000) / 1000.0;
            const double y = double(draw() % 100000) / 1000.0;
            xs.append(draw() % 17 == 0 ? ZDataValue(ZDataValue::ExcludedFlag, x) : ZDataValue(x));
            ys.append(ZDataValue(y));
        }
    }
    unsigned int GetAlignedDataSize() const override { return kRows; }
    ZData::DataError::Enum GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                    QVector<ZDataValue>& outX,
                                                    QVector<ZDataValue>& outY) const override
    {
        count = row >= kRows ? 0 : std::min(count, kRows - row);
        outX.resize(int(count));
        outY.resize(int(count));
        std::copy(xs.cbegin() + row, xs.cbegin() + row + count, outX.begin());
        std::copy(ys.cbegin() + row, ys.cbegin() + row + count, outY.begin());
        return ZData::DataError::NoError;
    }
    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
};

// The main thread has no message queue, so the result is raised on the worker; the bench waits for it.
class NearestBenchResult : public ZEventHandlerHost
{
public:
    explicit NearestBenchResult(ZData::IDataBundle& bundle)
    {
        bundle.FindNearestPointComplete.AddDelegate(MakeDelegate(this, &NearestBenchResult::On));
    }
    void On(ZData::IDataBundle&, ZData::ZFindNearestPointEventArgs& args)
    {
        index = args.index;
        arrived.release();
    }
    QSemaphore arrived;
    unsigned int index = 0;
};

// Processor seconds of the whole process: the worker's own cost, without the time its thread waits for a
// processor on a loaded machine.
double NearestProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

unsigned int PlainNearest(const QVector<ZDataValue>& xs, const QVector<ZDataValue>& ys, double tx, double ty)
{
    double best = std::numeric_limits<double>::max();
    unsigned int found = 0;
    for (int i = 0; i < xs.size(); ++i)
    {
        if (((xs[i].GetAttributes() | ys[i].GetAttributes()) & ZDataValue::ExcludedFlag) != 0)
            continue;
        const double dx = tx - xs[i].GetRealOrNaN();
        const double dy = ty - ys[i].GetRealOrNaN();
        const double d = dx * dx + dy * dy;
        if (d < best)
        {
            best = d;
            found = unsigned(i);
        }
    }
    return found;
}

void BM_NearestSearchBesidePlainLoop(benchmark::State& state)
{
    NearestBenchOwner owner;
    NearestBenchBundle bundle(&owner);
    NearestBenchResult result(bundle);
    bundle.GetNearestDataPointObject()->SetBlockPause([] {});
    const double tx = 123.4567;
    const double ty = 45.6789;
    unsigned int plainIndex = PlainNearest(bundle.xs, bundle.ys, tx, ty);
    bool agree = true;
    double finderCpu = 0.0;
    double plainCpu = 0.0;
    ReportPair(
        state, {"finder", "plain"},
        [&]
        {
            const double seconds = SecondsOf(
                [&]
                {
                    const double cpu = NearestProcessSeconds();
                    bundle.StartFindNearestDataPoint(tx, ty, 1.0, 1.0, false);
                    result.arrived.acquire();
                    finderCpu += NearestProcessSeconds() - cpu;
                });
            agree = agree && result.index == plainIndex;
            return seconds;
        },
        [&]
        {
            return SecondsOf(
                [&]
                {
                    const double cpu = NearestProcessSeconds();
                    plainIndex = PlainNearest(bundle.xs, bundle.ys, tx, ty);
                    plainCpu += NearestProcessSeconds() - cpu;
                });
        },
        [&]
        {
            return agree ? UnlessClose("the row found", result.index, plainIndex, 0.0)
                         : std::string("a search found another row than the plain loop");
        });
    if (plainCpu > 0.0)
        state.counters["cpu_ratio"] = finderCpu / plainCpu;
    bundle.StopFindNearestDataPoint();
}
BENCHMARK(BM_NearestSearchBesidePlainLoop)->Iterations(30)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
