// Lag from a motion sensor's sample to the painted frame of the game's graph that shows it: 1,000 samples
// at 20 Hz through the record road (the data logger on the simulated bus, the hardware manager's data
// poll every 50 ms on a real timer, the repository, the bundle and the game's trace renderer in a view on
// the offscreen platform). A sample counts as shown once a paint of the view has walked its row into the
// trace. A position is known once the sensor has its next echo, so a sample counts as emitted at that
// echo's time. Beside it, the same polls repaint a bare widget: the frame the system itself needs. The
// 99th percentile is held against one poll plus one frame. Also the time each paint of the view takes while
// recording. Every counted sample must reach both the graph and the bare widget. Warm:
// measured after 100 samples.
#include "BenchPair.h"
#include "KJLineGraph.h"
#include "KJPlotArea.h"
#include "KJProfile.h"
#include "KJTwoDimensionDataRender.h"
#include "RecordingRoadSupport.h"
#include "ZRenderSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int kSamples = 1000;
constexpr int kWarmUp = 100;
constexpr int kPollMs = 50;
constexpr double kFrameMs = 1000.0 / 60.0;

// The record road without a test runner around it.
class Road : public RecordingRoad::RoadFixture
{
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    void TestBody() override {}
    void Poll(int first, int count) { FeedWalk(first, count); }
    using RoadFixture::control;
    using RoadFixture::position;
};

// A view that notes when each paint starts and ends.
class TimedView : public QGraphicsView
{
public:
    using QGraphicsView::QGraphicsView;
    std::function<void()> painting;
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (painting)
            painting();
        QGraphicsView::paintEvent(event);
        if (painted)
            painted();
    }
};

class TimedWidget : public QWidget
{
public:
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (painted)
            painted();
    }
};

double At(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

void Print(const char* name, std::vector<double> lags)
{
    std::sort(lags.begin(), lags.end());
    std::printf("%-14s n=%zu min=%.1f median=%.2f p90=%.1f p99=%.1f max=%.1f ms\n", name, lags.size(),
                lags.front(), At(lags, 0.5), At(lags, 0.9), At(lags, 0.99), lags.back());
}

// A row of the pairs table; a figure without baseline has none.
void Report(const std::string& name, const std::string& ours, double figure, const std::string& baseline,
            double baselineFigure, PairTarget target)
{
    PairRecord record;
    record.name = name;
    record.spec = {ours, baseline, target, "ms", 1.0};
    record.ours = figure;
    record.baseline = baselineFigure;
    record.ratio = record.ratioLow = record.ratioHigh =
        baseline.empty() || baselineFigure <= 0.0 ? std::nan("") : figure / baselineFigure;
    record.rounds = 1;
    BenchPairs::Write(record);
}
} // namespace

namespace
{
int Measure(Road& road);
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Road road;
    road.Start();
    const int result = Measure(road);
    road.Stop();
    return result;
}

