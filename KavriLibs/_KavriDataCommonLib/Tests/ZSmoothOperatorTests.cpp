/*
 * Checks the window sizes used for smoothing and the buffer that feeds a sliding window. The
 * operator shortens its requested span to the data available and says how many neighbours to take
 * on each side of a row, while the buffer works out which rows it still lacks.
 */
#include "ZCalcDataSpan.h"
#include "ZSmoothOperator.h"

#include <gtest/gtest.h>

TEST(SmoothOperatorTest, SpanFollowsTheDataSize)
{
    ZSmoothOperator op;
    ASSERT_TRUE(op.SetSmoothingSpanAlgorithm(9, ZSmoothOperator::SavitzkyGolay));
    op.NotifyDataSize(5);
    EXPECT_EQ(op.GetCurrentSpan(), 5u);
    op.NotifyDataSize(9);
    EXPECT_EQ(op.GetCurrentSpan(), 9u);
    int left = 0;
    int right = 0;
    // The window keeps its 9 points at the edges by becoming one-sided: 0 left plus 8 right plus
    // the row itself. Two data points are too few, so the call fails.
    ASSERT_TRUE(op.GetNumLeftRightSuggestion(0, 9, left, right));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 8);
    ASSERT_TRUE(op.GetNumLeftRightSuggestion(8, 9, left, right));
    EXPECT_EQ(left, 8);
    EXPECT_EQ(right, 0);
    EXPECT_FALSE(op.GetNumLeftRightSuggestion(0, 2, left, right));
}

TEST(CalcDataSpanTest, SlidingByOneRowFetchesOnlyTheNewRow)
{
    ZCalcDataSpan span;
    span.SetDataSpan(5);
    unsigned int first = 0;
    unsigned int last = 4;
    bool appendable = false;
    ASSERT_TRUE(span.AdjustIndicesForAppend(first, last, appendable));
    EXPECT_TRUE(appendable);
    ASSERT_TRUE(span.AppendDataValues(
        first, {ZDataValue(0.0), ZDataValue(1.0), ZDataValue(2.0), ZDataValue(3.0), ZDataValue(4.0)}));

    // Asking for rows already held succeeds with appendable false: there is nothing to fetch.
    first = 0;
    last = 4;
    ASSERT_TRUE(span.AdjustIndicesForAppend(first, last, appendable));
    EXPECT_FALSE(appendable);

    // Rows 0 to 4 are held, so for 1 to 5 the first index moves up to 5. Appending row 5 drops row
    // 0; row 9 is then refused because it does not follow 5.
    first = 1;
    last = 5;
    ASSERT_TRUE(span.AdjustIndicesForAppend(first, last, appendable));
    EXPECT_TRUE(appendable);
    EXPECT_EQ(first, 5u);
    ASSERT_TRUE(span.AppendDataValue(5, ZDataValue(5.0)));
    EXPECT_EQ(span.GetFirstRow(), 1u);
    EXPECT_EQ(span.GetValues().size(), 5);
    EXPECT_FALSE(span.AppendDataValue(9, ZDataValue(9.0)));

    // Rows 3 to 9 are seven, more than the span of 5.
    first = 3;
    last = 9;
    EXPECT_FALSE(span.AdjustIndicesForAppend(first, last, appendable));
}
