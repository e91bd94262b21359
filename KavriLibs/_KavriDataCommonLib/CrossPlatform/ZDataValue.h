/*
 * Defines the number cell that storages and calculations share, with its state, flags, stored form
 * and operators. The state decides what an operation does: empty operands mostly give empty
 * results, and imaginary ones combine only with their own kind. Flags ride along, and binary
 * operators join those of both sides. Comparisons use a tolerance instead of exact equality and
 * refuse NaN and values with an invalid flag. InitializeEnvironment has to run before cells go
 * through the member buffer functions, which take their byte count from it.
 */
#pragma once
#include "ZDataConstants.h"
#include "ZStoredRecord.h"
#include <cmath>
#include <cstring>
#include <limits>

class QDomElement;
class ZStringValue;

// One number cell: a 32-bit attribute word (low byte the state, higher bits flags) and a double.
// Stored as a ZStoredRecord.
class ZDataValue
{
public:
    // These numbers are written to XML and to stored records as part of the attribute word, so
    // they must not be renumbered. Empty is 0, which makes an all-zero word an empty cell.
    enum State : unsigned int
    {
        StateEmpty = 0,
        StateReal = 1,
        StateText = 2,
        StateImaginary = 3
    };

    static constexpr unsigned int StateMask = 0xFFu;
    static constexpr unsigned int FlagsMask = 0xFFFFFF00u;
    static constexpr unsigned int ReferenceFlag = 0x200u;
    static constexpr unsigned int PreviewFlag = 0x400u;
    // Tells Sqrt to return the negative root.
    static constexpr unsigned int NegativeRootFlag = 0x800u;
    static constexpr unsigned int SelectedFlag = 0x10000u;
    static constexpr unsigned int ExcludedFlag = 0x20000u;
    // Any of the top four bits makes the value invalid in comparisons.
    static constexpr unsigned int InvalidFlagsMask = 0xF0000000u;

    // Byte length of the stored form; 0 until InitializeEnvironment.
    static unsigned int sByteLenOfMembers;

    ZDataValue() = default;
    // Implicit on purpose of use: a comparison such as v == 3.0 has no overload for double and
    // converts the number here, with no flags.
    ZDataValue(double value) : mAttributes(StateReal), mValue(value) {}
    // Keeps the flags but replaces the state byte by real: 0x203 becomes 0x201. MakeRaw keeps the
    // word as given.
    ZDataValue(unsigned int attributes, double value)
        : mAttributes((attributes & FlagsMask) | StateReal), mValue(value)
    {
    }
    ZDataValue(const ZDataValue&) = default;
    ZDataValue& operator=(const ZDataValue&) = default;

    // Text conversions, defined with the number/text conversion code.
    ZDataValue(const ZStringValue& text);
    ZDataValue& operator=(const ZStringValue& text);

    // Keeps the cell's flags and makes an empty cell real. Without this overload v = 2.0 would go
    // through the converting constructor and lose the flags.
    ZDataValue& operator=(double value)
    {
        mValue = value;
        mAttributes = (mAttributes & FlagsMask) | StateReal;
        return *this;
    }

    // Clears the flags too, whereas SetState(StateEmpty) keeps both the flags and the number.
    void SetEmpty()
    {
        mAttributes = 0;
        mValue = 0.0;
    }

    double GetValue() const { return mValue; }
    // Leaves the state alone, so an empty cell stays empty whatever number it is given; assigning
    // a double makes it real.
    void SetValue(double value) { mValue = value; }
    unsigned int GetAttributes() const { return mAttributes; }
    void SetAttributes(unsigned int attributes) { mAttributes = attributes; }
    unsigned int GetState() const { return mAttributes & StateMask; }
    void SetState(State s) { mAttributes = (mAttributes & FlagsMask) | s; }
    unsigned int GetFlags() const { return mAttributes & FlagsMask; }
    // With several bits in the argument, one match is enough. The argument is not masked, so bits
    // of the low byte would test the state.
    bool HasFlag(unsigned int flag) const { return (mAttributes & flag) != 0; }
    // The mask keeps a stray low bit in the argument from changing the state; ClearFlag does the
    // same.
    void SetFlag(unsigned int flag) { mAttributes |= (flag & FlagsMask); }
    void ClearFlag(unsigned int flag) { mAttributes &= ~(flag & FlagsMask); }

