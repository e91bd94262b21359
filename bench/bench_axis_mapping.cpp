// The axis' value-to-pixel mapping over 10^3 and 10^6 values beside the same affine map and clamp written
// inline over the same array, each into its own array, which must match; and the ruler's choice of a
// division count beside the two font measurements it makes, from which the same division limit follows.
// Warm: the arrays are filled and touched before the first round.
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
constexpr int kAxisLength = 800;

std::unique_ptr<ZLinearAxis> NewAxis()
{
    auto axis = std::make_unique<ZLinearAxis>(nullptr, nullptr, nullptr, true, true);
    axis->ConstructionCompleteInitialization();
    axis->resize(kAxisLength, 30);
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
    std::vector<double> inlinePixels(count, 0.0);
    for (size_t i = 0; i < count; ++i)
        values[i] = -5.0 + 20.0 * double(i) / double(count);
    const double minimum = axis->GetUnitMinimum();
    const double scale = axis->GetScale();
    ReportPair(
        state, {"axis", "inline", RatioAtMost(3), "us", 1e6},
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
        [&]
        {
            return SecondsOf(
                [&]
                {
                    for (size_t i = 0; i < count; ++i)
                        inlinePixels[i] = std::min(std::max((values[i] - minimum) * scale, -double(FLT_MAX)),
                                                   double(FLT_MAX));
                    benchmark::DoNotOptimize(inlinePixels.data());
                });
        },
        [&] { return UnlessSame(pixels == inlinePixels, "the pixels differ"); });
}
BENCHMARK(ValueToPixel)->Arg(1000)->Arg(1000000)->UseRealTime();

void ComputeRuler(benchmark::State& state)
{
    auto axis = NewAxis();
    const QString maximumText = axis->GetTickTextValue(axis->GetUnitMaximum(), false);
    const QString minimumText = axis->GetTickTextValue(axis->GetUnitMinimum(), false);
    const QFont font = axis->GetFont();
    QRectF maximumRect;
    QRectF minimumRect;
    ReportPair(
        state, {"ruler", "metrics", RatioAtMost(3), "us", 1e6},
        [&] { return SecondsOf([&] { axis->ComputeRuler(); }); },
        [&]
        {
            return SecondsOf(
                [&]
                {
                    const QFontMetricsF metrics(font);
                    maximumRect = metrics.boundingRect(maximumText);
                    minimumRect = metrics.boundingRect(minimumText);
                    benchmark::DoNotOptimize(maximumRect);
                    benchmark::DoNotOptimize(minimumRect);
                });
        },
        [&]
        {
            // A horizontal axis allows as many divisions as labels of the wider text fit along it.
            const int width = std::max({int(minimumRect.width()), int(maximumRect.width()), 32});
            return UnlessClose("the division limit", axis->GetMaximumMajorDivisions(),
                               std::min(20.0, double(kAxisLength) / (width + 5)), 0.0);
        });
}
BENCHMARK(ComputeRuler)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
