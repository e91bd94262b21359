// A calculated column's path from work orders to stored values, each beside its limit in the same run:
// 1,000,000 indexes of a trivial expression through the calculation thread beside a loop that makes the
// same values and writes them with one range write, and 20,000 orders of 50 indexes beside one order of
// 1,000,000; both sides of each pair must leave the same rows (warm pages: each side writes into a set
// whose storages already hold the values).

#include "BenchMain.h"
#include "BenchPair.h"
#include "CalculationExpressionTestDouble.h"
#include "ICalculationThreadOwner.h"
#include "ZCalculationThread.h"
#include "ZDataCache.h"
#include "ZDataPoint2D.h"
#include "ZDataSet.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
constexpr unsigned int kIndexes = 1000000;
constexpr unsigned int kBlock = 50;

// y = 2 x over the row index; every other answer is the test double's neutral one.
class TrivialExpression : public KavriTest::CalculationExpressionTestDouble
{
public:
    int OnEvaluate(const ExperimentUID&, unsigned int index, ZData::IDataBundlenD*, bool,
                   ZDataPoint2D& out) override
    {
        out.x = ZDataValue(double(index));
        out.y = ZDataValue(2.0 * index);
        return 0;
    }
    using KavriTest::CalculationExpressionTestDouble::OnEvaluate;
};

class NoOwner : public ICalculationThreadOwner
{
public:
    bool OnWorkOrderCompleted(ZDataSet*, unsigned int, unsigned int) override { return true; }
};

ZDataCache* NewCache(unsigned int count)
{
    auto* cache = new ZDataCache(false);
    cache->SetDeleteFileOnDestroy(true);
    cache->Initialize(count);
    return cache;
}

// The values and times of both sets, row for row.
std::string UnlessSameSets(const ZDataSet& ours, const ZDataSet& baseline)
{
    QVector<ZDataValue> columns[4];
    const ZDataSet* sets[2] = {&ours, &baseline};
    for (int s = 0; s < 2; ++s)
    {
        unsigned int count = sets[s]->GetDataSizeFullAccess();
        sets[s]->GetDataRangeAtIndexFullAccess(0, count, columns[2 * s]);
        count = sets[s]->GetDataSizeFullAccess();
        sets[s]->GetIndependentDataRangeAtIndexFullAccess(0, count, columns[2 * s + 1]);
    }
    std::string differs = UnlessSameValues("the values", columns[0], columns[2]);
    return differs.empty() ? UnlessSameValues("the times", columns[1], columns[3]) : differs;
}

std::unique_ptr<ZDataSet> NewSet()
{
    return std::make_unique<ZDataSet>(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::Run,
                                      false, ZData::IndependentVariableType::Time, NewCache(kIndexes),
                                      NewCache(kIndexes), nullptr);
}

// Sends the orders to a worker thread and runs the owner's loop until the set holds every value.
double ThroughTheThread(ZDataSet& set, unsigned int block)
{
    TrivialExpression expression;
    NoOwner owner;
    return SecondsOf(
        [&]
        {
            // Measures the work, not the idle look before the worker ends.
            ZCalculationThread thread(false, &owner,
                                      ZCalculationPacing{1, ZCalculationPacing::kDefaultSpareValuesKeptMs});
            thread.StartWorkerThread(&expression, nullptr, &set);
            for (unsigned int first = 0; first < kIndexes; first += block)
                thread.OnNewWorkOrder(ZData::DataValueChangeAction::Appended, first, first + block - 1, false,
                                      false);
            while (set.GetDataSize() < kIndexes || set.IsUpdatingData())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        });
}

// The same values made in a loop and written with one range write.
double OneRangeWrite(ZDataSet& set)
{
    TrivialExpression expression;
    return SecondsOf(
        [&]
        {
            QVector<ZDataValue> xs;
            QVector<ZDataValue> ys;
            xs.reserve(int(kIndexes));
            ys.reserve(int(kIndexes));
            for (unsigned int i = 0; i < kIndexes; ++i)
            {
                ZDataPoint2D point;
                expression.OnEvaluate(ExperimentUID(), i, nullptr, false, point);
                xs.append(point.x);
                ys.append(point.y);
            }
            set._ModifyDataRangeAtIndex(0, xs, ys, true, true);
        });
}

void BM_ThreadBesideOneRangeWrite(benchmark::State& state)
{
    auto threaded = NewSet();
    auto direct = NewSet();
    ReportPair(
        state, {"thread", "range_write"},
        [&]
        {
            threaded->SetUpdatingData(true);
            return ThroughTheThread(*threaded, kIndexes);
        },
        [&] { return OneRangeWrite(*direct); }, [&] { return UnlessSameSets(*threaded, *direct); });
}

void BM_SmallOrdersBesideOneLargeOrder(benchmark::State& state)
{
    auto small = NewSet();
    auto large = NewSet();
    ReportPair(
        state, {"orders_of_50", "one_order"},
        [&]
        {
            small->SetUpdatingData(true);
            return ThroughTheThread(*small, kBlock);
        },
        [&]
        {
            large->SetUpdatingData(true);
            return ThroughTheThread(*large, kIndexes);
        },
        [&] { return UnlessSameSets(*small, *large); });
}
} // namespace

BENCHMARK(BM_ThreadBesideOneRangeWrite)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
BENCHMARK(BM_SmallOrdersBesideOneLargeOrder)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
