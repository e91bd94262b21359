// The walk of a drawing run over the bundle's rows and the mapping of each row to the rendered vectors.
#include "ZTwoDimensionDataRender.h"

#include "IDataBundle2D.h"
#include "ZDoubleHelper.h"
#include "ZLinearAxis.h"
#include "ZTraceThinning.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace
{
// Connecting-line styles.
enum : int
{
    // These values are compared with what GetConnectingLineStyle returns, so their numbers must
    // not change on their own. A style outside the list reaches the default case and adds no
    // segments.
    StraightLines = 0,
    VerticalFirst = 1,
    HorizontalFirst = 2,
    MidSteps = 3,
    MidStepsWithDescenders = 4,
    Bars = 5
};

// Rows the general path reads at first while a walk has no kept pixel yet.
constexpr qint64 FirstPixelReadRows = 64;

// Compares with a tiny absolute tolerance per coordinate. A NaN coordinate makes the points
// differ, since comparisons with NaN are false.
bool SamePoint(const QPointF& a, const QPointF& b)
{
    return std::fabs(a.x() - b.x()) <= 1e-12 && std::fabs(a.y() - b.y()) <= 1e-12;
}
} // namespace

// mColumnSpanIndex points into mConnectingSegments, so it has to be reset together with that
// vector. The selected-run state, the excluded points and the isolated points are not touched
// here; BeginGetNextDataPoint resets those itself.
void ZTwoDimensionDataRender::ClearRenderedVectors()
{
    // Qt's clear keeps the capacity, so a restarted run appends without allocating.
    mSelectedRuns.clear();
    mConnectingSegments.clear();
    mRenderedPoints.clear();
    mDependentErrorBars.clear();
    mIndependentErrorBars.clear();
    mDependentErrorBarUpperCaps.clear();
    mDependentErrorBarLowerCaps.clear();
    mIndependentErrorBarRightCaps.clear();
    mIndependentErrorBarLeftCaps.clear();
    mBars.clear();
    mColumnSpanIndex = -1;
}

