/*
 * Draws one trace and steers the off-scale marker that belongs to it. The constructor settles
 * whether the trace is live and reads the plot's data range; each paint then compares the last
 * point with that range and sets the marker's direction, x and visibility. The marker is hidden
 * outside paint too, when a recording ends or the trace's visibility changes. Bundle changes
 * reapply the styling before the base class handles them.
 */
#include "KJTwoDimensionDataRender.h"
#include "IDataBundle2D.h"
#include "IExperimentControl.h"
#include "KJRenderSet.h"
#include "KJSingleValueRenderer.h"
#include "ZDataArea.h"
#include "ZDataValue.h"
#include "ZExperimentControlEventArgs.h"
#include "ZPlotArea.h"

#include <QPainter>
#include <cmath>
#include <limits>

using ExperimentControls::State;

KJTwoDimensionDataRender::KJTwoDimensionDataRender(QGraphicsWidget* parent, ZData::IDataBundle2D* bundle,
                                                   ITwoDimensionDataRendererOwner* owner, ZLinearAxis* xAxis,
                                                   ZLinearAxis* yAxis, ZPlotArea* plotArea,
                                                   ZTwoDimensionDataRenderAggregator* aggregator,
                                                   bool firstFlag, bool secondFlag, KJRenderSet* renderSet)
    : ZTwoDimensionDataRender(parent, bundle, owner, nullptr, xAxis, yAxis, plotArea, aggregator, firstFlag,
                              secondFlag),
      mBundle(bundle), mGamePlotArea(renderSet != nullptr ? renderSet->GetPlotArea() : plotArea),
      mRenderSet(renderSet)
{
    SetShowDataSymbol(false);
    SetShowDataPoints(false);
    // Decided once, from the source of input 1, and kept for the renderer's lifetime. ApplyStyling
    // reads it, so it has to be set first; without a bundle the trace counts as a target.
    mLive = bundle != nullptr &&
            ZData::DataSourceType::IsSensorMeasurement(bundle->GetDataTokenForInput(1).GetDataSourceType());
    ApplyStyling();
    // The library renderer's own bundle subscription reaches this class's OnBundleDataChanged.
    if (ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl())
        control->StateChanged.AddDelegate(
            MakeDelegate(this, &KJTwoDimensionDataRender::OnExperimentControlStateChanged));
    // Read once: paint compares against these copies, not against the plot's current range.
    if (mGamePlotArea != nullptr)
        mGamePlotArea->GetDataUnitMinimumsAndMaximums(mRangeMinimum, mRangeMaximum);
    QGraphicsWidget* area = mGamePlotArea != nullptr ? mGamePlotArea->GetDataArea() : parent;
    // A new graphics item is visible, but with NoArrow it paints nothing until paint picks a
    // direction. The black given here is replaced by red there.
    mMarker = new KJSingleValueRenderer(area, this, GetIndependentAxis(), mGamePlotArea,
                                        QStringLiteral("ZTDDR Minimum"), ZDataValue(0.0),
                                        ZData::UnitType::Unitless, ZSingleValueRenderer::UpperLimit,
                                        Qt::black, GetStatisticsOpacity(), GetBaseFont());
    QPointF origin;
    // Until a point has been located the arrow's x is that of data value 0, or 0.0 when even that
    // cannot be located.
    if (ComputeEffectivePixelLocation(ZDataValue(0.0), ZDataValue(0.0), origin))
        mMarker->mXPosition = origin.x();
}

KJTwoDimensionDataRender::~KJTwoDimensionDataRender()
{
    // The pointer is null if the data area has already deleted the marker, and deleting null does
    // nothing.
    delete mMarker.data();
    if (ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl())
        control->StateChanged.RemoveDelegate(
            MakeDelegate(this, &KJTwoDimensionDataRender::OnExperimentControlStateChanged));
}

void KJTwoDimensionDataRender::ApplyStyling()
{
    SetBaseColor(mLive ? QColor(Qt::red) : QColor(Qt::black));
    SetLineThicknessSetting(mLive ? LiveThickness : TargetThickness);
}

void KJTwoDimensionDataRender::OnBundleDataChanged(ZData::IDataBundle& bundle,
                                                   ZData::ZBundleDataChangedEventArgs& args)
{
    // An empty bundle skips the restyling but still reaches the base handler below.
    if (mBundle != nullptr && mBundle->GetAlignedDataSize() != 0)
    {
        SetDataPointSize(0);
        SetShowDataPoints(false);
        ApplyStyling();
        SetShowHeadOfDataWhenRecording(false);
    }
    if (mBundle != nullptr)
        ZTwoDimensionDataRender::OnBundleDataChanged(bundle, args);
}

