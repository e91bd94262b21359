/*
 * Checks how data symbols get their shape and colour, from the defaults, from the shared cycle or
 * from a document, and how they are compared and saved. The standard colour list and the position
 * in the cycle are static, so the fixture fills the list before each test and calls Reset after
 * it. Without that, the shapes and colours expected here would depend on the tests run earlier.
 */
#include "ZDataSymbol.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace
{
class DataSymbolTest : public ::testing::Test
{
protected:
    void SetUp() override { ZDataSymbol::InitializeStandardColors(); }
    void TearDown() override { ZDataSymbol::Reset(); }

    QDomDocument mDoc;
    // The document is a member so that it outlives the returned element; each call replaces its
    // content. EXPECT is used because a failing ASSERT cannot return from a function with a
    // result.
    QDomElement Element(const QString& xml)
    {
        EXPECT_TRUE(mDoc.setContent(xml));
        return mDoc.documentElement();
    }
};
} // namespace

TEST_F(DataSymbolTest, StaticallyBuiltSymbolsUseTheFallbackColours)
{
    // Built before the standard list existed: the fallback list's last colour, alpha 0.
    EXPECT_EQ(ZDataSymbol::NoShape, ZDataSymbol::EmptySymbol.GetShape());
    EXPECT_EQ(0x00FFFF00u, ZDataSymbol::EmptySymbol.GetColor().GetARGB());
    EXPECT_EQ(5, ZDataSymbol::EmptySymbol.GetColorIndex());
}

TEST_F(DataSymbolTest, DefaultSymbolTakesTheLastStandardColour)
{
    ASSERT_EQ(51, ZDataSymbol::sStandardColors.size());
    const ZDataSymbol symbol;
    EXPECT_EQ(ZDataSymbol::Hourglass, symbol.GetShape());
    EXPECT_EQ(0xFF5AB400u, symbol.GetColor().GetARGB());
    // The last index of 51 colours.
    EXPECT_EQ(50, symbol.GetColorIndex());
    EXPECT_EQ(64, symbol.GetSize());
}

TEST_F(DataSymbolTest, CycleAdvancesShapeAndColourTogetherAndWrapsIndependently)
{
    const unsigned int firstColours[] = {0xFF7F00FF, 0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF,
                                         0xFFFF00FF, 0xFFFF7F00, 0xFFC84242, 0xFF4242C8, 0xFF42C842};
    for (int i = 0; i < 10; ++i)
    {
        const ZDataSymbol symbol = ZDataSymbol::NextSymbol();
        // There are nine shapes, so the tenth symbol is back at shape 0 while its colour moves on
        // to index 9.
        EXPECT_EQ(i % 9, symbol.GetShape()) << i;
        EXPECT_EQ(firstColours[i], symbol.GetColor().GetARGB()) << i;
        EXPECT_EQ(i, symbol.GetColorIndex()) << i;
    }
    // Ten symbols are taken already, and 41 more use up all 51 colours. The next one starts the
    // colours again, but its shape is 51 % 9 = 6.
    for (int i = 10; i < 51; ++i)
        ZDataSymbol::NextSymbol();
    const ZDataSymbol wrapped = ZDataSymbol::NextSymbol();
    EXPECT_EQ(0xFF7F00FFu, wrapped.GetColor().GetARGB());
    EXPECT_EQ(51 % 9, wrapped.GetShape());

    ZDataSymbol::Reset();
    EXPECT_EQ(ZDataSymbol::TriangleUp, ZDataSymbol::NextSymbol().GetShape());
}

TEST_F(DataSymbolTest, ShapeAndColourCanAdvanceAlone)
{
    EXPECT_EQ(0xFF7F00FFu, ZDataSymbol::NextColorOnly().GetARGB());
    EXPECT_EQ(ZDataSymbol::TriangleUp, ZDataSymbol::NextShapeOnly());
    EXPECT_EQ(ZDataSymbol::Square, ZDataSymbol::NextShapeOnly());
    // One colour step and two shape steps came before, so this symbol takes the second colour and
    // the third shape.
    const ZDataSymbol next = ZDataSymbol::NextSymbol();
    EXPECT_EQ(ZDataSymbol::Circle, next.GetShape());
    EXPECT_EQ(0xFFFF0000u, next.GetColor().GetARGB());
}

TEST_F(DataSymbolTest, HandChangesLeaveTheCycleOnlyWhenTheyChangeSomething)
{
    ZDataSymbol symbol;
    // Setting the value a symbol already has must keep its colour index; a real change sets the
    // index to -1, as seen below.
    symbol.SetColor(symbol.GetColor());
    symbol.SetShape(symbol.GetShape());
    EXPECT_EQ(50, symbol.GetColorIndex());

    ZDataSymbol other = symbol;
    other.SetSize(12);
    EXPECT_FALSE(other != symbol); // size is not compared
    other.SetColor(ZColor(0xFF000000u));
    EXPECT_EQ(-1, other.GetColorIndex());
    EXPECT_TRUE(other != symbol);
}

TEST_F(DataSymbolTest, SaveWritesUnsignedColourAndOpenReadsIt)
{
    ZDataSymbol symbol(ZDataSymbol::Circle);
    symbol.SetColor(ZColor(0xFFFF0000u));
    QDomElement element = Element("<DataSymbol/>");
    symbol.Save(element);
    EXPECT_EQ(QString("2"), element.attribute("Shape"));
    // 0xFFFF0000 written as unsigned; as a signed number it would be -65536.
    EXPECT_EQ(QString("4294901760"), element.attribute("RGBColor"));

    ZDataSymbol read;
    read.Open(element);
    EXPECT_EQ(ZDataSymbol::Circle, read.GetShape());
    EXPECT_EQ(0xFFFF0000u, read.GetColor().GetARGB());
    EXPECT_EQ(50, read.GetColorIndex()); // Open keeps the index
}

TEST_F(DataSymbolTest, OpenPrefersTheOlderColourElementAndKeepsAMissingShape)
{
    // The attribute is 0xFF0000FF, opaque blue, and the child element is opaque red, so the result
    // shows which one wins.
    QDomElement element = Element("<DataSymbol RGBColor=\"4278190335\">"
                                  "<Color R=\"255\" G=\"0\" B=\"0\" A=\"255\"/></DataSymbol>");
    ZDataSymbol symbol(ZDataSymbol::Diamond);
    symbol.Open(element);
    EXPECT_EQ(0xFFFF0000u, symbol.GetColor().GetARGB());
    EXPECT_EQ(ZDataSymbol::Diamond, symbol.GetShape());
}

TEST_F(DataSymbolTest, OpenKeepsTheShapeWhenTheDocumentNamesNoShape)
{
    // Valid shapes run from -1 to 8. The values just outside, 9 and -2, and the largest int must
    // leave the starting Diamond in place.
    const struct
    {
        const char* shape;
        ZDataSymbol::SymbolShape expected;
    } cases[] = {{"-1", ZDataSymbol::NoShape},
                 {"8", ZDataSymbol::TriangleLeft},
                 {"9", ZDataSymbol::Diamond},
                 {"-2", ZDataSymbol::Diamond},
                 {"2147483647", ZDataSymbol::Diamond}};
    for (const auto& c : cases)
    {
        QDomElement element = Element(QString("<DataSymbol Shape=\"%1\"/>").arg(c.shape));
        ZDataSymbol symbol(ZDataSymbol::Diamond);
        symbol.Open(element);
        EXPECT_EQ(c.expected, symbol.GetShape()) << c.shape;
    }
}
