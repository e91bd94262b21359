// What a class sees of the game screen: the axes beside the score boxes at every window size, and lines
// and texts at the screen's own resolution.
#include "EventPump.h"
#include "Game/DigitsBoxPixels.h"
#include "Game/GameSceneSupport.h"
#include "KJDataDigits.h"
#include "KJGameLayout.h"
#include "KJLineGraph.h"
#include "KinejumpView.h"
#include "ProgramWindowFixture.h"
#include "WindowTest.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZSnapshotManager.h"

#include <QFontMetricsF>
#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace
{
// Dark means all three channels are below 100, so black or dark grey text counts, while a pure red
// of (255, 0, 0) or the pale rim of an antialiased glyph does not.
bool IsInk(const QColor& c)
{
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

// The view's pixels of a scene rectangle, in the grabbed image's own pixels.
QRect DevicePixels(const KinejumpView& view, const QRectF& sceneRect, const QImage& shot)
{
    // The rectangle goes from scene to viewport units, then by the grab's pixel ratio to image
    // pixels. At ratio 2 a label at x 10.2 and 20 wide covers 20.4 to 60.4, which toAlignedRect
    // widens to whole pixels 20 to 60. Clipping to the image keeps later pixel reads in range.
    const QRectF logical = view.viewportTransform().mapRect(sceneRect);
    const qreal ratio = shot.devicePixelRatio();
    return QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect() & shot.rect();
}

bool HasInk(const QImage& shot, const QRect& area)
{
    // QRect's bottom() and right() are the last row and column inside it, hence <=. An empty
    // rectangle runs no loop and so counts as having no ink.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (IsInk(shot.pixelColor(x, y)))
                return true;
    return false;
}

// The time axis' labels and title and the value axis' lowest label as the view shows them: wholly above
// the score boxes and the panel between them, and drawn.
void ExpectAxesReadable(const KinejumpView& view, const QString& name)
{
    // All ink checks below read this one grab of the viewport, whose origin is the one
    // viewportTransform() maps to.
    const QImage shot = view.viewport()->grab().toImage();
    KavriTest::KeepScreenshot(shot, name);
    KJLineGraph* graph = view.GetGraph();
    ASSERT_NE(graph, nullptr);
    // Scene y grows downwards, so the smaller top belongs to the higher box. geometry() is in the
    // parent's coordinates, and the comparison with scene positions relies on these being the same
    // here.
    const double boxesTop =
        std::min(view.GetMeasuredDigits()->geometry().top(), view.GetScoreDigits()->geometry().top());

    ZLinearAxis* time = graph->GetHorizontalAxis();
    // Without this the loop would pass on an axis that has no labels at all.
    ASSERT_FALSE(time->GetScaleValueRectangles().isEmpty()) << qPrintable(name);
    for (const QRectF& label : time->GetScaleValueRectangles())
    {
        const QRectF inScene = time->mapRectToScene(label);
        EXPECT_LE(inScene.bottom(), boxesTop) << qPrintable(name) << " time label at x " << inScene.x();
        EXPECT_TRUE(HasInk(shot, DevicePixels(view, inScene, shot)))
            << qPrintable(name) << " time label at x " << inScene.x();
    }
    ZDataSelectorGraphicsItem* title = time->GetMeasurementSelector();
    ASSERT_NE(title, nullptr);
    const QRectF titleInScene = title->mapRectToScene(title->boundingRect());
    EXPECT_LE(titleInScene.bottom(), boxesTop) << qPrintable(name) << " time title";
    EXPECT_TRUE(HasInk(shot, DevicePixels(view, titleInScene, shot))) << qPrintable(name) << " time title";

    ZLinearAxis* value = graph->GetVerticalAxis();
    const QList<QRectF>& labels = value->GetScaleValueRectangles();
    ASSERT_FALSE(labels.isEmpty()) << qPrintable(name);
    // The lowest label is the one with the largest bottom edge, whatever order the axis lists them
    // in. The check for an empty list above makes the dereference valid.
    const QRectF lowest =
        *std::max_element(labels.begin(), labels.end(),
                          [](const QRectF& a, const QRectF& b) { return a.bottom() < b.bottom(); });
    // This one is tested in the axis' own coordinates: the label must lie inside the axis item as
    // well as above the boxes.
    EXPECT_TRUE(QRectF(QPointF(0, 0), value->size()).contains(lowest))
        << qPrintable(name) << " lowest value label";
    const QRectF lowestInScene = value->mapRectToScene(lowest);
    EXPECT_LE(lowestInScene.bottom(), boxesTop) << qPrintable(name) << " lowest value label";
    EXPECT_TRUE(HasInk(shot, DevicePixels(view, lowestInScene, shot)))
        << qPrintable(name) << " lowest value label";
}

// The program's game screen; the high-DPI suites run in an entry of their own at QT_SCALE_FACTOR=2.
class KJGameScreenWindowTest : public KJTest::ProgramWindowFixture
{
};
using KJGameScreenHighDpiWindowTest = KJGameScreenWindowTest;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on. It expands to more than one statement, so
// give it a line of its own.
#define REQUIRE_SCALE_FACTOR_TWO()                                                                           \
    KAVRI_REQUIRE_WINDOW();                                                                                  \
    if (qApp->devicePixelRatio() != 2.0)                                                                     \
    GTEST_SKIP() << "runs at scale factor 2 in the HighDpiWindowTests.UnderXvfb entry"
} // namespace

TEST_F(KJGameScreenWindowTest, TheAxesStayReadableAboveTheScoreBoxesAtEveryWindowSize)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [](MainWindow& window)
               {
                   // The sizes run in one window, one after another, so the layout has to follow
                   // each resize and not only come out right at the start.
                   for (const QSize size :
                        {window.minimumSize(), QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080)})
                   {
                       window.resize(size);
                       // A resize may take effect only after events are handled, so the test waits
                       // for the exact size and then a little longer for layout and painting. A
                       // failed ASSERT leaves the lambda, and with it the remaining sizes.
                       ASSERT_TRUE(KavriTest::PumpUntil([&] { return window.size() == size; }));
                       KavriTest::PumpFor(100);
                       ExpectAxesReadable(
                           *window.GetGameView(),
                           QStringLiteral("KJGameScreen-%1x%2").arg(size.width()).arg(size.height()));
                   }
               });
}

