/*
 * Checks the game's appearance through values and geometry rather than drawn pixels. The font and
 * colour tests build an appearance object and read its state, and most of the others call
 * functions that turn plain numbers into a dial, a rectangle, a division size or a text. They
 * therefore need neither a recording nor a scene. Where one rule has many inputs, a case struct
 * feeds a parameterised test and its name field becomes the suffix of the test's name.
 */
#include "KJAppearance.h"
#include "KJCountDownClock.h"
#include "KJDataDigits.h"
#include "KJGameLayout.h"
#include "KJLineGraph.h"
#include "LanguageFixture.h"
#include "ZDataValue.h"
#include "ZStringValue.h"

#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
struct FontCase
{
    const char* name;
    const char* language;
    double factor;
    int points;
};

class KJAppearanceLanguageTest : public KJTest::LanguageFixture,
                                 public ::testing::WithParamInterface<FontCase>
{
};
} // namespace

TEST_P(KJAppearanceLanguageTest, TheFontFollowsTheLanguage)
{
    const FontCase& c = GetParam();
    // The language is set before the appearance is built, so the test says nothing about an
    // appearance that lives through a change of language.
    Locale().Initialize(QString::fromLatin1(c.language), false);
    KJAppearance appearance;
    EXPECT_EQ(appearance.GetFontScaleFactor(), c.factor);
    EXPECT_EQ(appearance.GetBaseFont().family(), QStringLiteral("Arial"));
    EXPECT_EQ(appearance.GetBaseFont().pointSize(), c.points);
    // Constructing the appearance is enough to make it the one that Instance() returns.
    EXPECT_EQ(IGUIAppearance::Instance(), &appearance);
}

// The names are single words because GoogleTest accepts only letters, digits and underscores in a
// parameter's name, and they must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Languages, KJAppearanceLanguageTest,
    ::testing::Values(FontCase{"Japanese", "jpn", 1.5, 21}, FontCase{"Thai", "tha", 1.5, 21},
                      FontCase{"ChineseSimplified", "chx", 1.5, 21},
                      FontCase{"ChineseTraditional", "chz", 1.5, 21}, FontCase{"Arabic", "arx", 1.5, 21},
                      FontCase{"English", "enu", 1.333, 18}, FontCase{"Korean", "kor", 1.333, 18}),
    [](const ::testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

TEST(KJAppearanceTest, TheTwoSchemesColourTheScoreBoxesAndKeepTheSceneWhite)
{
    KJAppearance appearance;
    // The spy is connected before the first change so that it records both calls; the signal's
    // argument is the flag passed to SetColorAppearance.
    QSignalSpy spy(&appearance, &IGUIAppearance::UpdateColorAppearance);
    appearance.SetColorAppearance(true);
    EXPECT_EQ(appearance.GetBackgroundBrush().color(), QColor(Qt::white));
    EXPECT_EQ(appearance.mDigitsFillBrush.color(), QColor(Qt::white));
    EXPECT_EQ(appearance.mDigitsOutlinePen.color(), QColor(Qt::black));
    appearance.SetColorAppearance(false);
    EXPECT_EQ(appearance.GetBackgroundBrush().color(), QColor(Qt::white));
    EXPECT_EQ(appearance.mDigitsFillBrush.color(), QColor(QStringLiteral("#447fc1")));
    EXPECT_EQ(appearance.mDigitsOutlinePen.color(), QColor(Qt::transparent));
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][0].toBool(), true);
    EXPECT_EQ(spy[1][0].toBool(), false);
}

namespace
{
// One moment of the count-down and the dial expected for it. Times before the start are negative,
// and text and span are not compared when drawn is false.
struct DialCase
{
    const char* name;
    double seconds;
    bool drawn;
    const char* text;
    int span;
};

class KJCountDownDialTest : public ::testing::TestWithParam<DialCase>
{
};
} // namespace

// Spans are sixteenths of a degree from twelve o'clock; negative turns clockwise.
TEST_P(KJCountDownDialTest, ShowsTheSecondsToGoAndSweepsOnceASecond)
{
    const DialCase& c = GetParam();
    // The second argument is how many seconds before the start the dial may appear: with 3.0, a
    // time of -2.5 is drawn and -3.5 is not.
    const KJCountDownClock::Dial dial = KJCountDownClock::ComputeDial(c.seconds, 3.0);
    EXPECT_EQ(dial.drawn, c.drawn);
    if (!c.drawn)
        return;
    EXPECT_EQ(dial.text, QString::fromLatin1(c.text));
    EXPECT_NEAR(dial.spanSixteenths, c.span, 1);
}

