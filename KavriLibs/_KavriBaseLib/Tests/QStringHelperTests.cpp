/*
 * Checks the text helpers that build and take apart measurement labels, clean calculator tokens,
 * convert font sizes and look up special characters and unit prefixes. The label functions read
 * their layout from static format strings on QStringHelper, which the whole test process shares.
 * Tests that change those formats therefore run in a fixture that saves and restores them, while
 * the others use plain tests. Many label checks come in pairs, with a format assigned and with it
 * cleared, since the builders fall back to a built-in layout when it is empty.
 */
#include "EngineeringNotationConverter.h"
#include "QCharHelper.h"
#include "QRectHelper.h"
#include "QStringHelper.h"
#include <QStringList>
#include <gtest/gtest.h>

namespace
{
// Installs the English formats the application assigns, and restores the previous ones afterwards.
class QStringHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown restores these by index, so the order here and there must match. Seven formats
        // are saved but five are assigned below; the last two keep their current value until a
        // test sets them.
        mSaved = QStringList{QStringHelper::mNameUnitsFormat,
                             QStringHelper::mMLNameUnitsFormat,
                             QStringHelper::mDelimitedUnitFormat,
                             QStringHelper::mMeasNameWithChannelFormat,
                             QStringHelper::mMeasSymbolWithChannelFormat,
                             QStringHelper::mMeasNameWithSymbolNameFormat,
                             QStringHelper::mVideoAnalysisObjectNameFormat};
        QStringHelper::mNameUnitsFormat = QStringLiteral("%1 (%2)");
        QStringHelper::mMLNameUnitsFormat = QStringLiteral("%1\n(%2)");
        QStringHelper::mDelimitedUnitFormat = QStringLiteral("(%1)");
        QStringHelper::mMeasNameWithChannelFormat = QStringLiteral("%1 %2");
        QStringHelper::mMeasSymbolWithChannelFormat = QStringLiteral("%1 %2");
    }

    void TearDown() override
    {
        QStringHelper::mNameUnitsFormat = mSaved[0];
        QStringHelper::mMLNameUnitsFormat = mSaved[1];
        QStringHelper::mDelimitedUnitFormat = mSaved[2];
        QStringHelper::mMeasNameWithChannelFormat = mSaved[3];
        QStringHelper::mMeasSymbolWithChannelFormat = mSaved[4];
        QStringHelper::mMeasNameWithSymbolNameFormat = mSaved[5];
        QStringHelper::mVideoAnalysisObjectNameFormat = mSaved[6];
    }

private:
    QStringList mSaved;
};
} // namespace

TEST_F(QStringHelperTest, BuildsNameWithUnit)
{
    const QString name = QStringLiteral("Position");
    const QString unit = QStringLiteral("m");
    EXPECT_EQ(QStringHelper::BuildMeasurementUnitName(name, unit, false, false),
              QStringLiteral("Position (m)"));
    EXPECT_EQ(QStringHelper::BuildMeasurementUnitName(name, unit, true, false),
              QStringLiteral("Position\n(m)"));
    // With an empty unit the name stands alone, unless the last argument asks for the unit part
    // anyway, which leaves empty parentheses. The third argument picks the multi-line format.
    EXPECT_EQ(QStringHelper::BuildMeasurementUnitName(name, QString(), false, false), name);
    EXPECT_EQ(QStringHelper::BuildMeasurementUnitName(name, QString(), false, true),
              QStringLiteral("Position ()"));
    // Placeholders inside the name are not substituted again.
    EXPECT_EQ(QStringHelper::BuildMeasurementUnitName(QStringLiteral("a%2"), unit, false, false),
              QStringLiteral("a%2 (m)"));

    // With the formats cleared the results must equal those above, so labels stay usable before
    // any format has been assigned.
    QStringHelper::mNameUnitsFormat.clear();
    QStringHelper::mMLNameUnitsFormat.clear();
    EXPECT_EQ(QStringHelper::BuildMeasurementUnitName(name, unit, false, false),
              QStringLiteral("Position (m)"));
    EXPECT_EQ(QStringHelper::BuildMeasurementUnitName(name, unit, true, false),
              QStringLiteral("Position\n(m)"));
}

