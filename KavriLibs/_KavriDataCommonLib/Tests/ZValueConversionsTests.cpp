/*
 * Checks the conversions between ZDataValue numbers and ZStringValue texts: which digits and flags
 * survive, and what becomes of empty, unparsable and imaginary input. The expected strings depend
 * on static texts of ZNumberFormatter, so the fixture sets them before a test and puts the former
 * ones back afterwards.
 */
#include "ZDataValue.h"
#include "ZNumberFormatter.h"
#include "ZStringValue.h"

#include <gtest/gtest.h>

namespace
{
// The formatter's class-wide texts come from the language; these are the English ones.
class ValueConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown restores these by position, so both lists must keep the same order.
        mSaved = QStringList{ZNumberFormatter::mDecimalPoint, ZNumberFormatter::mNegativeSign,
                             ZNumberFormatter::mPositiveSign, ZNumberFormatter::mScientificExponentSign};
        ZNumberFormatter::mDecimalPoint = ".";
        ZNumberFormatter::mNegativeSign = "-";
        ZNumberFormatter::mPositiveSign = "+";
        ZNumberFormatter::mScientificExponentSign = "E";
    }
    void TearDown() override
    {
        ZNumberFormatter::mDecimalPoint = mSaved[0];
        ZNumberFormatter::mNegativeSign = mSaved[1];
        ZNumberFormatter::mPositiveSign = mSaved[2];
        ZNumberFormatter::mScientificExponentSign = mSaved[3];
    }

private:
    QStringList mSaved;
};
} // namespace

TEST_F(ValueConversionTest, NumberBecomesTextWithAtLeastEightFixedDigitsAndKeepsFlags)
{
    const ZDataValue number(ZDataValue::PreviewFlag, 2.5);
    const ZStringValue text(number);
    EXPECT_EQ(unsigned(ZDataValue::StateText), text.GetState());
    EXPECT_EQ(ZDataValue::PreviewFlag, text.GetFlags());
    EXPECT_EQ(QString("2.50000000"), text.GetString());

    // More significant decimals than eight are kept.
    ZStringValue precise;
    // This goes through assignment instead of construction. The 13 decimals must survive, where a
    // fixed eight would cut them to 0.01234568.
    precise = ZDataValue(0.0123456789012);
    EXPECT_EQ(QString("0.0123456789012"), precise.GetString());
}

TEST_F(ValueConversionTest, EmptyNumberGivesEmptyTextButFormatsAsItsDouble)
{
    const ZDataValue empty;
    const ZStringValue converted(empty);
    EXPECT_EQ(unsigned(ZDataValue::StateEmpty), converted.GetState());
    EXPECT_TRUE(converted.GetString().isNull());

    ZNumberFormatter formatter;
    ZStringValue formatted;
    // Conversion keeps the empty state, while explicit formatting ignores it and writes the
    // underlying 0.0.
    formatted.FormatDataValue(empty, formatter);
    EXPECT_EQ(unsigned(ZDataValue::StateText), formatted.GetState());
    EXPECT_EQ(formatter.GetTextualRepresentation(0.0), formatted.GetString());
}

TEST_F(ValueConversionTest, TextBecomesNumberOnlyWhenItParses)
{
    ZStringValue text(QString("-12.75"));
    text.SetFlag(ZDataValue::ExcludedFlag);
    const ZDataValue number(text);
    EXPECT_EQ(unsigned(ZDataValue::StateReal), number.GetState());
    EXPECT_EQ(ZDataValue::ExcludedFlag, number.GetFlags());
    EXPECT_DOUBLE_EQ(-12.75, number.GetValue());

    ZStringValue word(QString("abc"));
    word.SetFlag(ZDataValue::ExcludedFlag);
    // The target starts at 5.0 so that a failed parse is seen to clear the old value. The source's
    // excluded flag must not come across either.
    ZDataValue target(5.0);
    target = word;
    EXPECT_EQ(0u, target.GetAttributes());
    EXPECT_EQ(0.0, target.GetValue());

    ZStringValue emptyText;
    emptyText.SetFlag(ZDataValue::SelectedFlag);
    EXPECT_TRUE(ZDataValue(emptyText).IsEmpty());
}

TEST_F(ValueConversionTest, ImaginaryNumberIsWrittenAsNotANumber)
{
    const ZDataValue imaginary = ZDataValue::MakeRaw(ZDataValue::StateImaginary, 2.0);
    ZNumberFormatter formatter;
    ZStringValue formatted;
    formatted.FormatDataValue(imaginary, formatter);
    // Comparing with the formatter's own text for NaN keeps the test independent of how that text
    // is spelled.
    EXPECT_EQ(formatter.GetTextualRepresentation(std::nan("")), formatted.GetString());
}
