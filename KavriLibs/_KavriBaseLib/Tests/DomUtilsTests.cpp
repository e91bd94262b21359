#include "DomUtils.h"
#include "ZCheckListWithStateType.h"
#include "ZNumberFormatter.h"

#include <QDomDocument>

#include <gtest/gtest.h>

namespace
{
class DomUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = mDocument.createElement("Root");
        mDocument.appendChild(mRoot);
    }

    QDomElement Parse(const QString& xml)
    {
        EXPECT_TRUE(mParsed.setContent(xml));
        return mParsed.documentElement();
    }

    QDomDocument mDocument;
    QDomElement mRoot;
    QDomDocument mParsed;
};
} // namespace

TEST_F(DomUtilsTest, WriteSetupAppendsChildOrReturnsParent)
{
    QDomElement child = DomUtils::WriteSetup(mRoot, "Child");
    EXPECT_EQ(child.tagName(), "Child");
    EXPECT_EQ(child.parentNode(), mRoot);
    EXPECT_EQ(DomUtils::WriteSetup(mRoot, QString()), mRoot);
}

TEST_F(DomUtilsTest, BooleansWriteAndRead)
{
    EXPECT_TRUE(DomUtils::WriteBool(mRoot, "On", true));
    EXPECT_TRUE(DomUtils::WriteBool(mRoot, "Off", false));
    EXPECT_EQ(mRoot.attribute("On"), "TRUE");
    EXPECT_EQ(mRoot.attribute("Off"), "FALSE");
    QDomElement null;
    EXPECT_FALSE(DomUtils::WriteBool(null, "On", true));
    EXPECT_FALSE(DomUtils::WriteBool(mRoot, QString(), true));

    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {{"TRUE", true}, {"1", true}, {"FALSE", false}, {"true", false}, {"0", false}};
    for (const auto& c : cases)
    {
        mRoot.setAttribute("Flag", c.text);
        bool value = !c.expected;
        EXPECT_TRUE(DomUtils::ReadBool(mRoot, "Flag", value)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }

    bool untouched = true;
    EXPECT_FALSE(DomUtils::ReadBool(mRoot, "Missing", untouched));
    mRoot.setAttribute("Empty", "");
    EXPECT_FALSE(DomUtils::ReadBool(mRoot, "Empty", untouched));
    EXPECT_FALSE(DomUtils::ReadBool(null, "Flag", untouched));
    EXPECT_TRUE(untouched);
}

TEST_F(DomUtilsTest, NumberFormatterRoundTrips)
{
    ZNumberFormatter saved;
    saved.SetNumericOutputFormatMode(ZNumberFormatter::SignificantFiguresMode);
    saved.SetFixedPrecision(5);
    saved.SetSignificantFigures(7);
    saved.SetEngineeringNotationDecimals(1);
    saved.SetScientificNotationDigitsCount(9);
    saved.SetAllowedRanges(-0.1, 123456.789012345);
    saved.SetAccuracy(0.05);
    saved.SetAllowAutoTransitionToScientificNotation(false);
    saved.SetScientificNotationExponentLowerTransitionThreshold(-6);
    saved.SetScientificNotationExponentUpperTransitionThreshold(9);
    saved.SetAllowZeroThresholdDetection(true);
    saved.SetZeroLevelLowerThreshold(-1e-7);
    saved.SetZeroLevelUpperThreshold(2e-7);

    ASSERT_TRUE(DomUtils::WriteNumberFormatter(mRoot, "NF", saved));
    QDomElement element = mRoot.firstChildElement("NF");
    EXPECT_EQ(element.attribute("SNThresholdAllowed"), "0");
    EXPECT_EQ(element.attribute("ZLThresholdAllowed"), "1");
    EXPECT_EQ(element.attribute("OutputFormatMode"), "2");

    ZNumberFormatter read;
    ASSERT_TRUE(DomUtils::ReadNumberFormatter(mRoot, "NF", read));
    EXPECT_EQ(read.GetNumericOutputFormatMode(), ZNumberFormatter::SignificantFiguresMode);
    EXPECT_EQ(read.GetFixedPrecision(), 5);
    EXPECT_EQ(read.GetSignificantFigures(), 7);
    EXPECT_EQ(read.GetEngineeringNotationDecimals(), 1);
    EXPECT_EQ(read.GetScientificNotationDigitsCount(), 9);
    double lower = 0, upper = 0;
    read.GetAllowedRanges(lower, upper);
    EXPECT_EQ(lower, -0.1);
    EXPECT_EQ(upper, 123456.789012345);
    EXPECT_EQ(read.GetAccuracy(), 0.05);
    EXPECT_FALSE(read.GetAllowAutoTransitionToScientificNotation());
    EXPECT_EQ(read.GetLowerScientificTransitionThresholdExponent(), -6);
    EXPECT_EQ(read.GetUpperScientificTransitionThresholdExponent(), 9);
    EXPECT_TRUE(read.GetAllowZeroThresholdDetection());
    read.GetZeroLevelThresholds(lower, upper);
    EXPECT_EQ(lower, -1e-7);
    EXPECT_EQ(upper, 2e-7);

    // The default bounds survive the text form too.
    ZNumberFormatter fresh;
    ASSERT_TRUE(DomUtils::WriteNumberFormatter(mRoot, "Fresh", fresh));
    ZNumberFormatter freshRead;
    freshRead.SetAllowedRanges(-1, 1);
    ASSERT_TRUE(DomUtils::ReadNumberFormatter(mRoot, "Fresh", freshRead));
    freshRead.GetAllowedRanges(lower, upper);
    EXPECT_EQ(lower, -ZNumberFormatter::kMaxAllowedRange);
    EXPECT_EQ(upper, ZNumberFormatter::kMaxAllowedRange);
}

TEST_F(DomUtilsTest, EngineeringFormatterReadsBackScientific)
{
    ZNumberFormatter saved;
    saved.SetNumericOutputFormatMode(ZNumberFormatter::EngineeringNotationMode);
    saved.SetEngineeringNotationDecimals(4);
    saved.SetScientificNotationDigitsCount(2);
    ASSERT_TRUE(DomUtils::WriteNumberFormatter(mRoot, "NF", saved));

    ZNumberFormatter read;
    ASSERT_TRUE(DomUtils::ReadNumberFormatter(mRoot, "NF", read));
    EXPECT_EQ(read.GetNumericOutputFormatMode(), ZNumberFormatter::ScientificNotationMode);
    EXPECT_EQ(read.GetScientificNotationDigitsCount(), 4);
}

TEST_F(DomUtilsTest, NumberFormatterReadStopsAtFirstBadAttribute)
{
    QDomElement root =
        Parse("<Root><NF OutputFormatMode=\"2\" FixedDecimals=\"abc\" SignificantFigures=\"9\"/>"
              "<NoMode FixedDecimals=\"4\"/><BadMode OutputFormatMode=\"42\"/></Root>");
    ZNumberFormatter f;
    f.SetFixedPrecision(6);
    EXPECT_FALSE(DomUtils::ReadNumberFormatter(root, "NF", f));
    EXPECT_EQ(f.GetNumericOutputFormatMode(), ZNumberFormatter::SignificantFiguresMode);
    EXPECT_EQ(f.GetFixedPrecision(), 0);
    EXPECT_EQ(f.GetSignificantFigures(), 3);

    ZNumberFormatter noMode;
    EXPECT_FALSE(DomUtils::ReadNumberFormatter(root, "NoMode", noMode));
    EXPECT_EQ(noMode.GetNumericOutputFormatMode(), ZNumberFormatter::ScientificNotationMode);
    EXPECT_EQ(noMode.GetFixedPrecision(), 2);

    // An unknown mode, a missing element and an empty name leave the formatter as it was.
    const ZNumberFormatter pristine;
    for (const char* name : {"BadMode", "Absent", ""})
    {
        ZNumberFormatter untouched;
        EXPECT_FALSE(DomUtils::ReadNumberFormatter(root, name, untouched)) << name;
        EXPECT_FALSE(untouched != pristine) << name;
    }
}

TEST_F(DomUtilsTest, CheckListReadsItemsAndRoundTrips)
{
    QDomElement root = Parse("<Root><List NumberOfNames=\"7\" Enabled=\"2\">"
                             "<CheckedItem Name=\"Linear\" Index=\"3\" IsChecked=\"1\"/>"
                             "<CheckedItem Name=\"Quadratic\" Index=\"3\" IsChecked=\"0\"/>"
                             "<Other Name=\"Ignored\"/>"
                             "<CheckedItem Name=\"Cubic\" Index=\"5\" IsChecked=\"7\"/></List>"
                             "<Bare/></Root>");
    ZCheckListWithStateType list;
    list.mNames << "Existing";
    ASSERT_TRUE(DomUtils::ReadCheckListWithStateType(root, "List", list));
    EXPECT_TRUE(list.mEnabled);
    EXPECT_EQ(list.mNames, (QStringList{"Existing", "Linear", "Quadratic", "Cubic"}));
    EXPECT_EQ(list.mStates, (QMap<int, bool>{{3, false}, {5, true}}));
    EXPECT_EQ(list.mValue, -1);

    ZCheckListWithStateType bare;
    bare.mEnabled = true;
    ASSERT_TRUE(DomUtils::ReadCheckListWithStateType(root, "Bare", bare));
    EXPECT_FALSE(bare.mEnabled);
    EXPECT_FALSE(DomUtils::ReadCheckListWithStateType(root, "Absent", bare));
    EXPECT_FALSE(DomUtils::ReadCheckListWithStateType(root, QString(), bare));

    ZCheckListWithStateType written;
    written.mNames << "A"
                   << "B"
                   << "C";
    written.mStates = {{0, false}, {1, true}};
    written.mEnabled = true;
    ASSERT_TRUE(DomUtils::WriteCheckListWithStateType(mRoot, "Saved", written));
    ZCheckListWithStateType read;
    ASSERT_TRUE(DomUtils::ReadCheckListWithStateType(mRoot, "Saved", read));
    EXPECT_EQ(read.mNames, written.mNames);
    EXPECT_EQ(read.mStates, (QMap<int, bool>{{0, false}, {1, true}, {2, false}}));
    EXPECT_TRUE(read.mEnabled);
}