TEST_F(QStringHelperTest, FindsDividerAndUnitPositions)
{
    bool nameFirst = false;
    // The divider is the text between the two placeholders of the active format: "%1 (%2)" gives a
    // space and an opening parenthesis.
    EXPECT_EQ(QStringHelper::GetMeasurementUnitNameDivider(false, nameFirst), QStringLiteral(" ("));
    EXPECT_TRUE(nameFirst);
    EXPECT_EQ(QStringHelper::GetMeasurementUnitNameDivider(true, nameFirst), QStringLiteral("\n("));

    int start = 0;
    int end = 0;
    EXPECT_TRUE(
        QStringHelper::GetUnitNamePositions(QStringLiteral("Position (m)"), false, false, start, end));
    // The positions form a half-open range: "Position" fills 0 to 7, the divider 8 and 9, the unit
    // starts at 10 and the closing parenthesis is at 11.
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 11);

    // A divider inside the name: single-line labels search from the start unless asked otherwise.
    const QString tricky = QStringLiteral("Force (x) (N)");
    EXPECT_TRUE(QStringHelper::GetUnitNamePositions(tricky, false, false, start, end));
    EXPECT_EQ(tricky.mid(start, end - start), QStringLiteral("x"));
    EXPECT_TRUE(QStringHelper::GetUnitNamePositions(tricky, false, true, start, end));
    EXPECT_EQ(tricky.mid(start, end - start), QStringLiteral("N"));
    // Multi-line labels take the last divider even with the flag off: the one at 5 and 6 wins over
    // the one at 1 and 2, so the unit "cd" covers 7 up to 9.
    EXPECT_TRUE(QStringHelper::GetUnitNamePositions(QStringLiteral("a\n(b)\n(cd)"), true, false, start, end));
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 9);

    // A missing divider is reported as false with start set to -1. A label with a divider but an
    // empty unit is also refused, so true implies a non-empty unit in these cases.
    EXPECT_FALSE(QStringHelper::GetUnitNamePositions(QStringLiteral("Position"), false, false, start, end));
    EXPECT_EQ(start, -1);
    EXPECT_FALSE(
        QStringHelper::GetUnitNamePositions(QStringLiteral("Position ()"), false, false, start, end));

    QStringHelper::mNameUnitsFormat = QStringLiteral("(%2) %1");
    // Preset to true so that the call has to clear it. When the unit comes first there is no
    // usable divider, and an empty string is returned.
    nameFirst = true;
    EXPECT_EQ(QStringHelper::GetMeasurementUnitNameDivider(false, nameFirst), QString());
    EXPECT_FALSE(nameFirst);

    QStringHelper::mDelimitedUnitFormat = QStringLiteral("()");
    // 77 is a marker: with these two formats the call gives up before it writes its outputs. A
    // caller must check the return value, because start is not -1 after every failure.
    start = end = 77;
    EXPECT_FALSE(
        QStringHelper::GetUnitNamePositions(QStringLiteral("Position (m)"), false, false, start, end));
    EXPECT_EQ(start, 77);
}

TEST_F(QStringHelperTest, BuildsDataNames)
{
    // Without a channel the name is returned as it is, with no trailing space from the format.
    EXPECT_EQ(QStringHelper::BuildDataName(QStringLiteral("Force"), QString(), false),
              QStringLiteral("Force"));
    EXPECT_EQ(QStringHelper::BuildDataName(QStringLiteral("Force"), QStringLiteral("CH2"), false),
              QStringLiteral("Force CH2"));
    // The symbol format now differs from the name format, so the underscore in the result proves
    // that the last argument selects it.
    QStringHelper::mMeasSymbolWithChannelFormat = QStringLiteral("%1_%2");
    EXPECT_EQ(QStringHelper::BuildDataName(QStringLiteral("F"), QStringLiteral("2"), true),
              QStringLiteral("F_2"));

    // The symbol is left out either because the last argument says so or because it is empty.
    EXPECT_EQ(QStringHelper::BuildDataNameWithSymbol(QStringLiteral("Force"), QStringLiteral("F"), true),
              QStringLiteral("Force"));
    EXPECT_EQ(QStringHelper::BuildDataNameWithSymbol(QStringLiteral("Force"), QString(), false),
              QStringLiteral("Force"));
    // The placeholders are in reverse order, which shows that the parts are placed by number and
    // not by position.
    QStringHelper::mMeasNameWithSymbolNameFormat = QStringLiteral("%2: %1");
    EXPECT_EQ(QStringHelper::BuildDataNameWithSymbol(QStringLiteral("Force"), QStringLiteral("F"), false),
              QStringLiteral("F: Force"));
    QStringHelper::mVideoAnalysisObjectNameFormat = QStringLiteral("%2/%1");
    // The name itself contains a placeholder. Substituting one argument after the other would turn
    // "%2/%1" into "%2/%2" and then "b/b"; both have to be replaced in one pass.
    EXPECT_EQ(QStringHelper::BuildVideoAnalysisObjectName(QStringLiteral("%2"), QStringLiteral("b")),
              QStringLiteral("b/%2"));

    // Without an assigned format the labels still carry both parts.
    QStringHelper::mMeasNameWithSymbolNameFormat.clear();
    QStringHelper::mVideoAnalysisObjectNameFormat.clear();
    EXPECT_EQ(QStringHelper::BuildDataNameWithSymbol(QStringLiteral("Force"), QStringLiteral("F"), false),
              QStringLiteral("Force (F)"));
    EXPECT_EQ(QStringHelper::BuildVideoAnalysisObjectName(QStringLiteral("Ball"), QStringLiteral("1")),
              QStringLiteral("Ball 1"));
}

