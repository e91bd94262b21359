/*
 * Provides the plot that trace and marker tests draw on, with helpers that record what the
 * renderer asks of its surroundings. TracePlot puts a plot area with two recording axes into a
 * scene and fixes its data area to an exact size. Build then makes the trace, and Pass and DrawAll
 * paint it directly, while SceneImage renders the data area through the scene with whatever lies
 * on it. RecordingAxis and RecordingRendererOwner keep their notes in public members, which tests
 * read and may clear.
 */
#pragma once
#include "ITwoDimensionDataRendererOwner.h"
#include "TraceTestBundle.h"
#include "ZDataArea.h"
#include "ZPlotArea/PlotAreaTestSupport.h"
#include "ZTwoDimensionDataRender.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <memory>

namespace TraceTest
{
// An axis that writes down what autoscaling asks of it before doing it.
class RecordingAxis : public PlotAreaTest::FixedAxis
{
public:
    using FixedAxis::FixedAxis;
    bool BringUnitMinimumAndMaximumValuesIntoView(double minimum, double maximum) override
    {
        broughtIntoView.append({minimum, maximum});
        // Taken before the base class acts, so entry i is the scale at the moment of request i in
        // broughtIntoView.
        scaleWhenAsked.append(GetScale());
        return FixedAxis::BringUnitMinimumAndMaximumValuesIntoView(minimum, maximum);
    }
    // One entry per request, oldest first, as a pair of minimum and maximum.
    QVector<QPair<double, double>> broughtIntoView;
    QVector<double> scaleWhenAsked;
};

// A plot whose data area has the given size, both axes showing 0 to 10, and one red trace over a bundle
// the test fills. Antialiasing is off so that pixels can be checked exactly.
class TracePlot
{
public:
    explicit TracePlot(QSizeF dataArea = QSizeF(400.0, 300.0))
    {
        // The plot area's own horizontal axis makes way for one that records. The destructor of
        // TracePlot deletes neither axis; both are handed to the plot area.
        plotArea.DeleteHorizontalAxis();
        horizontal = new RecordingAxis(&plotArea, true, 20.0);
        plotArea.AddHorizontalAxis(horizontal);
        vertical = new RecordingAxis(&plotArea, false, 30.0);
        plotArea.AddVerticalAxis(vertical, ZAxisUsage(&plotArea, ZAxisUsage::LeftDependentAxis, 0));
        plotArea.resize(600.0, 500.0);
        const QSizeF now = plotArea.GetDataArea()->size();
        // The data area is what remains after axes and margins, so it is measured at a trial size
        // and the plot area corrected by the difference. If 600 by 500 leaves 540 by 450, a wanted
        // 400 by 300 needs 460 by 350.
        plotArea.resize(600.0 + dataArea.width() - now.width(), 500.0 + dataArea.height() - now.height());
        for (ZLinearAxis* axis : {static_cast<ZLinearAxis*>(horizontal), static_cast<ZLinearAxis*>(vertical)})
            axis->SetUnitMinimumAndMaximumValues(0.0, 10.0);
        ZDataArea* area = plotArea.GetDataArea();
        // Division lines and border would colour pixels that the tests expect to be white.
        area->SetShowMajorDivisions(false);
        area->SetShowMinorDivisions(false);
        area->SetShowBorder(false);
        scene.addItem(&plotArea);
    }

    ~TracePlot()
    {
        // The renderer draws from the bundle, so it goes first. The plot's own bundle is deleted
        // even if the trace was built over another.
        renderer.reset();
        delete bundle;
    }

    ZTwoDimensionDataRender& Build(ITwoDimensionDataRendererOwner* owner = nullptr,
                                   ZTwoDimensionDataRenderAggregator* pool = nullptr)
    {
        return Build(bundle, owner, pool);
    }

    // The trace over a bundle of the caller's, which must outlive the renderer.
    ZTwoDimensionDataRender& Build(ZData::IDataBundle2D* rows,
                                   ITwoDimensionDataRendererOwner* owner = nullptr,
                                   ZTwoDimensionDataRenderAggregator* pool = nullptr)
    {
        // On a second call the new trace is made before the old one is destroyed, as the
        // assignment comes after the construction.
        renderer = std::make_unique<ZTwoDimensionDataRender>(nullptr, rows, owner, nullptr, horizontal,
                                                             vertical, &plotArea, pool, false, true);
        renderer->SetAntialiasedDrawing(false);
        renderer->SetShowDataPoints(false);
        renderer->SetActive(true);
        renderer->SetUseSolidLine(true);
        renderer->SetBaseColor(QColor(255, 0, 0));
        // Comes last, once the look and the activation are set.
        renderer->StartRedrawTimer();
        return *renderer;
    }

    // One paint pass onto `image`, as the scene would run it.
    void Pass(QImage& image)
    {
        // The painter ends with this function, so the image can be read as soon as it returns.
        QPainter painter(&image);
        renderer->paint(&painter, nullptr, nullptr);
    }