// Restarts the run: it resets the walk state, derives the bar width, empties the vectors, chooses
// the range of rows and decides whether to draw through the off-screen image. No rows are mapped
// here; WalkOnePass does that in portions.
void ZTwoDimensionDataRender::BeginGetNextDataPoint()
{
    mSelectedRunOpen = false;
    mPreviousPointSelected = false;
    mHavePreviousPixel = false;
    mStepHaveFirstPoint = false;
    mSelectedRunIndex = 0;
    mSkippedPointCount = 0;
    mInvalidPointCount = 0;
    // The y is the pixel of value zero on the dependent axis and serves bars and descenders as
    // their foot. The x is a dummy that the descender style overwrites before each use.
    mBaselinePoint = QPointF(0.0, mDependentAxis != nullptr ? mDependentAxis->ValueToPixel(0.0) : 0.0);
    mPassShowsIndependentUncertainty = GetShowIndependentUncertainty();
    mPassShowsDependentUncertainty = GetShowDependentUncertainty();

    ZDataValue x0;
    ZDataValue y0;
    ZDataValue x1;
    ZDataValue y1;
    const bool twoRows = mDataBundle != nullptr &&
                         mDataBundle->GetDataPoint(0, x0, y0) == ZData::DataError::NoError &&
                         mDataBundle->GetDataPoint(1, x1, y1) == ZData::DataError::NoError;
    mBarHalfWidthValue = 0.0;
    mBarHalfWidthPixels = 0.0;
    if (twoRows && x0.IsValidNumber() && x1.IsValidNumber())
    {
        // With first x values 0 and 2.3 the half width is 1.0, so a bar is 2.0 wide and leaves a
        // gap of 0.3 to its neighbour. Only the first two rows count; uneven spacing later on does
        // not change the width, and two equal values give a width of zero.
        mBarHalfWidthValue = (x1.GetValue() - x0.GetValue()) / 2.3;
        if (mIndependentAxis != nullptr)
            mBarHalfWidthPixels = mIndependentAxis->ValueChangeToPixelChange(mBarHalfWidthValue);
    }
    else if (mIndependentAxis != nullptr)
    {
        int minorDivisions = 0;
        int majorDivisions = 0;
        double firstMajor = 0.0;
        double divisionSize = 0.0;
        double zeroTolerance = 0.0;
        int precision = 0;
        mIndependentAxis->GetDivisionSettings(&minorDivisions, &majorDivisions, &firstMajor, &divisionSize,
                                              &zeroTolerance, &precision);
        // Without divisions the width has nothing to be a share of.
        if (majorDivisions > 0)
        {
            // A division size of 10 with 5 major divisions gives a half width of 2 axis units.
            mBarHalfWidthValue = divisionSize / majorDivisions;
            mBarHalfWidthPixels = mIndependentAxis->ValueChangeToPixelChange(mBarHalfWidthValue);
        }
        else
        {
            // Here the pixels come first and the value is derived from them, the reverse of the
            // branches above. The cast passes a whole number of pixels to the axis.
            mBarHalfWidthPixels = FallbackBarHalfWidthPixels;
            mBarHalfWidthValue = mIndependentAxis->PixelChangeToValueChange(int(FallbackBarHalfWidthPixels));
        }
    }

    ClearRenderedVectors();
    mExcludedPoints.clear();
    mIsolatedSelectedPoints.clear();

    if (mDataBundle != nullptr && !mDataBundle->IsDiscreteData())
    {
        // An evaluated bundle has no rows to walk: an empty range.
        mIterationFirstIndex = 7;
        mIterationLastIndex = 6;
    }
    else
    {
        // This value marks a run that has not started; WalkOnePass then begins at
        // mIterationFirstIndex. The two indices at -1 mean there are no rows, which WalkOnePass
        // takes as a reason to stop and UpdateGetNextDataPointEnd as a reason to restart once rows
        // arrive.
        mIterationIndex = 0xFFFFFFFFu;
        mIterationFirstIndex = -1;
        mIterationLastIndex = -1;
        const unsigned int rows = mDataBundle != nullptr ? mDataBundle->GetAlignedDataSize() : 0u;
        if (rows > 0)
        {
            mIterationFirstIndex = 0;
            mIterationLastIndex = int(rows - 1);
            if (mIndependentAxis != nullptr && mDataBundle->BundleHasRegularInterval())
            {
                // Only the rows within the visible x range, plus one, when the interval can say which.
                const double interval = mDataBundle->GetBundleRegularInterval();
                if (ZDoubleHelper::IsValid(interval) && interval > 0.0 && x0.IsValidNumber() &&
                    ZDoubleHelper::IsValid(x0.GetValue()))
                {
                    const double start = x0.GetValue();
                    const double minimum = mIndependentAxis->GetUnitMinimum();
                    const double maximum = mIndependentAxis->GetUnitMaximum();
                    // With a start of 0, an interval of 0.5 and a visible range of 10 to 20, first
                    // is 20 and end is 40 + 1 = 41. Truncating picks a row at or before the left
                    // edge, and the extra row lies past the right edge, so the lines entering and
                    // leaving the view are still drawn.
                    const double first = minimum > start ? std::trunc((minimum - start) / interval) : 0.0;
                    const double end = std::ceil((maximum - start) / interval) + 1.0;
                    // When the visible range begins beyond the last row, the full range set above
                    // stays in force.
                    if (ZDoubleHelper::IsValid(first) && first <= double(mIterationLastIndex))
                    {
                        mIterationFirstIndex = int(first);
                        // The limits are applied as doubles before the cast, so a huge quotient
                        // cannot overflow the int. Taking the larger of end and first keeps the
                        // range from turning negative: data starting at 100 with an interval of 1
                        // and an axis maximum of 50 gives an end of -49, and the last row becomes
                        // 0.
                        if (ZDoubleHelper::IsValid(end))
                            mIterationLastIndex =
                                int(std::min(double(mIterationLastIndex), std::max(std::trunc(end), first)));
                        mIterationIndex = unsigned(mIterationFirstIndex);
                    }
                }
            }
        }
        // The difference is one less than the number of rows, and it is 0 when both indices are
        // -1. A run that fits into about one pass is drawn directly, and the branch below then
        // releases an image left from a longer run.
        if (unsigned(mIterationLastIndex - mIterationFirstIndex) > mPointsPerPass)
        {
            SetDrawOffScreen(true);
        }
        else if (mDrawOffScreen)
        {
            mDrawOffScreen = false;
            mOffScreenImage.reset();
        }
    }
    // An image kept from the previous run still holds its drawing, which would show through the
    // new one.
    if (mDrawOffScreen && mOffScreenImage)
        mOffScreenImage->fill(Qt::transparent);
    update();
}

