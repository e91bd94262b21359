// The redraw timer, the paint pass with its off-screen image and adaptive size, and the drawing of the
// gathered vectors.
#include "ZTwoDimensionDataRender.h"

#include "IDataBundle2D.h"
#include "ZDataArea.h"
#include "ZDataSymbolRenderer.h"
#include "ZHighResolutionTimer.h"
#include "ZLinearAxis.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Halves go up, as the marks' integer rectangles need.
int RoundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

// Width 0 is Qt's cosmetic pen: one pixel wide whatever the painter's transform.
QPen MarkPen(const QColor& colour)
{
    return QPen(QBrush(colour), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}
} // namespace

// The clock must return milliseconds, since paint compares its differences with the redraw
// interval. An empty clock makes paint use its own stopwatch.
void ZTwoDimensionDataRender::SetPassClock(PassClock clock)
{
    mPassClock = std::move(clock);
}

void ZTwoDimensionDataRender::SetPointsPerPass(unsigned int points)
{
    mPointsPerPass = std::max(points, unsigned(mMinimumPointsPerPass));
}

// Scales the points per pass so that one pass takes about one redraw interval. With 1000 points
// drawn in 20 ms and an interval of 50 ms the target is 2500: a current value of 1000 is replaced,
// while 2400 stays, because the difference of 100 is within 15 percent (360).
unsigned int ZTwoDimensionDataRender::AdaptedPointsPerPass(unsigned int current, int minimum, quint64 drawn,
                                                           double elapsedMs, int intervalMs)
{
    // A pass that drew no more than half the minimum says too little about speed, as when a run
    // has few rows left, so the current count is kept.
    if (drawn <= quint64(minimum / 2))
        return current;
    double target = double(intervalMs) * double(drawn) / elapsedMs;
    // A pass too quick to measure asks for nothing: the minimum.
    if (!std::isfinite(target) || target < 0.0)
        target = 0.0;
    // The clamp must come before the cast below, because converting a double outside the unsigned
    // range is undefined behaviour.
    target = std::min(std::trunc(target), double(std::numeric_limits<unsigned int>::max()));
    if (std::fabs(double(current) - target) > 0.15 * double(current))
        return std::max(unsigned(target), unsigned(minimum));
    return current;
}

// An id of -1 means that no timer runs, which makes repeated calls harmless.
void ZTwoDimensionDataRender::StopRedrawTimer()
{
    if (mRedrawTimerId != -1)
    {
        killTimer(mRedrawTimerId);
        mRedrawTimerId = -1;
    }
}

// Starts a run over the data, with the timer asking for one paint pass per tick. A visible
// single-value renderer takes precedence and stops the timer instead. If this renderer is not to
// be shown, the call returns without touching the timer or the suppress flag.
void ZTwoDimensionDataRender::StartRedrawTimer()
{
    if (mSingleValueDataRenderer != nullptr && mSingleValueDataRenderer->isVisible())
    {
        mSuppressRedraw = true;
        StopRedrawTimer();
        return;
    }
    if (!GetShowRenderer())
        return;
    mSuppressRedraw = false;
    // A timer that is already running is reused, so repeated starts don't stack timers, yet
    // BeginGetNextDataPoint is called each time.
    if (mRedrawTimerId == -1)
        mRedrawTimerId = startTimer(mRedrawInterval, Qt::CoarseTimer);
    BeginGetNextDataPoint();
}

// Each tick requests a repaint, and the pass itself happens in paint. Once the item is hidden,
// switched off or suppressed, the timer ends itself here and StartRedrawTimer has to create a new
// one.
void ZTwoDimensionDataRender::timerEvent(QTimerEvent* event)
{
    if (GetShowRenderer() && isVisible() && !mSuppressRedraw)
    {
        update();
        return;
    }
    // The timer that fired is killed by its own id; the stored id is cleared only when it is the
    // same one, so that a newer timer isn't forgotten.
    killTimer(event->timerId());
    if (event->timerId() == mRedrawTimerId)
        mRedrawTimerId = -1;
}