    bool IsEmpty() const { return GetState() == StateEmpty; }
    bool IsReal() const { return GetState() == StateReal; }
    bool IsImaginary() const { return GetState() == StateImaginary; }
    // Not NaN, neither empty nor imaginary, and no top flag.
    bool IsValidNumber() const
    {
        const unsigned int s = GetState();
        // The comparison tests the top four bits at once: a word below 0x10000000 has none of them
        // set. The text state passes as a valid number.
        return !std::isnan(mValue) && s != StateEmpty && s != StateImaginary && mAttributes < 0x10000000u;
    }
    // The double, or NaN for an imaginary value.
    double GetRealOrNaN() const { return IsImaginary() ? std::numeric_limits<double>::quiet_NaN() : mValue; }

    // The union of both flag sets, without a state.
    static unsigned int CompositeAttributes(const ZDataValue& value, unsigned int flags)
    {
        return (value.mAttributes | flags) & FlagsMask;
    }

    // Until this has run, the member StoreValueInBuffer and RetrieveValueFromBuffer copy no bytes
    // and return 0.
    static void InitializeEnvironment() { sByteLenOfMembers = ZStoredRecord::Size; }

    unsigned int StoreValueInBuffer(unsigned char* slot) const
    {
        unsigned char packed[ZStoredRecord::Size];
        ZStoredRecord::Write(packed, mAttributes, mValue);
        std::memcpy(slot, packed, sByteLenOfMembers);
        return sByteLenOfMembers;
    }
    // Stores a plain number as real whatever state the attributes carry, and works without
    // InitializeEnvironment because it uses the record size directly.
    static unsigned int StoreValueInBuffer(unsigned char* slot, double value, unsigned int attributes)
    {
        ZStoredRecord::Write(slot, (attributes & FlagsMask) | StateReal, value);
        return ZStoredRecord::Size;
    }
    // The offset is added whatever the state: storages pass their value offset here.
    unsigned int RetrieveValueFromBuffer(const unsigned char* slot, double offset)
    {
        unsigned char packed[ZStoredRecord::Size];
        // Packs the present value first, so bytes that the copy does not cover keep defined
        // contents; with a length of 0 the cell reads back its own value.
        ZStoredRecord::Write(packed, mAttributes, mValue);
        std::memcpy(packed, slot, sByteLenOfMembers);
        mAttributes = ZStoredRecord::ReadAttributes(packed);
        // Adding even an offset of 0.0 turns -0.0 into 0.0, which FromStoredRecord avoids.
        mValue = ZStoredRecord::ReadValue(packed) + offset;
        return sByteLenOfMembers;
    }
    // The value of a stored record as it lies there (-0.0 stays -0.0).
    static ZDataValue FromStoredRecord(const unsigned char* record)
    {
        return MakeRaw(ZStoredRecord::ReadAttributes(record), ZStoredRecord::ReadValue(record));
    }

    static void Save(const ZDataValue& value, QDomElement& element);
    static void Open(ZDataValue& value, QDomElement& element);

    // Compound assignments.
    ZDataValue& operator+=(const ZDataValue& b);
    ZDataValue& operator+=(double d) { return ApplyDouble(d, '+'); }
    ZDataValue& operator-=(double d) { return ApplyDouble(d, '-'); }
    ZDataValue& operator*=(double d) { return ApplyDouble(d, '*'); }
    ZDataValue& operator/=(double d) { return ApplyDouble(d, '/'); }

    // Calculator functions.
    static ZDataValue Pow(const ZDataValue& x, const ZDataValue& y);
    static ZDataValue FMod(const ZDataValue& x, const ZDataValue& y);
    static ZDataValue Sq(const ZDataValue& x);
    static ZDataValue Sqrt(const ZDataValue& x);
    static ZDataValue Cube(const ZDataValue& x);
    static ZDataValue Cubert(const ZDataValue& x);
    static ZDataValue Log(const ZDataValue& x);
    static ZDataValue Exp(const ZDataValue& x);
    static ZDataValue NOT(const ZDataValue& x);
    static ZDataValue AND(const ZDataValue& x, const ZDataValue& y);
    static ZDataValue OR(const ZDataValue& x, const ZDataValue& y);
    static ZDataValue XOR(const ZDataValue& x, const ZDataValue& y);
    static ZDataValue EQ(const ZDataValue& x, const ZDataValue& y);
    static ZDataValue NEQ(const ZDataValue& x, const ZDataValue& y);
    static ZDataValue GTE(const ZDataValue& x, const ZDataValue& y);
    static ZDataValue LTE(const ZDataValue& x, const ZDataValue& y);
    static ZDataValue GT(const ZDataValue& x, const ZDataValue& y);
    static ZDataValue LT(const ZDataValue& x, const ZDataValue& y);

