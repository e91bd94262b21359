/*
 * Pins the arithmetic, comparison and storage rules of a value that pairs a double with an
 * attribute word, and of its text counterpart. The low byte of that word is the state (0 empty, 1
 * real, 2 text, 3 imaginary) and the bits above it are flags. Operators choose the result state
 * from the operand states and carry the flags along, while the buffer and XML forms save the word
 * beside the value. Many expectations therefore check attributes and value together, since an
 * empty result can still hold a number.
 */
#include "ZDataValue.h"
#include "ZStringValue.h"
#include <QDomDocument>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
const ZDataValue Empty;
ZDataValue Real(double v)
{
    return ZDataValue(v);
}
// MakeRaw is needed here because the ordinary constructor replaces the state byte with 1, which
// would turn the value into a real one.
ZDataValue Imag(double v)
{
    return ZDataValue::MakeRaw(ZDataValue::StateImaginary, v);
}

// NaN is unequal to itself, so an expected NaN needs its own branch. The label tells which row
// failed, as the table loop has no other trace.
void ExpectValue(const ZDataValue& v, unsigned int attributes, double value, const char* what)
{
    EXPECT_EQ(v.GetAttributes(), attributes) << what;
    if (std::isnan(value))
        EXPECT_TRUE(std::isnan(v.GetValue())) << what;
    else
        EXPECT_DOUBLE_EQ(v.GetValue(), value) << what;
}
} // namespace

// Mixing a real with an imaginary operand, or using an empty one, makes the operators return empty
// with value 0.0. Two imaginary operands multiply to a real, 2i * 3i = -6, and divide to a real,
// 6i / 3i = 2, but their sum stays imaginary.
TEST(ZDataValueTest, ArithmeticWithEmptyAndImaginaryOperands)
{
    const double nan = std::nan("");
    // Functions outside their domain give state 0 with NaN, unlike the operators, which give state
    // 0 with 0.0. Sqrt(-4) is the imaginary 2i; with flag 0x800 set the root is negated and the
    // flag kept, giving 0x803 and -2. Log(0) stays real with minus infinity. The logical functions
    // count a nonzero number as true, so XOR(1, 2) is 0. EQ returns a real 0 or 1 even for empty
    // operands, whereas OR with an empty one is empty.
    const struct
    {
        ZDataValue result;
        unsigned int attributes;
        double value;
        const char* what;
    } cases[] = {
        {Real(2) + Empty, 0, 0.0, "2 + empty"},
        {Empty - Real(2), 0, 0.0, "empty - 2"},
        {Real(2) * Imag(3), 0, 0.0, "2 * 3i"},
        {Imag(2) * Imag(3), 1, -6.0, "2i * 3i"},
        {Imag(6) / Imag(3), 1, 2.0, "6i / 3i"},
        {Imag(2) + Imag(3), 3, 5.0, "2i + 3i"},
        {Imag(2) - Imag(3), 3, -1.0, "2i - 3i"},
        {Real(7) - Real(2), 1, 5.0, "7 - 2"},
        {Real(2) + 1.5, 1, 3.5, "2 + d"},
        {1.0 / Real(4), 1, 0.25, "d / 4"},
        {Imag(2) * 3.0, 0, 0.0, "2i * d"},
        {-Imag(2), 0, 0.0, "-(2i)"},
        {-Real(2), 1, -2.0, "-2"},
        {ZDataValue::Sqrt(Real(-4)), 3, 2.0, "sqrt(-4)"},
        {ZDataValue::Sqrt(ZDataValue(0x800, -4.0)), 0x803, -2.0, "sqrt(-4) negative root"},
        {ZDataValue::Sqrt(ZDataValue(0x800, 4.0)), 0x801, -2.0, "sqrt(4) negative root"},
        {ZDataValue::Sqrt(Imag(4)), 0, nan, "sqrt(4i)"},
        {ZDataValue::Sqrt(Empty), 0, 0.0, "sqrt(empty)"},
        {ZDataValue::Sq(Imag(3)), 1, -9.0, "sq(3i)"},
        {ZDataValue::Log(Real(-1)), 0, nan, "log(-1)"},
        {ZDataValue::Log(Real(0)), 1, -INFINITY, "log(0)"},
        {ZDataValue::Cubert(Real(-8)), 1, -2.0, "cubert(-8)"},
        {ZDataValue::Cube(Imag(2)), 0, nan, "cube(2i)"},
        {ZDataValue::Pow(Real(2), Real(10)), 1, 1024.0, "pow"},
        {ZDataValue::FMod(Real(7), Imag(2)), 0, nan, "fmod with 2i"},
        {ZDataValue::NOT(Real(0)), 1, 1.0, "not 0"},
        {ZDataValue::AND(Real(nan), Real(2)), 1, 1.0, "NaN counts as true"},
        {ZDataValue::XOR(Real(1), Real(2)), 1, 0.0, "xor"},
        {ZDataValue::OR(Real(0), Empty), 0, 0.0, "or with empty"},
        {ZDataValue::EQ(Empty, Empty), 1, 1.0, "EQ empty empty"},
        {ZDataValue::EQ(Real(1), Empty), 1, 0.0, "EQ 1 empty"},
    };
    for (const auto& c : cases)
        ExpectValue(c.result, c.attributes, c.value, c.what);
}

