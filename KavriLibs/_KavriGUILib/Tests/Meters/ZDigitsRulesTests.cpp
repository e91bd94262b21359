/*
 * Checks the rules behind a digits display without building a widget: the dash placeholder, the
 * precision read back from it, the colour of a value, and the search for the split between digits
 * and units. The search tests hand SearchSplit a model of three callbacks. It reads font sizes and
 * widths through two of them and writes a new split through apply, which in most of these models
 * changes what the next reading returns.
 */
#include "ZDataValue.h"
#include "ZDigitsRules.h"
#include <gtest/gtest.h>
#include <cmath>

TEST(ZDigitsRulesTest, PlaceholderHasADashPerDisplayDigitAfterTheDecimalPoint)
{
    // Without decimals the point goes too: 0 and -1 both give a lone dash, while 2 gives a dash,
    // the point and two dashes.
    const struct
    {
        const char* point;
        int digits;
        const char* text;
    } rows[] = {{".", 2, "-.--"}, {",", 2, "-,--"}, {".", 3, "-.---"}, {".", 0, "-"}, {",", -1, "-"}};
    for (const auto& row : rows)
        EXPECT_EQ(ZDigitsRules::Placeholder(QString::fromLatin1(row.point), row.digits),
                  QLatin1String(row.text))
            << row.point << row.digits;
}

TEST(ZDigitsRulesTest, TheDefaultTakesTheDecimalCommaAndKeepsTwoDecimals)
{
    const QString text = ZDigitsRules::LocalizedDefault(QStringLiteral("-.--"), QStringLiteral(","));
    EXPECT_EQ(text, QStringLiteral("-,--"));
    EXPECT_EQ(ZDigitsRules::PrecisionOf(text, QStringLiteral(",")), 2);
    // A text without the decimal point counts as zero decimals.
    EXPECT_EQ(ZDigitsRules::PrecisionOf(QStringLiteral("-"), QStringLiteral(".")), 0);
}

TEST(ZDigitsRulesTest, ExcludedValuesAreDarkGreyAndLiveOnesTakeTheirSetsColour)
{
    const QColor text(Qt::black);
    const QColor set(Qt::red);
    // Exclusion wins: the value also carries the preview flag and the switch is on, yet the set's
    // colour is not used.
    EXPECT_EQ(
        ZDigitsRules::ValueColor(ZDataValue::ExcludedFlag | ZDataValue::PreviewFlag | 1, true, set, text),
        QColor(Qt::darkGray));
    EXPECT_EQ(ZDigitsRules::ValueColor(ZDataValue::PreviewFlag | 1, true, set, text), set);
    EXPECT_EQ(ZDigitsRules::ValueColor(ZDataValue::PreviewFlag | 1, false, set, text), text);
    // The set's colour needs both the preview flag and the switch; with either one lacking the
    // plain text colour stays.
    EXPECT_EQ(ZDigitsRules::ValueColor(1, true, set, text), text);
}

namespace
{
// Fonts that grow with width, units at `unitsGain` of the digits' growth.
struct LinearFonts
{
    double total = 300.0;
    double split = 150.0;
    double unitsGain = 1.0;
    int applied = 0;

    // The callbacks capture this, so the model must not outlive its LinearFonts. At the start both
    // sides are 150 wide and the fonts 37.5, a ratio of 1; a ratio of 0.5 needs a split of 200,
    // which leaves 100 for the units.
    ZDigitsRules::SplitModel Model()
    {
        ZDigitsRules::SplitModel model;
        model.fontSizes = [this](double& d, double& u)
        {
            d = split / 4.0;
            u = unitsGain * (total - split) / 4.0;
        };
        model.widths = [this](double& dw, double& uw)
        {
            dw = split;
            uw = total - split;
        };
        model.apply = [this](double s)
        {
            ++applied;
            split = s;
        };
        return model;
    }
};
} // namespace

TEST(ZDigitsRulesTest, TheSplitSearchReachesTheWantedRatio)
{
    LinearFonts fonts;
    const int passes = ZDigitsRules::SearchSplit(fonts.Model(), 0.5, 0.004, false);
    EXPECT_GE(passes, 1);
    EXPECT_LE(passes, ZDigitsRules::kMaxSplitPasses);
    EXPECT_NEAR((fonts.total - fonts.split) / fonts.split, 0.5, 0.01);
}

TEST(ZDigitsRulesTest, TheSplitSearchEndsWithinThirtyPassesWhenItCannotSettle)
{
    // Fonts that ignore the widths: no split gives the ratio, and each shift differs from the last.
    int calls = 0;
    double split = 100.0;
    ZDigitsRules::SplitModel model;
    model.fontSizes = [&](double& d, double& u)
    {
        d = 10.0;
        // The size ratio moves between 3.0 and 3.6, so the wanted 1.0 is out of reach whatever
        // split is applied.
        u = 30.0 + (calls % 7);
    };
    model.widths = [&](double& dw, double& uw)
    {
        dw = split;
        uw = 300.0 - split + calls * 0.37;
    };
    model.apply = [&](double s)
    {
        ++calls;
        // Folds the requested split into the range from 10 up to 260, so the digits' width stays
        // positive even when the search asks for a negative or huge one.
        split = std::fmod(std::fabs(s), 250.0) + 10.0;
    };
    EXPECT_EQ(ZDigitsRules::SearchSplit(model, 1.0, 0.004, false), ZDigitsRules::kMaxSplitPasses);
    EXPECT_EQ(calls, ZDigitsRules::kMaxSplitPasses);
}

TEST(ZDigitsRulesTest, TheSplitSearchStopsOnARepeatedShiftOrAtTheRatio)
{
    int calls = 0;
    ZDigitsRules::SplitModel model;
    model.fontSizes = [](double& d, double& u)
    {
        d = 10.0;
        u = 20.0;
    };
    // Widths that never change: the same shift twice ends the search.
    model.widths = [](double& dw, double& uw)
    {
        dw = 200.0;
        uw = 100.0;
    };
    model.apply = [&](double) { ++calls; };
    EXPECT_EQ(ZDigitsRules::SearchSplit(model, 1.0, 0.004, false), 1);
    EXPECT_EQ(calls, 1);

    // Fonts already in the wanted ratio: nothing moves.
    calls = 0;
    // The sizes 20 and 10 already give 2.0, so the search returns before its first apply.
    EXPECT_EQ(ZDigitsRules::SearchSplit(model, 2.0, 0.004, false), 0);
    EXPECT_EQ(calls, 0);
}
