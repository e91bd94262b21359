/*
 * Compares two lists of line segments coordinate by coordinate, in order, and stops at the first
 * difference.
 */
#pragma once
#include <QLineF>
#include <QVector>

#include <gtest/gtest.h>

namespace TraceTest
{
// Exactly: QLineF's own comparison allows for rounding.
inline void ExpectSameSegments(const QVector<QLineF>& a, const QVector<QLineF>& b)
{
    // Equal sizes come first, since the loop indexes both lists by the size of a. A failed
    // assertion leaves this function but not the calling test.
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        const bool same = a[i].x1() == b[i].x1() && a[i].y1() == b[i].y1() && a[i].x2() == b[i].x2() &&
                          a[i].y2() == b[i].y2();
        ASSERT_TRUE(same) << "segment " << i << ": (" << a[i].x1() << ", " << a[i].y1() << ")-(" << a[i].x2()
                          << ", " << a[i].y2() << ") against (" << b[i].x1() << ", " << b[i].y1() << ")-("
                          << b[i].x2() << ", " << b[i].y2() << ")";
    }
}
} // namespace TraceTest
