// The trace renderer drawing a million points into an 800 x 600 image, pass after pass until its run is
// complete, beside QCustomPlot 2.1 replotting the same curve with adaptive sampling on and off; both must
// have drawn every row. And a live trace: one more 50-row block (the bundle's event and the next pass, axes
// fixed) on traces of 10^5 and 10^6 rows beside one of 10^3, each drawn to its newest row. Warm: the data
// is in memory and every image has been drawn before.
#include "BenchPair.h"
#include "WindowBenchMain.h"
#include "ZTwoDimensionDataRender/TracePlot.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
const QSize kImage(800, 600);
// Rows a live trace may still grow by in one benchmark.
const int kLiveRoom = 1000 * 50;

double CurveY(int i)
{
    // A walk's position: a slow swing with a little sensor noise, so that neighbouring rows differ.
    return 5.0 + 3.0 * std::sin(i * 2e-5 * M_PI) + 0.3 * std::sin(i * 0.37) * std::sin(i * 0.011);
}

void Fill(TraceTestBundle& bundle, int rows, int from = 0)
{
    for (int i = from; i < rows; ++i)
        bundle.AddRow(10.0 * i / 1e6, CurveY(i));
}

// A plot whose data area is 800 x 600 with its axes fixed at 0 to 10.
std::unique_ptr<TraceTest::TracePlot> NewPlot()
{
    auto plot = std::make_unique<TraceTest::TracePlot>(QSizeF(kImage));
    for (ZLinearAxis* axis :
         {static_cast<ZLinearAxis*>(plot->horizontal), static_cast<ZLinearAxis*>(plot->vertical)})
    {
        axis->SetScalingLocked(true);
        axis->SetTranslationLocked(true);
    }
    return plot;
}

double DrawWholeRun(TraceTest::TracePlot& plot, QImage& image)
{
    return SecondsOf(
        [&]
        {
            image.fill(Qt::white);
            plot.renderer->StartRedrawTimer();
            while (!plot.renderer->IsRedrawSuppressed())
                plot.Pass(image);
        });
}

std::unique_ptr<QCustomPlot> NewCustomPlot(bool adaptive)
{
    auto plot = std::make_unique<QCustomPlot>();
    plot->resize(kImage);
    QVector<double> keys(1000000);
    QVector<double> values(1000000);
    for (int i = 0; i < keys.size(); ++i)
    {
        keys[i] = 10.0 * i / 1e6;
        values[i] = CurveY(i);
    }
    QCPGraph* graph = plot->addGraph();
    graph->setData(keys, values, true);
    graph->setPen(QPen(Qt::red));
    graph->setAdaptiveSampling(adaptive);
    plot->xAxis->setRange(0.0, 10.0);
    plot->yAxis->setRange(0.0, 10.0);
    plot->replot(QCustomPlot::rpImmediateRefresh);
    return plot;
}

double Replot(QCustomPlot& plot)
{
    return SecondsOf([&] { plot.replot(QCustomPlot::rpImmediateRefresh); });
}

// Argument 1: QCustomPlot with adaptive sampling; 0: without.
void BM_MillionPointsWholeRunVsReplot(benchmark::State& state)
{
    const bool adaptive = state.range(0) != 0;
    auto plot = NewPlot();
    Fill(*plot->bundle, 1000000);
    plot->Build();
    QImage image(kImage, QImage::Format_ARGB32_Premultiplied);
    DrawWholeRun(*plot, image);
    auto custom = NewCustomPlot(adaptive);
    ReportPair(
        state,
        {"trace_all_passes", adaptive ? "qcp_adaptive" : "qcp_plain",
         adaptive ? RatioAtMost(1) : PairTarget{}},
        [&] { return DrawWholeRun(*plot, image); }, [&] { return Replot(*custom); },
        [&]
        {
            const std::string drawn =
                UnlessClose("the trace's last row drawn", plot->renderer->GetLastDrawnIndex(), 999999, 0.0);
            return drawn.empty()
                       ? UnlessClose("QCustomPlot's rows", custom->graph(0)->dataCount(), 1000000, 0.0)
                       : drawn;
        });
}
BENCHMARK(BM_MillionPointsWholeRunVsReplot)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(6);

// A recording of `rows` rows, drawn up to its last row as the passes of the recording left it.
struct LiveTrace
{
    explicit LiveTrace(int rows) : plot(NewPlot()), image(kImage, QImage::Format_ARGB32_Premultiplied)
    {
        plot->bundle->collecting = true;
        // The newest rows stand near the right edge whatever the length, so that every block draws alike.
        const double newest = 10.0 * rows / 1e6;
        plot->horizontal->SetScalingLocked(false);
        plot->horizontal->SetTranslationLocked(false);
        plot->horizontal->SetUnitMinimumAndMaximumValues(newest - 9.5, newest + 0.5);
        plot->horizontal->SetScalingLocked(true);
        plot->horizontal->SetTranslationLocked(true);
        plot->bundle->xs.reserve(rows + kLiveRoom);
        plot->bundle->ys.reserve(rows + kLiveRoom);
        plot->Build();
        image.fill(Qt::white);
        // Grown as a recording grows it: 50 rows, their event and a pass, over and over.
        for (int grown = 0; grown < rows; grown += 50)
        {
            for (int k = grown; k < grown + 50; ++k)
                plot->bundle->AddRow(10.0 * k / 1e6, CurveY(k));
            plot->bundle->RaiseChange(unsigned(grown), unsigned(grown + 49),
                                      ZData::DataValueChangeAction::Appended);
            plot->Pass(image);
        }
    }

    // One more 50-row block: the bundle's event, then the pass that draws it. The rows are stored before
    // the clock starts: storing them is the data side's work, not the trace's.
    double Block()
    {
        const int from = plot->bundle->xs.size();
        for (int i = from; i < from + 50; ++i)
            plot->bundle->AddRow(10.0 * i / 1e6, CurveY(i));
        return SecondsOf(
            [&]
            {
                plot->bundle->RaiseChange(unsigned(from), unsigned(from + 49),
                                          ZData::DataValueChangeAction::Appended);
                plot->Pass(image);
            });
    }

    std::unique_ptr<TraceTest::TracePlot> plot;
    QImage image;
};

void BM_LiveBlockOnALongTraceVsAShortOne(benchmark::State& state)
{
    LiveTrace shortTrace(1000);
    LiveTrace longTrace(int(state.range(0)));
    ReportPair(
        state, {"block_long", "block_1e3", state.range(0) >= 1000000 ? RatioAtMost(1.5) : PairTarget{}},
        [&] { return longTrace.Block(); }, [&] { return shortTrace.Block(); },
        [&]
        {
            for (const LiveTrace* trace : {&longTrace, &shortTrace})
            {
                std::string differs =
                    UnlessClose("the last row drawn", trace->plot->renderer->GetLastDrawnIndex(),
                                trace->plot->bundle->xs.size() - 1, 0.0);
                if (!differs.empty())
                    return differs;
            }
            return std::string();
        });
    const ZTwoDimensionDataRender& renderer = *longTrace.plot->renderer;
    std::fprintf(stderr, "%d rows: off screen %d, rows per pass %u, segments %d\n", int(state.range(0)),
                 renderer.GetDrawOffScreen() ? 1 : 0, renderer.GetPointsPerPass(),
                 int(renderer.GetConnectingSegments().size()));
}
BENCHMARK(BM_LiveBlockOnALongTraceVsAShortOne)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);
} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