// Moves the end of the walk when rows were added. mIterationIndex stays where it is, so the next
// pass continues with the first unwalked row instead of starting over. With no rows before, a full
// restart is needed because the bar width and the range were set up without data.
void ZTwoDimensionDataRender::UpdateGetNextDataPointEnd(unsigned int lastRow)
{
    if (mDataBundle != nullptr && mDataBundle->IsDiscreteData())
    {
        if (mIterationFirstIndex == -1)
        {
            BeginGetNextDataPoint();
        }
        else
        {
            mIterationLastIndex = int(lastRow);
            // A recording that started within one pass would otherwise redraw all it gathered every pass. The
            // pass size may have grown far past what a recording adds between passes, so the smallest pass
            // is the measure here.
            if (!mDrawOffScreen &&
                unsigned(mIterationLastIndex - mIterationFirstIndex) > unsigned(mMinimumPointsPerPass))
                SeedOffScreenImage();
        }
    }
    update();
}

// Switches a running walk to the off-screen image and paints into it what the vectors hold at that
// moment, because those rows were walked before the image was in use. The image is tested again as
// there may be none even after the switch.
void ZTwoDimensionDataRender::SeedOffScreenImage()
{
    SetDrawOffScreen(true);
    if (!mOffScreenImage)
        return;
    QPainter painter(mOffScreenImage.get());
    painter.setBrush(Qt::NoBrush);
    DrawLinesPointsAndSymbols(painter);
}

