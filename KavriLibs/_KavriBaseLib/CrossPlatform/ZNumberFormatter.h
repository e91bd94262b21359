/*
 * Holds one number together with its display settings and declares the ways to turn it into text
 * and to read text back. Formatting is split in two: TokenizeValueToDisplay reduces a value to
 * NumberTokens, and ConstructString builds the text from those tokens and a FormatControls.
 * Settings, value and cached text belong to each object, while signs, separators and date formats
 * are statics shared by all formatters. Those statics depend on the language, so they have to be
 * refreshed when a language is loaded, before texts in that language are asked for.
 */
#pragma once

#include <QString>
#include <QStringList>

// Index into ZNumberFormatter::sDateTimeFormatStrings.
struct DateTimeFormat
{
    // The values are list positions, so an entry inserted in the middle moves the later ones and
    // the string list must be changed with it. Count is the number of formats, not a format: the
    // last valid index is 8.
    enum Enum
    {
        None = 0, // prints nothing
        LocaleDateTime = 1,
        Year = 2,
        MonthShort = 3,
        DayOfWeekShort = 4,
        Time = 5,
        MonthYear = 6,
        DayOfWeekDate = 7,
        LocaleDate = 8,
        Count = 9
    };
};

class DomUtils;

// One number's display settings and its text in the current language. A plain value type.
class ZNumberFormatter
{
public:
    // There is no value for "unset"; a zeroed mode means scientific notation.
    enum NumericOutputFormatMode
    {
        ScientificNotationMode = 0,
        FixedDecimalsMode = 1,
        SignificantFiguresMode = 2,
        EngineeringNotationMode = 3,
        DateTimeMode = 4,
        LatitudeLongitudeMode = 5,
        DateTimeMillisecondsMode = 6
    };

    enum ScientificNotationExponentFormatMode
    {
        ENotation = 0,
        Star10Notation = 1,
        X10Notation = 2,
        NoExponentNotation = 3 // only reported by parsing
    };

    // The value 1 has no name here, and GetRangeState returns a plain int, so compare its result
    // with these names.
    enum RangeState
    {
        InsideRange = 0,
        AboveRange = 2,
        BelowRange = 3
    };

    // The flags are stored apart from the mantissa: a default token has mantissa 0.0 and still
    // zero == false, so code that fills a token by hand must set the flag itself.
    struct NumberTokens
    {
        double mantissa = 0.0;
        int exponent = 0;
        bool negative = false;
        bool zero = false;
        bool infinite = false;
        bool notANumber = false;
    };

    // The defaults ask for no digits, no decimal point and no exponent. The exponent format is
    // already X10Notation, but showExponent is a separate switch, so choosing a format does not
    // turn the exponent on.
    struct FormatControls
    {
        bool superscriptExponent = false;
        int integerDigits = 0;
        bool decimalPoint = false;
        int decimalDigits = 0;
        int fillerZeros = 0;
        int leadingDecimalZeros = 0;
        bool showExponent = false;
        bool showAccuracy = false;
        ScientificNotationExponentFormatMode exponentFormat = X10Notation;
    };

    // A tenth of the largest finite double (about 1.8e308), which leaves one factor of ten before
    // a value at this limit overflows to infinity.
    static constexpr double kMaxAllowedRange = 1.7976931348623158e307;

    ZNumberFormatter();
    // Explicit, so a bare double never becomes a formatter with default settings unnoticed;
    // comparing a formatter with 2.5, for example, does not compile.
    explicit ZNumberFormatter(double value);
    ZNumberFormatter(double value, NumericOutputFormatMode mode, int digits);
    // Copying is written by hand here and in the assignment, so a new field is not carried over
    // automatically: it has to be added to the copying code, and to operator!= if it should count
    // in comparisons.
    ZNumberFormatter(const ZNumberFormatter& other);
    ZNumberFormatter& operator=(const ZNumberFormatter& other);
    bool operator!=(const ZNumberFormatter& other) const;
    bool operator==(const ZNumberFormatter& other) const { return !(*this != other); }

    void Initialize();
    void InitializeDefaultNumericSettings();

    void SetNumericOutputFormatMode(NumericOutputFormatMode mode);
    NumericOutputFormatMode GetNumericOutputFormatMode() const { return mOutputMode; }

