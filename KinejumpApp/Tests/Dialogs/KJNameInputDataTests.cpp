/*
 * Checks that a name is refused only if it equals a used one exactly, so "ann" and "Ann " stay
 * free beside "Ann".
 */
#include "KJNameInputData.h"

#include <gtest/gtest.h>

TEST(KJNameInputDataTest, NamesCompareExactly)
{
    const KJNameInputData none({}, nullptr);
    EXPECT_TRUE(none.CanUseName("Ann"));

    const KJNameInputData data({"Ann", "Bo"}, nullptr);
    EXPECT_FALSE(data.CanUseName("Ann"));
    EXPECT_TRUE(data.CanUseName("ann"));
    EXPECT_TRUE(data.CanUseName("Ann "));
    EXPECT_TRUE(data.CanUseName("Cy"));
}
