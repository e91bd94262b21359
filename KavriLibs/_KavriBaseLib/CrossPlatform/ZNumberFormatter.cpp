/*
 * Turns a double into display text in a chosen layout and parses such text back into a double.
 * SetNumericValue() checks the value against the allowed range and splits it into sign, mantissa
 * and decimal exponent; ConvertToText() then picks a layout, which rounds the mantissa and sets
 * digit counts, and ConstructString() writes the characters. Dates, durations and coordinates
 * branch off in ConvertToText() and build their own text. The decimal point, separators and date
 * patterns are class-wide and start empty, so UpdateCurrentLocaleSettings() has to run before text
 * that uses them is built. Settings belong to each formatter, and their setters mark its cached
 * text stale.
 */
#include "ZNumberFormatter.h"

#include "QCharHelper.h"
#include "QStringHelper.h"
#include "ZDateTime.h"
#include "ZDoubleHelper.h"
#include "ZLocaleSettings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Class-wide texts shared by all formatters. Those without an initial value start empty, which is
// why the parser skips empty tokens when matching.
QString ZNumberFormatter::mPositiveSign;
QString ZNumberFormatter::mNegativeSign;
QString ZNumberFormatter::mMultiplicationStarSign;
QString ZNumberFormatter::mMultiplicationXSign;
QString ZNumberFormatter::mExponentionSign;
QString ZNumberFormatter::mScientificExponentSign;
QString ZNumberFormatter::mPositiveInfinity;
QString ZNumberFormatter::mNegativeInfinity;
QString ZNumberFormatter::mNotANumber;
QString ZNumberFormatter::mScientificX10ToTheFormat;
QString ZNumberFormatter::mScientificStar10ToTheFormat;
QString ZNumberFormatter::mScientificENotationFormat;
// Literal characters here: other translation units' statics may not be built yet.
QString ZNumberFormatter::mSuperscriptMinus = QString(QChar(0x207B));
QString ZNumberFormatter::mSuperscriptPlus = QString(QChar(0x207A));
QString ZNumberFormatter::mDecimalPoint;
QString ZNumberFormatter::mHoursMinutesSeperator;
QString ZNumberFormatter::mMinutesSecondsSeperator;
QString ZNumberFormatter::mDateSeparator;
QString ZNumberFormatter::mGroupingFormat;
QString ZNumberFormatter::mGroupingSeparator;
// Indexed by the numeric value of DateTimeFormat; while it is empty ConvertToDateTime() returns an
// empty text.
QStringList ZNumberFormatter::sDateTimeFormatStrings;