// The plot's data area decides the size when both it and the plot area are set; otherwise the
// item's own size does.
QSizeF ZTwoDimensionDataRender::DataAreaSize() const
{
    return mPlotArea != nullptr && mDataArea != nullptr ? mDataArea->size() : size();
}

// Prefers the resolution last painted at, then that of the scene's first view, then the
// application's. The later choices matter before the first paint, when no widget has reported a
// ratio.
qreal ZTwoDimensionDataRender::OffScreenPixelRatio() const
{
    if (mPaintedPixelRatio > 0.0)
        return mPaintedPixelRatio;
    if (QGraphicsScene* shownIn = scene())
    {
        const QList<QGraphicsView*> views = shownIn->views();
        if (!views.isEmpty())
            return views.first()->devicePixelRatioF();
    }
    return qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
}

// Returns an image the caller owns, or null when the area is less than one unit wide or high. An
// area of 400.7 by 300.2 at ratio 1.5 is cut to 400 by 300 and gives 600 by 450 pixels. Tagging
// the image with the ratio lets painters go on using logical coordinates.
std::unique_ptr<QImage> ZTwoDimensionDataRender::NewOffScreenImage(QImage::Format format) const
{
    const QSizeF area = DataAreaSize();
    const int width = int(area.width());
    const int height = int(area.height());
    if (width <= 0 || height <= 0)
        return nullptr;
    // At the screen's own resolution: an image of the logical size would be scaled up and blurred.
    const qreal ratio = OffScreenPixelRatio();
    auto image = std::make_unique<QImage>(QSize(width, height) * ratio, format);
    image->setDevicePixelRatio(ratio);
    // A new QImage has uninitialised pixels, which would otherwise show wherever nothing is drawn.
    image->fill(Qt::transparent);
    return image;
}

// With an empty area the image stays null although the mode is on; paint then draws straight to
// its painter until a resize supplies an image.
void ZTwoDimensionDataRender::SetDrawOffScreen(bool on)
{
    if (on == mDrawOffScreen)
        return;
    mDrawOffScreen = on;
    mOffScreenImage.reset();
    // Premultiplied, as the screen and the scene's buffers are: copying it each pass needs no conversion.
    if (on)
        mOffScreenImage = NewOffScreenImage(QImage::Format_ARGB32_Premultiplied);
}

// The old image's content is dropped rather than scaled: the replacement begins transparent at the
// new size.
void ZTwoDimensionDataRender::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    if (mDrawOffScreen)
        mOffScreenImage = NewOffScreenImage(QImage::Format_ARGB32_Premultiplied);
}

void ZTwoDimensionDataRender::hideEvent(QHideEvent* event)
{
    QGraphicsWidget::hideEvent(event);
    update();
}

void ZTwoDimensionDataRender::showEvent(QShowEvent* event)
{
    QGraphicsWidget::showEvent(event);
    update();
}

// Greyed items lose their area fill and yellow selection marks, and their excluded points get
// crosses in the drawing colour instead of black.
bool ZTwoDimensionDataRender::IsInactiveGreyed() const
{
    return !GetActive() && GetColorChoiceStrategy() == 1;
}

