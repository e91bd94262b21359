// Marking the selected rows of a column: a set of ten index ranges marks 10^6 values, beside a loop that
// sets and clears the same flag from a mask computed beforehand (the least any marking can cost); both
// must mark the same rows. Warm pages: both sides work on vectors already touched.
#include "BenchMain.h"
#include "BenchPair.h"
#include "ZSelectionSet.h"

#include <QUuid>
#include <QVector>
#include <string>
#include <vector>

namespace
{
constexpr int kRows = 1000000;
constexpr unsigned int kRanges = 10;

void BM_CheckDataRangeSelected(benchmark::State& state)
{
    const ZDataToken token(ExperimentUID(QUuid::createUuid()), ExperimentUID(QUuid::createUuid()),
                           ZData::DataSourceType::SensorMeasurement, ZData::UnitType::Enum(0));
    ZSelectionSet set{ZSelectionSetKey(token)};
    std::vector<unsigned char> mask(kRows, 0);
    for (unsigned int r = 0; r < kRanges; ++r)
    {
        const unsigned int lower = r * (kRows / kRanges) + 1000;
        const unsigned int upper = lower + 20000;
        ZSelection selection(ExperimentUID(QUuid::createUuid()), token);
        selection.internal = r > 0;
        selection.SetIndexRange(lower, upper);
        set.AddSelection(selection, false);
        for (unsigned int row = lower; row <= upper; ++row)
            mask[row] = 1;
    }
    QVector<ZDataValue> marked(kRows);
    QVector<ZDataValue> plain(kRows);
    for (int i = 0; i < kRows; ++i)
        marked[i] = plain[i] = ZDataValue(double(i));
    ReportPair(
        state, {"set", "mask"}, [&] { return SecondsOf([&] { set.CheckDataRangeSelected(0, marked); }); },
        [&]
        {
            return SecondsOf(
                [&]
                {
                    for (int i = 0; i < kRows; ++i)
                    {
                        if (mask[size_t(i)] != 0)
                            plain[i].SetFlag(ZDataValue::SelectedFlag);
                        else
                            plain[i].ClearFlag(ZDataValue::SelectedFlag);
                    }
                    benchmark::ClobberMemory();
                });
        },
        [&]
        {
            for (int i = 0; i < kRows; ++i)
            {
                if (marked[i].HasFlag(ZDataValue::SelectedFlag) != plain[i].HasFlag(ZDataValue::SelectedFlag))
                    return "row " + std::to_string(i) + " is marked on one side only";
            }
            return std::string();
        });
}
BENCHMARK(BM_CheckDataRangeSelected)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