// Walks at most mPointsPerPass rows from where the last pass stopped, reading them in blocks of up
// to PassReadBlock. With rows 0 to 2499 and 1000 rows per pass, three passes take 1000, 1000 and
// 500 rows. When nothing is left it stops the redraw timer.
void ZTwoDimensionDataRender::WalkOnePass()
{
    const bool started = mIterationIndex != 0xFFFFFFFFu;
    if (mIterationFirstIndex == -1 || mIterationLastIndex == -1 ||
        (started && qint64(mIterationIndex) > mIterationLastIndex))
    {
        mSuppressRedraw = true;
        StopRedrawTimer();
        return;
    }
    // Read once per pass, so that the choice of the plain path and the error bars of each row in
    // the pass agree even if a setting changes between passes.
    mPassShowsIndependentUncertainty = GetShowIndependentUncertainty();
    mPassShowsDependentUncertainty = GetShowDependentUncertainty();
    const qint64 start = started ? qint64(mIterationIndex) : mIterationFirstIndex;
    const qint64 count = std::min<qint64>(mIterationLastIndex - start + 1, mPointsPerPass);
    // Must replace the not-started mark before the loop adds to the index, or the sum would wrap
    // around.
    mIterationIndex = unsigned(start);
    // Reserved, so that reading a shorter block never gives the memory back.
    if (mPassXs.capacity() < PassReadBlock)
    {
        mPassXs.reserve(PassReadBlock);
        mPassYs.reserve(PassReadBlock);
    }
    const bool plainLines = PassDrawsPlainLines();
    qint64 left = count;
    while (left > 0)
    {
        // While no pixel has been kept, as with a long stretch of invalid rows, the reads grow as
        // 64, 64, 128, 256 rows and so on, limited by the block size and the rows left.
        unsigned int read = unsigned(std::min<qint64>(left, PassReadBlock));
        // A lent block continues from the last kept pixel, so until there is one the general path takes a
        // few rows at first, then as many as were walked without one.
        if (plainLines && !mHavePreviousPixel)
            read = unsigned(std::min<qint64>(read, std::max<qint64>(FirstPixelReadRows, count - left)));
        int rows = int(read);
        // WalkLentBlock leaves the trace's vectors and the walk state untouched when it returns
        // false, so the same rows can be read again here without being counted or drawn twice.
        if (!plainLines || !WalkLentBlock(mIterationIndex, rows))
        {
            // A failed read leaves mIterationIndex at the first unread row, so a later pass tries
            // again from there.
            if (mDataBundle->GetDataPointRangeAtIndex(mIterationIndex, read, mPassXs, mPassYs) !=
                ZData::DataError::NoError)
                break;
            // The bundle may deliver fewer rows than asked for, or lists of unequal length; only
            // rows with both values are used. Leaving on zero rows prevents an endless loop, since
            // nothing would reduce what is left.
            rows = std::min({mPassXs.size(), mPassYs.size(), int(read)});
            if (rows <= 0)
                break;
            AddDataPointsToRenderedVectors(mIterationIndex, mPassXs.data(), mPassYs.data(), rows);
        }
        mIterationIndex += unsigned(rows);
        left -= rows;
    }
    if (qint64(mIterationIndex) > mIterationLastIndex)
    {
        // While data is collected the timer keeps running, so rows appended later are walked later.
        if (!mDataBundle->IsActivelyCollectingData())
        {
            mSuppressRedraw = true;
            StopRedrawTimer();
        }
        // A selected run is normally checked when an unselected row follows. A run that reaches
        // the last row has no such successor, so it is checked here.
        CheckForIsolatedSelectedPoint();
    }
}

// Returns false without writing to pixel when an axis is missing or either value is not a valid
// number.
bool ZTwoDimensionDataRender::ComputeEffectivePixelLocation(const ZDataValue& x, const ZDataValue& y,
                                                            QPointF& pixel) const
{
    if (mIndependentAxis == nullptr || mDependentAxis == nullptr || !x.IsValidNumber() || !y.IsValidNumber())
        return false;
    pixel = QPointF(mIndependentAxis->GetPixelMap().ValueOrInfinityToPixel(x.GetValue()),
                    mDependentAxis->GetPixelMap().ValueOrInfinityToPixel(y.GetValue()));
    return true;
}

// Sorts one row into invalid, too close, excluded or kept, in that order. The first three leave
// mPreviousPixel alone, so the line continues from the last kept point across them.
void ZTwoDimensionDataRender::AddDataPointToRenderedVectors(const unsigned int& row, ZDataValue& x,
                                                            ZDataValue& y)
{
    QPointF pixel;
    if (!ComputeEffectivePixelLocation(x, y, pixel))
    {
        ++mInvalidPointCount;
        return;
    }
    // The distance is the sum of the horizontal and vertical steps: with a minimum of 1.0, a step
    // of 0.4 and 0.5 is skipped and one of 0.6 and 0.6 is kept. The test precedes the flags, so it
    // also skips selected or excluded rows this close.
    if (mHavePreviousPixel &&
        std::fabs(pixel.x() - mPreviousPixel.x()) + std::fabs(pixel.y() - mPreviousPixel.y()) <=
            mMinimumPixelDistance)
    {
        ++mSkippedPointCount;
        return;
    }
    if (x.HasFlag(ZDataValue::ExcludedFlag) || y.HasFlag(ZDataValue::ExcludedFlag))
    {
        // Not a kept point: the line joins its neighbours.
        mExcludedPoints.append(pixel);
        return;
    }
    const bool selected = x.HasFlag(ZDataValue::SelectedFlag) || y.HasFlag(ZDataValue::SelectedFlag);
    AddPixelLocationToRenderedVectors(pixel, selected);
    AddAccuracyErrorBarsToRenderedVectors(row, pixel);
}