// Carries out one pass: gathers the next share of rows, draws it directly or into the off-screen
// image, adds the overlays, then times itself to choose the size of the next pass. It therefore
// changes the run's state, and each extra repaint moves the walk on.
void ZTwoDimensionDataRender::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget)
{
    // Stopping the timer and setting the flag here ends the run, even if the single-value renderer
    // appeared after the run was started.
    if (mSingleValueDataRenderer != nullptr && mSingleValueDataRenderer->isVisible())
    {
        mSuppressRedraw = true;
        StopRedrawTimer();
        return;
    }
    // A view on a screen of another resolution (the window moved, the screen changed) redraws the run
    // into an image of that resolution.
    if (widget != nullptr && widget->devicePixelRatioF() != mPaintedPixelRatio)
    {
        // The ratio must be stored first, because NewOffScreenImage reads it through
        // OffScreenPixelRatio.
        mPaintedPixelRatio = widget->devicePixelRatioF();
        if (mDrawOffScreen && mOffScreenImage && mOffScreenImage->devicePixelRatioF() != mPaintedPixelRatio)
        {
            mOffScreenImage = NewOffScreenImage(QImage::Format_ARGB32_Premultiplied);
            StartRedrawTimer();
        }
    }
    QPainter* target = painter;
    std::unique_ptr<QPainter> imagePainter;
    const bool offScreen = mDrawOffScreen && mOffScreenImage;
    if (offScreen)
    {
        imagePainter = std::make_unique<QPainter>(mOffScreenImage.get());
        // Only this pass's rows go into the image; the last kept point is added again so that the new
        // segments join the part already drawn, and an open pixel column keeps its place.
        const bool columnOpen = mColumnSpanIndex >= 0 && mColumnSpanIndex < mConnectingSegments.size();
        // The open column's segment is copied before the vectors are cleared, since its index
        // points into mConnectingSegments.
        const QLineF column = columnOpen ? mConnectingSegments[mColumnSpanIndex] : QLineF();
        ClearRenderedVectors();
        // A selected last point needs a run to continue in. Index 0 is right for it only because
        // the vectors have just been cleared.
        if (mPreviousPointSelected)
        {
            mSelectedRuns.append(QVector<QLineF>());
            mSelectedRunIndex = 0;
        }
        // Temporaries are passed so that the arguments hold their values even if the call updates
        // the members they come from.
        if (mHavePreviousPixel)
            AddPixelLocationToRenderedVectors(QPointF(mPreviousPixel), bool(mPreviousPointSelected));
        if (columnOpen)
        {
            // If adding the last point opened no column, the saved segment is appended and becomes
            // the open one; otherwise it overwrites the one just opened. Either way, later rows in
            // the same pixel column extend the full span and not a fresh stub.
            if (mColumnSpanIndex < 0)
            {
                mConnectingSegments.append(column);
                mColumnSpanIndex = mConnectingSegments.size() - 1;
            }
            else
            {
                mConnectingSegments[mColumnSpanIndex] = column;
            }
        }
        target = imagePainter.get();
    }
    target->setBrush(Qt::NoBrush);
    target->setOpacity(1.0);

    ZHighResolutionTimer stopwatch(false, QStringLiteral("AUTOMATIC_CONTROL_OF_DRAWING_POINT_COUNT"), 5.0,
                                   false);
    // Timing starts after the image has been prepared and covers the walk, the drawing, the image
    // copy and the overlays.
    double startMs = 0.0;
    if (mPassClock)
        startMs = mPassClock();
    else
        stopwatch.StartTimer();

    // The skipped count runs over the whole run; only this pass's share measures this pass.
    const quint64 skippedBefore = mSkippedPointCount;
    // Without data or axes nothing is walked, but an existing image is still copied to the screen
    // below.
    if (mDataBundle != nullptr && mIndependentAxis != nullptr && mDependentAxis != nullptr)
    {
        WalkOnePass();
        DrawLinesPointsAndSymbols(*target);
    }
    if (offScreen)
    {
        // The painter has to let go of the image before the image is used as a source.
        imagePainter->end();
        // The source rectangle counts image pixels, the target logical units: at ratio 1.5, 600 by
        // 450 pixels land on an area of 400 by 300.
        painter->drawImage(QRectF(QPointF(0.0, 0.0), DataAreaSize()), *mOffScreenImage,
                           QRectF(mOffScreenImage->rect()));
    }
    // When drawing directly, the steps above have changed this same painter, so its state is reset
    // before the overlays.
    painter->setBrush(Qt::NoBrush);
    painter->setOpacity(1.0);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setBackgroundMode(Qt::TransparentMode);
    // The overlays go to the screen painter, never into the image. They change from pass to pass,
    // and in the image their old positions would remain visible.
    DrawHighlightElement(*painter);
    DrawDataSymbols(*painter);
    DrawHeadOfLiveData(*painter);

    double elapsedMs = 0.0;
    if (mPassClock)
    {
        elapsedMs = mPassClock() - startMs;
    }
    else
    {
        stopwatch.StopTimer();
        elapsedMs = stopwatch.GetElapsedTimeInMs();
    }
    // Skipped rows cost time too and count as drawn. With 800 points, 799 segments and a skipped
    // count that grew by 200, the pass counts 800 + 200 = 1000.
    const quint64 drawn = quint64(std::max(mRenderedPoints.size(), mConnectingSegments.size())) +
                          (mSkippedPointCount - skippedBefore);
    const unsigned int adapted =
        AdaptedPointsPerPass(mPointsPerPass, mMinimumPointsPerPass, drawn, elapsedMs, mRedrawInterval);
    if (adapted != mPointsPerPass)
        SetPointsPerPass(adapted);
}