    // Passes onto one white image until the run is complete, at most `bound` of them.
    QImage DrawAll(int bound = 50)
    {
        QImage image(plotArea.GetDataArea()->size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        // The bound keeps a run that does not complete from hanging the test; the image then comes
        // back as far as it was drawn.
        for (int i = 0; i < bound && !renderer->IsRedrawSuppressed(); ++i)
            Pass(image);
        return image;
    }

    // The data area and `extraWidth` pixels right of it, as the scene draws them over white: one pass.
    QImage SceneImage(double extraWidth = 0.0)
    {
        const QRectF area = plotArea.GetDataArea()->sceneBoundingRect();
        // An extra width of 50 on a 400-pixel area gives a 450-pixel image whose left 400 columns
        // are the data area.
        const QRectF source(area.topLeft(), QSizeF(area.width() + extraWidth, area.height()));
        QImage image(source.size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Target and source have the same size, so one scene unit becomes one pixel and
        // coordinates in the data area serve as pixel coordinates.
        scene.render(&painter, QRectF(QPointF(), source.size()), source);
        return image;
    }

    // Declared before plotArea on purpose: members die in reverse order, so the plot area leaves
    // the scene before the scene would delete the items it still holds.
    QGraphicsScene scene;
    PlotAreaTest::TestPlotArea plotArea{nullptr, nullptr};
    RecordingAxis* horizontal = nullptr;
    RecordingAxis* vertical = nullptr;
    // Owned here and deleted in the destructor. Build without a bundle argument uses it.
    TraceTestBundle* bundle = new TraceTestBundle;
    std::unique_ptr<ZTwoDimensionDataRender> renderer;
};

// Allows for some blending with the background: 255, 55, 55 still counts as red, while white fails
// on green and blue.
inline bool IsRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}
} // namespace TraceTest

namespace TraceTest
{
// Writes down what the renderer tells its owner.
class RecordingRendererOwner : public ITwoDimensionDataRendererOwner
{
public:
    void TwoDimensionDataRenderBeingCreated(ZTwoDimensionDataRender&) override { journal << "created"; }
    void TwoDimensionDataRenderDataSetDeleted(ZTwoDimensionDataRender&) override { journal << "set deleted"; }
    void TwoDimensionDataRenderDataSetRecovered(ZTwoDimensionDataRender&) override
    {
        journal << "set recovered";
    }
    void TwoDimensionDataRenderDataAttributesChanged(ZTwoDimensionDataRender&,
                                                     ZData::DataValueChangeAction::Enum change) override
    {
        // Enum values are written as their numbers, so reordering the enum changes the expected
        // journal entries.
        journal << QStringLiteral("attributes %1").arg(int(change));
    }
    // Leaves no entry in the journal, so a test cannot see such a request there.
    void TwoDimensionDataRenderRequestingActivationChange(ZTwoDimensionDataRender&, bool, bool, bool) override
    {
    }
    void TwoDimensionDataRenderActivationChanged(ZTwoDimensionDataRender&, bool active) override
    {
        // A bool is written as 1 or 0, giving "active 1" or "active 0".
        journal << QStringLiteral("active %1").arg(active);
    }
    void TwoDimensionDataRenderVisibilityChanged(ZTwoDimensionDataRender&, ZDataToken&, bool shown) override
    {
        journal << QStringLiteral("shown %1").arg(shown);
    }
    void TwoDimensionDataRenderTypeChanged(ZTwoDimensionDataRender&, ZData::DataSourceType::Enum, ZDataToken&,
                                           ZData::DataSourceType::Enum, ZDataToken&) override
    {
        journal << "type changed";
    }
    void TwoDimensionDataRenderBeingDestroyed(ZTwoDimensionDataRender& renderer, ZDataToken&) override
    {
        // Records whether the renderer still has its bundle at the time it announces its end.
        journal << (renderer.GetDataBundle() != nullptr ? "destroyed with bundle"
                                                        : "destroyed without bundle");
    }
    int GetInstanceIdentifier() const override { return 0; }
    void TwoDimensionDataRenderNameChanged(ZTwoDimensionDataRender&, ZDataToken&) override
    {
        journal << "name";
    }
    void TwoDimensionDataRenderLockChanged(ZTwoDimensionDataRender&, ZDataToken&, bool locked) override
    {
        journal << QStringLiteral("locked %1").arg(locked);
    }
    int GetNumberOfShownRenderers() const override { return 0; }
    bool GetShowCurveFits() const override { return false; }
    void TwoDimensionDataRendererAppearanceChanged(ZTwoDimensionDataRender&,
                                                   RendererAppearanceElement element,
                                                   RendererAppearanceAction action) override
    {
        journal << QStringLiteral("appearance %1 %2").arg(int(element)).arg(int(action));
    }

    // Entries in the order of the calls, kept until a test clears them.
    QStringList journal;
};
} // namespace TraceTest