// True when connecting segments are the sole output a plain row needs. ThinPlainStretch writes
// nothing else, so a new kind of output per row must be added to this test too, or the quick path
// would leave it out.
bool ZTwoDimensionDataRender::PassDrawsPlainLines() const
{
    return GetShowConnectingLines() && GetConnectingLineStyle() == StraightLines && !GetShowDataPoints() &&
           !GetShowAreaUnderCurve() && !mPassShowsIndependentUncertainty && !mPassShowsDependentUncertainty;
}

bool ZTwoDimensionDataRender::WalkLentBlock(unsigned int firstRow, int rows)
{
    // Only a scan that continues from the last kept pixel: the general path takes the others with their
    // values.
    const bool spanIsLast = mColumnSpanIndex < 0 || mColumnSpanIndex == mConnectingSegments.size() - 1;
    if (!mHavePreviousPixel || mSelectedRunOpen || mPreviousPointSelected || !spanIsLast || rows <= 0 ||
        rows > PassReadBlock)
        return false;
    const ZValuePixelMap xMap = mIndependentAxis->GetPixelMap();
    const ZValuePixelMap yMap = mDependentAxis->GetPixelMap();
    mThinning.BeginLentBlock(rows);
    const auto mapXs = [&](unsigned int offset, const ZDataValueRun& run)
    { mThinning.MapLentXs(xMap, offset, run); };
    const auto mapYs = [&](unsigned int offset, const ZDataValueRun& run)
    { mThinning.MapLentYs(yMap, offset, run); };
    // The y values are requested only if the x values could be lent, and the block is judged once
    // both are mapped. Up to this point only mThinning has changed.
    if (!mDataBundle->LendPointRangeOfInput(0, firstRow, unsigned(rows), mapXs) ||
        !mDataBundle->LendPointRangeOfInput(1, firstRow, unsigned(rows), mapYs) ||
        !mThinning.LentBlockIsPlain())
        return false;
    ThinPlainStretch(0, rows);
    return true;
}

// Thins the mapped rows from k up to, but not including, end. Callers must make sure that a
// previous pixel exists and that an open column span is the last segment, because takeLast removes
// that segment without checking which one it is.
void ZTwoDimensionDataRender::ThinPlainStretch(int k, int end)
{
    ZTraceThinning::Scan scan;
    scan.previousX = mPreviousPixel.x();
    scan.previousY = mPreviousPixel.y();
    if (mColumnSpanIndex >= 0)
    {
        // The open span stays with the scan until it ends, so that what it closes keeps its place.
        const QLineF span = mConnectingSegments.takeLast();
        scan.spanOpen = true;
        scan.spanX = span.x1();
        scan.spanLow = span.y1();
        scan.spanHigh = span.y2();
        mColumnSpanIndex = -1;
    }
    const int kept = mThinning.Thin(k, end, mMinimumPixelDistance, scan, mConnectingSegments);
    // A span still open goes back to the end of the vector with its index, so that the next
    // stretch or the general path can go on widening it.
    if (scan.spanOpen)
    {
        mConnectingSegments.append(QLineF(scan.spanX, scan.spanLow, scan.spanX, scan.spanHigh));
        mColumnSpanIndex = mConnectingSegments.size() - 1;
    }
    mPreviousPixel = QPointF(scan.previousX, scan.previousY);
    mCurrentPixel = mPreviousPixel;
    // Rows that were not kept count as skipped, as in the general path: 500 rows with 40 kept add
    // 460.
    mSkippedPointCount += quint64(end - k - kept);
}