TEST(QStringHelper, CalculatorTokens)
{
    // The result is true when a character had to be dropped. A digit or underscore may not come
    // first but is kept later, so "2nd Trial" loses both its 2 and its space. Subscripts, accented
    // letters, non-Latin digits and the decimal point survive; hyphens and brackets do not.
    const struct
    {
        QString in;
        QString out;
        bool dropped;
    } cases[] = {
        {QStringLiteral("2nd Trial"), QStringLiteral("ndTrial"), true},
        {QStringLiteral("Velocity_x"), QStringLiteral("Velocity_x"), false},
        {QString::fromUtf16(u"v\u2082"), QString::fromUtf16(u"v\u2082"), false},
        {QStringLiteral("x-y"), QStringLiteral("xy"), true},
        {QString::fromUtf16(u"\u00C5ngstr\u00F6m1.5"), QString::fromUtf16(u"\u00C5ngstr\u00F6m1.5"), false},
        {QString::fromUtf16(u"x\u0663[a]"), QString::fromUtf16(u"x\u0663a"), true}, // Arabic-Indic digit kept
        {QStringLiteral("_a"), QStringLiteral("a"), true},
    };
    for (const auto& c : cases)
    {
        QString out;
        EXPECT_EQ(QStringHelper::ForceStringToValidCalculatorToken(c.in, out), c.dropped)
            << c.in.toStdString();
        EXPECT_EQ(out, c.out) << c.in.toStdString();
    }
    // Empty input drops nothing, so the result is false, yet the output is still cleared of its
    // earlier content.
    QString out = QStringLiteral("kept");
    EXPECT_FALSE(QStringHelper::ForceStringToValidCalculatorToken(QString(), out));
    EXPECT_TRUE(out.isEmpty());

    // The second argument says whether the character would be the first of the token. The method
    // answers true for a character that is not allowed, so EXPECT_FALSE marks the accepted ones.
    EXPECT_TRUE(QStringHelper::IsNotValidCalculatorTokenCharacter(QChar('1'), true));
    EXPECT_FALSE(QStringHelper::IsNotValidCalculatorTokenCharacter(QChar('1'), false));
    EXPECT_TRUE(QStringHelper::IsNotValidCalculatorTokenCharacter(QChar('`'), false));
    EXPECT_FALSE(QStringHelper::IsNotValidCalculatorTokenCharacter(QChar(0x1D62), false));
    EXPECT_TRUE(QStringHelper::IsNotValidCalculatorTokenCharacter(QChar(0x00B2), false)); // superscript two
}

TEST(QStringHelper, FontPointSizesBecomePixels)
{
    QString style = QStringLiteral("p { font-size:10.5pt; color:red; } span { font-size:8pt; }");
    // A point is 1/72 inch, so at 144 dpi sizes double: 10.5pt becomes 21px and 8pt becomes 16px.
    // Both occurrences are converted and other properties are left as they were.
    QStringHelper::ConvertFontPointSizeToPixelSize(style, 144);
    EXPECT_EQ(style, QStringLiteral("p { font-size:21px; color:red; } span { font-size:16px; }"));

    QString unchanged = QStringLiteral("font-size:10.5pt;");
    // At 72 dpi a point equals a pixel and the text stays untouched, including its pt suffix.
    QStringHelper::ConvertFontPointSizeToPixelSize(unchanged, 72);
    EXPECT_EQ(unchanged, QStringLiteral("font-size:10.5pt;"));

    QString floored = QStringLiteral("font-size:10pt;");
    // 10 * 96 / 72 is 13.33, and the fraction is dropped to give a whole number of pixels.
    QStringHelper::ConvertFontPointSizeToPixelSize(floored, 96);
    EXPECT_EQ(floored, QStringLiteral("font-size:13px;"));
}

