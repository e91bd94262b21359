/*
 * Builds the game screen as a graphics scene, keeps its layout in step with the window and renders
 * it into pixmaps. BuildGameScene creates the items and ClearGameScene deletes them, so the item
 * pointers are null before the first build and after a clear, and the other methods check for
 * that. ResizeScene is the one path for a new layout: resizeEvent uses it for the window, and
 * RenderScene uses it twice, to lay the live scene out for the picture and back again. Panel, logo
 * and clock positions are derived from the other items instead of being rescaled.
 */
#include "KinejumpView.h"
#include <QPainter>
#include <QPixmap>
#include "IGUIAppearance.h"
#include "IRepository.h"
#include "KJCountDownClock.h"
#include "KJDataDigits.h"
#include "KJGameLayout.h"
#include "KJLineGraph.h"
#include "KJPlotArea.h"
#include "ZDataArea.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPixmap>
#include <QResizeEvent>
#include <algorithm>

const QColor KinejumpView::SceneColorWithoutAppearance(QStringLiteral("#204e9a"));
const QColor KinejumpView::PanelFrameColor(QStringLiteral("#447fc1"));

namespace
{
// Clips an item's own painting and that of its children to its shape, so that nothing spills into
// the neighbouring boxes.
constexpr QGraphicsItem::GraphicsItemFlags kClipFlags =
    QGraphicsItem::ItemClipsToShape | QGraphicsItem::ItemClipsChildrenToShape;
}

KinejumpView::KinejumpView(QWidget* parent) : QGraphicsView(parent), ZViewSceneTransformer(this)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAcceptDrops(false);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragMode(QGraphicsView::NoDrag);
    setRubberBandSelectionMode(Qt::ContainsItemBoundingRect);
    viewport()->setAttribute(Qt::WA_SetCursor, false);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setMinimumSize(480, 400);
    // The painter is not restored between items, so an item that needs a certain pen, brush or
    // font has to set it itself.
    setOptimizationFlag(QGraphicsView::DontSavePainterState);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    ZViewSceneTransformer::ChangeInstance(this, this);
    setViewportMargins(0, 0, 0, 0);
    IGUIAppearance::ConnectColorAppearance(this, &KinejumpView::SlotUpdateColorAppearance);
}

KinejumpView::~KinejumpView()
{
    // The scene's items unsubscribe from the data side while it still runs.
    ClearGameScene();
}