TEST(ZDataValueTest, FlagsTravelThroughArithmetic)
{
    const ZDataValue a(ZDataValue::PreviewFlag, 2.0);
    const ZDataValue b(ZDataValue::ExcludedFlag, 3.0);
    // The flags of both operands are combined and the state is set to real; the comparison GT does
    // the same for its 0 or 1.
    EXPECT_EQ((a + b).GetAttributes(), ZDataValue::PreviewFlag | ZDataValue::ExcludedFlag | 1u);
    EXPECT_EQ(ZDataValue::GT(a, b).GetAttributes(), ZDataValue::PreviewFlag | ZDataValue::ExcludedFlag | 1u);
    // CompositeAttributes merges flags and strips the state bytes from both sides, so the caller
    // has to add a state itself.
    EXPECT_EQ(ZDataValue::CompositeAttributes(a, ZDataValue::SelectedFlag | 0x3u),
              ZDataValue::PreviewFlag | ZDataValue::SelectedFlag);

    // Starts from state 0 to show that assigning a double sets the state to real and keeps the
    // flag.
    ZDataValue preview = ZDataValue::MakeRaw(ZDataValue::PreviewFlag, 0.0);
    preview = 5.0;
    ExpectValue(preview, ZDataValue::PreviewFlag | 1u, 5.0, "assigned double keeps flags");
    ExpectValue(ZDataValue(5.0), 1u, 5.0, "built from double has no flags");
    // The state byte of the attributes argument is replaced by 1.
    ExpectValue(ZDataValue(0x403u, 1.0), 0x401u, 1.0, "attributes constructor");
}

TEST(ZDataValueTest, CompoundAssignmentDiffersFromPlainSum)
{
    // The compound forms do not always match the plain ones. With an imaginary right side +=
    // leaves the real 2 as it was, while + gives empty; with an empty right side both end up
    // empty. Rewriting a = a + b as a += b can therefore change results.
    ZDataValue a = Real(2);
    a += Imag(3);
    ExpectValue(a, 1, 2.0, "real += imaginary leaves it unchanged");
    EXPECT_TRUE((Real(2) + Imag(3)).IsEmpty());

    ZDataValue b = Real(2);
    b += Empty;
    EXPECT_TRUE(b.IsEmpty());

    // The plain product of 2i and 3.0 is empty, but *= leaves 2i untouched.
    ZDataValue c = Imag(2);
    c *= 3.0;
    ExpectValue(c, 3, 2.0, "imaginary *= d is unchanged");
    ZDataValue d(ZDataValue::PreviewFlag, 6.0);
    d /= 4.0;
    ExpectValue(d, ZDataValue::PreviewFlag | 1u, 1.5, "real /= d keeps flags");
}