// A full turn is 360 * 16 = 5760. At -2.5 half of the second labelled 3 has passed, which gives
// -2880. At -2.0 that second is complete and still shows as a full disc, and at -1.999 the label
// is 2 with 0.001 * 5760 = 5.76, about -6.
INSTANTIATE_TEST_SUITE_P(Times, KJCountDownDialTest,
                         ::testing::Values(DialCase{"HalfWayThroughTheFirstSecond", -2.5, true, "3", -2880},
                                           DialCase{"TheFirstSecondEndsAsAFullDisc", -2.0, true, "3", -5760},
                                           DialCase{"JustAfterItTheNextSecondStartsEmpty", -1.999, true, "2",
                                                    -6},
                                           DialCase{"TheLastSecond", -0.5, true, "1", -2880},
                                           DialCase{"BeforeTheCountDownNothing", -3.5, false, "", 0},
                                           DialCase{"WithoutATimeNothing",
                                                    std::numeric_limits<double>::quiet_NaN(), false, "", 0}),
                         [](const ::testing::TestParamInfo<DialCase>& info)
                         { return std::string(info.param.name); });

TEST(KJCountDownClockTest, AThresholdWithoutANumberDoesNotHoldTheDialBack)
{
    EXPECT_TRUE(KJCountDownClock::ComputeDial(-7.5, std::numeric_limits<double>::quiet_NaN()).drawn);
    // The text keeps a tenth of the side free all round: 200 / 10 = 20, which leaves 160.
    EXPECT_EQ(KJCountDownClock::TextRectFor(QSizeF(200, 200)), QRectF(20, 20, 160, 160));
}

TEST(KJGameLayoutTest, AThousandByEightHundredSceneLaysOutTheGameScreen)
{
    const KJGameLayout layout = KJGameLayout::ForBuild(QSizeF(1000, 800), false);
    EXPECT_EQ(layout.background, QRectF(0, 0, 1000, 672));
    // The graph lies 10 pixels inside the background: 1000 - 20 = 980 wide and 672 - 20 = 652
    // high.
    EXPECT_EQ(layout.graph, QRectF(10, 10, 980, 652));
    EXPECT_EQ(layout.measuredDigits, QRectF(0, 576, 280, 223));
    EXPECT_EQ(layout.scoreDigits, QRectF(720, 576, 280, 223));
    // The panel fills the gap between the boxes, from 280 to 720, and stays one pixel inside their
    // top and bottom edges.
    EXPECT_EQ(layout.MiddlePanel(false), QRectF(280, 577, 440, 221));
    // The clock is centred in the graph's size, not in the scene: (980 - 200) / 2 = 390 and (652 -
    // 200) / 2 = 226.
    EXPECT_EQ(KJGameLayout::Clock(layout.graph.size()), QRectF(390, 226, 200, 200));
}

TEST(KJGameLayoutTest, RightToLeftSwapsTheBoxesAndThePanelStillSpansTheGap)
{
    const KJGameLayout layout = KJGameLayout::ForBuild(QSizeF(1000, 800), true);
    EXPECT_EQ(layout.scoreDigits, QRectF(0, 576, 280, 223));
    EXPECT_EQ(layout.measuredDigits, QRectF(720, 576, 280, 223));
    EXPECT_EQ(layout.MiddlePanel(true), QRectF(280, 577, 440, 221));
    // Half the scene size halves position and extent alike, so 10 becomes 5 and 652 becomes 326.
    EXPECT_EQ(KJGameLayout::Rescaled(layout.graph, QSizeF(1000, 800), QSizeF(500, 400)),
              QRectF(5, 5, 490, 326));
}