void KinejumpView::BuildGameScene()
{
    // A second build replaces the first one's items instead of stacking live copies over them.
    ClearGameScene();
    QSizeF size(width(), height());
    // The scene is created once and survives ClearGameScene. A rebuild therefore lays out for the
    // existing scene rectangle, not for the widget's current size.
    if (mScene == nullptr)
    {
        mScene = new QGraphicsScene(this);
        const QRectF rect(QPointF(0, 0), size);
        setSceneRect(rect);
        mScene->setSceneRect(rect);
        setScene(mScene);
        IGUIAppearance* appearance = IGUIAppearance::Instance();
        mScene->setBackgroundBrush(appearance != nullptr ? appearance->GetBackgroundBrush()
                                                         : QBrush(SceneColorWithoutAppearance));
        // Mouse and key events do not reach the scene's items through this view.
        setInteractive(false);
        fitInView(rect, Qt::KeepAspectRatio);
    }
    else
    {
        size = mScene->sceneRect().size();
    }
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const KJGameLayout layout = KJGameLayout::ForBuild(size, rightToLeft);

    // Items of equal z-value are painted in the order they are added: background, graph, digits,
    // middle panel, logo, and the clock on top. Moving an addItem call changes what covers what.
    mBackground = new QGraphicsRectItem(layout.background);
    mBackground->setBrush(QBrush(Qt::white));
    mBackground->setPen(QPen(Qt::white));
    mBackground->setFlags(kClipFlags);
    mScene->addItem(mBackground);

    mGraph = new KJLineGraph();
    mScene->addItem(mGraph);
    mGraph->setGeometry(layout.graph);
    // Combined with the flags the widget already has; a plain assignment would drop those. The
    // same holds for the digits below.
    mGraph->setFlags(mGraph->flags() | kClipFlags);
    // Qt drops this connection when the graph is deleted, so a rebuild does not leave a second
    // receiver behind.
    connect(this, &KinejumpView::ProfileChanged, mGraph, &KJLineGraph::SlotProfileChanged);

    mMeasuredDigits = new KJDataDigits(false, nullptr);
    mScoreDigits = new KJDataDigits(true, nullptr);
    mMeasuredDigits->setGeometry(layout.measuredDigits);
    mScoreDigits->setGeometry(layout.scoreDigits);
    for (KJDataDigits* digits : {mMeasuredDigits, mScoreDigits})
    {
        digits->setFlags(digits->flags() | kClipFlags);
        mScene->addItem(digits);
    }

    mMiddlePanel = new QGraphicsRectItem();
    mMiddlePanel->setBrush(QBrush(Qt::white));
    mMiddlePanel->setPen(QPen(QBrush(PanelFrameColor), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    mMiddlePanel->setFlags(kClipFlags);
    mScene->addItem(mMiddlePanel);
    // Both calls read the geometry of the digits, so they have to follow the setGeometry calls
    // above.
    PlaceMiddlePanel();
    UncoverGraphAxes();

    mLogo = new QGraphicsPixmapItem(QPixmap(QString::fromLatin1(LogoImage)));
    mScene->addItem(mLogo);
    PlaceLogo(KJGameLayout::LogoCentreAfterBuild * size.height());

    mClock = new KJCountDownClock(nullptr);
    mScene->addItem(mClock);
    // Derived from the graph's size, so the graph must have its geometry by now.
    mClock->setGeometry(KJGameLayout::Clock(mGraph->size()));
    mClock->hide();
}

void KinejumpView::ClearGameScene()
{
    if (mScene == nullptr)
        return;
    // clear() deletes every item, which is why each pointer is reset below: the null checks
    // elsewhere would otherwise let dangling pointers through.
    mScene->clear();
    mBackground = nullptr;
    mScoreDigits = nullptr;
    mMeasuredDigits = nullptr;
    mGraph = nullptr;
    mLogo = nullptr;
    mMiddlePanel = nullptr;
    mClock = nullptr;
}

void KinejumpView::PlaceMiddlePanel()
{
    if (mMiddlePanel == nullptr || mMeasuredDigits == nullptr || mScoreDigits == nullptr)
        return;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF measured = mMeasuredDigits->geometry();
    const QRectF score = mScoreDigits->geometry();
    // The argument order follows the layout direction: the measured box goes first in
    // left-to-right, the score box in right-to-left.
    mMiddlePanel->setRect(rightToLeft ? KJGameLayout::MiddlePanel(score, measured)
                                      : KJGameLayout::MiddlePanel(measured, score));
}

void KinejumpView::UncoverGraphAxes()
{
    if (mGraph == nullptr || mMeasuredDigits == nullptr || mScoreDigits == nullptr)
        return;
    // Scene y grows downwards, so the smaller top belongs to the higher box: tops of 300 and 310
    // give 300, where the covering starts.
    const double boxesTop = std::min(mMeasuredDigits->geometry().top(), mScoreDigits->geometry().top());
    mGraph->SetCoveredHeight(KJGameLayout::CoveredGraphHeight(mGraph->geometry(), boxesTop));
}

void KinejumpView::PlaceLogo(double centreY)
{
    if (mLogo == nullptr || mScene == nullptr)
        return;
    const QRectF bounds = mLogo->boundingRect();
    const double centreX = 0.5 * mScene->sceneRect().width();
    // Subtracting the bounds' origin centres the visible rectangle rather than the item's origin.
    // In a scene 1000 wide, a logo 200 wide goes to x = 400; if its bounds began at -0.5, to
    // 400.5.
    mLogo->setPos(centreX - bounds.width() / 2 - bounds.x(), centreY - bounds.height() / 2 - bounds.y());
}

void KinejumpView::ShowProfile(const KJProfile& profile, const ExperimentUID& scoreId,
                               const ExperimentUID& dataSetId)
{
    // Without a repository the digits and the graph keep what they showed. Otherwise both tokens
    // come from the same data set, so the boxes and the graph show the same jump.
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr)
        return;
    const ZDataToken measured = repository->GetDataToken(profile.DependentAxisId, dataSetId);
    const ZDataToken score = repository->GetDataToken(scoreId, dataSetId);
    if (mMeasuredDigits != nullptr)
        mMeasuredDigits->SetDisplayedDataToken(measured);
    if (mScoreDigits != nullptr)
        mScoreDigits->SetDisplayedDataToken(score);
    if (mGraph != nullptr)
        mGraph->ShowProfile(profile, dataSetId);
}

void KinejumpView::ResizeScene(const QSizeF& size, bool rescale)
{
    // Without a built scene nothing changes, not even the scene rectangle.
    if (mScene == nullptr || mGraph == nullptr || mMeasuredDigits == nullptr || mScoreDigits == nullptr)
        return;
    // The old size must be read before setSceneRect replaces it, since Rescaled relates each old
    // rectangle to it.
    const QSizeF old = sceneRect().size();
    const QRectF background = mBackground != nullptr ? mBackground->rect() : QRectF();
    const QRectF graph = mGraph->geometry();
    const QRectF measured = mMeasuredDigits->geometry();
    const QRectF score = mScoreDigits->geometry();
    const QRectF rect(QPointF(0, 0), size);
    setSceneRect(rect);
    mScene->setSceneRect(rect);
    // The items keep their rectangles here; only the scene's extent has changed.
    if (!rescale)
        return;
    if (mBackground != nullptr)
        mBackground->setRect(KJGameLayout::Rescaled(background, old, size));
    mGraph->setGeometry(KJGameLayout::Rescaled(graph, old, size));
    mMeasuredDigits->setGeometry(KJGameLayout::Rescaled(measured, old, size));
    mScoreDigits->setGeometry(KJGameLayout::Rescaled(score, old, size));
    // These placements read the geometries just set, so they come after the rescaling.
    PlaceMiddlePanel();
    UncoverGraphAxes();
    PlaceLogo(KJGameLayout::LogoCentreAfterResize * size.height());
    if (mClock != nullptr)
        mClock->setGeometry(KJGameLayout::Clock(mGraph->size()));
}

QPixmap KinejumpView::RenderScene(const QSize& size, const std::function<void(QPainter&)>& drawOver)
{
    // At the screen's resolution, so that the journal shows it as sharp as the game screen.
    const qreal ratio = devicePixelRatioF();
    // A size of 400 x 300 at a ratio of 2 allocates 800 x 600 device pixels, while painting still
    // uses 400 x 300 coordinates.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::white);
    if (mScene == nullptr)
        return pixmap;
    // Kept for the second ResizeScene below, which returns the live scene to its screen layout.
    const QSizeF screenSize = sceneRect().size();
    if (mGraph != nullptr)
        mGraph->CompletePendingAlignment();
    ResizeScene(QSizeF(size), true);
    {
        // The inner block ends the painter before the scene is laid out again and the pixmap is
        // returned.
        QPainter painter(&pixmap);
        // An empty target would be the pixmap's device size, twice the scene at a ratio of 2.
        mScene->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(), Qt::KeepAspectRatio);
        if (drawOver)
            drawOver(painter);
    }
    ResizeScene(screenSize, true);
    return pixmap;
}