// Paints from back to front: area, excluded points, selection marks, bars, connecting lines,
// points, error bars. Changing the order changes what covers what; the yellow selection band, for
// instance, has to lie under the line it marks.
void ZTwoDimensionDataRender::DrawLinesPointsAndSymbols(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, GetAntialiasedDrawing());
    const QColor colour = GetDrawingColor();
    const bool greyed = IsInactiveGreyed();

    if (GetShowAreaUnderCurve() && !greyed)
    {
        // With no selected run gathered, the whole curve is filled only if both selection lists
        // are empty. If rows are selected but none has been gathered yet, no area is drawn.
        if (mSelectedRuns.isEmpty())
        {
            if (mDataBundle != nullptr && mDataBundle->GetSelectionList(1).isEmpty() &&
                mDataBundle->GetSelectionList(0).isEmpty())
                CloseDrawAndClearAreaCurve(painter, mRenderedPoints);
        }
        else
        {
            // Only the selected stretches get an area.
            QVector<QPointF> stretch;
            for (const QVector<QLineF>& run : mSelectedRuns)
            {
                if (run.isEmpty())
                    continue;
                stretch.clear();
                for (const QLineF& segment : run)
                    stretch.append(segment.p1());
                // Each segment gave its start, so the last end completes the outline: A-B and B-C
                // become A, B, C. This relies on the segments of a run joining end to end.
                stretch.append(run.last().p2());
                CloseDrawAndClearAreaCurve(painter, stretch);
            }
        }
    }

    if (GetShowDataPoints() && !mExcludedPoints.isEmpty())
        DrawExcludedDataPoints(painter, mExcludedPoints);

    if (!greyed)
    {
        if (!mSelectedRuns.isEmpty())
        {
            // The band must stick out from under whatever is drawn on it. Line thickness 2 with
            // point size 5 gives max(6, 10) = 10; with points hidden it is 6.
            int width = 3 * GetLineThicknessSetting();
            if (GetShowDataPoints())
                width = std::max(width, 2 * GetDataPointSize());
            QColor yellow(Qt::yellow);
            yellow.setAlpha(colour.alpha());
            painter.setPen(QPen(QBrush(yellow), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.setBrush(QBrush(yellow));
            for (const QVector<QLineF>& run : mSelectedRuns)
            {
                if (!run.isEmpty())
                    painter.drawLines(run);
            }
        }
        if (!mIsolatedSelectedPoints.isEmpty())
            DrawIsolatedSelectedDataPoints(painter, mIsolatedSelectedPoints);
    }

    if (GetFillDescenderOrRectangle() && !mBars.isEmpty())
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(colour));
        painter.drawRects(mBars);
    }

    if (GetShowConnectingLines())
    {
        const Qt::PenStyle style = GetUseSolidLine() ? Qt::SolidLine : Qt::PenStyle(GetLineStyle());
        QColor lineColour = colour;
        if (GetUseBlackForConnectingLine())
        {
            // Black applies to an active item or to strategy 0. A greyed item with filled bars
            // takes the inactive line colour, and the remaining cases keep the drawing colour.
            if (GetActive() || GetColorChoiceStrategy() == 0)
                lineColour = Qt::black;
            else if (greyed && GetFillDescenderOrRectangle())
                lineColour = GetInactiveLineColor();
            // Replacing the colour would lose its transparency, so the drawing colour's alpha is
            // put back.
            lineColour.setAlpha(colour.alpha());
        }
        painter.setPen(
            QPen(QBrush(lineColour), GetLineThicknessSetting(), style, Qt::FlatCap, Qt::BevelJoin));
        painter.drawLines(mConnectingSegments);
    }

    if (GetShowDataPoints() && !mRenderedPoints.isEmpty())
        DrawDataPoints(painter, mRenderedPoints, colour);

    const bool independent = GetShowIndependentUncertainty();
    const bool dependent = GetShowDependentUncertainty();
    if (independent || dependent)
    {
        // DrawAccuracyErrorBars sets no pen of its own: the bars take whatever pen the preceding
        // steps left behind.
        for (int i = 0; i < mRenderedPoints.size(); ++i)
            DrawAccuracyErrorBars(painter, i, independent, dependent);
    }
}

