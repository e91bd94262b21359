/*
 * Checks how a window is fitted to the free area of a screen, given its minimum size and the
 * margins of its frame. Each row gives the inputs and either the expected geometry or the
 * expectation that the window opens maximised.
 */
#include "KJWindowPlacement.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace
{
const QSize kMinimum(1024, 695);
const QRect kWindow(0, 0, 1024, 768);

struct Case
{
    const char* name;
    QRect current;
    QRect available;
    // Margins the window manager adds around the geometry; all zero stands for a frame not yet
    // known.
    QMargins frame;
    QRect geometry;
    bool maximised;
};

void PrintTo(const Case& row, std::ostream* out)
{
    *out << row.name;
}

class KJWindowPlacementTest : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P(KJWindowPlacementTest, TheFrameStaysInsideTheScreensFreeArea)
{
    const Case& row = GetParam();
    const KJWindowPlacement placement =
        KJWindowPlacement::Fit(row.current, kMinimum, row.available, row.frame);
    EXPECT_EQ(placement.maximised, row.maximised);
    // A maximised result makes no promise about the geometry, so it is not compared.
    if (!row.maximised)
    {
        EXPECT_EQ(placement.geometry, row.geometry);
        // Checks the rule itself beside the exact numbers: the geometry grown by its frame lies
        // inside the free area, unless there is no such area.
        EXPECT_TRUE(row.available.isEmpty() ||
                    row.available.contains(placement.geometry.marginsAdded(row.frame)));
    }
}

// Worked rows: the hanging window moves to y = 1050 - 1 - 768 = 281. A free height of 723 less a
// title bar of 28 leaves exactly the minimum 695, while 722 leaves 694 and maximises.
INSTANTIATE_TEST_SUITE_P(
    Screens, KJWindowPlacementTest,
    ::testing::Values(Case{"LargeScreenKeepsTheWindow", QRect(100, 50, 1024, 768), QRect(0, 0, 1920, 1050),
                           QMargins(1, 24, 1, 1), QRect(100, 50, 1024, 768), false},
                      Case{"HangingOffTheBottomMovesUp", QRect(100, 400, 1024, 768), QRect(0, 0, 1920, 1050),
                           QMargins(1, 24, 1, 1), QRect(100, 281, 1024, 768), false},
                      Case{"PanelAndTitleBarShortenIt", kWindow, QRect(0, 0, 1024, 740),
                           QMargins(0, 28, 0, 0), QRect(0, 28, 1024, 712), false},
                      Case{"MinimumHeightFitsExactly", kWindow, QRect(0, 32, 1024, 723),
                           QMargins(0, 28, 0, 0), QRect(0, 60, 1024, 695), false},
                      Case{"OneRowShortOpensMaximised", kWindow, QRect(0, 32, 1024, 722),
                           QMargins(0, 28, 0, 0), QRect(), true},
                      Case{"SideBordersOn1024OpenMaximised", kWindow, QRect(0, 0, 1024, 768),
                           QMargins(2, 24, 2, 2), QRect(), true},
                      Case{"UnknownFrameCountsTheFreeAreaOnly", kWindow, QRect(0, 0, 1024, 740), QMargins(),
                           QRect(0, 0, 1024, 740), false},
                      Case{"NarrowScreenOpensMaximised", kWindow, QRect(0, 0, 800, 600), QMargins(), QRect(),
                           true},
                      Case{"NoFreeAreaLeavesTheWindow", kWindow, QRect(), QMargins(), kWindow, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
