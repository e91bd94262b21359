/*
 * Projects points onto a segment by dot product, dividing by a squared length computed once.
 */
#include "ZKVXLine.h"
#include <cfloat>

ZKVXLine::ZKVXLine(const QPointF& p1, const QPointF& p2)
    : mD(p2 - p1), mP1(p1), mP2(p2), mLengthSquared(QPointF::dotProduct(mD, mD)), mTolerance(5.0 * DBL_MIN)
{
}

double ZKVXLine::Compute_t(const QPointF& p) const
{
    if (mLengthSquared <= mTolerance && mLengthSquared >= -mTolerance)
        return 0.0;
    return QPointF::dotProduct(p - mP1, mD) / mLengthSquared;
}

bool ZKVXLine::ClosestPointOnSegment(const QPointF& p, QPointF& closest) const
{
    // Narrowed to float before the tests, so a value a hair below 1 rounds to 1 and counts as
    // outside.
    const float t = static_cast<float>(Compute_t(p));
    const double clamped = t < 0.0f ? 0.0 : (t > 1.0f ? 1.0 : static_cast<double>(t));
    closest = mP1 + clamped * mD;
    return t >= 0.0f && t < 1.0f;
}
