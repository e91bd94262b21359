/*
 * Point and segment geometry, with the closest-point search left to ZKVXLine.
 */
#include "QLineHelper.h"
#include "ZKVXLine.h"

bool QLineHelper::ClosestPointOnLineSegment(const QPointF& point, const QLineF& line, QPointF& closest)
{
    return ZKVXLine(line.p1(), line.p2()).ClosestPointOnSegment(point, closest);
}

// Takes no square root: (0,0) and (3,4) give 25.
double QLineHelper::SumOfSquaresDistanceBetweenPoints(const QPointF& a, const QPointF& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}
