// Column statistics on their worker thread, beside the work they cannot avoid, on warm pages:
// - a restart of a column's statistics until its complete result is back on the owner's thread (blocks of
//   10000 rows read and folded on the worker, the result posted to the owner's queue), beside a plain loop
//   over the same values read with one range read (minimum, maximum, sum and sum of squares), which must
//   give the same count, extremes and mean; at 10^3 and 10^6 rows; once as the
//   time until the result is back, once as the processor time of the process (the worker's while the owner
//   sleeps), which a loaded machine does not stretch.

#include "BenchMain.h"
#include "BenchPair.h"
#include "ZDataCache.h"
#include "ZDataSet.h"
#include "ZDataStats.h"
#include "ZStatisticsInfo.h"
#include "_ThreadWithMessageQueueQT.h"

#include <QCoreApplication>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace
{
ZDataCache* NewCache(unsigned int rows)
{
    auto* cache = new ZDataCache(false);
    cache->SetDeleteFileOnDestroy(true);
    cache->Initialize(rows);
    return cache;
}

// A run of `rows` rows at 1 ms, kept to the end of the program (after the staging folder is gone, so
// never destroyed).
ZDataSet& Column(unsigned int rows)
{
    static auto* columns = new std::map<unsigned int, std::unique_ptr<ZDataSet>>;
    std::unique_ptr<ZDataSet>& set = (*columns)[rows];
    if (!set)
    {
        set = std::make_unique<ZDataSet>(
            ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run, false,
            ZData::IndependentVariableType::Time, NewCache(rows), NewCache(rows), nullptr);
        for (unsigned int i = 0; i < rows; ++i)
            set->_AppendDataValue(ZDataValue(i * 0.001), ZDataValue(std::sin(i * 0.01) * 3.0 + 1.0), true);
    }
    return *set;
}

// The owner's thread takes the worker's results through its message queue, as the program's does.
_ThreadWithMessageQueueQT& OwnerQueue()
{
    static _ThreadWithMessageQueueQT* queue = []
    {
        auto* q = new _ThreadWithMessageQueueQT;
        q->AdoptThread(QThread::currentThread());
        return q;
    }();
    return *queue;
}

// Processor seconds of the whole process that `work` takes: the worker's while the owner waits for it.
template <typename Work> double ProcessorSecondsOf(Work work)
{
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec);
}

// The pair measured with `measure`: SecondsOf for the time until the result is back, ProcessorSecondsOf
// for the work itself, which a busy machine does not stretch by keeping the worker waiting for a processor.
template <typename Measure> void StatisticsBesidePlainLoop(benchmark::State& state, Measure measure)
{
    const unsigned int rows = unsigned(state.range(0));
    ZDataSet& set = Column(rows);
    OwnerQueue();
    ZDataStats stats;
    stats.SetInputs(&set, 0, nullptr);
    double sink = 0.0;
    double plainCount = 0.0;
    double plainMinimum = 0.0;
    double plainMaximum = 0.0;
    double plainMean = 0.0;

    auto worker = [&]
    {
        return measure(
            [&]
            {
                stats.CalculateStatistics(ZDataStats::kRestart, QStringLiteral("bench"));
                while (!stats.IsComplete())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                sink += stats.GetCurrentStatistics()[ZStatisticsInfo::Mean].GetValue();
            });
    };
    QVector<ZDataValue> values;
    auto plain = [&]
    {
        return measure(
            [&]
            {
                unsigned int count = rows;
                set.GetDataRangeAtIndex(0, count, values);
                double minimum = std::numeric_limits<double>::max();
                double maximum = -minimum;
                double sum = 0.0;
                double squares = 0.0;
                unsigned int n = 0;
                for (const ZDataValue& v : values)
                {
                    if (!v.IsValidNumber())
                        continue;
                    const double x = v.GetValue();
                    ++n;
                    minimum = std::min(minimum, x);
                    maximum = std::max(maximum, x);
                    sum += x;
                    squares += x * x;
                }
                sink += minimum + maximum + sum / n + squares;
                plainCount = n;
                plainMinimum = minimum;
                plainMaximum = maximum;
                plainMean = sum / n;
            });
    };
    worker();
    plain();
    ReportPair(state, {"worker", "plain_loop", rows >= 1000000 ? RatioAtMost(2) : PairTarget{}}, worker,
               plain,
               [&]
               {
                   const QList<ZPhysicalQuantity> found = stats.GetCurrentStatistics();
                   if (found.size() <= ZStatisticsInfo::Count)
                       return std::string("the worker gave no statistics");
                   const std::pair<const char*, double> checks[] = {
                       {"the count", found[ZStatisticsInfo::Count].GetValue() - plainCount},
                       {"the minimum", found[ZStatisticsInfo::Minimum].GetValue() - plainMinimum},
                       {"the maximum", found[ZStatisticsInfo::Maximum].GetValue() - plainMaximum}};
                   for (const auto& check : checks)
                   {
                       if (check.second != 0.0)
                           return std::string(check.first) + " differs by " + std::to_string(check.second);
                   }
                   return UnlessClose("the mean", found[ZStatisticsInfo::Mean].GetValue(), plainMean, 1e-12);
               });
    benchmark::DoNotOptimize(sink);
}

void BM_WorkerStatisticsBesidePlainLoop(benchmark::State& state)
{
    StatisticsBesidePlainLoop(state, [](auto work) { return SecondsOf(work); });
}

void BM_WorkerStatisticsBesidePlainLoopProcessorTime(benchmark::State& state)
{
    StatisticsBesidePlainLoop(state, [](auto work) { return ProcessorSecondsOf(work); });
}
} // namespace

BENCHMARK(BM_WorkerStatisticsBesidePlainLoop)
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_WorkerStatisticsBesidePlainLoopProcessorTime)
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
