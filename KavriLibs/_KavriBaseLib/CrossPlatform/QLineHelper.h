/*
 * Stateless helpers for the closest point on a segment and squared distances.
 */
#pragma once
#include <QLineF>
#include <QPointF>

class QLineHelper
{
public:
    static bool ClosestPointOnLineSegment(const QPointF& point, const QLineF& line, QPointF& closest);
    static double SumOfSquaresDistanceBetweenPoints(const QPointF& a, const QPointF& b);
};