// Fills the area between the curve and the dependent axis's zero value. Two base points are
// appended for the polygon and removed again, so the caller's vector comes back unchanged. For
// (10,40), (20,30) and a base at 100 they are (20,100) and (10,100), which lead back under the
// start.
void ZTwoDimensionDataRender::CloseDrawAndClearAreaCurve(QPainter& painter, QVector<QPointF>& points)
{
    if (points.isEmpty() || mDependentAxis == nullptr)
        return;
    const double base = mDependentAxis->ValueToPixel(0.0);
    points.append(QPointF(points.last().x(), base));
    points.append(QPointF(points.first().x(), base));
    QColor fill = GetDrawingColor();
    // The fixed alpha, about an eighth of full opacity, replaces the drawing colour's own.
    fill.setAlpha(32);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(fill));
    painter.drawPolygon(points.constData(), points.size(), Qt::OddEvenFill);
    // The vector may be mRenderedPoints itself, which is drawn as marks afterwards; base points
    // left in it would show up as data.
    points.resize(points.size() - 2);
}

// Draws the points in the inactive colour first and a diagonal cross over each. The arms reach a
// full point size from the centre, twice the circle's radius, so they stay visible beyond the
// mark.
void ZTwoDimensionDataRender::DrawExcludedDataPoints(QPainter& painter, QVector<QPointF>& points)
{
    const double s = GetDataPointSize();
    if (GetShowDataPoints())
        DrawDataPoints(painter, points, GetInactiveColor());
    QColor cross = IsInactiveGreyed() ? GetDrawingColor() : QColor(Qt::black);
    if (GetApplyMasterOpacity())
        cross.setAlpha(int(GetMasterOpacity()));
    painter.setPen(MarkPen(cross));
    QVector<QLineF> crosses;
    crosses.reserve(2 * points.size());
    for (const QPointF& p : points)
    {
        crosses.append(QLineF(p.x() - s, p.y() - s, p.x() + s, p.y() + s));
        crosses.append(QLineF(p.x() + s, p.y() - s, p.x() - s, p.y() + s));
    }
    painter.drawLines(crosses);
}