// Takes rows one by one unless plain lines are drawn. Otherwise it maps the block once and
// alternates between thinning plain stretches and handing single rows to the general path.
void ZTwoDimensionDataRender::AddDataPointsToRenderedVectors(unsigned int firstRow, ZDataValue* xs,
                                                             ZDataValue* ys, int rows)
{
    if (!PassDrawsPlainLines())
    {
        for (int k = 0; k < rows; ++k)
            AddDataPointToRenderedVectors(firstRow + unsigned(k), xs[k], ys[k]);
        return;
    }
    // Each piece is at most PassReadBlock rows, so the recursion goes one level deep. firstRow
    // moves along with the pointers so that row numbers stay right.
    if (rows > PassReadBlock)
    {
        for (int k = 0; k < rows; k += PassReadBlock)
            AddDataPointsToRenderedVectors(firstRow + unsigned(k), xs + k, ys + k,
                                           std::min(rows - k, int(PassReadBlock)));
        return;
    }
    mThinning.MapBlock(mIndependentAxis->GetPixelMap(), mDependentAxis->GetPixelMap(), xs, ys, rows);
    int k = 0;
    while (k < rows)
    {
        // The general path takes the first row, rows after a selection and rows that are not plain.
        const bool spanIsLast = mColumnSpanIndex < 0 || mColumnSpanIndex == mConnectingSegments.size() - 1;
        // Setting end to k forces the general path for this row. If no pixel is kept yet and row 4
        // of 10 is not plain, row 0 goes the general way and, once it is kept, rows 1 to 3 are
        // thinned, row 4 is taken singly and the thinning resumes at row 5 if row 4 left no
        // selection open.
        const int end = mHavePreviousPixel && !mSelectedRunOpen && !mPreviousPointSelected && spanIsLast
                            ? mThinning.PlainStretchEnd(k)
                            : k;
        if (end > k)
        {
            ThinPlainStretch(k, end);
            k = end;
            continue;
        }
        AddDataPointToRenderedVectors(firstRow + unsigned(k), xs[k], ys[k]);
        ++k;
    }
}

