/*
 * Checks where the game screen puts its items at fixed view sizes, and what is left of them after
 * a resize, a clear or a second build. BuildGameScene has to run before the items can be asked
 * for. ResizeScene then either changes the scene rectangle alone or moves and scales the items
 * with it, depending on its second argument.
 */
#include "IExperimentControl.h"
#include "KJCountDownClock.h"
#include "KJDataDigits.h"
#include "KJLineGraph.h"
#include "KJPlotArea.h"
#include "ZDataArea.h"
#include "KinejumpView.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <gtest/gtest.h>

namespace
{
// Counts by dynamic_cast, so items of classes derived from T are included; the scene's list holds
// child items as well as top-level ones.
template <typename T> int CountItems(QGraphicsScene& scene)
{
    int count = 0;
    for (QGraphicsItem* item : scene.items())
        if (dynamic_cast<T*>(item) != nullptr)
            ++count;
    return count;
}

// Mapping the centre to the scene takes the logo's position and any scaling into account, so the
// tests need not know its origin or image size.
QPointF Centre(QGraphicsPixmapItem& logo)
{
    return logo.mapToScene(logo.boundingRect().center());
}
} // namespace

TEST(KinejumpViewTest, AThousandByEightHundredViewBuildsTheGameScreen)
{
    KinejumpView view;
    view.resize(1000, 800);
    view.BuildGameScene();
    ASSERT_NE(view.GetScene(), nullptr);
    EXPECT_EQ(view.GetBackgroundPanel()->rect(), QRectF(0, 0, 1000, 672));
    // The graph keeps a margin of 10 inside the background panel: 1000 - 20 = 980 and 672 - 20 =
    // 652.
    EXPECT_EQ(view.GetGraph()->geometry(), QRectF(10, 10, 980, 652));
    EXPECT_EQ(view.GetMeasuredDigits()->geometry(), QRectF(0, 576, 280, 223));
    EXPECT_EQ(view.GetScoreDigits()->geometry(), QRectF(720, 576, 280, 223));
    EXPECT_TRUE(view.GetScoreDigits()->GetRefresh());
    EXPECT_FALSE(view.GetMeasuredDigits()->GetRefresh());
    EXPECT_EQ(view.GetMiddlePanel()->rect(), QRectF(280, 577, 440, 221));
    // The clock's centre is (490, 326), half the graph's width and height, without the graph's own
    // offset of 10.
    EXPECT_EQ(view.GetCountDownClock()->geometry(), QRectF(390, 226, 200, 200));
    EXPECT_FALSE(view.GetCountDownClock()->isVisible());
    EXPECT_FALSE(view.GetLogo()->pixmap().isNull()) << "the logo image is built into the resources";
    EXPECT_NEAR(Centre(*view.GetLogo()).x(), 500.0, 0.5);
    EXPECT_NEAR(Centre(*view.GetLogo()).y(), 688.0, 0.5);
    EXPECT_EQ(view.GetScene()->backgroundBrush().color(), QColor(QStringLiteral("#204e9a")));
    const QFont graphFont = view.GetGraph()->GetPlotArea()->GetBaseFont();
    EXPECT_EQ(graphFont.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(graphFont.pointSize(), 12);
    EXPECT_EQ(view.GetCaptionPosition(),
              view.GetGraph()->GetPlotArea()->GetDataArea()->geometry().topLeft() + QPointF(10, 20));
}

TEST(KinejumpViewTest, RightToLeftPutsTheScoreOnTheLeft)
{
    KinejumpView view;
    view.setLayoutDirection(Qt::RightToLeft);
    view.resize(1000, 800);
    view.BuildGameScene();
    EXPECT_EQ(view.GetScoreDigits()->geometry(), QRectF(0, 576, 280, 223));
    EXPECT_EQ(view.GetMeasuredDigits()->geometry(), QRectF(720, 576, 280, 223));
    // The middle panel runs from 280 to 720, symmetric in a width of 1000, so mirroring leaves it
    // where it was.
    EXPECT_EQ(view.GetMiddlePanel()->rect(), QRectF(280, 577, 440, 221));
}

TEST(KinejumpViewTest, ResizingCarriesTheItemsAlongAndMovesTheLogoDown)
{
    KinejumpView view;
    view.resize(1000, 800);
    view.BuildGameScene();
    view.ResizeScene(QSizeF(500, 400), false);
    EXPECT_EQ(view.sceneRect(), QRectF(0, 0, 500, 400));
    EXPECT_EQ(view.GetGraph()->geometry(), QRectF(10, 10, 980, 652))
        << "without rescaling only the scene changes";

    // Puts the scene back to the size the items were laid out for, so that the next call is an
    // exact halving.
    view.ResizeScene(QSizeF(1000, 800), false);
    view.ResizeScene(QSizeF(500, 400), true);
    EXPECT_EQ(view.GetGraph()->geometry(), QRectF(5, 5, 490, 326));
    EXPECT_EQ(view.GetScoreDigits()->geometry(), QRectF(360, 288, 140, 111.5));
    // After a rescale the logo's centre lies at 0.9225 of the height, here 369; keeping the built
    // proportion, 688 / 800 = 0.86, would give 344.
    EXPECT_NEAR(Centre(*view.GetLogo()).y(), 0.9225 * 400, 0.5);
    // The clock keeps its size of 200 and is only centred again: 490 / 2 - 100 = 145 and 326 / 2 -
    // 100 = 63.
    EXPECT_EQ(view.GetCountDownClock()->geometry(), QRectF(145, 63, 200, 200));

    view.ClearGameScene();
    EXPECT_EQ(view.GetGraph(), nullptr);
    // Resizing must also work with no items in place; the caption position then falls back to the
    // bare offset, with no data area to add it to.
    view.ResizeScene(QSizeF(800, 600), true);
    EXPECT_EQ(view.GetCaptionPosition(), QPointF(10, 20));
}

// A second build replaces the items of the first: no second graph, clock or digits stays in the scene
// listening to experiment control.
TEST(KinejumpViewTest, ASecondBuildLeavesOneSetOfItems)
{
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    // Taken before the view exists, so listeners that are already registered do not distort the
    // comparison.
    const int listeners = control->StateChanged.GetDelegateCount();
    KinejumpView view;
    view.resize(1000, 800);
    view.BuildGameScene();
    const int oneBuild = control->StateChanged.GetDelegateCount();
    EXPECT_GT(oneBuild, listeners);
    view.BuildGameScene();
    QGraphicsScene& scene = *view.GetScene();
    EXPECT_EQ(CountItems<KJLineGraph>(scene), 1);
    EXPECT_EQ(CountItems<KJDataDigits>(scene), 2);
    EXPECT_EQ(CountItems<KJCountDownClock>(scene), 1);
    EXPECT_EQ(CountItems<QGraphicsPixmapItem>(scene), 1);
    // Items dropped from the scene but still subscribed would push this above the count after one
    // build.
    EXPECT_EQ(control->StateChanged.GetDelegateCount(), oneBuild);
}
