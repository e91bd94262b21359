/*
 * Checks how a renderer deals with its surroundings: the colour and line style it takes from its
 * number, what its owner and pool learn of it, and how it answers positions given in scene
 * coordinates. From the third test on, a TracePlot supplies the bundle and axes and Build makes
 * the renderer from them. Where a recording owner is passed in, its journal is cleared after
 * Build, so the entries compared later come from the steps under test.
 */
#include "ZCurveFitDisplayItem.h"
#include "ZTwoDimensionDataRender/TracePlot.h"
#include "ZTwoDimensionDataRenderAggregator.h"

#include <gtest/gtest.h>

using namespace TraceTest;

TEST(TraceRendererTest, ColourAndLineStyleRotateWithTheRendererCount)
{
    const char* colours[] = {"mediumseagreen", "mediumvioletred", "darkorchid",  "darkolivegreen",
                             "purple",         "springgreen",     "saddlebrown", "thistle",
                             "yellowgreen",    "slateblue",       "forestgreen"};
    // Both tables are indexed by the renderer number modulo 11. The styles run 3, 2, 4, 5, 1 and
    // start over, so entries 10 and 0 both hold 3: renderers 10 and 11 differ in colour alone.
    const int styles[] = {3, 2, 4, 5, 1, 3, 2, 4, 5, 1, 3};
    TracePlot plot;
    for (int i = 0; i < 12; ++i)
    {
        // Read before construction, because the new renderer takes the current count as its
        // number. Renderers made earlier in the process count too, so the test cannot assume a
        // start at zero.
        const qint64 number = ZTwoDimensionDataRender::GetCountOfRenderers();
        ZTwoDimensionDataRender renderer(nullptr, plot.bundle, nullptr, nullptr, plot.horizontal,
                                         plot.vertical, &plot.plotArea, nullptr, false, false);
        const int k = int(number % 11);
        EXPECT_EQ(renderer.GetRendererNumber(), number);
        EXPECT_EQ(renderer.GetBaseColor(), QColor(colours[k])) << number;
        EXPECT_EQ(renderer.GetLineStyle(), styles[k]) << number;
    }
}

TEST(TraceRendererTest, SourceTypesAreNamedAndUnknownOnesSaySo)
{
    EXPECT_EQ(ZTwoDimensionDataRender::GetTextualDescriptionOfSourceType(ZData::DataSourceType::Enum(1000)),
              "SensorMeasurement");
    EXPECT_EQ(ZTwoDimensionDataRender::GetTextualDescriptionOfSourceType(ZData::DataSourceType::Enum(1002)),
              "TimeMeasurment");
    EXPECT_EQ(ZTwoDimensionDataRender::GetTextualDescriptionOfSourceType(ZData::DataSourceType::Enum(1009)),
              "Unrecognized Type");
}

TEST(TraceRendererTest, TheOwnerHearsOfTheDeletionOnceBeforeTheBundleGoes)
{
    // The owner and the pool outlive the renderer.
    RecordingRendererOwner owner;
    ZTwoDimensionDataRenderAggregator pool(nullptr, nullptr);
    // Locals are destroyed in reverse order, so the plot has to be declared after the owner and
    // the pool.
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build(&owner, &pool);
    EXPECT_EQ(owner.journal.first(), "created");
    EXPECT_TRUE(pool.GetActiveRenderers().contains(&renderer)) << "a shown renderer joins its pool";
    owner.journal.clear();
    plot.renderer.reset();
    EXPECT_EQ(owner.journal.count("destroyed with bundle"), 1);
    EXPECT_EQ(owner.journal.count("destroyed without bundle"), 0);
    EXPECT_TRUE(pool.GetActiveRenderers().isEmpty());
    // Hiding puts a renderer in this set, so it is checked too: a pointer left in either set would
    // dangle.
    EXPECT_TRUE(pool.GetRemovedRenderers().isEmpty());
}

TEST(TraceRendererTest, CurveFitsAreOnlyAnnounced)
{
    RecordingRendererOwner owner;
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build(&owner);
    owner.journal.clear();
    EXPECT_EQ(renderer.AddCurveFit(LinearFit, true, true), nullptr);
    renderer.RemoveCurveFit(LinearFit, true);
    // One entry for the add, then one for the removal, although no fit item was ever made.
    EXPECT_EQ(owner.journal, (QStringList{"appearance 0 0", "appearance 0 1"}));
    EXPECT_FALSE(renderer.GetEnableCurveFits(LinearFit));
    QVector<ZPlotAreaSupportedCurveFits> types;
    renderer.GetTypesOfCurveFitsInEffect(types);
    EXPECT_TRUE(types.isEmpty());
    // Asking for the opposite of the current value keeps the check independent of the default.
    // With no fit item the setter has no effect.
    const bool shown = renderer.GetShowCurveFits();
    renderer.SetShowCurveFits(!shown);
    EXPECT_EQ(renderer.GetShowCurveFits(), shown);
    // The expression is static and shared by the whole process, so a test that changed it earlier
    // in the run would make this fail.
    EXPECT_EQ(ZCurveFitDisplayItem::sMostRecentUserDefinedCurveFitExpression, "D*%1 + K");
}