// A lone selected point has no segment to widen, so it gets a short horizontal stroke. The square
// caps add half the pen width at both ends: line thickness 1 with points hidden gives width 4, a
// stroke from x - 2 to x + 2, and a block 8 wide and 4 high.
void ZTwoDimensionDataRender::DrawIsolatedSelectedDataPoints(QPainter& painter, QVector<QPointF>& points)
{
    int width = 4 * GetLineThicknessSetting();
    if (GetShowDataPoints())
        width = std::max(width, 2 * GetDataPointSize());
    painter.setPen(QPen(QBrush(QColor(Qt::yellow)), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const double half = width / 2.0;
    for (const QPointF& p : points)
        painter.drawLine(QLineF(p.x() - half, p.y(), p.x() + half, p.y()));
}

// The index is that of the rendered point. The bar vectors may be shorter than the point vector,
// so a direction is drawn only when its bar and both caps exist at that index.
void ZTwoDimensionDataRender::DrawAccuracyErrorBars(QPainter& painter, int index, bool independent,
                                                    bool dependent)
{
    if (dependent && index < mDependentErrorBars.size() && index < mDependentErrorBarUpperCaps.size() &&
        index < mDependentErrorBarLowerCaps.size())
    {
        painter.drawLine(mDependentErrorBars[index]);
        painter.drawLine(mDependentErrorBarUpperCaps[index]);
        painter.drawLine(mDependentErrorBarLowerCaps[index]);
    }
    if (independent && index < mIndependentErrorBars.size() && index < mIndependentErrorBarRightCaps.size() &&
        index < mIndependentErrorBarLeftCaps.size())
    {
        painter.drawLine(mIndependentErrorBars[index]);
        painter.drawLine(mIndependentErrorBarRightCaps[index]);
        painter.drawLine(mIndependentErrorBarLeftCaps[index]);
    }
}

// An appearance other than 0, 1 or 2 draws nothing. The brush matters for the circles alone, since
// lines ignore it.
void ZTwoDimensionDataRender::DrawDataPoints(QPainter& painter, QVector<QPointF>& points, QColor colour)
{
    painter.setPen(MarkPen(colour));
    switch (GetDataPointAppearance())
    {
    case 0:
        painter.setBrush(QBrush(colour));
        DrawAllDataPointsAsCircles(painter, points);
        break;
    case 1:
        painter.setBrush(Qt::NoBrush);
        DrawAllDataPointsAsCircles(painter, points);
        break;
    case 2:
        DrawAllDataPointsAsIntersectingLines(painter, points);
        break;
    default:
        break;
    }
}

void ZTwoDimensionDataRender::DrawAllDataPointsAsCircles(QPainter& painter, QVector<QPointF>& points)
{
    const int s = GetDataPointSize();
    if (s <= 0)
        return;
    // Half of an odd size keeps its fraction until the edge is rounded: size 5 at x = 10.6 gives
    // 8.1, so the left edge is 8.
    const double half = s / 2.0;
    for (const QPointF& p : points)
        painter.drawEllipse(QRect(RoundHalfUp(p.x() - half), RoundHalfUp(p.y() - half), s, s));
}

void ZTwoDimensionDataRender::DrawAllDataPointsAsIntersectingLines(QPainter& painter,
                                                                   QVector<QPointF>& points)
{
    const double s = GetDataPointSize();
    QVector<QLineF> marks;
    marks.reserve(2 * points.size());
    for (const QPointF& p : points)
    {
        marks.append(QLineF(p.x() - s, p.y(), p.x() + s, p.y()));
        marks.append(QLineF(p.x(), p.y() - s, p.x(), p.y() + s));
    }
    painter.drawLines(marks);
}

// Pen and brush come from the caller. As lines, the mark reaches size to each side and is twice as
// wide as the circle of the same size.
void ZTwoDimensionDataRender::DrawSingleDataPoint(QPainter& painter, QPointF& point, int size, bool asLines)
{
    if (asLines)
    {
        painter.drawLine(QLineF(point.x() - size, point.y(), point.x() + size, point.y()));
        painter.drawLine(QLineF(point.x(), point.y() - size, point.x(), point.y() + size));
        return;
    }
    if (size < 1)
        return;
    // The halving is in integers here, so an odd size can land one pixel away from
    // DrawAllDataPointsAsCircles: size 5 at x = 10.6 gives 10.6 - 2 = 8.6 and a left edge of 9,
    // not 8.
    const int half = size / 2;
    painter.drawEllipse(QRect(RoundHalfUp(point.x() - half), RoundHalfUp(point.y() - half), size, size));
}

// A point hit shows the symbol centred on the highlight's second point. A segment hit draws a line
// from the first point to the second, with a small circle at the second.
void ZTwoDimensionDataRender::DrawHighlightElement(QPainter& painter)
{
    if (mHighlightKind == NothingHit)
        return;
    ZDataSymbolRenderer symbol = GetDataSymbolRenderer();
    const QColor base = GetBaseColor();
    symbol.GetDataSymbol().SetColor(
        ZColor(unsigned(base.alpha()), unsigned(base.red()), unsigned(base.green()), unsigned(base.blue())));
    painter.setOpacity(1.0);
    if (mHighlightKind == PointHit)
    {
        if (QSvgRenderer* image = symbol.GetSvgRenderer())
            image->render(&painter, QRectF(mHighlightSecondPoint - QPointF(7.5, 7.5), QSizeF(15.0, 15.0)));
    }
    else if (mHighlightKind == PreviousSegmentHit || mHighlightKind == NextSegmentHit)
    {
        painter.drawLine(QLineF(mHighlightFirstPoint, mHighlightSecondPoint));
        DrawSingleDataPoint(painter, mHighlightSecondPoint, 5, false);
    }
}

// Spreads a few symbols along the part of the curve walked so far. The spacing grows with the
// cursor, so the symbols move while a run progresses. Unreadable or excluded rows, and rows
// without a pixel location, leave a gap instead of shifting the symbol to another row.
void ZTwoDimensionDataRender::DrawDataSymbols(QPainter& painter)
{
    if (!GetShowDataSymbol() || mIterationFirstIndex == -1 || mIterationLastIndex == -1 ||
        mIterationIndex == 0xFFFFFFFFu || mDataBundle == nullptr)
        return;
    ZDataSymbolRenderer& renderer = GetDataSymbolRenderer();
    const QColor colour = GetDrawingColor();
    renderer.GetDataSymbol().SetColor(ZColor(unsigned(colour.alpha()), unsigned(colour.red()),
                                             unsigned(colour.green()), unsigned(colour.blue())));
    QSvgRenderer* image = renderer.GetSvgRenderer();
    if (image == nullptr)
        return;
    const qint64 first = mIterationFirstIndex;
    const qint64 cursor = mIterationIndex;
    // Rows 0 to 999 give a step of 200 and symbols at 200, 400, 600 and 800. With fewer than five
    // rows the division yields 0, and the lower bound of 1 keeps the loop from running forever.
    const qint64 step = std::max<qint64>(1, qint64((cursor + 1 - first) / 5.0));
    const double side = GetDataSymbolSize();
    for (qint64 row = first + step; row <= cursor; row += step)
    {
        ZDataValue x;
        ZDataValue y;
        QPointF pixel;
        if (mDataBundle->GetDataPoint(unsigned(row), x, y) != ZData::DataError::NoError ||
            x.HasFlag(ZDataValue::ExcludedFlag) || y.HasFlag(ZDataValue::ExcludedFlag) ||
            !ComputeEffectivePixelLocation(x, y, pixel))
            continue;
        image->render(&painter, QRectF(pixel.x() - side / 2.0, pixel.y() - side / 2.0, side, side));
    }
}

// Marks the newest rows while data is collected or replayed, the latest one opaque and older ones
// fainter. With LiveHeadRows at 5 the alphas would be 255, 204, 153, 102 and 51. A row that can't
// be placed is passed over without using up a fading step.
void ZTwoDimensionDataRender::DrawHeadOfLiveData(QPainter& painter)
{
    if (!GetShowHeadOfDataWhenRecording() || mDataBundle == nullptr ||
        !(mDataBundle->IsActivelyCollectingData() || mDataBundle->IsActivelyReplayingData()))
        return;
    const qint64 rows = mDataBundle->GetAlignedDataSize();
    // With fewer rows than LiveHeadRows the walk ends at row 0. For an empty bundle it would start
    // at -1, so the loop doesn't run; the signed type is needed for that.
    const qint64 last = std::max<qint64>(rows - LiveHeadRows, 0);
    double alpha = 255.0;
    for (qint64 row = rows - 1; row >= last; --row)
    {
        ZDataValue x;
        ZDataValue y;
        QPointF pixel;
        if (mDataBundle->GetDataPoint(unsigned(row), x, y) != ZData::DataError::NoError ||
            !ComputeEffectivePixelLocation(x, y, pixel))
            continue;
        QColor colour(QStringLiteral("darkorange"));
        colour.setAlpha(int(alpha));
        painter.setPen(MarkPen(colour));
        painter.setBrush(QBrush(colour));
        DrawSingleDataPoint(painter, pixel, GetDataPointSize(), false);
        alpha = std::max(0.0, alpha - 255.0 / LiveHeadRows);
    }
}
