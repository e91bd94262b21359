// The trace renderer drawing a recorded run of 10^6 and 10^7 rows into an 800 x 600 image, pass after pass
// until its run is complete, beside QCustomPlot 2.1 replotting the same curve with adaptive sampling on and
// off, and beside the floor of drawing a dense curve: the same points in plain arrays of doubles, each
// column's extremes found in one pass, and one polyline through them with the trace's pen. The run is
// recorded as the program records one: the samples go through a sensor measurement into the repository's
// data set, and a bundle from the repository aligns them on the run's time column, as a render set
// connects its trace. Each side must have drawn every row, and the trace and the floor must colour the same
// pixel columns. And a live trace: one more 50-row block (the bundle's event and the next pass, axes fixed)
// on traces of 10^5 and 10^6 rows beside one of 10^3, each drawn to its newest row. And the whole run on
// each vector path beside a narrower one, drawing the same. Warm: the data is in memory and every image has
// been drawn before.
#include "BenchPair.h"
#include "BenchRecording.h"
#include "IDataBundle2D.h"
#include "StartedRepository.h"
#include "WindowBenchMain.h"
#include "ZModuleInstance.h"
#include "ZVectorPath.h"
#include "ZTwoDimensionDataRender/TracePlot.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#define TIGHT_FLOOR_TARGET __attribute__((target_clones("avx2", "default")))
#else
#define TIGHT_FLOOR_TARGET
#endif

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

// A run of `rows` samples 10 / rows seconds apart, recorded through a sensor measurement into the
// repository, and the repository's bundle of its times and values, aligned.
class RecordedRun
{
public:
    explicit RecordedRun(int rows) : mRecording(10.0 / rows)
    {
        constexpr int kDelivery = 100000;
        std::vector<ZPointEx<double>> points;
        for (int first = 0; first < rows; first += kDelivery)
        {
            points.clear();
            for (int i = first; i < std::min(rows, first + kDelivery); ++i)
                points.emplace_back(10.0 / rows * i, CurveY(i));
            mRecording.Deliver(points);
        }
        if (!mRecording.Stop())
            return;
        ZDataRepository* repo = KavriTest::StartedRepository();
        mBundle = dynamic_cast<ZData::IDataBundle2D*>(repo->CreateDataBundle2D(&mRecording.owner));
        if (mBundle == nullptr)
            return;
        mBundle->ConnectInputToData(1, mRecording.Column());
        mBundle->ConnectInputToData(0, repo->GetTimeDataToken());
        mBundle->CompleteAlignment();
    }

    // The trace that draws the bundle hands it back to the repository when it goes.
    ZData::IDataBundle2D* Bundle() const { return mBundle; }
    unsigned int Rows() const { return mBundle != nullptr ? mBundle->GetAlignedDataSize() : 0u; }

    // The rows as the bundle answers them, in plain arrays.
    bool ReadRows(std::vector<double>& xs, std::vector<double>& ys) const
    {
        const unsigned int rows = Rows();
        xs.resize(rows);
        ys.resize(rows);
        QVector<ZDataValue> x;
        QVector<ZDataValue> y;
        for (unsigned int first = 0; first < rows;)
        {
            unsigned int count = std::min(rows - first, 65536u);
            if (mBundle->GetDataPointRangeAtIndex(first, count, x, y) != ZData::DataError::NoError ||
                count == 0)
                return false;
            for (unsigned int k = 0; k < count; ++k)
            {
                xs[first + k] = x[int(k)].GetValue();
                ys[first + k] = y[int(k)].GetValue();
            }
            first += count;
        }
        return true;
    }

private:
    BenchRecording mRecording;
    ZData::IDataBundle2D* mBundle = nullptr;
};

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