    // Significant figures, fixed decimals, scientific digits and engineering decimals are four
    // separate fields, each with its own getter. The display digits count further down has no
    // field of its own.
    bool SetSignificantFigures(int figures);
    int GetSignificantFigures() const { return mSignificantFigures; }
    bool SetFixedPrecision(int decimals);
    int GetFixedPrecision() const { return mFixedPrecision; }
    bool SetScientificNotationDigitsCount(int digits);
    int GetScientificNotationDigitsCount() const { return mScientificDigits; }
    bool SetEngineeringNotationDecimals(int decimals);
    int GetEngineeringNotationDecimals() const { return mEngineeringDecimals; }
    bool SetDisplayDigitsCount(int digits);
    int GetDisplayDigitsCount() const;
    void SetDefaultPrecision();

    void SetAllowZeroThresholdDetection(bool allow);
    bool GetAllowZeroThresholdDetection() const { return mAllowZeroThreshold; }
    void SetSymmetricalZeroLevelThresholds(double threshold, bool unused = true);
    void SetZeroLevelLowerThreshold(double lower);
    void SetZeroLevelUpperThreshold(double upper);
    void GetZeroLevelThresholds(double& lower, double& upper) const;

    void SetAllowedRanges(double a, double b);
    void SetAllowedRangeLower(double lower);
    void SetAllowedRangeUpper(double upper);
    void GetAllowedRanges(double& lower, double& upper) const;

    void SetAllowAutoTransitionToScientificNotation(bool allow);
    bool GetAllowAutoTransitionToScientificNotation() const { return mAllowAutoScientific; }
    void SetScientificNotationExponentLowerTransitionThreshold(int exponent);
    void SetScientificNotationExponentUpperTransitionThreshold(int exponent);
    int GetLowerScientificTransitionThresholdExponent() const { return mLowerTransitionExponent; }
    int GetUpperScientificTransitionThresholdExponent() const { return mUpperTransitionExponent; }

    void SetAccuracy(double accuracy);
    double GetAccuracy() const { return mAccuracy; }
    void SetDateTimeFormat(DateTimeFormat::Enum format);
    DateTimeFormat::Enum GetDateTimeFormat() const { return mDateTimeFormat; }

    void SetNumericValue(double value);
    double GetNumericValue() const { return mValue; }
    int GetRangeState() const { return mRangeState; }
    const NumberTokens& GetNumberTokens() const { return mTokens; }
    bool IsChanged() const { return mChanged; }

    // Not const, so a const formatter can only use the const overload that takes a value. That
    // overload cannot update the cached text, the range state or the tokens, because none of these
    // fields is mutable. On a non-const object, a call with a value picks the non-const overload.
    QString GetTextualRepresentation();
    QString GetTextualRepresentation(double value);
    QString GetTextualRepresentation(double value) const;
    QString FormatString(double value);

    NumberTokens TokenizeValueToDisplay(double lower, double upper, double value, bool useValue) const;
    // Both arguments are copies, so adjusting them while the text is built does not reach mTokens
    // or the caller.
    QString ConstructString(NumberTokens tokens, FormatControls controls) const;
    QString ConvertToSuperscript(int exponent) const;

    QString ConvertToDateTime(double value) const;
    QString ConvertToDateTimeDelta(double value) const;
    QString ConvertLatitudeLongitude(double value) const;

    // Refreshes the locale-derived class-wide texts. Call on the GUI thread when a language is loaded;
    // formatters never refresh them on their own, so worker threads only ever read them.
    static void UpdateCurrentLocaleSettings();
    // The class declares no lock for the shared texts, so a refresh must not overlap with
    // formatting on another thread: reading a QString while it is being assigned is a data race.
    static void UpdateCurrentDecimalPoint();
    static void UpdateDateTimeFormatsAndSeparators();
    static void UpdateCurrentGroupingFormatAndSeparator();
    static void SetNonNumericResultStrings(const QString& positiveInfinity, const QString& negativeInfinity,
                                           const QString& notANumber);
    // Returned by value, so a text already fetched stays valid when the language changes later.
    static QString GetDecimalPoint() { return mDecimalPoint; }
    static QString GetNegativeSign() { return mNegativeSign; }
    static QString GetExponentiationSign() { return mExponentionSign; }