TEST(ZDataValueTest, ComparisonsUseTheToleranceAndStateRules)
{
    // Differences of 5e-10 count as equal and 2e-9 as different, so the tolerance lies between
    // them. Less-than has to exceed the tolerance too, otherwise two values could be both equal
    // and less.
    EXPECT_TRUE(Real(1.0) == Real(1.0 + 5e-10));
    EXPECT_FALSE(Real(1.0) == Real(1.0 + 2e-9));
    EXPECT_FALSE(Real(1.0) < Real(1.0 + 5e-10));
    EXPECT_TRUE(Real(1.0) <= Real(1.0 + 2e-9));
    EXPECT_TRUE(Real(1.0) < Real(1.0 + 2e-9));
    EXPECT_TRUE(Real(1.0 + 5e-10) >= Real(1.0));

    // Empty equals empty, which makes >= and <= true and < false. A real compared with empty is
    // unequal and not greater or equal.
    EXPECT_TRUE(Empty == Empty);
    EXPECT_FALSE(Empty != Empty);
    EXPECT_TRUE(Empty >= Empty);
    EXPECT_TRUE(Empty <= Empty);
    EXPECT_FALSE(Empty < Empty);
    EXPECT_TRUE(Real(1) != Empty);
    EXPECT_FALSE(Real(1) >= Empty);

    // One imaginary operand: neither equal nor unequal.
    EXPECT_FALSE(Real(2) == Imag(2));
    // Here == and != are both false, so neither operator may be replaced by the negation of the
    // other.
    EXPECT_FALSE(Real(2) != Imag(2));
    EXPECT_FALSE(Empty != Imag(2));
    // Two imaginary values are not valid numbers, hence unequal.
    EXPECT_FALSE(Imag(2) == Imag(2));
    EXPECT_TRUE(Imag(2) != Imag(2));

    // State byte 1 would make this a real value, but with bit 0x10000000 set it does not even
    // equal itself.
    const ZDataValue topFlag = ZDataValue::MakeRaw(0x10000001u, 1.0);
    EXPECT_FALSE(topFlag == topFlag);
    EXPECT_TRUE(topFlag != topFlag);
    EXPECT_FALSE(Real(std::nan("")) == Real(std::nan("")));
}

TEST(ZDataValueTest, StoredFormIsTwelveLittleEndianBytes)
{
    ZDataValue::InitializeEnvironment();
    ASSERT_EQ(ZDataValue::sByteLenOfMembers, 12u);

    unsigned char slot[12];
    // The attribute word comes first: Excluded is 0x20000, and with state 1 it is stored as 01 00
    // 02 00. Then follow the eight bytes of the double; 1.5 is 0x3FF8000000000000, so its last two
    // bytes are F8 3F.
    const ZDataValue v(ZDataValue::ExcludedFlag, 1.5);
    ASSERT_EQ(v.StoreValueInBuffer(slot), 12u);
    const unsigned char expected[12] = {0x01, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    EXPECT_EQ(std::memcmp(slot, expected, 12), 0);

    ZDataValue back;
    EXPECT_EQ(back.RetrieveValueFromBuffer(slot, 0.0), 12u);
    ExpectValue(back, ZDataValue::ExcludedFlag | 1u, 1.5, "round trip");

    // The static form takes flags and adds state 1 itself: 0x400 becomes 0x401.
    EXPECT_EQ(ZDataValue::StoreValueInBuffer(slot, 2.0, 0x400u), 12u);
    back.RetrieveValueFromBuffer(slot, 0.0);
    ExpectValue(back, 0x401u, 2.0, "static store sets state 1");

    // The offset is added whatever the state.
    Empty.StoreValueInBuffer(slot);
    // The stored value is 0.0, so adding 1.5 gives 1.5 while the state stays 0. A caller has to
    // check the state before using the number.
    back.RetrieveValueFromBuffer(slot, 1.5);
    ExpectValue(back, 0u, 1.5, "empty with offset");
}

TEST(ZDataValueTest, XmlAttributes)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("V"));
    // The value is written with six significant digits, so 1.23456789 returns as 1.23457. The
    // attribute is decimal: 1024 for the preview flag plus 1 for real is 1025.
    ZDataValue::Save(ZDataValue(ZDataValue::PreviewFlag, 1.23456789), e);
    EXPECT_EQ(e.attribute(QStringLiteral("Value")), QStringLiteral("1.23457"));
    EXPECT_EQ(e.attribute(QStringLiteral("Attribute")), QStringLiteral("1025"));

    ZDataValue back;
    ZDataValue::Open(back, e);
    ExpectValue(back, 1025u, 1.23457, "open");

    // Without an attribute the word becomes 0, so the result is empty although the number 3 is
    // kept.
    QDomElement valueOnly = doc.createElement(QStringLiteral("V"));
    valueOnly.setAttribute(QStringLiteral("Value"), QStringLiteral("3"));
    ZDataValue::Open(back, valueOnly);
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_DOUBLE_EQ(back.GetValue(), 3.0);

    // Neither text can be read, as -1 is not an unsigned number. Both fields fall back to 0,
    // replacing the 3.0 left from the previous read.
    QDomElement garbage = doc.createElement(QStringLiteral("V"));
    garbage.setAttribute(QStringLiteral("Value"), QStringLiteral("abc"));
    garbage.setAttribute(QStringLiteral("Attribute"), QStringLiteral("-1"));
    ZDataValue::Open(back, garbage);
    ExpectValue(back, 0u, 0.0, "unreadable attributes");
}

