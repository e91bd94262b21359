/*
 * Implements the XML form of a number cell and the functions that calculate with cells. Most
 * functions hand a lambda on plain doubles to RealBinary or RealUnary, which settle empty and
 * imaginary operands first and then join the flags. Sq and Sqrt do this themselves because they
 * cross between real and imaginary, and the comparisons turn the result of the header's operators
 * into 1.0 or 0.0.
 */
#include "ZDataValue.h"
#include "DomUtils.h"
#include <QDomElement>
#include <QString>
#include <type_traits>

// Storages and adapters copy values as plain bytes.
static_assert(std::is_trivially_copyable<ZDataValue>::value, "ZDataValue must stay trivially copyable");

unsigned int ZDataValue::sByteLenOfMembers = 0;

// Six significant digits are kept: 1234567 is written as 1.23457e+06 and comes back as 1234570.
// The attribute word is written whole, state included, so a real value with ReferenceFlag gives
// 513 (0x201).
void ZDataValue::Save(const ZDataValue& value, QDomElement& element)
{
    DomUtils::SetAttribute(element, QStringLiteral("Value"), QString::number(value.mValue, 'g', 6));
    DomUtils::SetAttribute(element, QStringLiteral("Attribute"), QString::number(value.mAttributes));
}

// Each attribute falls back on its own. Without a readable Attribute the word is 0, so the cell is
// empty even if its number was read.
void ZDataValue::Open(ZDataValue& value, QDomElement& element)
{
    bool ok = false;
    const double v = element.attribute(QStringLiteral("Value")).toDouble(&ok);
    value.mValue = ok ? v : 0.0;
    const unsigned int attr = element.attribute(QStringLiteral("Attribute")).toUInt(&ok);
    value.mAttributes = ok ? attr : 0u;
}

namespace
{
// Either empty gives empty, either imaginary gives NaN; otherwise a real result with both flag sets.
template <typename F> ZDataValue RealBinary(const ZDataValue& x, const ZDataValue& y, F f)
{
    // Empty is tested before imaginary, so an empty and an imaginary operand together give empty.
    if (x.IsEmpty() || y.IsEmpty())
        return ZDataValue();
    if (x.IsImaginary() || y.IsImaginary())
        return ZDataValue::MakeNaN();
    // The state is set afresh, not joined: flags 0x200 and 0x400 give the word 0x601, also when an
    // operand was in the text state.
    return ZDataValue::MakeRaw(x.GetFlags() | y.GetFlags() | ZDataValue::StateReal,
                               f(x.GetValue(), y.GetValue()));
}

template <typename F> ZDataValue RealUnary(const ZDataValue& x, F f)
{
    if (x.IsEmpty())
        return ZDataValue();
    if (x.IsImaginary())
        return ZDataValue::MakeNaN();
    return ZDataValue::MakeRaw(x.GetFlags() | ZDataValue::StateReal, f(x.GetValue()));
}

// Has no test for empty operands: the result is a real 1.0 or 0.0 even then, so EQ of two empty
// cells is 1.0.
ZDataValue Truth(const ZDataValue& x, const ZDataValue& y, bool t)
{
    return ZDataValue::MakeRaw(x.GetFlags() | y.GetFlags() | ZDataValue::StateReal, t ? 1.0 : 0.0);
}
} // namespace

ZDataValue ZDataValue::Pow(const ZDataValue& x, const ZDataValue& y)
{
    return RealBinary(x, y, [](double a, double b) { return std::pow(a, b); });
}

ZDataValue ZDataValue::FMod(const ZDataValue& x, const ZDataValue& y)
{
    // The result takes the sign of the dividend: -7 and 3 give -1. A zero divisor gives a NaN in
    // the real state.
    return RealBinary(x, y, [](double a, double b) { return std::fmod(a, b); });
}