QPixmap KinejumpView::RenderSnapshot(const QSize& size, const QString& caption,
                                     const std::function<void(QPainter&)>& drawOver)
{
    IGUIAppearance* appearance = IGUIAppearance::Instance();
    // Switched on before RenderScene draws and off again after it, so the pixmap is taken in
    // printer colours.
    if (appearance != nullptr)
        appearance->SetColorAppearance(true);
    const QPixmap pixmap = RenderScene(size,
                                       [&](QPainter& painter)
                                       {
                                           if (!caption.isEmpty())
                                           {
                                               QFont bold = font();
                                               bold.setWeight(CaptionWeight);
                                               bold.setPointSize(CaptionPoints);
                                               painter.setFont(bold);
                                               // Runs while the scene has the pixmap's layout, so
                                               // the caption position fits the picture and not the
                                               // screen.
                                               painter.drawText(GetCaptionPosition(), caption);
                                           }
                                           if (drawOver)
                                               drawOver(painter);
                                       });
    if (appearance != nullptr)
        appearance->SetColorAppearance(false);
    return pixmap;
}

QPointF KinejumpView::GetCaptionPosition() const
{
    const QPointF offset(10, 20);
    if (mGraph == nullptr || mGraph->GetPlotArea() == nullptr)
        return offset;
    // drawText takes this point as the start of the baseline, so the text rises above it: a data
    // area at (60, 30) gives a baseline at (70, 50).
    return mGraph->GetPlotArea()->GetDataArea()->geometry().topLeft() + offset;
}

void KinejumpView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // The new layout comes first, because fitInView scales to the scene rectangle that ResizeScene
    // has just set.
    ResizeScene(QSizeF(width(), height()), true);
    if (scene() != nullptr)
        fitInView(sceneRect(), Qt::KeepAspectRatio);
}

void KinejumpView::SlotUpdateColorAppearance(bool)
{
    IGUIAppearance* appearance = IGUIAppearance::Instance();
    if (mScene != nullptr && appearance != nullptr)
        mScene->setBackgroundBrush(appearance->GetBackgroundBrush());
}
