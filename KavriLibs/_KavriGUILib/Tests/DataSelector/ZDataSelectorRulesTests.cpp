/*
 * Calls the static rules of a data selector with plain values and compares what they return, so no
 * widget or event loop is needed. The larger tables copy a base input, let the row's function
 * change the copy and compare the answer with the row's expected value. A mismatch prints the
 * row's name or inputs, because the checks in a loop would otherwise look alike.
 */
#include "ZDataSelectorRules.h"
#include "QStringHelper.h"
#include <gtest/gtest.h>

using Convention = ZData::NamingConventionID;
using Rules = ZDataSelectorRules;

TEST(ZDataSelectorRulesTest, QualifierMaskAlwaysCarriesTheSelectorBitAndNoQualifierForGenericNames)
{
    // The expected masks add up from bits: 4 is in each row, 1 comes with a qualifier unless the
    // convention is GenericName, and 8 comes with a symbol. A qualified ShortName with a symbol
    // gives 4 + 1 + 8 = 13, while the same flags with GenericName give 12.
    const struct
    {
        bool qualifier;
        Convention::Enum convention;
        bool symbol;
        unsigned int mask;
    } rows[] = {{false, Convention::LongName, false, 4},   {true, Convention::LongName, false, 5},
                {false, Convention::LongName, true, 12},   {true, Convention::ShortName, true, 13},
                {true, Convention::GenericName, false, 4}, {true, Convention::GenericName, true, 12}};
    for (const auto& row : rows)
        EXPECT_EQ(unsigned(Rules::QualifierMask(row.qualifier, row.convention, row.symbol)), row.mask)
            << row.qualifier << " " << row.convention << " " << row.symbol;
}

TEST(ZDataSelectorRulesTest, ConventionsAboveTheCustomNameCountAsIt)
{
    EXPECT_EQ(Rules::EffectiveConvention(Convention::SymbolName), Convention::SymbolName);
    EXPECT_EQ(Rules::EffectiveConvention(static_cast<Convention::Enum>(9)), Convention::CustomName);
}

TEST(ZDataSelectorRulesTest, OnlyASymbolNameKeepsItsUnitOnTheSameLineInTheMultiLineLook)
{
    EXPECT_FALSE(Rules::UnitOnSecondLine(true, Convention::SymbolName));
    EXPECT_TRUE(Rules::UnitOnSecondLine(true, Convention::LongName));
    EXPECT_FALSE(Rules::UnitOnSecondLine(false, Convention::LongName));
}

TEST(ZDataSelectorRulesTest, AnAmpersandInAMenuEntryIsShownOnce)
{
    const QString text =
        Rules::MeasurementEntryText(QStringLiteral("Push & Pull"), QStringLiteral("N"), false);
    // Qt menus take a single ampersand as the mark of a shortcut letter and draw a doubled one as
    // one character, so the expected text holds the doubled form.
    EXPECT_EQ(text, QStringHelper::BuildMeasurementUnitName(QStringLiteral("Push && Pull"),
                                                            QStringLiteral("N"), false, false));
}

TEST(ZDataSelectorRulesTest, RoomForTheIconFollowsWhatTheSelectorShows)
{
    Rules::SpaceInputs base;
    base.iconIsNull = false;
    base.bundleBound = true;
    base.iconWidth = 16;
    const struct
    {
        const char* name;
        std::function<void(Rules::SpaceInputs&)> set;
        // With an icon 16 wide, 22 is the icon plus 6 more, and 16 is the icon alone, expected
        // when no run name follows the run symbol.
        double space;
    } rows[] = {
        {"no icon",
         [](Rules::SpaceInputs& in)
         {
             in.iconIsNull = true;
             // These flags give 22 in the unavailable sensor row, so a 0 here shows that the
             // missing icon decides first; the unbound row works the same way.
             in.channelPicker = in.unavailableSensor = true;
         },
         0},
        {"unbound",
         [](Rules::SpaceInputs& in)
         {
             in.bundleBound = false;
             in.channelPicker = in.unavailableSensor = true;
         },
         0},
        {"unavailable sensor", [](Rules::SpaceInputs& in) { in.channelPicker = in.unavailableSensor = true; },
         22},
        {"available sensor", [](Rules::SpaceInputs& in) { in.channelPicker = true; }, 0},
        {"run symbol alone",
         [](Rules::SpaceInputs& in) { in.connectedToData = in.dataSetPicker = in.runSymbolVisible = true; },
         16},
        {"run symbol and name",
         [](Rules::SpaceInputs& in)
         { in.connectedToData = in.dataSetPicker = in.runSymbolVisible = in.runNameVisible = true; },
         22},
        {"run name alone",
         [](Rules::SpaceInputs& in) { in.connectedToData = in.dataSetPicker = in.runNameVisible = true; }, 0},
    };
    for (const auto& row : rows)
    {
        Rules::SpaceInputs in = base;
        row.set(in);
        EXPECT_EQ(Rules::AdjustedSpace(in), row.space) << row.name;
    }
}

TEST(ZDataSelectorRulesTest, TheHoveredPartTakesTheFirstRuleThatHolds)
{
    Rules::HoverInputs base;
    base.point = QPointF(10, 5);
    base.bounding = QRectF(0, 0, 100, 20);
    const struct
    {
        const char* name;
        std::function<void(Rules::HoverInputs&)> set;
        Rules::Part part;
    } rows[] = {
        {"measurement picker without units", [](Rules::HoverInputs& in) { in.channelPicker = true; },
         Rules::MeasurementPart},
        {"measurement picker showing units",
         [](Rules::HoverInputs& in) { in.channelPicker = in.unitsShown = in.unitPicker = true; },
         Rules::NoPart},
        {"unit part",
         [](Rules::HoverInputs& in)
         {
             in.unitsShown = in.unitPicker = true;
             // The point (10, 5) lies in this rectangle, which spans 5 to 25 across and 0 to 20
             // down. The row before leaves it unset and gets no part.
             in.unit = QRectF(5, 0, 20, 20);
         },
         Rules::UnitPart},
        {"run picker", [](Rules::HoverInputs& in) { in.dataSetPicker = in.runNameOrSymbolVisible = true; },
         Rules::RunPart},
        {"run picker with nothing shown", [](Rules::HoverInputs& in) { in.dataSetPicker = true; },
         Rules::NoPart},
        {"outside",
         [](Rules::HoverInputs& in)
         {
             in.channelPicker = true;
             // x = 200 is past the right edge at 100, which outweighs the picker flag.
             in.point = QPointF(200, 5);
         },
         Rules::NoPart},
    };
    for (const auto& row : rows)
    {
        Rules::HoverInputs in = base;
        row.set(in);
        EXPECT_EQ(Rules::HoveredPart(in), row.part) << row.name;
    }
}

TEST(ZDataSelectorRulesTest, TheMenuOpensBelowAHorizontalLabelAndAtTheTopOfAVerticalOne)
{
    const QRectF bounding(-3.5, 2, 80, 18);
    // The y is the bottom edge, 2 + 18 = 20, and the negative x of -3.5 is raised to 0.
    EXPECT_EQ(Rules::MenuAnchor(Rules::MeasurementPart, QRectF(), bounding, false), QPointF(0, 20));
    // A vertical label uses the top edge, 2, and 7.8 loses its fraction instead of rounding to 8.
    EXPECT_EQ(Rules::MenuAnchor(Rules::RunPart, QRectF(), QRectF(7.8, 2, 80, 18), true), QPointF(7, 2));
}
