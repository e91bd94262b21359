/*
 * Checks how a colour is stored as R, G, B and A attributes of a named child element, and what a
 * failed read leaves in the caller's colour. Two tests write a colour and inspect the resulting
 * DOM; a table-driven one parses small documents and reads from them. Each read that may fail
 * starts from a known colour, so a component still holding its start value was left alone.
 */
#include "DomGuiUtils.h"
#include "DomUtils.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace
{
// Uses EXPECT because GoogleTest's ASSERT macros need a function that returns void.
QDomElement ColourParent(QDomDocument& document, const char* xml)
{
    EXPECT_TRUE(document.setContent(QByteArray(xml)));
    return document.documentElement();
}
} // namespace

TEST(DomGuiUtilsTest, ColourIsWrittenAsAChildInOrderAndReadsBack)
{
    QDomDocument document;
    QDomElement parent = document.createElement("Axis");
    document.appendChild(parent);

    ASSERT_TRUE(DomGuiUtils::WriteColor(parent, "C", QColor(10, 20, 30, 255)));
    // The comparison is byte for byte, so it fixes the attribute order as well as the values; the
    // indent of -1 keeps line breaks out of the output.
    EXPECT_EQ(DomUtils::ToByteArray(document, -1),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Axis><C R=\"10\" G=\"20\" B=\"30\" "
                         "A=\"255\"/></Axis>"));

    QColor read;
    EXPECT_TRUE(DomGuiUtils::ReadColor(parent, "C", read));
    EXPECT_EQ(read, QColor(10, 20, 30, 255));
}

// Writing and reading treat an empty name differently: a write puts the attributes on the parent
// itself, while a read fails and leaves the colour untouched. Such a colour therefore cannot be
// read back with the same arguments.
TEST(DomGuiUtilsTest, EmptyNameWritesOnTheParentButReadsNothing)
{
    QDomDocument document;
    QDomElement parent = document.createElement("Axis");
    document.appendChild(parent);
    QDomElement child = document.createElement("C");
    parent.appendChild(child);

    ASSERT_TRUE(DomGuiUtils::WriteColor(parent, QString(), QColor(1, 2, 3, 4)));
    EXPECT_EQ(DomUtils::AttributeOrder(parent), (QStringList{"R", "G", "B", "A"}));
    EXPECT_FALSE(child.hasAttributes());

    QColor read(9, 9, 9, 9);
    EXPECT_FALSE(DomGuiUtils::ReadColor(parent, QString(), read));
    EXPECT_EQ(read, QColor(9, 9, 9, 9));

    // A null element has nowhere to put attributes, so the write has to report failure.
    QDomElement none;
    EXPECT_FALSE(DomGuiUtils::WriteColor(none, "C", Qt::red));
}

struct ReadColorRow
{
    const char* name;
    const char* xml;
    bool result;
    QColor expected;
};

class DomGuiUtilsReadTest : public ::testing::TestWithParam<ReadColorRow>
{
};

// Components are stored one by one, and the first bad one becomes 0 and ends the read. With G='x',
// red is 1, green 0, and blue and alpha keep 120 and 130 although the document has values for
// them. A false result can thus come with a partly changed colour.
TEST_P(DomGuiUtilsReadTest, ComponentsReadUpToTheFirstThatIsNoInteger)
{
    QDomDocument document;
    QDomElement parent = ColourParent(document, GetParam().xml);
    QColor colour(100, 110, 120, 130);
    EXPECT_EQ(DomGuiUtils::ReadColor(parent, "C", colour), GetParam().result);
    EXPECT_EQ(colour, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DomGuiUtilsReadTest,
    ::testing::Values(
        ReadColorRow{"AllFour", "<P><C R='1' G='2' B='3' A='4'/></P>", true, QColor(1, 2, 3, 4)},
        // Blue becomes 0 and alpha is left as it was.
        ReadColorRow{"BlueMissing", "<P><C R='1' G='2' A='4'/></P>", false, QColor(1, 2, 0, 130)},
        ReadColorRow{"GreenNoNumber", "<P><C R='1' G='x' B='3' A='4'/></P>", false, QColor(1, 0, 120, 130)},
        ReadColorRow{"FirstOfTwoElements", "<P><C R='5' G='6' B='7' A='8'/><C R='9' G='9' B='9' A='9'/></P>",
                     true, QColor(5, 6, 7, 8)},
        ReadColorRow{"NoElement", "<P><D R='1' G='2' B='3' A='4'/></P>", false, QColor(100, 110, 120, 130)}),
    [](const ::testing::TestParamInfo<ReadColorRow>& info) { return std::string(info.param.name); });