namespace
{
const ZLocaleSettings& Locale()
{
    return ZLocaleSettings::sLocaleSettingsInstance;
}

double PowerOfTen(int n)
{
    return std::pow(10.0, n);
}

typedef ZNumberFormatter::NumberTokens Tokens;
typedef ZNumberFormatter::FormatControls Controls;

// Rounding may carry the mantissa to 10.
void Renormalise(Tokens& tokens)
{
    if (tokens.mantissa >= 10.0)
    {
        tokens.mantissa /= 10.0;
        ++tokens.exponent;
    }
}

// The layouts of the number modes: each rounds the mantissa at the last digit shown and sets the digits.
void LayOutScientific(Tokens& tokens, Controls& controls, int decimals)
{
    // Digits are later cut off, not rounded, so half a unit of the last shown place is added
    // first. 9.996 at 2 decimals becomes 10.001, then 1.0001 with the exponent one higher, and
    // prints 1.00.
    tokens.mantissa += 0.5 * PowerOfTen(-decimals);
    Renormalise(tokens);
    controls.integerDigits = 1;
    controls.decimalPoint = true;
    controls.decimalDigits = decimals;
    controls.showExponent = true;
}

void LayOutFixed(Tokens& tokens, Controls& controls, double value, int decimals)
{
    // Decimals count from the decimal point here, so the half unit is added to the value itself
    // and the mantissa is derived again. 0.996 at 2 decimals gives 1.001, mantissa 10.01, then
    // 1.001 with exponent 0, which prints 1.00.
    const double r = std::fabs(value) + 0.5 * PowerOfTen(-decimals);
    tokens.mantissa = r * PowerOfTen(-tokens.exponent);
    Renormalise(tokens);
    if (tokens.exponent >= 0)
    {
        controls.integerDigits = tokens.exponent + 1;
        controls.decimalDigits = decimals;
    }
    else
    {
        controls.fillerZeros = 1;
        // Zeros between the point and the first digit use up decimals. 0.0123 at 4 decimals has
        // exponent -2, so one zero and three mantissa digits follow the point. The limit keeps a
        // tiny value from showing more zeros than decimals asked for.
        controls.leadingDecimalZeros = std::min(-tokens.exponent - 1, decimals);
        controls.decimalDigits = std::max(0, decimals - controls.leadingDecimalZeros);
    }
    controls.decimalPoint = decimals != 0;
}

void LayOutSignificant(Tokens& tokens, Controls& controls, int figures)
{
    // Half a unit of the last significant figure: for 3 figures that is 0.005 on a mantissa
    // between 1 and 10.
    tokens.mantissa += 5.0 * PowerOfTen(-figures);
    Renormalise(tokens);
    if (tokens.exponent >= figures)
    {
        // More integer places than figures: the rest is filled with zeros. 12345 at 3 figures
        // writes 123 and then 4 - 3 + 1 = 2 zeros, giving 12300.
        controls.integerDigits = figures;
        controls.fillerZeros = tokens.exponent - figures + 1;
    }
    else if (tokens.exponent >= 0)
    {
        controls.integerDigits = tokens.exponent + 1;
        controls.decimalPoint = true;
        controls.decimalDigits = figures - tokens.exponent - 1;
    }
    else
    {
        // Leading zeros are not significant, so all figures come after them: 0.01234 at 3 figures
        // prints 0.0123.
        controls.fillerZeros = 1;
        controls.decimalPoint = true;
        controls.leadingDecimalZeros = -tokens.exponent - 1;
        controls.decimalDigits = figures;
    }
}

// Exponents in steps of three.
void LayOutEngineering(Tokens& tokens, Controls& controls, int decimals)
{
    // r and the sign of the exponent decide how many digits stand before the point, and so which
    // mantissa place is the last one shown. 12345 at 3 decimals has exponent 4 and r = 1, shows
    // 12.345, and rounds at the fourth mantissa decimal.
    int r = std::abs(tokens.exponent) % 3;
    double place;
    if (tokens.exponent > 0)
        place = PowerOfTen(-(r + decimals));
    else if (r == 0)
        place = PowerOfTen(-decimals);
    else if (r == 1)
        place = PowerOfTen(-(decimals + 2));
    else
        place = PowerOfTen(-(decimals + 1));
    tokens.mantissa += place / 2.0;
    // Same carry as in Renormalise(), but r has to follow the new exponent. 999.9996 at 3 decimals
    // carries to mantissa 1 with exponent 3, so one integer digit is shown instead of three.
    if (tokens.mantissa >= 10.0)
    {
        tokens.mantissa /= 10.0;
        ++tokens.exponent;
        r = std::abs(tokens.exponent) % 3;
    }
    if (tokens.exponent >= 0)
    {
        controls.integerDigits = r + 1;
        tokens.exponent -= r;
        controls.showExponent = tokens.exponent != 0;
    }
    else
    {
        // Below 1 the exponent is lowered to a multiple of three, so remainders 1, 2 and 0 need 3,
        // 2 and 1 integer digits. 0.0123 has exponent -2 and prints as 12.300 with exponent -3.
        static const int kIntegerDigits[3] = {1, 3, 2};
        controls.integerDigits = kIntegerDigits[r];
        // Integer division truncates towards zero; subtracting 2 first makes it round down. -1, -2
        // and -3 all give -3, while -4 gives -6.
        tokens.exponent = ((tokens.exponent - 2) / 3) * 3;
        controls.showExponent = true;
    }
    controls.decimalPoint = true;
    controls.decimalDigits = decimals;
}

// Largest magnitude that still fits a 64-bit integer after rounding.
constexpr double kMaxInt64Double = 9.2e18;

// Pads to at least two characters, 7 to 07; longer numbers are not cut.
QString TwoDigits(qint64 n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Construction, copying, comparison

ZNumberFormatter::ZNumberFormatter()
{
    Initialize();
}

ZNumberFormatter::ZNumberFormatter(double value)
{
    Initialize();
    SetNumericValue(value);
}

ZNumberFormatter::ZNumberFormatter(double value, NumericOutputFormatMode mode, int digits)
{
    Initialize();
    SetNumericValue(value);
    // The mode must be set before the digits, because SetDisplayDigitsCount() stores them in the
    // setting that belongs to the current mode.
    mOutputMode = mode;
    SetDisplayDigitsCount(digits);
    mChanged = false;
}

// Takes over the settings, not the value or the cached text. Initialize() runs first because
// CopySettings() leaves out mNativeDigits, which then comes from the current locale.
ZNumberFormatter::ZNumberFormatter(const ZNumberFormatter& other)
{
    Initialize();
    CopySettings(other);
    mChanged = false;
    mTextStale = true;
    // The copy holds 0; take it in again so its range state follows the copied ranges.
    SetNumericValue(0.0);
}

// Keeps this formatter's own value and only takes the other's settings and change flag. The value
// is taken in again because its range state, display value and zero flag depend on the settings
// just copied.
ZNumberFormatter& ZNumberFormatter::operator=(const ZNumberFormatter& other)
{
    if (this != &other)
    {
        CopySettings(other);
        mChanged = other.mChanged;
    }
    mTextStale = true;
    SetNumericValue(mValue);
    return *this;
}

// Copies settings only; the value, the cached text, the tokens and mNativeDigits stay as they are.
// A new setting has to be added here and in operator!=, or copies and comparisons will miss it.
void ZNumberFormatter::CopySettings(const ZNumberFormatter& other)
{
    mSuperscriptExponent = other.mSuperscriptExponent;
    mOutputMode = other.mOutputMode;
    mSignificantFigures = other.mSignificantFigures;
    mFixedPrecision = other.mFixedPrecision;
    mScientificDigits = other.mScientificDigits;
    mEngineeringDecimals = other.mEngineeringDecimals;
    mShowAccuracy = other.mShowAccuracy;
    mAllowAutoScientific = other.mAllowAutoScientific;
    mLowerTransitionExponent = other.mLowerTransitionExponent;
    mUpperTransitionExponent = other.mUpperTransitionExponent;
    mExponentFormat = other.mExponentFormat;
    mNegativeFormat = other.mNegativeFormat;
    mDateTimeFormat = other.mDateTimeFormat;
    mDuration = other.mDuration;

    mAllowZeroThreshold = other.mAllowZeroThreshold;
    mZeroLower = other.mZeroLower;
    mZeroUpper = other.mZeroUpper;
    mRangeCheck = other.mRangeCheck;
    mOutOfRangeDisplay = other.mOutOfRangeDisplay;
    mRangeLower = other.mRangeLower;
    mRangeUpper = other.mRangeUpper;
    mAccuracy = other.mAccuracy;
}

// Compares the settings and both state flags, but not the held value. Two formatters with equal
// settings therefore differ while only one of them has stale text or unsaved changes.
bool ZNumberFormatter::operator!=(const ZNumberFormatter& o) const
{
    return mSuperscriptExponent != o.mSuperscriptExponent || mChanged != o.mChanged ||
           mTextStale != o.mTextStale || mOutputMode != o.mOutputMode ||
           mSignificantFigures != o.mSignificantFigures || mFixedPrecision != o.mFixedPrecision ||
           mScientificDigits != o.mScientificDigits || mEngineeringDecimals != o.mEngineeringDecimals ||
           mShowAccuracy != o.mShowAccuracy || mAllowAutoScientific != o.mAllowAutoScientific ||
           mLowerTransitionExponent != o.mLowerTransitionExponent ||
           mUpperTransitionExponent != o.mUpperTransitionExponent || mExponentFormat != o.mExponentFormat ||
           mNegativeFormat != o.mNegativeFormat || mDateTimeFormat != o.mDateTimeFormat ||
           mDuration != o.mDuration || mAllowZeroThreshold != o.mAllowZeroThreshold ||
           mZeroLower != o.mZeroLower || mZeroUpper != o.mZeroUpper || mRangeCheck != o.mRangeCheck ||
           mOutOfRangeDisplay != o.mOutOfRangeDisplay || mRangeLower != o.mRangeLower ||
           mRangeUpper != o.mRangeUpper || mAccuracy != o.mAccuracy;
}

// Settings come first because SetNumericValue() reads the ranges and thresholds. The flags are
// reset last, since setting the ranges marks the formatter as changed.
void ZNumberFormatter::Initialize()
{
    InitializeDefaultNumericSettings();
    SetNumericValue(0.0);
    mCachedText.clear();
    mChanged = false;
    mTextStale = true;
}

void ZNumberFormatter::InitializeDefaultNumericSettings()
{
    mSuperscriptExponent = true;
    mChanged = false;
    mTextStale = true;
    mOutputMode = FixedDecimalsMode;
    mSignificantFigures = 3;
    mFixedPrecision = 2;
    mScientificDigits = 3;
    mEngineeringDecimals = 3;
    mShowAccuracy = false;
    mAllowAutoScientific = true;
    // Both limits are inclusive. 0.00012 (exponent -4) and 12345678 (exponent 7) switch to
    // scientific notation, while 0.0012 and 1234567 do not.
    mLowerTransitionExponent = -4;
    mUpperTransitionExponent = 7;
    mExponentFormat = X10Notation;
    mNegativeFormat = 1;
    mDateTimeFormat = DateTimeFormat::LocaleDateTime;
    mDuration = false;

    mAllowZeroThreshold = false;
    mZeroLower = -0.0;
    mZeroUpper = 0.0;
    mRangeCheck = false;
    // Used only while mRangeCheck is on: 1 prints asterisks instead of the number, 2 appends a <
    // or > mark, 3 shows the range limit that was passed.
    mOutOfRangeDisplay = 2;
    mAccuracy = 0.0;
    mRangeState = InsideRange;
    mValue = 0.0;
    mDisplayValue = 0.0;
    mRangeLower = -kMaxAllowedRange;
    mRangeUpper = kMaxAllowedRange;
    // Ends by taking mValue in again, so the value, the zero thresholds and the range settings
    // must already be set above.
    SetAllowedRanges(-kMaxAllowedRange, kMaxAllowedRange);

    // Only the flag is read here: the class-wide texts change when a language is loaded, never
    // behind the back of formatters in use on other threads.
    mNativeDigits = !Locale().GetApplicationUsesEuropeanNumerals();
}

// ---------------------------------------------------------------------------------------------------------
// Setters

void ZNumberFormatter::MarkChanged()
{
    mChanged = true;
    mTextStale = true;
}

// Stores a digit count between lower and 15. A value outside is replaced by the nearer limit and
// reported with false, so false does not mean that the target was left alone.
bool ZNumberFormatter::StoreLimited(int& target, int value, int lower)
{
    if (value >= 16)
    {
        target = 15;
        return false;
    }
    if (value < lower)
    {
        target = lower;
        return false;
    }
    target = value;
    MarkChanged();
    return true;
}

void ZNumberFormatter::SetNumericOutputFormatMode(NumericOutputFormatMode mode)
{
    mOutputMode = mode;
    MarkChanged();
}

bool ZNumberFormatter::SetSignificantFigures(int figures)
{
    return StoreLimited(mSignificantFigures, figures, 1);
}

bool ZNumberFormatter::SetFixedPrecision(int decimals)
{
    return StoreLimited(mFixedPrecision, decimals, 0);
}

bool ZNumberFormatter::SetScientificNotationDigitsCount(int digits)
{
    return StoreLimited(mScientificDigits, digits, 1);
}

bool ZNumberFormatter::SetEngineeringNotationDecimals(int decimals)
{
    return StoreLimited(mEngineeringDecimals, decimals, 0);
}

// Routes the count to the setting of the current mode, so changing the mode later brings that
// mode's own count back. Modes without a digit count return false and store nothing.
bool ZNumberFormatter::SetDisplayDigitsCount(int digits)
{
    MarkChanged();
    switch (mOutputMode)
    {
    case ScientificNotationMode:
        return SetScientificNotationDigitsCount(digits);
    case FixedDecimalsMode:
        return SetFixedPrecision(digits);
    case SignificantFiguresMode:
        return SetSignificantFigures(digits);
    case EngineeringNotationMode:
        return SetEngineeringNotationDecimals(digits);
    default:
        return false;
    }
}

int ZNumberFormatter::GetDisplayDigitsCount() const
{
    switch (mOutputMode)
    {
    case ScientificNotationMode:
        return mScientificDigits;
    case FixedDecimalsMode:
        return mFixedPrecision;
    case SignificantFiguresMode:
        return mSignificantFigures;
    case EngineeringNotationMode:
        return mEngineeringDecimals;
    default:
        return 0;
    }
}

// These repeat the values from InitializeDefaultNumericSettings() and have to be kept in step with
// them.
void ZNumberFormatter::SetDefaultPrecision()
{
    mSignificantFigures = 3;
    mFixedPrecision = 2;
    mScientificDigits = 3;
    mEngineeringDecimals = 3;
    MarkChanged();
}

void ZNumberFormatter::SetAllowZeroThresholdDetection(bool allow)
{
    mAllowZeroThreshold = allow;
    MarkChanged();
}

void ZNumberFormatter::SetSymmetricalZeroLevelThresholds(double threshold, bool)
{
    // The sign of the argument does not matter: 0.5 and -0.5 both give the interval from -0.5 to
    // 0.5.
    mZeroLower = -std::fabs(threshold);
    mZeroUpper = std::fabs(threshold);
    MarkChanged();
    SetNumericValue(mValue);
}

void ZNumberFormatter::SetZeroLevelLowerThreshold(double lower)
{
    mZeroLower = lower;
    MarkChanged();
    // The zero flag is worked out when the value is split into tokens, so the value must be taken
    // in again after a threshold changes.
    SetNumericValue(mValue);
}

void ZNumberFormatter::SetZeroLevelUpperThreshold(double upper)
{
    mZeroUpper = upper;
    MarkChanged();
    SetNumericValue(mValue);
}

void ZNumberFormatter::GetZeroLevelThresholds(double& lower, double& upper) const
{
    lower = mZeroLower;
    upper = mZeroUpper;
}

void ZNumberFormatter::SetAllowedRanges(double a, double b)
{
    // The two limits may come in either order; each is then held within kMaxAllowedRange on its
    // own side.
    mRangeLower = std::min(a, b);
    mRangeUpper = std::max(a, b);
    if (mRangeLower < -kMaxAllowedRange)
        mRangeLower = -kMaxAllowedRange;
    if (mRangeUpper > kMaxAllowedRange)
        mRangeUpper = kMaxAllowedRange;
    MarkChanged();
    SetNumericValue(mValue);
}

void ZNumberFormatter::SetAllowedRangeLower(double lower)
{
    // A lower limit that is not below the upper one is ignored, so the two cannot cross. Negative
    // infinity is stored as -kMaxAllowedRange.
    if (lower < mRangeUpper)
    {
        mRangeLower = lower < -std::numeric_limits<double>::max() ? -kMaxAllowedRange : lower;
        MarkChanged();
    }
    SetNumericValue(mValue);
}

void ZNumberFormatter::SetAllowedRangeUpper(double upper)
{
    // Mirrors the lower limit: ignored unless above it, and positive infinity is stored as
    // kMaxAllowedRange.
    if (upper > mRangeLower)
    {
        mRangeUpper = upper > std::numeric_limits<double>::max() ? kMaxAllowedRange : upper;
        MarkChanged();
    }
    SetNumericValue(mValue);
}

void ZNumberFormatter::GetAllowedRanges(double& lower, double& upper) const
{
    lower = mRangeLower;
    upper = mRangeUpper;
}

void ZNumberFormatter::SetAllowAutoTransitionToScientificNotation(bool allow)
{
    mAllowAutoScientific = allow;
    MarkChanged();
}

void ZNumberFormatter::SetScientificNotationExponentLowerTransitionThreshold(int exponent)
{
    // Inclusive: a decimal exponent equal to this one already switches to scientific notation.
    mLowerTransitionExponent = exponent;
    MarkChanged();
}

void ZNumberFormatter::SetScientificNotationExponentUpperTransitionThreshold(int exponent)
{
    mUpperTransitionExponent = exponent;
    MarkChanged();
}

void ZNumberFormatter::SetAccuracy(double accuracy)
{
    mAccuracy = accuracy;
    MarkChanged();
}

void ZNumberFormatter::SetDateTimeFormat(DateTimeFormat::Enum format)
{
    mDateTimeFormat = format;
    MarkChanged();
}

// ---------------------------------------------------------------------------------------------------------
// Value intake

void ZNumberFormatter::SetNumericValue(double value)
{
    // mValue keeps what the caller passed in; mDisplayValue is what gets printed. They differ only
    // when an out-of-range value is replaced by its limit below.
    mValue = value;
    mDisplayValue = value;
    mRangeState = InsideRange;
    double bound = 0.0;
    // A value equal to a limit is inside. NaN fails both comparisons and so also stays
    // InsideRange; the tokens flag it separately.
    if (value > mRangeUpper)
    {
        mRangeState = AboveRange;
        bound = mRangeUpper;
    }
    else if (value < mRangeLower)
    {
        mRangeState = BelowRange;
        bound = mRangeLower;
    }
    if (mRangeState != InsideRange && mRangeCheck && mOutOfRangeDisplay == 3)
        mDisplayValue = bound;
    // Must come after the display value is settled, because the tokens are made from mDisplayValue
    // and not from mValue.
    mTokens = TokenizeValueToDisplay(mZeroLower, mZeroUpper, 0.0, false);
}

ZNumberFormatter::NumberTokens ZNumberFormatter::TokenizeValueToDisplay(double lower, double upper, double x,
                                                                        bool useValue) const
{
    // x is used only when useValue is set; otherwise the stored display value is split.
    const double value = useValue ? x : mDisplayValue;
    NumberTokens tokens;
    if (ZDoubleHelper::IsNan(value))
    {
        tokens.notANumber = true;
        return tokens;
    }
    // Negative zero is not less than 0, so it carries no sign.
    tokens.negative = value < 0;
    double a = std::fabs(value);
    if (ZDoubleHelper::IsInfinite(value))
    {
        tokens.infinite = true;
        return tokens;
    }
    // Only a flag: mantissa and exponent are still worked out below, so the number prints normally
    // when zero threshold detection is off. Both ends of the interval count as zero.
    tokens.zero = lower <= value && value <= upper;

    int exponent = 0;
    if (a >= 1.0)
    {
        // Shifts the point until one digit stands before it: 1234 becomes 1.234 with exponent 3.
        // Magnitudes that would need exponent 308 are reported as infinite.
        while (a >= 10.0)
        {
            if (exponent + 1 >= 308)
            {
                tokens.mantissa = 1.0;
                tokens.exponent = 308;
                tokens.infinite = true;
                return tokens;
            }
            a /= 10.0;
            ++exponent;
        }
    }
    else
    {
        // A truncated value of 0 means a is still below 1. 0.05 is multiplied twice and ends as 5
        // with exponent -2. An exact 0 would never reach 1, so it leaves the loop at once, as does
        // a value still below 1 at exponent -307; both become a plain unsigned zero.
        while (a == 0.0 || static_cast<long long>(a) == 0)
        {
            if (a == 0.0 || exponent <= -307)
            {
                tokens.mantissa = 0.0;
                tokens.exponent = 0;
                tokens.zero = true;
                tokens.negative = false;
                return tokens;
            }
            a *= 10.0;
            --exponent;
        }
    }
    tokens.mantissa = a;
    tokens.exponent = exponent;
    return tokens;
}

// ---------------------------------------------------------------------------------------------------------
// Text

QString ZNumberFormatter::GetTextualRepresentation()
{
    // Rebuilds the text on each call and refills the cache; the cache is only consulted by the
    // overload that takes a value.
    mCachedText = ConvertToText(mTokens, mDisplayValue, mSuperscriptExponent, mExponentFormat);
    return mCachedText;
}

QString ZNumberFormatter::GetTextualRepresentation(double value)
{
    // The cached text is reused only if no setter marked it stale and the same value is asked for.
    // NaN is not equal to itself, so it is formatted anew each time.
    if (!mTextStale && value == mValue && !mCachedText.isEmpty())
        return mCachedText;
    SetNumericValue(value);
    mTextStale = false;
    return GetTextualRepresentation();
}

QString ZNumberFormatter::FormatString(double value)
{
    return GetTextualRepresentation(value);
}

QString ZNumberFormatter::GetTextualRepresentation(double value) const
{
    // A working copy judges the range by the value printed, not by whatever value this one holds.
    ZNumberFormatter work(*this);
    // The copy constructor read the flag from the current locale; the copy must use the digits
    // this formatter was set up with.
    work.mNativeDigits = mNativeDigits;
    work.SetNumericValue(value);
    // This overload does not use the formatter's own exponent style. It writes E notation, or
    // superscript powers of ten when the locale settings ask for those only.
    bool superscript = false;
    ScientificNotationExponentFormatMode format = ENotation;
    if (Locale().GetApplicationUsesX10ExponentialNotationOnly())
    {
        superscript = true;
        format = X10Notation;
    }
    return work.ConvertToText(work.mTokens, work.mDisplayValue, superscript, format);
}

QString ZNumberFormatter::ConvertToText(const NumberTokens& inTokens, double value, bool superscript,
                                        ScientificNotationExponentFormatMode exponentFormat) const
{
    // NaN and infinity leave first because their tokens hold no usable mantissa for the layouts
    // below. They also bypass range marks, accuracy and native digits, which ConstructString()
    // adds.
    if (inTokens.notANumber)
        return mNotANumber;
    if (inTokens.infinite)
        return inTokens.negative ? mNegativeInfinity : mPositiveInfinity;
    if (mOutputMode == LatitudeLongitudeMode)
        return ConvertLatitudeLongitude(value);
    if (mOutputMode == DateTimeMode || mOutputMode == DateTimeMillisecondsMode)
        return mDuration ? ConvertToDateTimeDelta(value) : ConvertToDateTime(value);

    // Works on a copy because the layouts change mantissa and exponent; the stored tokens must
    // stay unrounded for the next call.
    NumberTokens tokens = inTokens;
    FormatControls controls;
    controls.superscriptExponent = superscript;
    controls.exponentFormat = exponentFormat;
    controls.showAccuracy = mShowAccuracy;

    const int d = mScientificDigits;
    const int f = std::min(mFixedPrecision, 15);
    const int s = mSignificantFigures;
    const int e = mEngineeringDecimals;

    // Prints a plain zero as wide as the mode would show it, without sign or exponent. With 3
    // scientific digits this is one filler zero, the point and two more zeros: 0.00.
    if (tokens.zero && mAllowZeroThreshold)
    {
        tokens.negative = false;
        controls.fillerZeros = 1;
        controls.decimalPoint = !(mOutputMode == FixedDecimalsMode && f == 0);
        switch (mOutputMode)
        {
        case ScientificNotationMode:
            controls.leadingDecimalZeros = d - 1;
            break;
        case SignificantFiguresMode:
            controls.leadingDecimalZeros = s - 1;
            break;
        case EngineeringNotationMode:
            controls.leadingDecimalZeros = e;
            break;
        default:
            controls.leadingDecimalZeros = f;
            break;
        }
        return ConstructString(tokens, controls);
    }

    int mode = mOutputMode;
    // Any mode outside this range is laid out as fixed decimals. The test relies on the four
    // number modes lying between these two enumerators.
    if (mode < ScientificNotationMode || mode > EngineeringNotationMode)
        mode = FixedDecimalsMode;
    // mode keeps what was asked for and effective what is used, as the switch to scientific
    // notation still needs the digit count of the original mode. Engineering notation is left out
    // because it writes its own exponent.
    int effective = mode;
    if (mode != EngineeringNotationMode && mAllowAutoScientific &&
        (tokens.exponent <= mLowerTransitionExponent || tokens.exponent >= mUpperTransitionExponent))
        effective = ScientificNotationMode;

    switch (effective)
    {
    case ScientificNotationMode:
    {
        // Scientific digits and significant figures include the digit before the point, fixed
        // decimals do not. 12345678 in fixed mode with 2 decimals and in significant mode with 3
        // figures both give mantissa 1.23.
        int decimals = d - 1;
        if (mode == FixedDecimalsMode)
            decimals = f;
        else if (mode == SignificantFiguresMode)
            decimals = s - 1;
        LayOutScientific(tokens, controls, decimals);
        break;
    }
    case FixedDecimalsMode:
        LayOutFixed(tokens, controls, value, f);
        break;
    case SignificantFiguresMode:
        LayOutSignificant(tokens, controls, s);
        break;
    case EngineeringNotationMode:
        LayOutEngineering(tokens, controls, e);
        break;
    }
    return ConstructString(tokens, controls);
}

QString ZNumberFormatter::ConstructString(NumberTokens tokens, FormatControls controls) const
{
    // Tested before any digit is written, so sign, exponent and accuracy are dropped as well.
    if (mRangeCheck && mOutOfRangeDisplay == 1 && (mRangeState == AboveRange || mRangeState == BelowRange))
        return QStringLiteral("***");

    QString text;
    bool nonZeroDigit = false;
    double mantissa = tokens.mantissa;
    // Takes the leading digit and moves the next one up: 1.239 writes 1 and leaves 2.39. It
    // truncates, so rounding must be done before this point. The limits keep the character between
    // 0 and 9 if floating-point error pushes the mantissa slightly outside.
    auto writeDigit = [&]()
    {
        int digit = static_cast<int>(mantissa);
        digit = std::max(0, std::min(9, digit));
        text += QChar('0' + digit);
        if (digit != 0)
            nonZeroDigit = true;
        mantissa = (mantissa - digit) * 10.0;
    };

    for (int i = 0; i < controls.integerDigits; ++i)
        writeDigit();
    for (int i = 0; i < controls.fillerZeros; ++i)
        text += QLatin1Char('0');
    // No point without digits after it: 123 at 3 significant figures asks for a point but has no
    // decimals, and prints 123.
    if (controls.decimalPoint && (controls.leadingDecimalZeros > 0 || controls.decimalDigits > 0))
        text += mDecimalPoint;
    for (int i = 0; i < controls.leadingDecimalZeros; ++i)
        text += QLatin1Char('0');
    for (int i = 0; i < controls.decimalDigits; ++i)
        writeDigit();

    // The sign depends on the digits actually written, so -0.001 at 2 decimals prints 0.00 and not
    // -0.00.
    if (tokens.negative && nonZeroDigit)
        text = WithNegativeSign(text);
    // Added after the sign, so that brackets or a trailing minus enclose the mantissa only and not
    // the power of ten.
    if (controls.showExponent)
        text = WithExponent(text, tokens.exponent, controls);

    if (mRangeCheck && mOutOfRangeDisplay == 2)
    {
        if (mRangeState == BelowRange)
            text += QStringLiteral(" <");
        else if (mRangeState == AboveRange)
            text += QStringLiteral(" >");
    }

    if (controls.showAccuracy)
    {
        // A separate formatter writes the accuracy with 2 significant figures. Its own accuracy
        // display must stay off, or this method would call itself without end.
        ZNumberFormatter accuracy(mAccuracy, SignificantFiguresMode, 2);
        accuracy.mShowAccuracy = false;
        text += QLatin1Char(' ') + QString(QCharHelper::UNICODE_PLUS_MINUS_SIGN) + QLatin1Char(' ') +
                accuracy.GetTextualRepresentation();
    }

    // Done last so that the exponent and accuracy texts are converted too. Superscript digits are
    // not affected, since only 0 to 9 and the point are replaced.
    if (mNativeDigits)
        SubstituteNativeDigits(text);
    return text;
}

// With a minus as sign, formats 0 to 4 turn 5 into (5), -5, - 5, 5- and 5 -. Any other format
// number returns the text without a sign.
QString ZNumberFormatter::WithNegativeSign(const QString& text) const
{
    switch (mNegativeFormat)
    {
    case 0:
        return QLatin1Char('(') + text + QLatin1Char(')');
    case 1:
        return mNegativeSign + text;
    case 2:
        return mNegativeSign + QLatin1Char(' ') + text;
    case 3:
        return text + mNegativeSign;
    case 4:
        return text + QLatin1Char(' ') + mNegativeSign;
    default:
        return text;
    }
}

QString ZNumberFormatter::WithExponent(const QString& text, int exponent,
                                       const FormatControls& controls) const
{
    QString exponentText;
    if (controls.superscriptExponent)
    {
        exponentText = ConvertToSuperscript(exponent);
    }
    else
    {
        // Exponents here have at most three digits, so this formatter stays below its own
        // scientific threshold and does not come back to this method.
        ZNumberFormatter plain(exponent, FixedDecimalsMode, 0);
        exponentText = plain.GetTextualRepresentation();
    }
    // A raised exponent needs no caret; a plain one does.
    const QString caret = controls.superscriptExponent ? QString() : mExponentionSign;
    const bool european = Locale().GetApplicationUsesEuropeanNumerals();
    switch (controls.exponentFormat)
    {
    case X10Notation:
    case Star10Notation:
    {
        // Both parts are filled in by one arg() call, so the inserted texts are not searched for
        // place markers again.
        const QString& format =
            controls.exponentFormat == X10Notation ? mScientificX10ToTheFormat : mScientificStar10ToTheFormat;
        // Right-to-left text reads the caret after the exponent.
        return european ? format.arg(text, caret + exponentText) : format.arg(text, exponentText + caret);
    }
    case ENotation:
        // Only a positive exponent gets an explicit plus; a negative one already carries its sign
        // and zero has none.
        if (exponent > 0)
            exponentText = mPositiveSign + exponentText;
        return mScientificENotationFormat.arg(text, exponentText);
    default:
        return text;
    }
}

QString ZNumberFormatter::ConvertToSuperscript(int exponent) const
{
    // Indexed by digit value, so the table must hold the raised digits 0 to 9 at positions 0 to 9.
    const QString& digits = QCharHelper::UNICODE_SUPERSCRIPT_LETTERS;
    if (exponent == 0)
        return QString(digits.at(0));
    // Widened before taking the absolute value, because the smallest int has no positive
    // counterpart in int. -12 gives a raised minus followed by raised 1 and 2.
    const QString plain = QString::number(std::llabs(static_cast<long long>(exponent)));
    QString text;
    if (exponent < 0)
        text += mSuperscriptMinus;
    for (QChar c : plain)
        text += digits.at(c.digitValue());
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Date-time, duration, latitude/longitude

QString ZNumberFormatter::ConvertToDateTime(double value) const
{
    // Written as a negated comparison so that NaN is rejected too; converting a value outside the
    // 64-bit range to an integer is undefined.
    if (!(std::fabs(value) < kMaxInt64Double))
        return QString();
    const qint64 seconds = static_cast<qint64>(value); // truncates towards zero
    const int index = mDateTimeFormat;
    // Guards against a format number without a pattern, which includes the time before the
    // patterns have been built.
    if (index < 0 || index >= sDateTimeFormatStrings.size())
        return QString();
    return ZDateTime::FromSecsSinceEpoch(seconds).ToString(sDateTimeFormatStrings.at(index));
}

QString ZNumberFormatter::ConvertToDateTimeDelta(double value) const
{
    if (!(std::fabs(value) < kMaxInt64Double))
        return QString();
    // Rounds the magnitude to the nearest whole unit, halves upwards; the sign is written
    // separately.
    qint64 n = static_cast<qint64>(std::floor(std::fabs(value) + 0.5));
    if (mOutputMode == DateTimeMillisecondsMode)
        n /= 1000;
    QString text;
    if (value < 0)
        text += mNegativeSign;
    // Days appear only from 24 hours on, and remaining seconds are dropped: 90061 seconds give 1d
    // 01:01.
    if (n >= 86400)
        text += QStringLiteral("%1d ").arg(n / 86400);
    text += QStringLiteral("%1:%2").arg(TwoDigits((n % 86400) / 3600), TwoDigits((n % 3600) / 60));
    return text;
}

QString ZNumberFormatter::ConvertLatitudeLongitude(double value) const
{
    QString positive = mPositiveSign;
    QString negative = mNegativeSign;
    // The upper range limit decides the kind of coordinate: up to 90 means latitude with N and S,
    // up to 180 longitude with E and W. With a wider range the plain signs are used, so callers
    // have to set the range to get letters.
    if (mRangeUpper <= 90.0)
    {
        positive = QStringLiteral("N");
        negative = QStringLiteral("S");
    }
    else if (mRangeUpper <= 180.0)
    {
        positive = QStringLiteral("E");
        negative = QStringLiteral("W");
    }
    const double a = std::fabs(value);
    if (!(a < kMaxInt64Double))
        return QString();
    const qint64 whole = static_cast<qint64>(a);

    // Minutes use this formatter's fixed precision: 12.5 with 2 decimals and an upper range of 90
    // gives N, 12, the degree sign and 30.00.
    ZNumberFormatter minutesFormatter;
    minutesFormatter.SetNumericOutputFormatMode(FixedDecimalsMode);
    minutesFormatter.SetFixedPrecision(std::max(0, std::min(15, mFixedPrecision)));
    // Otherwise a tiny fraction such as 0.00005 minutes would be printed with an exponent.
    minutesFormatter.SetAllowAutoTransitionToScientificNotation(false);
    const double minutes = (a - static_cast<double>(whole)) * 60.0;

    QString text = (value >= 0 ? positive : negative) + QLatin1Char(' ') + QString::number(whole) +
                   QCharHelper::UNICODE_DEGREE_SIGN;
    if (minutes < 10.0)
        text += QLatin1Char('0');
    text += minutesFormatter.GetTextualRepresentation(minutes);
    // The minutes come from a formatter that does its own conversion; this call is needed for the
    // degrees.
    if (mNativeDigits)
        SubstituteNativeDigits(text);
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Class-wide locale texts

void ZNumberFormatter::UpdateCurrentLocaleSettings()
{
    // Formatters on worker threads read these texts without a lock; they may only change on the GUI thread.
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no GUI thread to compare with, and the update goes
    // ahead.
    if (app != nullptr && QThread::currentThread() != app->thread())
    {
        qWarning("ZNumberFormatter::UpdateCurrentLocaleSettings ignored off the GUI thread");
        return;
    }
    mSuperscriptMinus = QString(QCharHelper::UNICODE_SUPERSCRIPT_MINUS);
    mSuperscriptPlus = QString(QCharHelper::UNICODE_SUPERSCRIPT_PLUS);
    UpdateCurrentDecimalPoint();
    UpdateDateTimeFormatsAndSeparators();
    UpdateCurrentGroupingFormatAndSeparator();
}

void ZNumberFormatter::UpdateCurrentDecimalPoint()
{
    mDecimalPoint = Locale().GetApplicationDecimalPoint();
}

void ZNumberFormatter::UpdateDateTimeFormatsAndSeparators()
{
    // The separators have to be stored before the patterns are built, because the pattern builders
    // read them from these members.
    mHoursMinutesSeperator = Locale().GetApplicationHoursMinutesSeparator();
    mMinutesSecondsSeperator = Locale().GetApplicationMinutesSecondsSeparator();
    mDateSeparator = Locale().GetApplicationNumericDateSeparator();

    const QString dateTime = ConstructDateTimeLocaleDefaultFormatString();
    // The date comes first in the pattern, so its first blank separates it from the time. The date
    // separator must therefore hold no blank.
    const int blank = dateTime.indexOf(QLatin1Char(' '));
    const QString time = blank < 0 ? dateTime : dateTime.mid(blank + 1);
    const QString date = blank < 0 ? dateTime : dateTime.left(blank);

    QStringList formats;
    // The order must match the values of DateTimeFormat, which ConvertToDateTime() uses as the
    // index. The first entry is an empty pattern.
    formats << QString() << dateTime << QStringLiteral("yyyy") << QStringLiteral("MMM")
            << QStringLiteral("ddd") << time << QStringLiteral("MMM yyyy") << (QStringLiteral("ddd ") + date)
            << ConstructDateLocaleDefaultFormatString();
    sDateTimeFormatStrings = formats;
}

void ZNumberFormatter::UpdateCurrentGroupingFormatAndSeparator()
{
    mGroupingFormat = QStringLiteral("3;0");
    mGroupingSeparator = Locale().GetApplicationNumericSeperator();
}

// Replaces the texts that ConvertToText() returns unchanged for infinite values and NaN; cached
// texts are not touched.
void ZNumberFormatter::SetNonNumericResultStrings(const QString& positiveInfinity,
                                                  const QString& negativeInfinity, const QString& notANumber)
{
    mPositiveInfinity = positiveInfinity;
    mNegativeInfinity = negativeInfinity;
    mNotANumber = notANumber;
}

namespace
{
// The date in the language's component order, or an empty text when the order is not three known parts.
QString BuildLocaleDatePattern(const QString& separator)
{
    // Expects three parts joined by underscores. With / as separator, m_dd_yyyy becomes M/dd/yyyy.
    const QStringList parts = Locale().GetApplicationDateComponentOrder().split(QLatin1Char('_'));
    if (parts.size() != 3)
        return QString();
    QString result;
    for (int i = 0; i < parts.size(); ++i)
    {
        const QString& part = parts.at(i);
        if (i > 0)
            result += separator;
        // The case is set for each part because Qt reads M as month and m as minutes. An empty
        // part gives a null character, matches no branch and rejects the whole order.
        const QChar first = part.isEmpty() ? QChar() : part.at(0).toLower();
        const int length = part.size();
        if (first == QLatin1Char('m') && length <= 2)
            result += QString(length, QLatin1Char('M'));
        else if (first == QLatin1Char('d') && length <= 2)
            result += QString(length, QLatin1Char('d'));
        else if (first == QLatin1Char('y') && (length == 2 || length == 4))
            result += QString(length, QLatin1Char('y'));
        else
            return QString();
    }
    return result;
}
} // namespace

QString ZNumberFormatter::ConstructDateTimeLocaleDefaultFormatString()
{
    // Falls back to a fixed pattern when the locale's date order cannot be read. The exclamation
    // marks are not pattern letters, so they show up in the printed date.
    const QString date = BuildLocaleDatePattern(mDateSeparator);
    if (date.isEmpty())
        return QStringLiteral("!MM/dd/yy hh:mm:ss a!");
    // The leading blank is the one at which UpdateDateTimeFormatsAndSeparators() splits the
    // pattern. The 12-hour form needs the a, which prints the am/pm mark.
    const QString time = Locale().GetApplication24HourClock() ? QStringLiteral(" HH%1mm%2ss")
                                                              : QStringLiteral(" hh%1mm%2ss a");
    return date + time.arg(mHoursMinutesSeperator, mMinutesSecondsSeperator);
}

QString ZNumberFormatter::ConstructDateLocaleDefaultFormatString()
{
    const QString date = BuildLocaleDatePattern(mDateSeparator);
    return date.isEmpty() ? QStringLiteral("!MM/dd/yy") : date;
}

// ---------------------------------------------------------------------------------------------------------
// Parsing

double ZNumberFormatter::StringToNumber(const QString& text, bool* invalid, int* decimals, int* exponent,
                                        bool* hasExponent, int* mantissaDigits,
                                        ScientificNotationExponentFormatMode* notation)
{
    return StringToNumber(text, mDecimalPoint, invalid, decimals, exponent, hasExponent, mantissaDigits,
                          notation);
}

// Reads the text token by token: digits go to the whole part, the fraction or the exponent,
// depending on whether a decimal point or an exponent mark came before. 1.5x10^3 collects 1, 5 and
// exponent 3 and returns 1500. Invalid text stops the loop, yet the number read so far is still
// returned, so callers have to check invalid. An empty text gives 0 and is not flagged. Output
// pointers may be null.
double ZNumberFormatter::StringToNumber(const QString& input, const QString& decimalPoint, bool* invalid,
                                        int* decimals, int* exponent, bool* hasExponent, int* mantissaDigits,
                                        ScientificNotationExponentFormatMode* notation)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString text = input;
    // Blanks are dropped everywhere, so numbers with spaces round the sign or the power of ten can
    // be read.
    text.remove(whiteSpace);

    bool isInvalid = false;
    ScientificNotationExponentFormatMode form = NoExponentNotation;
    bool exponentGiven = false;
    bool negativeMantissa = false;
    bool negativeExponent = false;
    bool inExponent = false;
    bool inFraction = false;
    bool exponentDigit = false;
    int exponentSigns = 0;
    int exponentValue = 0;
    int digitCount = 0;
    // Digits are collected and converted once at the end, so "0.3" reads as the nearest double.
    QByteArray wholeDigits;
    QByteArray fractionDigits;

    int pos = 0;
    const int length = text.size();
    while (pos < length)
    {
        const QStringRef rest = text.midRef(pos);
        // An empty token would match everywhere without moving pos, and the loop would never end;
        // hence the test.
        auto startsWith = [&rest](const QString& token)
        { return !token.isEmpty() && rest.startsWith(token, Qt::CaseInsensitive); };

        if (startsWith(mPositiveSign))
        {
            pos += mPositiveSign.size();
            continue;
        }
        if (startsWith(mSuperscriptPlus))
        {
            pos += mSuperscriptPlus.size();
            continue;
        }
        // A minus counts wherever it stands in its part, so trailing signs as written by negative
        // formats 3 and 4 are understood. After an exponent mark it belongs to the exponent.
        if (startsWith(mNegativeSign) || startsWith(mSuperscriptMinus))
        {
            (inExponent ? negativeExponent : negativeMantissa) = true;
            pos += startsWith(mNegativeSign) ? mNegativeSign.size() : mSuperscriptMinus.size();
            continue;
        }
        if (startsWith(decimalPoint))
        {
            inFraction = true;
            pos += decimalPoint.size();
            continue;
        }
        const bool xSign = startsWith(mMultiplicationXSign);
        const bool starSign = !xSign && startsWith(mMultiplicationStarSign);
        if (!xSign && !starSign)
        {
            if (startsWith(mScientificExponentSign))
            {
                form = ENotation;
                if (++exponentSigns > 1)
                    break;
                exponentGiven = true;
                inExponent = true;
                pos += mScientificExponentSign.size();
                continue;
            }
            if (startsWith(mExponentionSign))
            {
                pos += mExponentionSign.size();
                continue;
            }
            // digitValue() knows the decimal digits of other scripts, so native numerals are read
            // without converting the text first.
            const int digit = text.at(pos).digitValue();
            if (digit >= 0 && digit <= 9)
            {
                if (inExponent)
                {
                    // Anything past 308 is limited later; stop growing before int overflow.
                    if (exponentValue < 100000)
                        exponentValue = exponentValue * 10 + digit;
                    // Remembered apart from the value, because an exponent of 0 is valid while a
                    // missing one is not.
                    exponentDigit = true;
                }
                else
                {
                    (inFraction ? fractionDigits : wholeDigits).append(char('0' + digit));
                    ++digitCount;
                }
                ++pos;
                continue;
            }
            isInvalid = true;
            break;
        }

        form = xSign ? X10Notation : Star10Notation;
        const int signLength = xSign ? mMultiplicationXSign.size() : mMultiplicationStarSign.size();
        // The multiplication sign must be followed by 10 and at least one more character for the
        // exponent; the length test also keeps the two at() calls inside the text.
        if (length - pos < signLength + 3 || text.at(pos + signLength) != QLatin1Char('1') ||
            text.at(pos + signLength + 1) != QLatin1Char('0'))
        {
            isInvalid = true;
            break;
        }
        pos += signLength + 2;
        exponentGiven = true;
        inExponent = true;
    }

    // Lets a text such as .5 through as 0.5, and gives 0 when no digit was found.
    QByteArray number = wholeDigits.isEmpty() ? QByteArray("0") : wholeDigits;
    if (!fractionDigits.isEmpty())
        number += '.' + fractionDigits;
    // QByteArray converts with a point as decimal separator in any locale, so the parts are joined
    // with one whatever decimalPoint is.
    double mantissa = number.toDouble();
    if (negativeMantissa)
        mantissa = -mantissa;
    if (exponentGiven && !exponentDigit)
        isInvalid = true;
    int power = 0;
    if (exponentValue != 0)
    {
        power = std::min(exponentValue, 308);
        if (negativeExponent)
            power = -power;
        // Division keeps negative powers exact where the decimal value is representable.
        mantissa = power < 0 ? mantissa / PowerOfTen(-power) : mantissa * PowerOfTen(power);
    }

    if (invalid != nullptr)
        *invalid = isInvalid;
    // Counts the decimals as typed, trailing zeros included: 1.50 gives 2. Exponent digits are not
    // counted.
    if (decimals != nullptr)
        *decimals = fractionDigits.size();
    // Reports the signed power after limiting, so 1E400 gives 308.
    if (exponent != nullptr)
        *exponent = power;
    if (hasExponent != nullptr)
        *hasExponent = exponentGiven;
    // Filled only for texts with an exponent; plain numbers report 0.
    if (mantissaDigits != nullptr)
        *mantissaDigits = exponentGiven ? digitCount : 0;
    if (notation != nullptr)
        *notation = form;
    return mantissa;
}

// ---------------------------------------------------------------------------------------------------------
// Integers and native digits

QString ZNumberFormatter::IntegerToString(int value, bool signFirst, bool showPlus)
{
    // With native numerals a plus always follows the digits, and a minus does so unless signFirst
    // is set. European numerals put the sign in front, and signFirst makes no difference.
    const bool european = Locale().GetApplicationUsesEuropeanNumerals();
    const bool nativeDigits = !european;
    QString text;
    if (value > 0)
    {
        text = QString::number(value);
        if (showPlus)
            text = european ? mPositiveSign + text : text + mPositiveSign;
    }
    else if (value == 0)
    {
        text = QStringLiteral("0");
    }
    else
    {
        // Widened before negation, because negating the smallest int would overflow.
        const QString digits = QString::number(-static_cast<qint64>(value));
        if (signFirst && !european)
        {
            text = mNegativeSign + digits;
        }
        else if (nativeDigits)
        {
            text = digits + mNegativeSign;
        }
        else
        {
            text = mNegativeSign + digits;
            // In a right-to-left layout the minus could be drawn on the wrong side of European
            // digits; the leading marker keeps the text running left to right.
            if (Locale().GetApplicationUsesRightToLeftLayout() &&
                QStringHelper::StringContainsEnglishDigits(text))
                text = QString(QStringHelper::mLeftToRightMarker) + text;
        }
    }
    if (nativeDigits)
        SubstituteNativeDigits(text);
    return text;
}

void ZNumberFormatter::SubstituteNativeDigits(QString& text)
{
    // The point is replaced throughout the text, so this must only be given numbers and not
    // sentences. There is no check of the numeral setting here; callers decide whether conversion
    // is wanted.
    text.replace(QLatin1Char('.'), Locale().GetApplicationDecimalPoint());
    const QString numerals = Locale().GetApplicationNonEuropeanNumerals();
    for (QChar& c : text)
    {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
        {
            const int k = u - '0';
            // The numerals text must hold the digits 0 to 9 in order, one character each; a digit
            // beyond its end becomes a null character.
            c = k < numerals.size() ? numerals.at(k) : QChar(0);
        }
    }
}

void ZNumberFormatter::CheckSubstituteNativeDigits(QString& text)
{
    if (!Locale().GetApplicationUsesEuropeanNumerals())
        SubstituteNativeDigits(text);
}

// Returns true only if the text changed, and then *out is a new null-terminated array that the
// caller must release with delete[]. If nothing changed it returns false with *out set to null; if
// either argument is null it returns false without writing.
bool ZNumberFormatter::SubstituteNativeDigits(const char* in, char** out)
{
    if (in == nullptr || out == nullptr)
        return false;
    *out = nullptr;
    // UTF-8 both ways, the file-system encoding here, so that text outside Latin-1 survives.
    const QString original = QString::fromUtf8(in);
    QString converted = original;
    SubstituteNativeDigits(converted);
    if (converted == original)
        return false;
    const QByteArray bytes = converted.toUtf8();
    // One byte more than the text for the terminator. The size comes from the converted bytes, as
    // native digits can take several bytes each in UTF-8.
    char* copy = new char[bytes.size() + 1];
    std::memcpy(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
    copy[bytes.size()] = '\0';
    *out = copy;
    return true;
}

// Returns true as soon as a character is neither a digit of the active numerals nor the decimal
// point. Signs, blanks and letters count too, so -5 gives true; an empty text gives false.
bool ZNumberFormatter::ContainsNonNativeDigits(const char* input)
{
    if (input == nullptr)
        return false;
    const QString text = QString::fromUtf8(input);
    QString digits = QStringLiteral("0123456789");
    QString point = QStringLiteral(".");
    if (!Locale().GetApplicationUsesEuropeanNumerals())
    {
        digits = Locale().GetApplicationNonEuropeanNumerals();
        const QString localePoint = Locale().GetApplicationDecimalPoint();
        // The test below compares single characters, so a locale decimal point of any other length
        // is left out and no point is accepted.
        point = localePoint.size() == 1 ? localePoint : QString();
    }
    for (QChar c : text)
    {
        if (!digits.contains(c) && (point.isEmpty() || c != point.at(0)))
            return true;
    }
    return false;
}