// The graph keeps its axes above the boxes: the height it gives up is what the boxes cover of it.
TEST(KJGameLayoutTest, TheGraphGivesUpTheHeightTheBoxesCover)
{
    const KJGameLayout built = KJGameLayout::ForBuild(QSizeF(1000, 800), false);
    const double boxesTop = built.measuredDigits.top();
    // The graph ends at 10 + 652 = 662, which is 86 below the boxes' top at 576. The two cases
    // after it pin the limits: never negative when the graph ends at 510, and no more than its own
    // height of 50 when it starts below that top.
    EXPECT_DOUBLE_EQ(KJGameLayout::CoveredGraphHeight(built.graph, boxesTop), 86.0);
    EXPECT_EQ(KJGameLayout::CoveredGraphHeight(QRectF(10, 10, 980, 500), boxesTop), 0.0) << "boxes below";
    EXPECT_EQ(KJGameLayout::CoveredGraphHeight(QRectF(10, 600, 980, 50), boxesTop), 50.0) << "all covered";
}

// A box keeps a twentieth of its shorter side free inside its edges, a few pixels at the least, and
// draws its outline where the box's own clip leaves all of it.
TEST(KJGameLayoutTest, ADigitsBoxKeepsItsMarginAndItsWholeOutlineInside)
{
    // 223 / 20 = 11.15 is used as it is, but 40 / 20 = 2 falls short of the minimum, so the
    // minimum takes over.
    EXPECT_DOUBLE_EQ(KJGameLayout::DigitsInnerMargin(QSizeF(280, 223)), 11.15);
    EXPECT_DOUBLE_EQ(KJGameLayout::DigitsInnerMargin(QSizeF(60, 40)), KJGameLayout::DigitsMinimumMargin);
    const QRectF box(0, 0, 280, 223);
    for (double pen : {0.0, 1.0, 3.0})
    {
        // Qt draws a pen of width 0 one pixel wide, so it counts as 1 here. Half of the stroke
        // falls outside the path, and that half must still fit in the box.
        const double stroke = std::max(pen, 1.0) / 2;
        const QRectF outline = KJGameLayout::DigitsOutline(box.size(), pen);
        EXPECT_TRUE(box.contains(outline.adjusted(-stroke, -stroke, stroke, stroke))) << pen;
        EXPECT_DOUBLE_EQ(outline.left() - stroke, 0.0) << pen;
        EXPECT_DOUBLE_EQ(outline.right() + stroke, box.right()) << pen;
    }
}

TEST(KJLineGraphTest, TheVerticalMajorDivisionFollowsTheChallengesSpan)
{
    // The short spans are cut into four divisions, the spans of 1 and 2 into five.
    EXPECT_EQ(KJLineGraph::MajorDivisionSizeFor(0.2), 0.05);
    EXPECT_EQ(KJLineGraph::MajorDivisionSizeFor(0.4), 0.1);
    EXPECT_EQ(KJLineGraph::MajorDivisionSizeFor(1.0), 0.2);
    EXPECT_EQ(KJLineGraph::MajorDivisionSizeFor(2.0), 0.4);
}

namespace
{
// read is the result code of fetching the value, where 0 means success; attributes are the flags
// set on the value before it is shown.
struct DigitsCase
{
    const char* name;
    int read;
    unsigned int attributes;
    bool score;
    const char* shown;
};

class KJDataDigitsTextTest : public ::testing::TestWithParam<DigitsCase>
{
};
} // namespace

TEST_P(KJDataDigitsTextTest, TheScoreHidesPreviewsWhileTheMeasuredValueShowsThem)
{
    const DigitsCase& c = GetParam();
    // The value's text is the same in all cases, so "-.--" can only come from the default text
    // handed to DigitsTextFor.
    ZStringValue value(QStringLiteral("1.25"));
    value.SetAttributes(c.attributes);
    EXPECT_EQ(KJDataDigits::DigitsTextFor(c.read, value, c.score, QStringLiteral("-.--")),
              QString::fromLatin1(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Values, KJDataDigitsTextTest,
    ::testing::Values(
        DigitsCase{"RecordedScore", 0, ZDataValue::StateText, true, "1.25"},
        DigitsCase{"PreviewScore", 0, ZDataValue::StateText | ZDataValue::PreviewFlag, true, "-.--"},
        DigitsCase{"PreviewMeasurement", 0, ZDataValue::StateText | ZDataValue::PreviewFlag, false, "1.25"},
        DigitsCase{"EmptyValue", 0, 0, false, "-.--"},
        DigitsCase{"FailedRead", 3, ZDataValue::StateText, false, "-.--"}),
    [](const ::testing::TestParamInfo<DigitsCase>& info) { return std::string(info.param.name); });