    // Building blocks of the operators.
    static ZDataValue MakeEmpty() { return ZDataValue(); }
    // The state stays empty, so IsEmpty() is true for the result and the operators treat it as an
    // empty cell, although GetValue() gives NaN.
    static ZDataValue MakeNaN()
    {
        ZDataValue v;
        v.mValue = std::numeric_limits<double>::quiet_NaN();
        return v;
    }
    // Takes the whole word unchecked, so the caller must include a state; flags alone would make
    // an empty cell.
    static ZDataValue MakeRaw(unsigned int attributes, double value)
    {
        ZDataValue v;
        v.mAttributes = attributes;
        v.mValue = value;
        return v;
    }

private:
    // Leaves an empty or imaginary cell as it is and keeps state and flags otherwise. This differs
    // from the free operators: 3i += 2 stays 3i, while 3i + 2 gives empty.
    ZDataValue& ApplyDouble(double d, char op)
    {
        const unsigned int s = GetState();
        if (s == StateEmpty || s == StateImaginary)
            return *this;
        switch (op)
        {
        case '+':
            mValue += d;
            break;
        case '-':
            mValue -= d;
            break;
        case '*':
            mValue *= d;
            break;
        default:
            mValue /= d;
            break;
        }
        return *this;
    }

    // In this order: the vector paths read a value's word from its first four bytes and its double from its
    // last eight (ZStoredRecordBlocks.h).
    unsigned int mAttributes = 0;
    double mValue = 0.0;
};

namespace ZDataValueOps
{
// The bound is absolute and exclusive, and NaN fails it. Closeness does not carry over: with a
// bound of e, 0 matches 0.6e and 0.6e matches 1.2e, but 0 does not match 1.2e.
inline bool Approx(double a, double b)
{
    return std::fabs(b - a) < ZData::MaxMeasurementEpsilon;
}
// Less by at least the tolerance. For finite numbers exactly one of a before b, b before a and
// approximately equal therefore holds.
inline bool Precedes(double a, double b)
{
    return !Approx(a, b) && a < b;
}

// Both operands must be of one kind; a real with an imaginary gives empty. Sums stay imaginary (3i
// + 4i = 7i), while products and quotients become real: 2i * 3i = -6 and 6i / 3i = 2.
inline ZDataValue Binary(const ZDataValue& a, const ZDataValue& b, char op)
{
    const bool ai = a.IsImaginary();
    const bool bi = b.IsImaginary();
    if (a.IsEmpty() || b.IsEmpty() || ai != bi)
        return ZDataValue();
    // The state comes from the left operand alone. Joining both states would corrupt it: real (1)
    // with text (2) would read as 3, imaginary.
    unsigned int attr = b.GetFlags() | a.GetAttributes();
    double x = a.GetValue();
    const double y = b.GetValue();
    switch (op)
    {
    case '+':
        x += y;
        break;
    case '-':
        x -= y;
        break;
    case '*':
        x *= y;
        break;
    default:
        x /= y;
        break;
    }
    if (ai && (op == '*' || op == '/'))
    {
        // (a·i)(b·i) = -ab and (a·i)/(b·i) = a/b are real.
        attr = (attr & ZDataValue::FlagsMask) | ZDataValue::StateReal;
        if (op == '*')
            x = -x;
    }
    return ZDataValue::MakeRaw(attr, x);
}

// The caller has already computed x from the stored number; it is dropped here when the cell is
// empty or imaginary. A text cell gives a real result.
inline ZDataValue WithDouble(const ZDataValue& a, double x)
{
    if (a.IsEmpty() || a.IsImaginary())
        return ZDataValue();
    return ZDataValue::MakeRaw(a.GetFlags() | ZDataValue::StateReal, x);
}
} // namespace ZDataValueOps

inline ZDataValue operator+(const ZDataValue& a, const ZDataValue& b)
{
    return ZDataValueOps::Binary(a, b, '+');
}
inline ZDataValue operator-(const ZDataValue& a, const ZDataValue& b)
{
    return ZDataValueOps::Binary(a, b, '-');
}
inline ZDataValue operator*(const ZDataValue& a, const ZDataValue& b)
{
    return ZDataValueOps::Binary(a, b, '*');
}
inline ZDataValue operator/(const ZDataValue& a, const ZDataValue& b)
{
    return ZDataValueOps::Binary(a, b, '/');
}