void ZTwoDimensionDataRender::AddPixelLocationToRenderedVectors(const QPointF& pixel, const bool& selected)
{
    mCurrentPixel = pixel;
    // This is a reference, not a copy, so mPreviousPixel must not be assigned before the end of
    // the method; otherwise the segments below would start and end at the same point.
    const QPointF& previous = mPreviousPixel;
    if (!selected)
    {
        // Has to come before the two flags are cleared, as the check returns at once when no run
        // is open.
        CheckForIsolatedSelectedPoint();
        mSelectedRunOpen = false;
        mPreviousPointSelected = false;
    }
    else
    {
        if (!mSelectedRunOpen)
        {
            mSelectedRuns.append(QVector<QLineF>());
            mSelectedRunIndex = mSelectedRuns.size() - 1;
            mSelectedRunOpen = true;
        }
        // The first point of a run has no partner yet, so a run of n points gets n - 1 lines. A
        // run of one point stays empty and is picked up by CheckForIsolatedSelectedPoint.
        if (mPreviousPointSelected)
            mSelectedRuns[mSelectedRunIndex].append(QLineF(previous, pixel));
        mPreviousPointSelected = true;
    }

    if (GetShowDataPoints() || GetShowAreaUnderCurve())
        mRenderedPoints.append(pixel);

    if (GetShowConnectingLines())
    {
        const double base = mBaselinePoint.y();
        switch (GetConnectingLineStyle())
        {
        case StraightLines:
            if (!mHavePreviousPixel)
                break;
            // Pixels at x 100.2 and 100.9 share column 100. With y values of 50, 70 and 40 in that
            // column, the span first covers 50 to 70 and then 40 to 70.
            if (std::floor(pixel.x()) == std::floor(previous.x()))
            {
                // Points within one pixel column draw one vertical span between their extremes, so that a
                // dense trace costs a few segments per column however many rows it holds.
                if (mColumnSpanIndex < 0)
                {
                    mConnectingSegments.append(QLineF(previous.x(), std::min(previous.y(), pixel.y()),
                                                      previous.x(), std::max(previous.y(), pixel.y())));
                    mColumnSpanIndex = mConnectingSegments.size() - 1;
                }
                else
                {
                    QLineF& span = mConnectingSegments[mColumnSpanIndex];
                    span.setP1(QPointF(span.x1(), std::min(span.y1(), pixel.y())));
                    span.setP2(QPointF(span.x2(), std::max(span.y2(), pixel.y())));
                }
            }
            else
            {
                // The span is closed first, so the slanted line to the new column is not widened
                // by later points.
                mColumnSpanIndex = -1;
                mConnectingSegments.append(QLineF(previous, pixel));
            }
            break;
        case VerticalFirst:
            if (!mHavePreviousPixel)
                break;
            mConnectingSegments.append(QLineF(previous, QPointF(previous.x(), pixel.y())));
            mConnectingSegments.append(QLineF(QPointF(previous.x(), pixel.y()), pixel));
            break;
        case HorizontalFirst:
            if (!mHavePreviousPixel)
                break;
            mConnectingSegments.append(QLineF(previous, QPointF(pixel.x(), previous.y())));
            mConnectingSegments.append(QLineF(QPointF(pixel.x(), previous.y()), pixel));
            break;
        case MidSteps:
        case MidStepsWithDescenders:
            // The first point has no left neighbour to share a step with, so it only becomes the
            // starting corner.
            if (!mStepHaveFirstPoint)
            {
                mStepPreviousCorner = pixel;
                mStepHaveFirstPoint = true;
                break;
            }
            // From (0, 10) to (10, 30) the midpoint is (5, 10): a horizontal line leads to it, a
            // vertical one goes on to (5, 30), and that is the corner from which the next step
            // starts.
            mStepMidPoint = QPointF(previous.x() + (pixel.x() - previous.x()) * 0.5, previous.y());
            mConnectingSegments.append(QLineF(mStepPreviousCorner, mStepMidPoint));
            if (GetConnectingLineStyle() == MidStepsWithDescenders)
            {
                // Only the x of the baseline point moves, once for each edge of the step; its y
                // remains the zero line.
                mBaselinePoint.setX(mStepPreviousCorner.x());
                mConnectingSegments.append(QLineF(mStepPreviousCorner, mBaselinePoint));
                mBaselinePoint.setX(mStepMidPoint.x());
                mConnectingSegments.append(QLineF(mStepMidPoint, mBaselinePoint));
                if (GetFillDescenderOrRectangle())
                    mBars.append(QRectF(mStepPreviousCorner.x(), mStepPreviousCorner.y(),
                                        mStepMidPoint.x() - mStepPreviousCorner.x(),
                                        base - mStepPreviousCorner.y()));
            }
            mStepPreviousCorner = mStepMidPoint;
            mStepMidPoint.setY(pixel.y());
            mConnectingSegments.append(
                QLineF(QPointF(mStepMidPoint.x(), previous.y()), QPointF(mStepMidPoint.x(), pixel.y())));
            mStepPreviousCorner = QPointF(mStepMidPoint.x(), pixel.y());
            break;
        case Bars:
        {
            const double left = pixel.x() - mBarHalfWidthPixels;
            const double width = 2.0 * mBarHalfWidthPixels;
            // Taking the smaller y and the absolute height keeps the rectangle upright on both
            // sides of the zero line. With a base of 200, a y of 40 gives top 40 and height 160,
            // while a y of 230 gives top 200 and height 30.
            const double top = std::min(pixel.y(), base);
            const double height = std::fabs(pixel.y() - base);
            mConnectingSegments.append(QLineF(left, top, left + width, top));
            mConnectingSegments.append(QLineF(left + width, top, left + width, top + height));
            mConnectingSegments.append(QLineF(left + width, top + height, left, top + height));
            mConnectingSegments.append(QLineF(left, top + height, left, top));
            mBars.append(QRectF(left, top, width, height));
            break;
        }
        default:
            break;
        }
    }
    mPreviousPixel = pixel;
    mHavePreviousPixel = true;
}

