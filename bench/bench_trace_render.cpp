// The trace renderer drawing 10^6 and 10^7 points into an 800 x 600 image, pass after pass until its run is
// complete, beside QCustomPlot 2.1 replotting the same curve with adaptive sampling on and off, and beside
// the floor of a dense curve, one polyline through each pixel column's extremes; each side must have drawn
// every row, and the trace and the floor must colour the same pixel columns. And a live trace: one more
// 50-row block (the bundle's event and the next pass, axes fixed) on traces of 10^5 and 10^6 rows beside one
// of 10^3, each drawn to its newest row. Warm: the data is in memory and every image has been drawn before.
#include "BenchPair.h"
#include "WindowBenchMain.h"
#include "ZTwoDimensionDataRender/TracePlot.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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

std::unique_ptr<QCustomPlot> NewCustomPlot(int rows, bool adaptive)
{
    auto plot = std::make_unique<QCustomPlot>();
    plot->resize(kImage);
    QVector<double> keys(rows);
    QVector<double> values(rows);
    for (int i = 0; i < keys.size(); ++i)
    {
        keys[i] = 10.0 * i / double(rows);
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

// The floor of drawing a dense curve: each point mapped to its pixel column, the column's lowest and
// highest pixel kept, and one polyline through both extremes of every column, drawn with the trace's pen.
class ColumnExtremesPolyline
{
public:
    explicit ColumnExtremesPolyline(int rows) : mImage(kImage, QImage::Format_ARGB32_Premultiplied)
    {
        mXs.resize(size_t(rows));
        mYs.resize(size_t(rows));
        for (int i = 0; i < rows; ++i)
        {
            mXs[size_t(i)] = 10.0 * i / double(rows);
            mYs[size_t(i)] = CurveY(i);
        }
        mLow.resize(size_t(kImage.width()));
        mHigh.resize(size_t(kImage.width()));
        mLine.reserve(2 * kImage.width());
    }

    double Draw(const QPen& pen)
    {
        return SecondsOf(
            [&]
            {
                const int columns = kImage.width();
                const double xScale = columns / 10.0;
                const double yScale = -kImage.height() / 10.0;
                const double yOffset = kImage.height();
                std::fill(mLow.begin(), mLow.end(), std::numeric_limits<double>::infinity());
                std::fill(mHigh.begin(), mHigh.end(), -std::numeric_limits<double>::infinity());
                mMapped = 0;
                // The extremes gather in registers while the points stay in one column, as a dense curve's
                // do.
                int current = -1;
                size_t runStart = 0;
                double low = 0.0;
                double high = 0.0;
                const auto keep = [&](size_t runEnd)
                {
                    if (current < 0 || current >= columns)
                        return;
                    mLow[size_t(current)] = std::min(mLow[size_t(current)], low);
                    mHigh[size_t(current)] = std::max(mHigh[size_t(current)], high);
                    mMapped += runEnd - runStart;
                };
                for (size_t i = 0; i < mXs.size(); ++i)
                {
                    const int column = int(mXs[i] * xScale);
                    const double y = mYs[i] * yScale + yOffset;
                    if (column == current)
                    {
                        low = std::min(low, y);
                        high = std::max(high, y);
                        continue;
                    }
                    keep(i);
                    current = column;
                    runStart = i;
                    low = high = y;
                }
                keep(mXs.size());
                mLine.resize(0);
                for (int c = 0; c < columns; ++c)
                {
                    if (mLow[size_t(c)] > mHigh[size_t(c)])
                        continue;
                    mLine.append(QPointF(c, mLow[size_t(c)]));
                    mLine.append(QPointF(c, mHigh[size_t(c)]));
                }
                mImage.fill(Qt::white);
                QPainter painter(&mImage);
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.setPen(pen);
                painter.drawPolyline(mLine.constData(), mLine.size());
            });
    }

    size_t Mapped() const { return mMapped; }
    const QImage& Image() const { return mImage; }

private:
    std::vector<double> mXs;
    std::vector<double> mYs;
    std::vector<double> mLow;
    std::vector<double> mHigh;
    QVector<QPointF> mLine;
    size_t mMapped = 0;
    QImage mImage;
};

// The pixel columns that hold some red.
std::vector<bool> RedColumns(const QImage& image)
{
    std::vector<bool> red(size_t(image.width()), false);
    for (int y = 0; y < image.height(); ++y)
    {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            red[size_t(x)] = red[size_t(x)] || TraceTest::IsRed(line[x]);
    }
    return red;
}

enum WholeRunBaseline
{
    PlainReplot = 0,
    AdaptiveReplot = 1,
    ColumnFloor = 2
};

// Argument 0: the rows; argument 1: QCustomPlot without adaptive sampling, with it, or the min/max-per-column
// polyline of the same points.
void BM_WholeRunVsReplot(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const auto baseline = WholeRunBaseline(state.range(1));
    auto plot = NewPlot();
    plot->bundle->xs.reserve(rows);
    plot->bundle->ys.reserve(rows);
    for (int i = 0; i < rows; ++i)
        plot->bundle->AddRow(10.0 * i / double(rows), CurveY(i));
    plot->Build();
    QImage image(kImage, QImage::Format_ARGB32_Premultiplied);
    DrawWholeRun(*plot, image);
    const auto lastDrawn = [&]
    { return UnlessClose("the trace's last row drawn", plot->renderer->GetLastDrawnIndex(), rows - 1, 0.0); };
    if (baseline == ColumnFloor)
    {
        ColumnExtremesPolyline floor(rows);
        const QPen pen(QBrush(Qt::red), plot->renderer->GetLineThicknessSetting(), Qt::SolidLine, Qt::FlatCap,
                       Qt::BevelJoin);
        floor.Draw(pen);
        ReportPair(
            state, {"trace_all_passes", "column_floor", RatioAtMost(1.2)},
            [&] { return DrawWholeRun(*plot, image); }, [&] { return floor.Draw(pen); },
            [&]
            {
                std::string differs = lastDrawn();
                if (differs.empty())
                    differs = UnlessClose("the floor's rows", double(floor.Mapped()), rows, 0.0);
                const std::vector<bool> traced = RedColumns(image);
                const std::vector<bool> floored = RedColumns(floor.Image());
                for (size_t c = 0; differs.empty() && c < traced.size(); ++c)
                {
                    if (traced[c] != floored[c])
                        differs = "pixel column " + std::to_string(c) + (traced[c] ? " is" : " is not") +
                                  " red in the trace, the other way in the floor";
                }
                return differs;
            });
        return;
    }
    const bool adaptive = baseline == AdaptiveReplot;
    auto custom = NewCustomPlot(rows, adaptive);
    ReportPair(
        state,
        {"trace_all_passes", adaptive ? "qcp_adaptive" : "qcp_plain",
         adaptive ? RatioAtMost(1) : PairTarget{}},
        [&] { return DrawWholeRun(*plot, image); }, [&] { return Replot(*custom); },
        [&]
        {
            const std::string drawn = lastDrawn();
            return drawn.empty() ? UnlessClose("QCustomPlot's rows", custom->graph(0)->dataCount(), rows, 0.0)
                                 : drawn;
        });
}
BENCHMARK(BM_WholeRunVsReplot)
    ->Args({1000000, AdaptiveReplot})
    ->Args({1000000, PlainReplot})
    ->Args({1000000, ColumnFloor})
    ->Args({10000000, AdaptiveReplot})
    ->Args({10000000, ColumnFloor})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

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
