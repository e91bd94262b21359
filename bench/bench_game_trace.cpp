// The game's trace drawing a whole run of 201 points (a 10 s run at 20 Hz) and of 10,000 points into its
// data area, beside the least a plotting library draws for the same rows: the points decimated to the
// first, lowest, highest and last of each pixel column, joined by segments drawn as the trace draws its
// own (one list of lines, the trace's pen and antialiasing), twice, as the game draws a finished trace
// twice (once for the trace, once more after deciding the off-scale arrow). Both images must show the same
// curve. Warm: the rows are in memory and
// every image has been drawn before.
#include "BenchPair.h"
#include "Game/GameSceneSupport.h"
#include "WindowBenchMain.h"

#include <QPainter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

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

// The pixels decimated per pixel column: its first, lowest, highest and last point in the order they
// come, each once, so that the polyline keeps the column's extent and joins its neighbours as before.
QPolygonF DecimatedPerColumn(const QPolygonF& pixels)
{
    QPolygonF kept;
    for (int i = 0; i < pixels.size();)
    {
        const double column = std::floor(pixels[i].x());
        int end = i;
        int lowest = i;
        int highest = i;
        while (end < pixels.size() && std::floor(pixels[end].x()) == column)
        {
            if (pixels[end].y() < pixels[lowest].y())
                lowest = end;
            if (pixels[end].y() > pixels[highest].y())
                highest = end;
            ++end;
        }
        int picks[] = {i, lowest, highest, end - 1};
        std::sort(std::begin(picks), std::end(picks));
        for (int k = 0; k < 4; ++k)
        {
            if (k == 0 || picks[k] != picks[k - 1])
                kept.append(pixels[picks[k]]);
        }
        i = end;
    }
    return kept;
}

// The coloured pixels of one image with none of the other's within `reach` pixels, of all coloured ones.
double UncoveredShare(const QImage& image, const QImage& other, int reach)
{
    const QRgb white = qRgb(255, 255, 255);
    long long coloured = 0;
    long long uncovered = 0;
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
        {
            if (image.pixel(x, y) == white)
                continue;
            ++coloured;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
            {
                for (int dx = -reach; dx <= reach && !near; ++dx)
                {
                    const QPoint p(x + dx, y + dy);
                    near = other.rect().contains(p) && other.pixel(p) != white;
                }
            }
            if (!near)
                ++uncovered;
        }
    }
    return coloured == 0 ? 1.0 : double(uncovered) / double(coloured);
}

struct GameTrace
{
    explicit GameTrace(int rows)
    {
        renderer = plot.Add(ZData::DataSourceType::SensorMeasurement, Walk(rows));
        image = QImage(renderer->size().toSize(), QImage::Format_ARGB32_Premultiplied);
        baselineImage = image;
        QPolygonF pixels;
        for (const QPointF& row : Walk(rows))
        {
            QPointF pixel;
            if (renderer->ComputeEffectivePixelLocation(ZDataValue(row.x()), ZDataValue(row.y()), pixel))
                pixels.append(pixel);
        }
        const QPolygonF kept = DecimatedPerColumn(pixels);
        for (int i = 1; i < kept.size(); ++i)
            decimated.append(QLineF(kept[i - 1], kept[i]));
        // The trace's connecting-line pen.
        pen = QPen(QBrush(renderer->GetDrawingColor()), renderer->GetLineThicknessSetting(), Qt::SolidLine,
                   Qt::FlatCap, Qt::BevelJoin);
        Draw();
        Polyline();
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
                baselineImage.fill(Qt::white);
                QPainter painter(&baselineImage);
                painter.setRenderHint(QPainter::Antialiasing, renderer->GetAntialiasedDrawing());
                painter.setPen(pen);
                painter.drawLines(decimated);
                painter.drawLines(decimated);
            });
    }

    // Each image's curve lies within two pixels of the other's, but for stray edge pixels.
    std::string UnlessSameCurve() const
    {
        const double missing =
            std::max(UncoveredShare(image, baselineImage, 2), UncoveredShare(baselineImage, image, 2));
        return UnlessSame(missing <= 0.01,
                          "a share of " + std::to_string(missing) +
                              " of the coloured pixels has no counterpart in the other image");
    }

    KJTest::GamePlot plot;
    KJTwoDimensionDataRender* renderer = nullptr;
    QImage image;
    QImage baselineImage;
    QVector<QLineF> decimated;
    QPen pen;
};

void BM_GameTraceVsPolylineTwice(benchmark::State& state)
{
    GameTrace trace(int(state.range(0)));
    std::fprintf(stderr, "%d rows: drawn to row %d of %d, %d segments drawn, %d decimated\n",
                 int(state.range(0)), trace.renderer->GetLastDrawnIndex(),
                 trace.renderer->GetIterationLastIndex(), int(trace.renderer->GetConnectingSegments().size()),
                 int(trace.decimated.size()));
    ReportPair(
        state, {"game_trace", "decimated_lines_twice", RatioAtMost(3)}, [&] { return trace.Draw(); },
        [&] { return trace.Polyline(); }, [&] { return trace.UnlessSameCurve(); });
}
BENCHMARK(BM_GameTraceVsPolylineTwice)->Arg(201)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(200);
} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