namespace
{
// The graph and its view go before the road's repository stops.
int Measure(Road& road)
{
    QGraphicsScene scene;
    auto* graph = new KJLineGraph();
    scene.addItem(graph);
    graph->setGeometry(QRectF(0, 0, 980, 652));
    TimedView view(&scene);
    view.resize(1000, 680);
    view.show();
    graph->ShowProfile(KJProfile(-3, 10, 0, 3, ExperimentUID::Null, ExperimentUID::Null,
                                 road.position->GetDataSourceID(), 3, 60),
                       ExperimentUID::Null);
    TimedWidget bare;
    bare.resize(200, 200);
    bare.show();

    QElapsedTimer clock;
    std::vector<double> emitted(kSamples + 1, -1.0);
    std::vector<double> shown(kSamples, -1.0);
    std::vector<double> bareShown(kSamples, -1.0);
    std::vector<double> frames;
    int polledEcho = 0;
    int bareDue = 0;
    bool recording = false;
    double paintStart = 0.0;

    view.painting = [&] { paintStart = clock.nsecsElapsed() / 1e6; };
    view.painted = [&]
    {
        const ZRenderSet* set = graph->GetPlotArea()->GetRenderSets().first();
        int newest = -1;
        for (ZTwoDimensionDataRender* renderer : set->GetCurrentRenderers())
            if (auto* game = dynamic_cast<KJTwoDimensionDataRender*>(renderer);
                game != nullptr && game->IsLive())
                newest = std::max(newest, game->GetLastDrawnIndex());
        const double now = clock.nsecsElapsed() / 1e6;
        if (recording)
            frames.push_back(now - paintStart);
        for (int i = 0; i <= newest && i < kSamples; ++i)
            if (shown[i] < 0.0)
                shown[i] = now;
    };
    bare.painted = [&]
    {
        const double now = clock.nsecsElapsed() / 1e6;
        for (int i = 0; i < bareDue && i < kSamples; ++i)
            if (bareShown[i] < 0.0)
                bareShown[i] = now;
    };

    Namespaces::ZNumberedObjectID run;
    if (!road.control->StartRecording(run))
    {
        std::fprintf(stderr, "recording did not start\n");
        return 1;
    }
    clock.start();
    // The device's echoes: echo k leaves the sensor k * 50 ms after the start; the poll, half a period
    // out of phase, hands over every echo that has left by then.
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         const double now = clock.nsecsElapsed() / 1e6;
                         const int due = std::min(kSamples + 1, int(now / kPollMs) + 1);
                         for (int k = polledEcho; k < due; ++k)
                             emitted[k] = k * double(kPollMs);
                         if (due > polledEcho)
                             road.Poll(polledEcho, due - polledEcho);
                         polledEcho = due;
                         bareDue = std::max(0, due - 1);
                         bare.update();
                         if (polledEcho > kSamples)
                             poll.stop();
                     });
    QTimer::singleShot(kPollMs / 2, [&] { poll.start(kPollMs); });
    recording = true;
    while ((poll.isActive() || polledEcho == 0) && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    recording = false;
    const qint64 settle = clock.elapsed() + 1000;
    while (clock.elapsed() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    road.control->StopActivity();

    // Position row i needs echo i + 1.
    std::vector<double> lags;
    std::vector<double> bareLags;
    int missing = 0;
    int bareMissing = 0;
    for (int i = kWarmUp; i < kSamples; ++i)
    {
        const double known = emitted[i + 1];
        if (shown[i] < 0.0 || known < 0.0)
            ++missing;
        else
            lags.push_back(shown[i] - known);
        if (bareShown[i] < 0.0 || known < 0.0)
            ++bareMissing;
        else
            bareLags.push_back(bareShown[i] - known);
    }
    std::printf("samples %d (first %d not counted), never shown %d, never shown by the bare widget %d\n",
                kSamples, kWarmUp, missing, bareMissing);
    if (missing > 0 || bareMissing > 0 || lags.empty() || bareLags.empty() || frames.empty())
        SidesDisagree("game_graph beside bare_widget",
                      std::to_string(missing) + " samples never reached the graph, " +
                          std::to_string(bareMissing) + " never the bare widget");
    Print("game_graph", lags);
    Print("bare_widget", bareLags);
    Print("frame_time", frames);
    std::printf("target p99 <= %.1f ms (one poll plus one frame)\n", kPollMs + kFrameMs);
    std::fflush(stdout);
    Report("lag_p99", "game_graph", At(lags, 0.99), "bare_widget", At(bareLags, 0.99),
           OursAtMost(kPollMs + kFrameMs));
    Report("lag_median", "game_graph", At(lags, 0.5), "bare_widget", At(bareLags, 0.5), PairTarget{});
    Report("frame_time_median", "view_paint", At(frames, 0.5), std::string(), std::nan(""), PairTarget{});
    Report("frame_time_p99", "view_paint", At(frames, 0.99), std::string(), std::nan(""), PairTarget{});
    return 0;
}
} // namespace