void KJTwoDimensionDataRender::OnExperimentControlStateChanged(
    ExperimentControls::IExperimentControl& control,
    const ExperimentControls::ZExperimentControlEventArgs& args)
{
    // Only the step from Recording to Idle hides the arrow here; other state changes leave it as
    // it is.
    if (control.GetState() == State::Idle && args.oldState == State::Recording)
    {
        if (mMarker != nullptr)
            mMarker->hide();
        update();
    }
}

void KJTwoDimensionDataRender::OnShowRendererChanged()
{
    if (mMarker != nullptr)
        mMarker->hide();
    ZTwoDimensionDataRender::OnShowRendererChanged();
}

void KJTwoDimensionDataRender::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                                     QWidget* widget)
{
    ZTwoDimensionDataRender::paint(painter, option, widget);
    if (mBundle == nullptr || mMarker == nullptr)
        return;
    const int last = GetIterationLastIndex();
    ZDataValue x;
    ZDataValue y;
    // Without a readable last point the marker keeps the state of the previous paint.
    if (last < 0 || mBundle->GetDataPoint(unsigned(last), x, y) != 0)
        return;
    mMarker->mArrowColor = Qt::red;
    QPointF pixel;
    if (ComputeEffectivePixelLocation(x, y, pixel))
        mMarker->mXPosition = pixel.x();
    if (mBundle->IsActivelyCollectingData())
    {
        // NaN compares false with both limits, so an invalid y shows no arrow and falls through to
        // hide().
        const double value = y.IsValidNumber() ? y.GetValue() : std::numeric_limits<double>::quiet_NaN();
        // Both comparisons are strict: with a range of 0 to 2, a y of 2.0 shows no arrow, 2.1
        // shows Above and -0.1 shows Below.
        if (value > mRangeMaximum.y)
        {
            mMarker->mDirection = KJSingleValueRenderer::Above;
            mMarker->show();
            // show() does nothing for a marker that is already visible, so update() is what
            // redraws it at a new x or direction.
            mMarker->update();
            return;
        }
        if (value < mRangeMinimum.y)
        {
            mMarker->mDirection = KJSingleValueRenderer::Below;
            mMarker->show();
            mMarker->update();
            return;
        }
    }
    mMarker->hide();
    ZTwoDimensionDataRender::paint(painter, option, widget);
}

void KJTwoDimensionDataRender::DrawDataPoints(QPainter& painter, QVector<QPointF>& points, QColor colour)
{
    painter.setPen(QPen(QBrush(colour), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    switch (GetDataPointAppearance())
    {
    case 1:
    case 2:
        ZTwoDimensionDataRender::DrawDataPoints(painter, points, colour);
        break;
    // The target band ignores `colour` and is always black; it replaces the pen and brush set
    // above. Appearances other than 0, 1 and 2 draw nothing.
    case 0:
        painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        painter.setPen(QPen(QBrush(Qt::black), BandPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setOpacity(BandOpacity);
        DrawAllDataPointsAsCircles(painter, points);
        break;
    default:
        break;
    }
}

void KJTwoDimensionDataRender::DrawHeadOfLiveData(QPainter& painter)
{
    // OnBundleDataChanged turns this setting off whenever the bundle holds data, so the head
    // appears only if something turns it on again.
    if (!GetShowHeadOfDataWhenRecording() || mBundle == nullptr ||
        !(mBundle->IsActivelyCollectingData() || mBundle->IsActivelyReplayingData()))
        return;
    const unsigned int size = mBundle->GetAlignedDataSize();
    ZDataValue x;
    ZDataValue y;
    QPointF pixel;
    // The size test must come first: the index is unsigned, and 0 - 1 would wrap to 4294967295.
    if (size == 0 || mBundle->GetDataPoint(size - 1, x, y) != 0 ||
        !ComputeEffectivePixelLocation(x, y, pixel))
        return;
    painter.setPen(QPen(QBrush(GetBaseColor()), 0));
    painter.setBrush(QBrush(GetBaseColor(), Qt::SolidPattern));
    DrawSingleDataPoint(painter, pixel, 5, false);
}
