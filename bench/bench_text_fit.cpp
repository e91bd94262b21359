// Fitting a text element's font to its box, beside the least any fitting costs: one measurement of the
// text per box. The fitting search starts from the size the measured text scales to, so it measures only
// a few sizes per box; the fitted text must lie within every box. Two texts, short and long, show that the
// cost does not grow with the length beyond what measuring it costs.
#include "BenchPair.h"
#include "QFontHelper.h"
#include "ZTextElement.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const int kBoxCount = 40;

const QString& TextOf(int which)
{
    static const QString shortText = QStringLiteral("87");
    static const QString longText = QStringLiteral("Position 2.35 m after 4.0 s of walking");
    return which == 0 ? shortText : longText;
}

// Forty boxes of varied width and height, so that every one asks for another size.
std::vector<QSizeF> Boxes()
{
    std::vector<QSizeF> boxes;
    for (int i = 0; i < kBoxCount; ++i)
        boxes.emplace_back(40.0 + 19.5 * i, 20.0 + (i * 37) % 300);
    return boxes;
}

double FitAll(ZTextElement& element, const std::vector<QSizeF>& boxes)
{
    return SecondsOf(
        [&]
        {
            for (const QSizeF& box : boxes)
                element.resize(box);
        });
}

double MeasureAll(const QFont& font, const QString& text, const std::vector<QSizeF>& boxes)
{
    return SecondsOf(
        [&]
        {
            for (const QSizeF& box : boxes)
                benchmark::DoNotOptimize(QFontMetricsF(font).boundingRect(QRectF(QPointF(0, 0), box),
                                                                          Qt::AlignCenter, text, 0, nullptr));
        });
}

// Warm: every size has been measured before, so the toolkit's font caches hold them.
void BM_FitTextToFortyBoxes(benchmark::State& state)
{
    const QString& text = TextOf(int(state.range(0)));
    const std::vector<QSizeF> boxes = Boxes();
    ZTextElement element(text);
    element.SetScaleFontToFitBounds(true);
    const QFont font = element.font();
    FitAll(element, boxes);
    MeasureAll(font, text, boxes);
    ReportPair(
        state, {"fit_all_boxes", "measure_once_per_box", RatioAtMost(8), "us", 1e6},
        [&] { return FitAll(element, boxes); }, [&] { return MeasureAll(font, text, boxes); },
        [&]
        {
            // The text's own extent within the element's bounds, margin included, as the fitting holds it.
            for (const QSizeF& box : boxes)
            {
                element.resize(box);
                const QRectF bounds(QPointF(0, 0), element.size());
                const QRectF measured = QFontHelper::MeasureTextContentBounds(
                    element.font(), text, 0, text.size(), int(element.GetAlignment()), bounds);
                if (!bounds.contains(measured))
                    return "the text fitted to a box of " + std::to_string(box.width()) + " x " +
                           std::to_string(box.height()) + " measures " + std::to_string(measured.width()) +
                           " x " + std::to_string(measured.height());
            }
            return std::string();
        });
}
BENCHMARK(BM_FitTextToFortyBoxes)->Arg(0)->Arg(1)->ArgName("long_text");
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));

    // Cold: the first pass of each, before any font size is cached.
    {
        const std::vector<QSizeF> boxes = Boxes();
        ZTextElement element(TextOf(1));
        element.SetScaleFontToFitBounds(true);
        const QFont font = element.font();
        const double measure = MeasureAll(font, TextOf(1), boxes);
        const double fit = FitAll(element, boxes);
        std::fprintf(stderr,
                     "cold first pass, long text: fit_all_boxes %.1f us, measure_once_per_box %.1f us\n",
                     fit * 1e6, measure * 1e6);
    }

    return RunPairedBenchmarks(argc, argv);
}