// Keeps a selected point that no line would show. Each selected point after the first adds a line
// ending at it, so the end of the last line matches mPreviousPixel unless the run holds just one
// point.
void ZTwoDimensionDataRender::CheckForIsolatedSelectedPoint()
{
    if (!mSelectedRunOpen || !mPreviousPointSelected || mSelectedRunIndex >= mSelectedRuns.size())
        return;
    const QVector<QLineF>& run = mSelectedRuns[mSelectedRunIndex];
    if (run.isEmpty() || !SamePoint(run.last().p2(), mPreviousPixel))
        mIsolatedSelectedPoints.append(mPreviousPixel);
}

// Adds one bar and two caps per kept row for each input whose uncertainty is shown. Amounts of
// zero still add entries, as lines without length.
void ZTwoDimensionDataRender::AddAccuracyErrorBarsToRenderedVectors(const unsigned int& row,
                                                                    const QPointF& pixel)
{
    if (mDataBundle == nullptr || mIndependentAxis == nullptr || mDependentAxis == nullptr)
        return;
    // Crossbars: a fifth of the smaller non-zero amount, at most 15 pixels.
    auto amounts = [this, row](unsigned int input, const ZLinearAxis& axis, double& upper, double& lower,
                               double& upperHalf, double& lowerHalf)
    {
        const double up = mDataBundle->GetErrorUncertaintyValueAtIndexFromInput(
            input, row, ZData::ErrorUncertaintyValue::Maximum);
        const double down = mDataBundle->GetErrorUncertaintyValueAtIndexFromInput(
            input, row, ZData::ErrorUncertaintyValue::Minimum);
        upper = axis.ValueChangeToPixelChange(up);
        lower = axis.ValueChangeToPixelChange(down);
        // Amounts of 10 up and 4 down give a basis of 4 and a fifth of 0.8. At 10 pixels per unit
        // the half length is 8 pixels; at 50 it would be 40 and is cut to 15. If one amount is
        // zero, the other is the basis.
        const double basis = down == 0.0 ? up : (up != 0.0 ? std::min(up, down) : down);
        const double half = std::min(axis.ValueChangeToPixelChange(basis / 5.0), 15.0);
        upperHalf = up != 0.0 ? half : 0.0;
        lowerHalf = down != 0.0 ? half : 0.0;
    };
    double upper = 0.0;
    double lower = 0.0;
    double upperHalf = 0.0;
    double lowerHalf = 0.0;
    const double x = pixel.x();
    const double y = pixel.y();
    if (mPassShowsIndependentUncertainty)
    {
        amounts(0, *mIndependentAxis, upper, lower, upperHalf, lowerHalf);
        mIndependentErrorBars.append(QLineF(x + upper, y, x - lower, y));
        mIndependentErrorBarRightCaps.append(QLineF(x + upper, y - upperHalf, x + upper, y + upperHalf));
        mIndependentErrorBarLeftCaps.append(QLineF(x - lower, y - lowerHalf, x - lower, y + lowerHalf));
    }
    if (mPassShowsDependentUncertainty)
    {
        amounts(1, *mDependentAxis, upper, lower, upperHalf, lowerHalf);
        // Pixel y grows downwards, so the upper amount is subtracted and the lower one added.
        mDependentErrorBars.append(QLineF(x, y + lower, x, y - upper));
        mDependentErrorBarUpperCaps.append(QLineF(x - upperHalf, y - upper, x + upperHalf, y - upper));
        mDependentErrorBarLowerCaps.append(QLineF(x - lowerHalf, y + lower, x + lowerHalf, y + lower));
    }
}
