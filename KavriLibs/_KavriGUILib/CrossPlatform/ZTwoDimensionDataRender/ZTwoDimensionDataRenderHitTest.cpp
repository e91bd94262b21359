// Whether a hover position lies over a row's point or one of the segments to its neighbours.
#include "ZTwoDimensionDataRender.h"

#include "IDataBundle2D.h"
#include "QLineHelper.h"
#include "ZLinearAxis.h"

#include <cfloat>

// Both axes are dereferenced unchecked, so callers test them for null first. A value without a
// real number goes to the axis as NaN.
QPointF ZTwoDimensionDataRender::RowPixel(const ZDataValue& x, const ZDataValue& y) const
{
    return QPointF(mIndependentAxis->ValueToPixel(x.GetRealOrNaN()),
                   mDependentAxis->ValueToPixel(y.GetRealOrNaN()));
}

// Finds the nearest of the row's point and its two neighbouring segments, then drops it if it lies
// beyond the tolerance. The point is measured from the mapped scene position, the segments from
// the highlight's first point. When the bundle or an axis is null, the return comes before any
// output is written, so callers must initialise the flags themselves.
int ZTwoDimensionDataRender::IsOverPointOrLineSegment(unsigned int row, QPointF scenePosition,
                                                      double tolerance, bool testPoint, bool testSegments,
                                                      bool& overPoint, QPointF& pointPixel,
                                                      bool& overPreviousSegment,
                                                      QPointF& previousSegmentPoint, bool& overNextSegment,
                                                      QPointF& nextSegmentPoint)
{
    const QPointF position = mapFromScene(scenePosition);
    // The segments are measured from the highlight's first point, as the plot area last set it.
    const QPointF reference = mHighlightFirstPoint;
    if (mDataBundle == nullptr || mIndependentAxis == nullptr || mDependentAxis == nullptr)
        return NothingHit;
    // DBL_MAX stands for "no candidate yet", so an unreadable row ends as NothingHit under any
    // smaller tolerance.
    double distance = DBL_MAX;
    int result = NothingHit;
    ZDataValue x;
    ZDataValue y;
    if (row != 0xFFFFFFFFu && mDataBundle->GetDataPoint(row, x, y) == ZData::DataError::NoError)
    {
        pointPixel = RowPixel(x, y);
        if (testPoint)
        {
            distance = QLineHelper::SumOfSquaresDistanceBetweenPoints(pointPixel, position);
            result = PointHit;
        }
        if (testSegments)
        {
            // Returns the squared distance to the segment ending at the neighbour. A neighbour
            // that can't be read yields DBL_MAX and so never wins a comparison; its flag and foot
            // point then stay as they were.
            auto segmentDistance = [&](unsigned int neighbour, bool& over, QPointF& foot)
            {
                ZDataValue nx;
                ZDataValue ny;
                if (mDataBundle->GetDataPoint(neighbour, nx, ny) != ZData::DataError::NoError)
                    return DBL_MAX;
                over = QLineHelper::ClosestPointOnLineSegment(reference, QLineF(pointPixel, RowPixel(nx, ny)),
                                                              foot);
                return over ? QLineHelper::SumOfSquaresDistanceBetweenPoints(reference, foot) : DBL_MAX;
            };
            // Row 0 has no predecessor, and the unsigned row - 1 would wrap to 0xFFFFFFFF.
            const double previousDistance =
                row != 0 ? segmentDistance(row - 1, overPreviousSegment, previousSegmentPoint) : DBL_MAX;
            const double nextDistance =
                row + 1 != 0 ? segmentDistance(row + 1, overNextSegment, nextSegmentPoint) : DBL_MAX;
            // On equal distances the point wins over the next segment, and that over the previous one.
            if (nextDistance < distance)
            {
                result = NextSegmentHit;
                distance = nextDistance;
            }
            if (previousDistance < distance)
            {
                result = PreviousSegmentHit;
                distance = previousDistance;
            }
        }
    }
    // Distances are sums of squares, so the tolerance is in squared pixels. With 25, a point 3
    // across and 4 down gives 9 + 16 = 25 and still counts as hit.
    if (distance > tolerance)
        result = NothingHit;
    // The segment tests may have raised both flags; rewriting them from the result leaves at most
    // one true.
    overPoint = result == PointHit;
    overNextSegment = result == NextSegmentHit;
    overPreviousSegment = result == PreviousSegmentHit;
    return result;
}

// Reduces the three candidate positions to the one that was hit. On NothingHit the caller's
// position keeps its old value.
int ZTwoDimensionDataRender::HitTestRow(unsigned int row, QPointF scenePosition, double tolerance,
                                        bool testPoint, bool testSegments, QPointF& where)
{
    bool overPoint = false;
    bool overPrevious = false;
    bool overNext = false;
    QPointF pixel;
    QPointF previous;
    QPointF next;
    const int result = IsOverPointOrLineSegment(row, scenePosition, tolerance, testPoint, testSegments,
                                                overPoint, pixel, overPrevious, previous, overNext, next);
    if (result == PointHit)
        where = pixel;
    else if (result == PreviousSegmentHit)
        where = previous;
    else if (result == NextSegmentHit)
        where = next;
    return result;
}

int ZTwoDimensionDataRender::IsOverPoint(unsigned int row, QPointF scenePosition, double tolerance,
                                         QPointF& pixel)
{
    return HitTestRow(row, scenePosition, tolerance, true, false, pixel);
}

// Segment distances start from mHighlightFirstPoint, so that member must be up to date before this
// call.
int ZTwoDimensionDataRender::IsOverLineSegment(unsigned int row, QPointF scenePosition, double tolerance,
                                               QPointF& point)
{
    return HitTestRow(row, scenePosition, tolerance, false, true, point);
}