TEST_F(KJGameScreenHighDpiWindowTest, TheAxesStayReadableAtScaleFactorTwo)
{
    REQUIRE_SCALE_FACTOR_TWO();
    RunProgram({QStringLiteral("lang-enu")},
               [](MainWindow& window)
               {
                   KavriTest::PumpFor(100);
                   KavriTest::KeepScreenshot(window.grab().toImage(),
                                             QStringLiteral("KJGameScreen-scale2-window"));
                   ExpectAxesReadable(*window.GetGameView(), QStringLiteral("KJGameScreen-scale2"));
               });
}

// The journal's snapshot is drawn at the screen's resolution and holds the whole game screen: the
// frame of the panel between the score boxes stands where it stands in a 1024 by 768 picture.
TEST_F(KJGameScreenHighDpiWindowTest, ASnapshotIsTakenAtTheScreensResolution)
{
    REQUIRE_SCALE_FACTOR_TWO();
    RunProgram({QStringLiteral("lang-enu")},
               [](MainWindow& window)
               {
                   QTimer closer;
                   // The timer runs before TakeSnapShot, so a dialog that this call waits on is
                   // closed from within the dialog's own event loop instead of holding up the
                   // test.
                   QObject::connect(&closer, &QTimer::timeout, &window, &MainWindow::ForceCloseDialogs);
                   closer.start(100);
                   window.TakeSnapShot();
                   closer.stop();
                   ZSnapshotManager* journal = ZSnapshotManager::Instance();
                   QPixmap snapshot;
                   ASSERT_TRUE(
                       journal->GetSnapshotPixmap(journal->GetSnapshotCount() - 1, QSize(), snapshot));
                   EXPECT_EQ(snapshot.devicePixelRatio(), 2.0);
                   // A pixmap's size() counts device pixels, so both this and the ratio must be
                   // right. It is an ASSERT because the pixel reads below rely on these
                   // dimensions.
                   ASSERT_EQ(snapshot.size(),
                             QSize(2 * MainWindow::kSnapshotWidth, 2 * MainWindow::kSnapshotHeight));
                   const QImage image = snapshot.toImage();
                   KavriTest::KeepScreenshot(image, QStringLiteral("KJGameScreen-scale2-snapshot"));
                   // DigitsTop serves here as a share of the width and gives an x position. The 2
                   // turns picture units into device pixels.
                   const int frameX = int(2 * KJGameLayout::DigitsTop * MainWindow::kSnapshotWidth);
                   // A row 0.8 of the way down the picture: for a height of 768 that is 1228.
                   const int row = int(2 * 0.8 * MainWindow::kSnapshotHeight);
                   int framePixels = 0;
                   // Nine columns are searched, because cutting to int and the line's own width
                   // can move the frame by a few pixels. Only exact matches of the colour count,
                   // so blended pixels add nothing.
                   for (int x = frameX - 4; x <= frameX + 4; ++x)
                       framePixels += image.pixelColor(x, row) == KinejumpView::PanelFrameColor ? 1 : 0;
                   EXPECT_GE(framePixels, 2);
                   journal->ClearSnapshots();
               });
}

