/*
 * Checks how a value with a unit is converted, validated, printed and saved, first for sampling
 * rates and then for durations and their common base. A conversion looks up the pair of units: if
 * the pair is known, value and unit change together, otherwise the call returns false and the
 * quantity stays as it was. Validity combines a flag that callers can set with whether the value
 * is empty, and the unit plays no part in it.
 */
#include "SamplingRate.h"
#include "ZDuration.h"
#include <QDomDocument>
#include <cmath>
#include <gtest/gtest.h>

using U = ZData::UnitType;

TEST(SamplingRateTest, ConversionsBetweenPeriodsAndRates)
{
    const struct
    {
        double value;
        U::Enum from;
        U::Enum to;
        double expected;
    } cases[] = {
        {20.0, U::Hertz, U::Seconds, 0.05},         {0.05, U::Seconds, U::Hertz, 20.0},
        {250.0, U::Microseconds, U::Hertz, 4000.0}, {4000.0, U::Hertz, U::Microseconds, 250.0},
        {2.0, U::Minutes, U::Seconds, 120.0},       {1.0, U::Days, U::Seconds, 86400.0},
        {2.0, U::KiloHertz, U::Seconds, 0.0005},    {10.0, U::Milliseconds, U::Hertz, 100.0},
        {3.0, U::GigaHertz, U::Hertz, 3e9},         {0.5, U::Seconds, U::MegaHertz, 2e-6},
    };
    // The allowed error is relative, since the expected values run from 2e-6 to 3e9. Going from a
    // period to a rate takes a reciprocal as well as a scale: 10 ms is 0.01 s and gives 100 Hz,
    // and 0.5 s is 2 Hz, or 2e-6 MHz.
    for (const auto& c : cases)
    {
        SamplingRate r(c.value, c.from);
        ASSERT_TRUE(r.ConvertTo(c.to)) << c.from << "->" << c.to;
        EXPECT_NEAR(r.GetValue(), c.expected, std::fabs(c.expected) * 1e-12) << c.from << "->" << c.to;
        EXPECT_EQ(r.GetUnit(), c.to);
    }
}

TEST(SamplingRateTest, MissingPairsLeaveTheQuantityUnchanged)
{
    // Minutes convert to seconds and seconds to Hertz, but the two steps are not chained. A caller
    // who needs a rate from minutes has to go through seconds.
    SamplingRate twoMinutes(2.0, U::Minutes);
    EXPECT_FALSE(twoMinutes.CanConvertTo(U::Hertz));
    EXPECT_FALSE(twoMinutes.ConvertTo(U::Hertz));
    EXPECT_EQ(twoMinutes.GetUnit(), U::Minutes);
    EXPECT_DOUBLE_EQ(twoMinutes.GetValue(), 2.0);
    EXPECT_FALSE(SamplingRate(1.0, U::Milliseconds).CanConvertTo(U::Minutes));

    // toSeconds reports no failure: a unit without a conversion comes back unchanged, so the unit
    // of the result has to be checked.
    const SamplingRate none = SamplingRate(3.0, U::None).toSeconds();
    EXPECT_EQ(none.GetUnit(), U::None);
    EXPECT_DOUBLE_EQ(none.GetValue(), 3.0);
    const SamplingRate kilo = SamplingRate(2.0, U::KiloHertz).toSeconds();
    EXPECT_EQ(kilo.GetUnit(), U::Seconds);
    EXPECT_DOUBLE_EQ(kilo.GetValue(), 0.0005);

    // A zero period becomes an infinite rate, as IEEE arithmetic gives it.
    SamplingRate zero(0.0, U::Seconds);
    ASSERT_TRUE(zero.ConvertTo(U::Hertz));
    EXPECT_TRUE(std::isinf(zero.GetValue()));
}

TEST(SamplingRateTest, ConvertingDropsFlagsAndMakesARealValue)
{
    // The converted quantity is built anew as a plain real value. The preview flag is lost and the
    // valid flag, cleared just before, is set again.
    SamplingRate r(ZDataValue(ZDataValue::PreviewFlag, 20.0), U::Hertz);
    r.SetValid(false);
    ASSERT_TRUE(r.ConvertTo(U::Seconds));
    EXPECT_EQ(r.GetAttributes(), 1u);
    EXPECT_TRUE(r.IsValid());

    // The pair of units alone decides success, so an imaginary value converts with true and ends
    // as NaN.
    SamplingRate imaginary(ZDataValue::MakeRaw(ZDataValue::StateImaginary, 2.0), U::Seconds);
    ASSERT_TRUE(imaginary.ConvertTo(U::Hertz));
    EXPECT_TRUE(std::isnan(imaginary.GetValue()));
}