TEST(QStringHelper, SmallTextQueries)
{
    EXPECT_TRUE(QStringHelper::StringContainsEnglishDigits(QStringLiteral("Run 3")));
    EXPECT_FALSE(QStringHelper::StringContainsEnglishDigits(QString::fromUtf16(u"Run \u0663")));
    // Length is counted in UTF-16 bytes: 2 for the letter and 4 for the surrogate pair.
    EXPECT_EQ(QStringHelper::GetByteLength(QString::fromUtf16(u"a\U0001D400")), 6);
    EXPECT_EQ(QStringHelper::mLeftToRightMarker.unicode(), 0x200E);
    EXPECT_EQ(QStringHelper::mRightToLeftMarker.unicode(), 0x200F);
}

TEST(QCharHelper, Tables)
{
    // Sizes are asserted first because at() requires a valid index. Digits sit at their own value,
    // so callers can index by digit; a table is needed since superscript 2 and 4 come from
    // separate Unicode blocks.
    ASSERT_EQ(QCharHelper::UNICODE_SUPERSCRIPT_LETTERS.size(), 12);
    EXPECT_EQ(QCharHelper::UNICODE_SUPERSCRIPT_LETTERS.at(2).unicode(), 0x00B2);
    EXPECT_EQ(QCharHelper::UNICODE_SUPERSCRIPT_LETTERS.at(4).unicode(), 0x2074);
    EXPECT_EQ(QCharHelper::UNICODE_SUPERSCRIPT_LETTERS.at(11), QCharHelper::UNICODE_SUPERSCRIPT_MINUS);
    ASSERT_EQ(QCharHelper::UNICODE_SUBSCRIPT_LETTERS.size(), 29);
    EXPECT_EQ(QCharHelper::UNICODE_SUBSCRIPT_LETTERS.at(9).unicode(), 0x2089);
    EXPECT_EQ(QCharHelper::UNICODE_SUBSCRIPT_LETTERS.at(28).unicode(), 0x208E);
    ASSERT_EQ(QCharHelper::UNICODE_SPECIAL_LETTERS.size(), 24);
    EXPECT_EQ(QCharHelper::UNICODE_SPECIAL_LETTERS.at(0), QCharHelper::UNICODE_PLUS_MINUS_SIGN);
    EXPECT_EQ(QCharHelper::UNICODE_SPECIAL_LETTERS.at(1), QCharHelper::UNICODE_DEGREE_SIGN);
    EXPECT_EQ(QCharHelper::UNICODE_SPECIAL_LETTERS.at(23).unicode(), 0x221D);
}

TEST(QRectHelper, PinsRectInsideContainer)
{
    const QRectF container(0, 0, 100, 100);
    // A rectangle that fits is moved and keeps its size: its left edge becomes 100 - 50 = 50. One
    // that is too large is cut to the container, as the width of 200 is in the next case.
    EXPECT_EQ(QRectHelper::PinRectInContainer(QRectF(90, 90, 50, 50), container), QRectF(50, 50, 50, 50));
    EXPECT_EQ(QRectHelper::PinRectInContainer(QRectF(-5, 0, 200, 10), container), QRectF(0, 0, 100, 10));
    EXPECT_EQ(QRectHelper::PinRectInContainer(QRectF(-20, -30, 10, 10), QRectF(5, 5, 50, 50)),
              QRectF(5, 5, 10, 10));
    EXPECT_EQ(QRectHelper::PinRectInContainer(QRectF(10, 20, 30, 40), container), QRectF(10, 20, 30, 40));
}

TEST(EngineeringNotationConverter, PrefixTable)
{
    const auto& rows = engineeringNotationConverter.GetPrefixes();
    // The last row is an end mark and not a prefix, so code that walks the table has to stop at
    // EndMarkPower.
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(rows.front().power, 24);
    EXPECT_EQ(rows.back().power, EngineeringNotationConverter::EndMarkPower);
    EXPECT_EQ(rows.back().symbol, QStringLiteral(" "));
    // A power without a prefix, such as 4 below, gives a null pointer, so callers must check
    // before using the row.
    ASSERT_NE(engineeringNotationConverter.FindByPower(3), nullptr);
    EXPECT_EQ(engineeringNotationConverter.FindByPower(3)->symbol, QStringLiteral("K"));
    // Micro is the micro sign U+00B5, not the Greek letter mu U+03BC, which looks the same but
    // compares unequal.
    EXPECT_EQ(engineeringNotationConverter.FindByPower(-6)->symbol, QString(QChar(0x00B5)));
    EXPECT_EQ(engineeringNotationConverter.FindByPower(-6)->number, 14);
    EXPECT_EQ(engineeringNotationConverter.FindByPower(4), nullptr);
    EXPECT_EQ(engineeringNotationConverter.FindBySymbol(QStringLiteral("da"))->power, 1);
}
