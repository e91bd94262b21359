#pragma once
#include <QPointF>

// A line segment from P1 to P2 for nearest-point queries.
class ZKVXLine
{
public:
    ZKVXLine(const QPointF& p1, const QPointF& p2);

    // Projection parameter of p along the segment (0 at P1, 1 at P2); 0 for a degenerate segment.
    double Compute_t(const QPointF& p) const;
    // The point of the segment nearest to p; true when it lies in [P1, P2) (P2 itself counts as outside).
    bool ClosestPointOnSegment(const QPointF& p, QPointF& closest) const;

    const QPointF& GetP1() const { return mP1; }
    const QPointF& GetP2() const { return mP2; }

private:
    QPointF mD;
    QPointF mP1;
    QPointF mP2;
    double mLengthSquared;
    double mTolerance;
};
