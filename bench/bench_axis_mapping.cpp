// The axis' value-to-pixel mapping over 10^3 and 10^6 values beside the same affine map and clamp written
// inline over the same array (target: within 3 times), and the ruler's choice of a division count beside
// the two font measurements it makes (target: within 3 times). Warm: the arrays are filled and touched
// before the first round.
#include "BenchPair.h"
#include "INumericMapping.h"
#include "WindowBenchMain.h"
#include "ZLinearAxis.h"

#include <QFontMetricsF>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<ZLinearAxis> NewAxis()
{
    auto axis = std::make_unique<ZLinearAxis>(nullptr, nullptr, nullptr, true, true);
    axis->ConstructionCompleteInitialization();
    axis->resize(800, 30);
    axis->SetUnitMinimumAndMaximumValues(-3.7, 12.2);
    return axis;
}

void ValueToPixel(benchmark::State& state)
{
    auto axis = NewAxis();
    const INumericMapping& mapping = *axis;
    const size_t count = size_t(state.range(0));
    std::vector<double> values(count);
    std::vector<double> pixels(count, 0.0);
    for (size_t i = 0; i < count; ++i)
        values[i] = -5.0 + 20.0 * double(i) / double(count);
    const double minimum = axis->GetUnitMinimum();
    const double scale = axis->GetScale();
    ReportPair(
        state, "axis",
        [&]
        {
            return SecondsOf(
                [&]
                {
                    for (size_t i = 0; i < count; ++i)
                        pixels[i] = mapping.ValueToPixel(values[i]);
                    benchmark::DoNotOptimize(pixels.data());
                });
        },
        "inline",
        [&]
        {
            return SecondsOf(
                [&]
                {
                    for (size_t i = 0; i < count; ++i)
                        pixels[i] = std::min(std::max((values[i] - minimum) * scale, -double(FLT_MAX)),
                                             double(FLT_MAX));
                    benchmark::DoNotOptimize(pixels.data());
                });
        },
        "us", 1e6);
}
BENCHMARK(ValueToPixel)->Arg(1000)->Arg(1000000)->UseRealTime();

void ComputeRuler(benchmark::State& state)
{
    auto axis = NewAxis();
    const QString maximumText = axis->GetTickTextValue(axis->GetUnitMaximum(), false);
    const QString minimumText = axis->GetTickTextValue(axis->GetUnitMinimum(), false);
    const QFont font = axis->GetFont();
    ReportPair(
        state, "ruler", [&] { return SecondsOf([&] { axis->ComputeRuler(); }); }, "metrics",
        [&]
        {
            return SecondsOf(
                [&]
                {
                    const QFontMetricsF metrics(font);
                    benchmark::DoNotOptimize(metrics.boundingRect(maximumText));
                    benchmark::DoNotOptimize(metrics.boundingRect(minimumText));
                });
        },
        "us", 1e6);
}
BENCHMARK(ComputeRuler)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