    static QString ConstructDateTimeLocaleDefaultFormatString();
    static QString ConstructDateLocaleDefaultFormatString();

    // Parsing is static and therefore sees no formatter's mode or digit settings, only its
    // arguments and the class-wide texts.
    static double StringToNumber(const QString& text, bool* invalid, int* decimals, int* exponent,
                                 bool* hasExponent, int* mantissaDigits,
                                 ScientificNotationExponentFormatMode* notation);
    static double StringToNumber(const QString& text, const QString& decimalPoint, bool* invalid,
                                 int* decimals, int* exponent, bool* hasExponent, int* mantissaDigits,
                                 ScientificNotationExponentFormatMode* notation);

    // Static too, so a formatter's mNegativeFormat has no influence here.
    static QString IntegerToString(int value, bool signFirst, bool showPlus);

    static void SubstituteNativeDigits(QString& text);
    static void CheckSubstituteNativeDigits(QString& text);
    // *out gets a new UTF-8 copy (release with delete[]) only when something changed.
    static bool SubstituteNativeDigits(const char* in, char** out);
    static bool ContainsNonNativeDigits(const char* text);

    // Settings without setters, written directly by their users.
    bool mSuperscriptExponent;
    // A direct write to one of these public fields runs no other code, so the write itself sets
    // neither mChanged nor mTextStale.
    ScientificNotationExponentFormatMode mExponentFormat;
    // A plain int, so a value outside 0 to 4 is accepted and selects the case without a sign.
    int mNegativeFormat; // 0 parentheses, 1 "-x", 2 "- x", 3 "x-", 4 "x -", else no sign
    bool mShowAccuracy;
    bool mDuration;
    bool mRangeCheck;
    int mOutOfRangeDisplay; // 1 "***", 2 " >"/" <" appended, 3 the violated bound

    // Class-wide texts of the current language.
    static QString mPositiveSign;
    // The signs are strings, not characters, so code that measures or cuts a text must use their
    // length instead of assuming 1.
    static QString mNegativeSign;
    static QString mMultiplicationStarSign;
    static QString mMultiplicationXSign;
    static QString mExponentionSign;
    static QString mScientificExponentSign;
    static QString mPositiveInfinity;
    static QString mNegativeInfinity;
    static QString mNotANumber;
    static QString mScientificX10ToTheFormat;
    static QString mScientificStar10ToTheFormat;
    static QString mScientificENotationFormat;
    static QString mSuperscriptMinus;
    static QString mSuperscriptPlus;
    static QString mDecimalPoint;
    static QString mHoursMinutesSeperator;
    static QString mMinutesSecondsSeperator;
    static QString mDateSeparator;
    static QString mGroupingFormat;
    static QString mGroupingSeparator;
    static QStringList sDateTimeFormatStrings;

private:
    // Gives DomUtils access to the private fields, so renaming or retyping one of them can affect
    // that class as well.
    friend class DomUtils;

    // The steps of ConstructString after the digits.
    QString WithNegativeSign(const QString& text) const;
    QString WithExponent(const QString& text, int exponent, const FormatControls& controls) const;
    QString ConvertToText(const NumberTokens& tokens, double value, bool superscript,
                          ScientificNotationExponentFormatMode exponentFormat) const;
    bool StoreLimited(int& target, int value, int lower);
    void MarkChanged();
    void CopySettings(const ZNumberFormatter& other);

    NumberTokens mTokens;
    // From here on the numeric, bool and enum fields have no initial value in the class, unlike
    // those of NumberTokens. Each constructor has to see that they are set before anything reads
    // them.
    double mValue;

    bool mChanged;
    bool mTextStale;
    NumericOutputFormatMode mOutputMode;
    int mSignificantFigures;
    int mFixedPrecision;
    int mScientificDigits;
    int mEngineeringDecimals;
    bool mAllowAutoScientific;
    int mLowerTransitionExponent;
    int mUpperTransitionExponent;
    DateTimeFormat::Enum mDateTimeFormat;

    bool mAllowZeroThreshold;
    double mZeroLower;
    double mZeroUpper;
    double mRangeLower;
    double mRangeUpper;
    double mAccuracy;

    int mRangeState;
    bool mNativeDigits;
    QString mCachedText;
    double mDisplayValue;
};
