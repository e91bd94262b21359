// The game's trace drawing a whole run of 201 points (a 10 s run at 20 Hz) and of 10,000 points into its
// data area, beside QPainter::drawPolyline of the same pixels drawn twice into an image of the same size
// (the game draws a finished trace twice: once for the trace, once more after deciding the off-scale
// arrow). Target: within 3 times. Warm: the rows are in memory and every image has been drawn before.
#include "BenchPair.h"
#include "Game/GameSceneSupport.h"
#include "WindowBenchMain.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
// A walk on the game's ranges: -3..10 s across, 0..2 m up.
QVector<QPointF> Walk(int rows)
{
    QVector<QPointF> points;
    points.reserve(rows);
    for (int i = 0; i < rows; ++i)
    {
        const double t = 10.0 * i / (rows - 1);
        points.append(QPointF(t, 1.0 + 0.8 * std::sin(t * 0.9) + 0.02 * std::sin(i * 0.37)));
    }
    return points;
}

struct GameTrace
{
    explicit GameTrace(int rows)
    {
        renderer = plot.Add(ZData::DataSourceType::SensorMeasurement, Walk(rows));
        image = QImage(renderer->size().toSize(), QImage::Format_ARGB32_Premultiplied);
        for (const QPointF& row : Walk(rows))
        {
            QPointF pixel;
            if (renderer->ComputeEffectivePixelLocation(ZDataValue(row.x()), ZDataValue(row.y()), pixel))
                pixels.append(pixel);
        }
        Draw();
    }

    double Draw()
    {
        return SecondsOf(
            [&]
            {
                image.fill(Qt::white);
                renderer->BeginGetNextDataPoint();
                renderer->StartRedrawTimer();
                QPainter painter(&image);
                for (int pass = 0; pass < 1000 && !renderer->IsRedrawSuppressed(); ++pass)
                    renderer->paint(&painter, nullptr, nullptr);
            });
    }

    double Polyline()
    {
        return SecondsOf(
            [&]
            {
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setPen(QPen(QBrush(Qt::red), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPolyline(pixels);
                painter.drawPolyline(pixels);
            });
    }

    KJTest::GamePlot plot;
    KJTwoDimensionDataRender* renderer = nullptr;
    QImage image;
    QPolygonF pixels;
};

void BM_GameTraceVsPolylineTwice(benchmark::State& state)
{
    GameTrace trace(int(state.range(0)));
    std::fprintf(stderr, "%d rows: walked to %u of %d, %d segments drawn\n", int(state.range(0)),
                 trace.renderer->GetIterationIndex(), trace.renderer->GetIterationLastIndex(),
                 int(trace.renderer->GetConnectingSegments().size()));
    ReportPair(
        state, "game_trace", [&] { return trace.Draw(); }, "polyline_twice",
        [&] { return trace.Polyline(); });
}
BENCHMARK(BM_GameTraceVsPolylineTwice)->Arg(201)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(200);
} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