// The journal's picture of the program's screen shows each box whole: its caption, its outline on every
// side and its texts clear of its edges.
TEST_F(KJGameScreenWindowTest, TheJournalsPictureShowsBothBoxesWithCaptionsAndWholeOutlines)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram(
        {QStringLiteral("lang-enu")},
        [](MainWindow& window)
        {
            KinejumpView* view = window.GetGameView();
            QList<QPair<QRectF, QRectF>> rects;
            // The callback collects the boxes' rectangles during rendering, so they describe the
            // layout the picture is drawn with and not the window's layout before or after.
            const QImage image =
                view->RenderSnapshot(
                        QSize(MainWindow::kSnapshotWidth, MainWindow::kSnapshotHeight), QString(),
                        [&](QPainter&)
                        {
                            for (KJDataDigits* box : {view->GetMeasuredDigits(), view->GetScoreDigits()})
                                rects.append(
                                    {box->sceneBoundingRect(), box->GetDigitsArea()->sceneBoundingRect()});
                        })
                    .toImage();
            KavriTest::KeepScreenshot(image, QStringLiteral("KJGameScreen-snapshot-boxes"));
            // Each run of the callback adds two entries, so this also shows that it ran exactly
            // once. Measured comes first, which the names in the loop depend on.
            ASSERT_EQ(rects.size(), 2);
            for (int i = 0; i < rects.size(); ++i)
            {
                // Scene rectangles are used directly as image pixels, which needs one scene unit
                // per pixel from the same origin. The outer one is widened to whole pixels so that
                // no part of the outline is cut off.
                const KJTest::DigitsBoxPixels box{image, rects[i].first.toAlignedRect() & image.rect(),
                                                  rects[i].second.toRect(), KJTest::DigitsBoxPixels::IsDark};
                const char* name = i == 0 ? "measured" : "score";
                EXPECT_GE(box.CaptionSpan(), 30) << name;
                // Joining the list into a string makes a failure print which sides are concerned.
                EXPECT_EQ(box.SidesWithoutOutline().join(", ").toStdString(), "") << name;
                EXPECT_EQ(box.EdgesTouched(6).join(", ").toStdString(), "") << name;
            }
        });
}