ZDataValue ZDataValue::Sq(const ZDataValue& x)
{
    if (x.IsEmpty())
        return ZDataValue();
    const double v = x.GetValue() * x.GetValue();
    // (b·i)² = -b²
    return MakeRaw(x.GetFlags() | StateReal, x.IsImaginary() ? -v : v);
}

// The root of a negative number is stored as its size with the imaginary state: -9 gives 3i, and
// Sq turns that back into -9. NegativeRootFlag selects the other root, -3i, and stays set in the
// result.
ZDataValue ZDataValue::Sqrt(const ZDataValue& x)
{
    if (x.IsEmpty())
        return ZDataValue();
    if (x.IsImaginary())
        return MakeNaN();
    const double v = x.GetValue();
    double r = std::sqrt(std::fabs(v));
    if (x.HasFlag(NegativeRootFlag))
        r = -r;
    return MakeRaw(x.GetFlags() | (v < 0.0 ? StateImaginary : StateReal), r);
}

ZDataValue ZDataValue::Cube(const ZDataValue& x)
{
    return RealUnary(x, [](double a) { return std::pow(a, 3.0); });
}

ZDataValue ZDataValue::Cubert(const ZDataValue& x)
{
    return RealUnary(x,
                     [](double a)
                     {
                         const double third = 0.3333333333333333;
                         // std::pow gives NaN for a negative base with a fractional exponent, so
                         // the sign is taken off and put back: -8 goes in as 8 and comes out as
                         // about -2.
                         return a < 0.0 ? -std::pow(-a, third) : std::pow(a, third);
                     });
}

ZDataValue ZDataValue::Log(const ZDataValue& x)
{
    // Without this test std::log would yield a NaN marked as real. Zero passes and gives minus
    // infinity.
    if (!x.IsEmpty() && !x.IsImaginary() && x.GetValue() < 0.0)
        return MakeNaN();
    return RealUnary(x, [](double a) { return std::log(a); });
}

ZDataValue ZDataValue::Exp(const ZDataValue& x)
{
    return RealUnary(x, [](double a) { return std::exp(a); });
}

ZDataValue ZDataValue::NOT(const ZDataValue& x)
{
    return RealUnary(x, [](double a) { return a == 0.0 ? 1.0 : 0.0; });
}

// NaN counts as true: it is not equal to 0.0.
ZDataValue ZDataValue::AND(const ZDataValue& x, const ZDataValue& y)
{
    return RealBinary(x, y, [](double a, double b) { return (a != 0.0 && b != 0.0) ? 1.0 : 0.0; });
}

ZDataValue ZDataValue::OR(const ZDataValue& x, const ZDataValue& y)
{
    return RealBinary(x, y, [](double a, double b) { return (a != 0.0 || b != 0.0) ? 1.0 : 0.0; });
}

ZDataValue ZDataValue::XOR(const ZDataValue& x, const ZDataValue& y)
{
    // Compares truth, not numbers: 2 and 5 are both true and give 0.0.
    return RealBinary(x, y, [](double a, double b) { return ((a != 0.0) != (b != 0.0)) ? 1.0 : 0.0; });
}

ZDataValue ZDataValue::EQ(const ZDataValue& x, const ZDataValue& y)
{
    return Truth(x, y, x == y);
}
ZDataValue ZDataValue::NEQ(const ZDataValue& x, const ZDataValue& y)
{
    // Not the complement of EQ: for a real and an imaginary operand both give 0.0.
    return Truth(x, y, x != y);
}
ZDataValue ZDataValue::GTE(const ZDataValue& x, const ZDataValue& y)
{
    return Truth(x, y, x >= y);
}
ZDataValue ZDataValue::LTE(const ZDataValue& x, const ZDataValue& y)
{
    return Truth(x, y, x <= y);
}
ZDataValue ZDataValue::GT(const ZDataValue& x, const ZDataValue& y)
{
    return Truth(x, y, x > y);
}
ZDataValue ZDataValue::LT(const ZDataValue& x, const ZDataValue& y)
{
    return Truth(x, y, x < y);
}