TEST(ZStringValueTest, StoredFormOfAB)
{
    ZStringValue s(QStringLiteral("AB"));
    s.SetFlag(ZDataValue::PreviewFlag);
    unsigned char slot[16] = {};
    ASSERT_EQ(s.StoreValueInBuffer(slot), 12u);
    // Four bytes of attributes (0x402), four of length, then UTF-16 text with the low byte first.
    // The length counts bytes, not characters: AB takes 4, which makes 12 in total, with no
    // terminator.
    const unsigned char expected[12] = {0x02, 0x04, 0x00, 0x00, 0x04, 0x00,
                                        0x00, 0x00, 0x41, 0x00, 0x42, 0x00};
    EXPECT_EQ(std::memcmp(slot, expected, 12), 0);

    ZStringValue back;
    EXPECT_EQ(back.RetrieveValueFromBuffer(slot), 12u);
    EXPECT_EQ(back.GetAttributes(), 0x402u);
    EXPECT_EQ(back.GetString(), QStringLiteral("AB"));
}

TEST(ZStringValueTest, StatesAndCopies)
{
    const ZStringValue blank{QString()};
    EXPECT_EQ(blank.GetState(), 2u); // a text, not an empty value
    EXPECT_FALSE(blank.IsEmpty());

    // Assigning a text keeps the flag and sets the state to 2, as assigning a double does with
    // state 1 for a numeric value.
    ZStringValue flagged;
    flagged.SetAttributes(ZDataValue::ExcludedFlag);
    flagged = QStringLiteral("x");
    EXPECT_EQ(flagged.GetAttributes(), ZDataValue::ExcludedFlag | 2u);

    // Copying takes the whole attribute word, so an empty source stays empty even with a text.
    ZStringValue emptyWithText(QStringLiteral("t"));
    emptyWithText.SetAttributes(0);
    const ZStringValue copy(emptyWithText);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.GetString(), QStringLiteral("t"));

    // A length of 0 consumes just the 8-byte header and has to clear the old text.
    const unsigned char zeroLength[8] = {0x02, 0x08, 0, 0, 0, 0, 0, 0};
    ZStringValue back(QStringLiteral("old"));
    EXPECT_EQ(back.RetrieveValueFromBuffer(zeroLength), 8u);
    EXPECT_EQ(back.GetAttributes(), 0x802u);
    EXPECT_TRUE(back.GetString().isEmpty());
}

TEST(ZStringValueTest, BoundedReadRefusesALengthPastTheBuffer)
{
    // The stored length is 0x7FFFFFFF, far more than the 4 bytes left after the header; adding 8
    // to it would overflow a signed 32-bit integer. A refused read returns 0 and empties the
    // value. A size of 7 is refused too, being shorter than the header.
    unsigned char slot[12] = {0x02, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0, 0x42, 0};
    ZStringValue v(QStringLiteral("old"));
    EXPECT_EQ(v.RetrieveValueFromBuffer(slot, sizeof slot), 0u);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(v.RetrieveValueFromBuffer(slot, 7), 0u);

    // With the length set to 4, header and text fill the 12 bytes exactly, which is still
    // accepted.
    slot[4] = 4;
    slot[5] = slot[6] = slot[7] = 0;
    EXPECT_EQ(v.RetrieveValueFromBuffer(slot, sizeof slot), 12u);
    EXPECT_EQ(v.GetString(), QStringLiteral("AB"));
}