// A live trace long enough to be drawn through the renderer's off-screen image, and the value axis'
// labels, at twice the pixels: the line's edges fall on the screen's own pixels where a half-size image
// would blur or shift them, and the digits are twice as tall.
TEST(KJGamePlotHighDpiWindowTest, LinesAndTextsAreDrawnAtTheScreensResolution)
{
    REQUIRE_SCALE_FACTOR_TWO();
    KJTest::GamePlot plot;
    QGraphicsView view(&plot.scene);
    // A frame or scroll bars would take space from the viewport. Without them, and with view and
    // scene rectangle the same size, one scene unit is one logical pixel.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view.setSceneRect(plot.plotArea->geometry());
    view.resize(plot.plotArea->size().toSize());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, KavriTest::Scaled(5000)));

    constexpr int kRows = 3000;
    QVector<QPointF> rows;
    // x runs evenly from -3 at the first row to 10 at the last. The zeros in y are replaced below,
    // once the view's scale is known.
    for (int i = 0; i < kRows; ++i)
        rows.append(QPointF(-3.0 + 13.0 * i / (kRows - 1), 0.0));
    KJTwoDimensionDataRender* live = plot.Add(ZData::DataSourceType::SensorMeasurement, rows);
    ASSERT_NE(live, nullptr);
    // The level whose line centre lies half-way between two pixels of the view, clear of the grid.
    const auto viewY = [&](double metres)
    {
        QPointF pixel;
        EXPECT_TRUE(live->ComputeEffectivePixelLocation(ZDataValue(0.0), ZDataValue(metres), pixel));
        return view.viewportTransform().map(live->mapToScene(pixel)).y();
    };
    const double y0 = viewY(0.0);
    const double perMetre = viewY(1.0) - y0;
    // Worked through: with y0 at 200 and -60 pixels per metre, 1.33 m lies at 120.2, the centre
    // becomes 120.5 and the level (120.5 - 200) / -60 = 1.325 m. The sign of perMetre takes care
    // of the axis' direction.
    const double centre = std::floor(viewY(1.33)) + 0.5;
    const double level = (centre - y0) / perMetre;
    for (ZDataValue& y : plot.bundles.back()->ys)
        y = ZDataValue(level);
    // The values were changed in place, so a redraw is started and waited for before the grab.
    live->StartRedrawTimer();
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return !live->IsRedrawTimerRunning(); }));
    KavriTest::PumpFor(50);
    // Without this check the test could pass on a line drawn directly, leaving the off-screen
    // image untested.
    ASSERT_TRUE(live->GetDrawOffScreen()) << "the trace is long enough for the off-screen image";

    const QImage shot = view.viewport()->grab().toImage();
    KavriTest::KeepScreenshot(shot, QStringLiteral("KJGameScreen-scale2-trace"));
    ASSERT_EQ(shot.devicePixelRatio(), 2.0);
    const int column =
        int(2 * view.viewportTransform().map(live->mapToScene(QPointF(live->size().width() / 2, 0))).x());
    // Solid red rows and blended ones are kept apart. A white background has green 255 and enters
    // neither list.
    QList<int> red;
    QList<int> partly;
    for (int y = 0; y < shot.height(); ++y)
    {
        const QColor c = shot.pixelColor(column, y);
        if (c.red() > 200 && c.green() < 30 && c.blue() < 30)
            red << y;
        else if (c.red() > 200 && c.green() < 230)
            partly << y;
    }
    // Line thickness 4 at twice the pixels, centred on the level.
    const int top = int(std::lround(2 * centre)) - 4;
    // Comparing the whole list catches a missing, extra or shifted row alike.
    EXPECT_EQ(red, (QList<int>{top, top + 1, top + 2, top + 3, top + 4, top + 5, top + 6, top + 7}));
    EXPECT_TRUE(partly.isEmpty()) << "blurred rows at " << partly.first();

    ZLinearAxis* value = plot.plotArea->GetFirstDependentAxis();
    const QList<QRectF>& labels = value->GetScaleValueRectangles();
    ASSERT_FALSE(labels.isEmpty());
    const QRectF label = value->mapRectToScene(labels.first());
    const QRectF logical = view.viewportTransform().mapRect(label);
    const QRect area = QRectF(logical.topLeft() * 2, logical.size() * 2).toAlignedRect() & shot.rect();
    // The start values are the wrong way round, so the first dark pixel sets both. If none is
    // found the height comes out negative and the last check fails.
    int inkTop = shot.height();
    int inkBottom = -1;
    // Antialiased edges count: the glyphs' whole height.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 200)
            {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    // Font metrics are in logical units, hence the doubling: a digit 8 high must cover 16 rows,
    // give or take 2 for its soft edges.
    const double digitHeight =
        QFontMetricsF(value->GetFont()).tightBoundingRect(QStringLiteral("0")).height();
    EXPECT_NEAR(inkBottom - inkTop + 1, 2 * digitHeight, 2.0);
}