TEST(ZDurationTest, OwnTableIsNarrower)
{
    ZDuration twoHours(2.0, U::Hours);
    ASSERT_TRUE(twoHours.ConvertTo(U::Seconds));
    EXPECT_DOUBLE_EQ(twoHours.GetValue(), 7200.0);
    // SamplingRate converts days to seconds and seconds to Hertz; ZDuration refuses both, as it
    // keeps to times up to hours here.
    EXPECT_FALSE(ZDuration(1.0, U::Days).CanConvertTo(U::Seconds));
    EXPECT_FALSE(ZDuration(1.0, U::Seconds).CanConvertTo(U::Hertz));
    ZDuration ms(1500.0, U::Milliseconds);
    ASSERT_TRUE(ms.ConvertTo(U::Seconds));
    EXPECT_DOUBLE_EQ(ms.GetValue(), 1.5);
}

TEST(ZPhysicalQuantityTest, ConstantsAndValidity)
{
    EXPECT_TRUE(SamplingRate::Null.IsValid()); // validity ignores the unit
    EXPECT_EQ(SamplingRate::Null.GetUnit(), U::None);
    EXPECT_TRUE(SamplingRate::Null.IsReal());
    EXPECT_EQ(SamplingRate::Fastest.GetUnit(), U::Hertz);
    EXPECT_EQ(SamplingRate::Slowest.GetValue(), std::numeric_limits<double>::max());
    EXPECT_EQ(ZDuration::Shortest.GetUnit(), U::Seconds);
    EXPECT_EQ(ZDuration::Longest.GetValue(), std::numeric_limits<double>::max());

    EXPECT_FALSE(ZPhysicalQuantity().IsValid()); // empty value
    ZPhysicalQuantity q(3, U::Meters);
    EXPECT_TRUE(q.IsValid());
    q.SetValid(false);
    EXPECT_FALSE(q.IsValid());
}

TEST(ZPhysicalQuantityTest, Texts)
{
    // toString prints six decimals and a unit name, whereas toDebugString prints six significant
    // digits and the unit's number. The debug label differs as well: Units for the base class,
    // UnitType for SamplingRate.
    EXPECT_EQ(SamplingRate(10.0, U::Hertz).toString(), QStringLiteral("10.000000 Hertz"));
    EXPECT_EQ(ZPhysicalQuantity(1.5, U::Centimeters).toString(), QStringLiteral("1.500000 cm"));
    const ZPhysicalQuantity imaginary(ZDataValue::MakeRaw(ZDataValue::StateImaginary, 2.0), U::Seconds);
    EXPECT_EQ(imaginary.toString(), QStringLiteral("nan Seconds"));
    EXPECT_EQ(ZPhysicalQuantity(1.23456789, U::Hertz).toDebugString(),
              QStringLiteral("{Value: 1.23457, Units: 7936}"));
    EXPECT_EQ(SamplingRate(0.05, U::Seconds).toDebugString(), QStringLiteral("{Value: 0.05, UnitType: 256}"));
}

TEST(ZPhysicalQuantityTest, XmlKeepsValueAttributeAndUnit)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Q"));
    SamplingRate(ZDataValue(ZDataValue::PreviewFlag, 20.0), U::Hertz).Save(e);
    EXPECT_EQ(e.attribute(QStringLiteral("Units")), QStringLiteral("7936"));

    SamplingRate back;
    back.SetValid(false);
    back.Open(e);
    EXPECT_DOUBLE_EQ(back.GetValue(), 20.0);
    EXPECT_EQ(back.GetAttributes(), ZDataValue::PreviewFlag | 1u);
    EXPECT_EQ(back.GetUnit(), U::Hertz);
    EXPECT_FALSE(back.IsValid()); // opening leaves the valid flag alone

    // The object still holds Hertz from the first read, so this shows that a missing unit is
    // replaced by Unitless and not kept.
    e.removeAttribute(QStringLiteral("Units"));
    back.Open(e);
    EXPECT_EQ(back.GetUnit(), U::Unitless);
}
