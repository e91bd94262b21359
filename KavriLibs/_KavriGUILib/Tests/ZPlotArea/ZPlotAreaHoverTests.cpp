/*
 * Feeds a plot area a hover position and a ready-made nearest-point answer, then presses the mouse
 * there. The answer marks a renderer, and the press turns that mark into an activation request
 * which the owner writes to its journal. The order matters, because the press acts on the mark the
 * answer left.
 */
#include "ZFindNearestPointEventArgs.h"
#include "ZTwoDimensionDataRender/TracePlot.h"

#include <QGraphicsSceneMouseEvent>
#include <gtest/gtest.h>

using namespace TraceTest;

namespace
{
class ActivationRecordingOwner : public RecordingRendererOwner
{
public:
    void TwoDimensionDataRenderRequestingActivationChange(ZTwoDimensionDataRender&, bool activate,
                                                          bool control, bool shift) override
    {
        // A bool prints as 1 or 0, so the whole request compares as one string.
        journal << QStringLiteral("activate %1 control %2 shift %3").arg(activate).arg(control).arg(shift);
    }
};
} // namespace

TEST(ZPlotAreaHoverTest, TheNearestPointMarksItsTraceAndAPressThereAsksToActivateIt)
{
    TracePlot plot;
    for (const QPointF& row : {QPointF(1, 1), QPointF(5, 5), QPointF(9, 3)})
        plot.bundle->AddRow(row.x(), row.y());
    ActivationRecordingOwner owner;
    ZTwoDimensionDataRender& renderer = plot.Build(&owner);
    renderer.SetActive(false);
    // Drops what the set-up wrote, so the exact comparison below sees only what the press causes.
    owner.journal.clear();
    const QPointF overRow1 = plot.plotArea.GetDataArea()->mapToScene(
        QPointF(plot.horizontal->ValueToPixel(5.0), plot.vertical->ValueToPixel(5.0)));
    plot.plotArea.SetHoverPosition(overRow1);
    ZData::ZFindNearestPointEventArgs args;
    args.index = 1;

    plot.plotArea.ZRenderSetAggregatorFindNearestPointCompleted(nullptr, &renderer, args, 0);
    EXPECT_EQ(plot.plotArea.GetHoverMarkedRenderer(), nullptr) << "an answer without aggregator is dropped";
    plot.plotArea.ZRenderSetAggregatorFindNearestPointCompleted(plot.plotArea.GetRenderSetAggregator(),
                                                                &renderer, args, 0);
    EXPECT_EQ(plot.plotArea.GetHoverMarkedRenderer(), &renderer);
    EXPECT_NE(renderer.GetHighlightKind(), 0);

    plot.plotArea.SetSelfLayout(false);
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setModifiers(Qt::ControlModifier);
    plot.plotArea.DataAreaMousePress(&press);
    EXPECT_EQ(owner.journal, QStringList({"activate 1 control 1 shift 0"}));

    // A renderer that goes leaves no mark behind.
    plot.renderer.reset();
    EXPECT_EQ(plot.plotArea.GetHoverMarkedRenderer(), nullptr);
    // Nothing is expected after this press: it checks only that the call returns once the marked
    // renderer is destroyed.
    plot.plotArea.DataAreaMousePress(&press);
}