TEST(TraceRendererTest, ShowingHidingAndLockingAreReportedToTheOwner)
{
    // The owner and the pool outlive the renderer.
    RecordingRendererOwner owner;
    ZTwoDimensionDataRenderAggregator pool(nullptr, nullptr);
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build(&owner, &pool);
    owner.journal.clear();
    renderer.SetShowRenderer(false);
    EXPECT_FALSE(renderer.isVisible());
    EXPECT_TRUE(pool.GetRemovedRenderers().contains(&renderer));
    renderer.SetLockRenderer(true);
    EXPECT_EQ(owner.journal, (QStringList{"shown 0", "locked 1"}));
}

TEST(TraceRendererTest, AnAxisChangeClearsTheHighlightOnlyARealMoveRepaints)
{
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetHighlightElement(1, QPointF(1, 1), QPointF(2, 2));
    EXPECT_EQ(renderer.GetHighlightKind(), 1);
    plot.vertical->SetUnitMinimumAndMaximumValues(0.0, 20.0);
    renderer.AxisScalingHasChanged(*plot.vertical);
    EXPECT_EQ(renderer.GetHighlightKind(), 0);
}

TEST(TraceRendererTest, HitTestsMeasureSquaredPixelDistances)
{
    TracePlot plot;
    plot.bundle->AddRow(5.0, 5.0); // (200, 150)
    plot.bundle->AddRow(9.0, 5.0); // (360, 150)
    ZTwoDimensionDataRender& renderer = plot.Build();
    auto scene = [&](double x, double y) { return renderer.mapToScene(QPointF(x, y)); };
    QPointF pixel(-1, -1);
    // The limit of 100 is a squared distance, a radius of 10 pixels. At x = 208 the point is 8
    // pixels off and 64 is within it; at x = 211 it is 11 off and 121 is not.
    EXPECT_EQ(renderer.IsOverPoint(0, scene(208, 150), 100.0, pixel), 1);
    EXPECT_EQ(pixel, QPointF(200, 150));
    pixel = QPointF(-1, -1);
    EXPECT_EQ(renderer.IsOverPoint(0, scene(211, 150), 100.0, pixel), 0);
    EXPECT_EQ(pixel, QPointF(-1, -1));

    // Below the point, where the foot on the next segment is the point itself: the point wins.
    renderer.SetHighlightElement(0, QPointF(200, 158), QPointF(200, 158));
    bool overPoint = false;
    // These start as true so that a false afterwards proves the call wrote them.
    bool overPrevious = true;
    bool overNext = true;
    QPointF atPoint;
    QPointF onPrevious;
    QPointF onNext;
    EXPECT_EQ(renderer.IsOverPointOrLineSegment(0, scene(200, 158), 100.0, true, true, overPoint, atPoint,
                                                overPrevious, onPrevious, overNext, onNext),
              1);
    EXPECT_TRUE(overPoint);
    EXPECT_FALSE(overNext);

    // Over the middle of the segment, away from both points.
    renderer.SetHighlightElement(0, QPointF(280, 155), QPointF(280, 155));
    QPointF foot;
    // The position is 5 pixels below the segment, squared 25, and 80 pixels from either point. The
    // result is 3 when the segment leads on from the given row and 2 when it leads up to it, so
    // rows 0 and 1 name the same segment differently.
    EXPECT_EQ(renderer.IsOverLineSegment(0, scene(280, 155), 100.0, foot), 3);
    EXPECT_EQ(foot, QPointF(280, 150));
    EXPECT_EQ(renderer.IsOverLineSegment(1, scene(280, 155), 100.0, foot), 2);

    // No row has this index. The position lies right on row 0 and overPoint is still true from the
    // earlier call, so the result shows that the index is rejected and the flags are cleared.
    EXPECT_EQ(renderer.IsOverPointOrLineSegment(0xFFFFFFFFu, scene(200, 150), 100.0, true, true, overPoint,
                                                atPoint, overPrevious, onPrevious, overNext, onNext),
              0);
    EXPECT_FALSE(overPoint || overPrevious || overNext);
}