inline ZDataValue operator+(const ZDataValue& a, double d)
{
    return ZDataValueOps::WithDouble(a, a.GetValue() + d);
}
inline ZDataValue operator+(double d, const ZDataValue& a)
{
    return ZDataValueOps::WithDouble(a, d + a.GetValue());
}
inline ZDataValue operator-(const ZDataValue& a, double d)
{
    return ZDataValueOps::WithDouble(a, a.GetValue() - d);
}
inline ZDataValue operator-(double d, const ZDataValue& a)
{
    return ZDataValueOps::WithDouble(a, d - a.GetValue());
}
inline ZDataValue operator*(const ZDataValue& a, double d)
{
    return ZDataValueOps::WithDouble(a, a.GetValue() * d);
}
inline ZDataValue operator*(double d, const ZDataValue& a)
{
    return ZDataValueOps::WithDouble(a, d * a.GetValue());
}
inline ZDataValue operator/(const ZDataValue& a, double d)
{
    return ZDataValueOps::WithDouble(a, a.GetValue() / d);
}
inline ZDataValue operator/(double d, const ZDataValue& a)
{
    return ZDataValueOps::WithDouble(a, d / a.GetValue());
}
// Negating an imaginary value gives empty, as with the other operators that end in WithDouble.
inline ZDataValue operator-(const ZDataValue& a)
{
    return ZDataValueOps::WithDouble(a, -a.GetValue());
}

inline ZDataValue& ZDataValue::operator+=(const ZDataValue& b)
{
    // Matches a + b for two cells of one kind. An empty right side empties this cell and its
    // flags, but a real and an imaginary one leave it unchanged, where a + b would give empty.
    if (!IsEmpty() && !b.IsEmpty() && IsImaginary() == b.IsImaginary())
    {
        mAttributes = b.GetFlags() | mAttributes;
        mValue += b.mValue;
    }
    else if (b.IsEmpty())
    {
        SetEmpty();
    }
    return *this;
}

// Two empty cells are equal. Flags do not count, apart from the top four, which make a value
// unequal even to itself.
inline bool operator==(const ZDataValue& a, const ZDataValue& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    if (a.IsImaginary() != b.IsImaginary())
        return false;
    if (!a.IsValidNumber() || !b.IsValidNumber())
        return false;
    return ZDataValueOps::Approx(a.GetValue(), b.GetValue());
}

// Not the negation of ==. A real and an imaginary value are neither equal nor unequal here, and
// the same holds for empty and imaginary; code that needs the opposite of == must negate that.
inline bool operator!=(const ZDataValue& a, const ZDataValue& b)
{
    if (a.IsEmpty() && b.IsEmpty())
        return false;
    // Empty against real 5 is true, empty against imaginary is false.
    if (a.IsEmpty() || b.IsEmpty())
        return !(a.IsImaginary() || b.IsImaginary());
    if (a.IsImaginary() != b.IsImaginary())
        return false;
    if (!a.IsValidNumber() || !b.IsValidNumber())
        return true;
    return !ZDataValueOps::Approx(a.GetValue(), b.GetValue());
}

inline bool operator>=(const ZDataValue& a, const ZDataValue& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    // NaN has to be refused before the negated test below, which would otherwise answer true for
    // it.
    if (a.IsImaginary() != b.IsImaginary() || !a.IsValidNumber() || !b.IsValidNumber())
        return false;
    return !ZDataValueOps::Precedes(a.GetValue(), b.GetValue());
}

inline bool operator<=(const ZDataValue& a, const ZDataValue& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    if (a.IsImaginary() != b.IsImaginary() || !a.IsValidNumber() || !b.IsValidNumber())
        return false;
    // Swapped operands: a <= b holds unless b lies below a by the tolerance or more.
    return !ZDataValueOps::Precedes(b.GetValue(), a.GetValue());
}

// Two empty cells give false here but true for >= and <=.
inline bool operator>(const ZDataValue& a, const ZDataValue& b)
{
    if (a.IsEmpty() || b.IsEmpty() || a.IsImaginary() != b.IsImaginary() || !a.IsValidNumber() ||
        !b.IsValidNumber())
        return false;
    return ZDataValueOps::Precedes(b.GetValue(), a.GetValue());
}

inline bool operator<(const ZDataValue& a, const ZDataValue& b)
{
    if (a.IsEmpty() || b.IsEmpty() || a.IsImaginary() != b.IsImaginary() || !a.IsValidNumber() ||
        !b.IsValidNumber())
        return false;
    // Numbers closer than the tolerance are not less, so < and == are never both true.
    return ZDataValueOps::Precedes(a.GetValue(), b.GetValue());
}