std::unique_ptr<QCustomPlot> NewCustomPlot(const std::vector<double>& xs, const std::vector<double>& ys,
                                           bool adaptive)
{
    auto plot = std::make_unique<QCustomPlot>();
    plot->resize(kImage);
    const QVector<double> keys(xs.begin(), xs.end());
    const QVector<double> values(ys.begin(), ys.end());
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

// The floor of drawing a dense curve: the points in plain arrays of doubles, each mapped to its pixel
// column and pixel row in one pass that keeps every column's lowest and highest row, then one polyline
// through both extremes of every column, drawn with the trace's pen into an image of the same size.
class ColumnExtremesPolyline
{
public:
    ColumnExtremesPolyline(std::vector<double> xs, std::vector<double> ys)
        : mXs(std::move(xs)), mYs(std::move(ys)), mImage(kImage, QImage::Format_ARGB32_Premultiplied)
    {
        mLow.resize(size_t(kImage.width()));
        mHigh.resize(size_t(kImage.width()));
        mLine.reserve(2 * kImage.width());
    }

    double Draw(const QPen& pen)
    {
        return SecondsOf(
            [&]
            {
                Extremes();
                mLine.resize(0);
                for (int c = 0; c < kImage.width(); ++c)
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

    // The extremes alone, for timing the pass by itself.
    double TimeExtremes()
    {
        return SecondsOf([&] { Extremes(); });
    }

    size_t Mapped() const { return mMapped; }
    const QImage& Image() const { return mImage; }

private:
    // Four points at a time: while all four stay in the current column only the running extremes change,
    // in registers; a block that leaves it closes the column into the arrays. Without AVX the compiler
    // splits the four-wide vectors into scalar steps that cost eight times as much.
    TIGHT_FLOOR_TARGET void Extremes()
    {
        typedef double Quad __attribute__((vector_size(32)));
        const int columns = kImage.width();
        const double xScale = columns / 10.0;
        const double yScale = -kImage.height() / 10.0;
        const double yOffset = kImage.height();
        std::fill(mLow.begin(), mLow.end(), std::numeric_limits<double>::infinity());
        std::fill(mHigh.begin(), mHigh.end(), -std::numeric_limits<double>::infinity());
        const size_t n = mXs.size();
        const double* xs = mXs.data();
        const double* ys = mYs.data();
        size_t mapped = 0;
        const auto point = [&](size_t i)
        {
            const int c = int(xs[i] * xScale);
            if (unsigned(c) >= unsigned(columns))
                return;
            const double y = ys[i] * yScale + yOffset;
            mLow[size_t(c)] = std::min(mLow[size_t(c)], y);
            mHigh[size_t(c)] = std::max(mHigh[size_t(c)], y);
            ++mapped;
        };
        size_t i = 0;
        while (i < n)
        {
            const int c = int(xs[i] * xScale);
            if (unsigned(c) >= unsigned(columns))
            {
                point(i++);
                continue;
            }
            // The column's bounds in x: a point lies in it when its truncated pixel equals c.
            const Quad scale = {xScale, xScale, xScale, xScale};
            const Quad low = {double(c), double(c), double(c), double(c)};
            const Quad high = {c + 1.0, c + 1.0, c + 1.0, c + 1.0};
            const Quad ys4 = {yScale, yScale, yScale, yScale};
            const Quad yo4 = {yOffset, yOffset, yOffset, yOffset};
            Quad lows = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
            Quad highs = -lows;
            size_t j = i;
            for (; j + 4 <= n; j += 4)
            {
                Quad x;
                Quad y;
                std::memcpy(&x, xs + j, sizeof x);
                std::memcpy(&y, ys + j, sizeof y);
                const Quad px = x * scale;
                const auto inColumn = (px >= low) & (px < high);
                if ((inColumn[0] & inColumn[1] & inColumn[2] & inColumn[3]) == 0)
                    break;
                const Quad py = y * ys4 + yo4;
                lows = py < lows ? py : lows;
                highs = highs < py ? py : highs;
            }
            if (j > i)
            {
                mLow[size_t(c)] = std::min({mLow[size_t(c)], lows[0], lows[1], lows[2], lows[3]});
                mHigh[size_t(c)] = std::max({mHigh[size_t(c)], highs[0], highs[1], highs[2], highs[3]});
                mapped += j - i;
                i = j;
                continue;
            }
            // Up to four points across a column's edge, one at a time.
            const size_t end = std::min(n, i + 4);
            for (; i < end; ++i)
                point(i);
        }
        mMapped = mapped;
    }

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
    RecordedRun run(rows);
    std::vector<double> xs;
    std::vector<double> ys;
    if (run.Rows() != unsigned(rows) || !run.ReadRows(xs, ys))
    {
        state.SkipWithError("the run was not recorded");
        return;
    }
    auto plot = NewPlot();
    plot->Build(run.Bundle());
    QImage image(kImage, QImage::Format_ARGB32_Premultiplied);
    DrawWholeRun(*plot, image);
    const auto lastDrawn = [&]
    { return UnlessClose("the trace's last row drawn", plot->renderer->GetLastDrawnIndex(), rows - 1, 0.0); };
    if (baseline == ColumnFloor)
    {
        ColumnExtremesPolyline floor(std::move(xs), std::move(ys));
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
        std::vector<double> alone;
        for (int k = 0; k < 5; ++k)
            alone.push_back(floor.TimeExtremes());
        state.counters["floor_pass_ms"] = 1e3 * BenchPairs::Quantile(alone, 0.5);
        return;
    }
    const bool adaptive = baseline == AdaptiveReplot;
    auto custom = NewCustomPlot(xs, ys, adaptive);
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

enum WholeRunRows
{
    LentRows = 0,
    CopiedRows = 1
};

// The whole run drawn on a vector path beside the same drawn on a narrower one (argument 1 the path, 2 the
// narrower), so that a path stays only where it pays; both must draw the same segments and pixels. The
// rows are the recorded run's, which its bundle lends where they lie, or (argument 3) the same curve read
// by copy, as from a column that an adapter converts.
void BM_WholeRunOnAVectorPath(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const auto path = ZVectorPath::Width(state.range(1));
    const auto narrower = ZVectorPath::Width(state.range(2));
    if (!ZVectorPath::Limit(path).Holds())
    {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    std::unique_ptr<RecordedRun> run;
    auto plot = NewPlot();
    if (state.range(3) == LentRows)
    {
        run = std::make_unique<RecordedRun>(rows);
        if (run->Rows() != unsigned(rows))
        {
            state.SkipWithError("the run was not recorded");
            return;
        }
        plot->Build(run->Bundle());
    }
    else
    {
        plot->bundle->lends = false;
        plot->bundle->xs.reserve(rows);
        plot->bundle->ys.reserve(rows);
        for (int i = 0; i < rows; ++i)
            plot->bundle->AddRow(10.0 / rows * i, CurveY(i));
        plot->Build();
    }
    QImage images[2] = {QImage(kImage, QImage::Format_ARGB32_Premultiplied),
                        QImage(kImage, QImage::Format_ARGB32_Premultiplied)};
    QVector<QLineF> segments[2];
    const auto draw = [&](int side, ZVectorPath::Width width)
    {
        const ZVectorPath::Limit limit(width);
        const double seconds = DrawWholeRun(*plot, images[side]);
        segments[side] = plot->renderer->GetConnectingSegments();
        return seconds;
    };
    draw(0, path);
    draw(1, narrower);
    const std::string names[] = {"plain", "avx2", "avx512"};
    ReportPair(
        state, {"trace_" + names[path], "trace_" + names[narrower]}, [&] { return draw(0, path); },
        [&] { return draw(1, narrower); },
        [&]
        {
            if (segments[0] != segments[1])
                return "the segments differ: " + std::to_string(segments[0].size()) + " beside " +
                       std::to_string(segments[1].size());
            return UnlessSame(images[0] == images[1], "the images differ");
        });
}
BENCHMARK(BM_WholeRunOnAVectorPath)
    ->Args({1000000, ZVectorPath::Avx512, ZVectorPath::Plain, LentRows})
    ->Args({1000000, ZVectorPath::Avx2, ZVectorPath::Plain, LentRows})
    ->Args({1000000, ZVectorPath::Avx512, ZVectorPath::Avx2, LentRows})
    ->Args({10000000, ZVectorPath::Avx512, ZVectorPath::Plain, LentRows})
    ->Args({10000000, ZVectorPath::Avx2, ZVectorPath::Plain, LentRows})
    ->Args({10000000, ZVectorPath::Avx512, ZVectorPath::Avx2, LentRows})
    ->Args({1000000, ZVectorPath::Avx512, ZVectorPath::Plain, CopiedRows})
    ->Args({1000000, ZVectorPath::Avx2, ZVectorPath::Plain, CopiedRows})
    ->Args({1000000, ZVectorPath::Avx512, ZVectorPath::Avx2, CopiedRows})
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
    // The recorded runs keep their blocks in a staging folder that goes with the run.
    QTemporaryDir dir;
    AtBenchFailure([&dir] { dir.remove(); });
    ZModuleInstance::SetExperimentStagingPath(QDir(dir.path()));
    ZModuleInstance::CreateStagingSubDirectories();
    ZDataValue::InitializeEnvironment();
    return RunOffscreenBenchmarks(argc, argv);
}
