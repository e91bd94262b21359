/*
 * Checks how ZNumberFormatter turns numbers into text and text back into numbers, across output
 * modes, languages and digit sets. The fixture writes small string tables, points ZModuleInstance
 * at them and selects a language through the shared ZLocaleSettings instance; the formatter's
 * static texts are then refreshed from it. Tests change those statics freely, because a snapshot
 * taken with each fixture is written back in TearDown. Many tests are tables of inputs and
 * expected texts, while others follow the cached text, the changed flag and the difference between
 * the const and non-const forms.
 */
#include "StringTableFiles.h"
#include "TempFolderFixture.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"
#include "ZNumberFormatter.h"
#include "ZResourceManager.h"

#include <QDir>
#include <QThread>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{
using KavriTest::LanguageHeader;
using KavriTest::WriteStringTable;
using NF = ZNumberFormatter;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Everything class-wide that a test may change, put back afterwards.
struct ClassTexts
{
    // These initialisers copy the statics at the moment the object is built. A static added here
    // must also be written back in Restore, or a change to it leaks into later tests.
    QString positive = NF::mPositiveSign, negative = NF::mNegativeSign, star = NF::mMultiplicationStarSign,
            x = NF::mMultiplicationXSign, caret = NF::mExponentionSign, e = NF::mScientificExponentSign,
            posInf = NF::mPositiveInfinity, negInf = NF::mNegativeInfinity, nan = NF::mNotANumber,
            x10 = NF::mScientificX10ToTheFormat, star10 = NF::mScientificStar10ToTheFormat,
            eFormat = NF::mScientificENotationFormat, point = NF::mDecimalPoint,
            hm = NF::mHoursMinutesSeperator, ms = NF::mMinutesSecondsSeperator, date = NF::mDateSeparator;
    QStringList formats = NF::sDateTimeFormatStrings;

    void Restore() const
    {
        NF::mPositiveSign = positive;
        NF::mNegativeSign = negative;
        NF::mMultiplicationStarSign = star;
        NF::mMultiplicationXSign = x;
        NF::mExponentionSign = caret;
        NF::mScientificExponentSign = e;
        NF::SetNonNumericResultStrings(posInf, negInf, nan);
        NF::mScientificX10ToTheFormat = x10;
        NF::mScientificStar10ToTheFormat = star10;
        NF::mScientificENotationFormat = eFormat;
        NF::mDecimalPoint = point;
        NF::mHoursMinutesSeperator = hm;
        NF::mMinutesSecondsSeperator = ms;
        NF::mDateSeparator = date;
        NF::sDateTimeFormatStrings = formats;
    }
};

// What the application assigns from the string table after loading a language; the shipped English
// table here.
void AssignEnglishTexts()
{
    ZResourceManager table;
    // If the table fails to load, the ASSERT returns before any assignment and the class texts
    // stay as they were.
    ASSERT_TRUE(table.LoadStringTableFile(":/Resources/Strings/Kinejump_enu.txt", "enu"));
    auto text = [&table](unsigned int number) { return table.LoadStringResource(number); };
    NF::SetNonNumericResultStrings(text(9070), text(9071), text(9072));
    NF::mPositiveSign = text(9054);
    NF::mNegativeSign = text(9055);
    NF::mScientificExponentSign = text(9064);
    NF::mMultiplicationXSign = text(9057);
    NF::mMultiplicationStarSign = text(9056);
    NF::mPositiveInfinity = text(9070);
    NF::mNegativeInfinity = text(9071);
    NF::mNotANumber = text(9072);
    // The decimal point and the date separators are not assigned here, so those chosen by the
    // language stay in force when this runs after UpdateCurrentLocaleSettings.
    NF::mScientificStar10ToTheFormat = text(9098);
    NF::mScientificX10ToTheFormat = text(9097);
    NF::mScientificENotationFormat = text(9100);
    NF::mExponentionSign = text(9060);
}

// Languages written as small string tables into a temporary resource folder; the process-wide locale
// settings select one of them, as at start-up.
class NumberFormatterTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        mOldName = ZModuleInstance::GetModuleName();
        mOldPath = ZModuleInstance::GetResourcePath();
        QDir().mkpath(PathOf("res/Strings"));
        // Module name and resource path together lead to the files written below as
        // res/Strings/Kinejump_<abbreviation>.txt, so both are set before a language is selected.
        ZModuleInstance::SetModuleName("Kinejump");
        ZModuleInstance::SetResourcePath(QDir(PathOf("res")));
        WriteTable("enu", LanguageHeader("enu", "English"));
        // Comma, dotted date, day first and 24-hour clock all differ from the English results, so
        // a refresh that missed one of them would show in the text.
        WriteTable("dex", LanguageHeader("dex", "Deutsch",
                                         {{"STR_PRIMARY_LANGUAGE_ID", "0x07"},
                                          {"STR_DECIMAL_POINT", ","},
                                          {"STR_NUMERIC_DATE_SEPARATOR", "."},
                                          {"STR_DEFAULT_DATE_COMPONENT_ORDER", "DD_MM_YYYY"},
                                          {"STR_24_HOUR_CLOCK_BOOLEAN", "True"}}));
        WriteTable("arx", LanguageHeader("arx", QString::fromUtf8("العربية"),
                                         {{"STR_PRIMARY_LANGUAGE_ID", "0x01"},
                                          {"STR_SUB_LANGUAGE_ID", "0x03"},
                                          {"STR_DEFAULT_DATE_COMPONENT_ORDER", "DD_MM_YYYY"},
                                          {"STR_UI_LAYOUT_RIGHT_TO_LEFT", "True"}}));
        // The order names only month and year. It exists to reach the branch that cannot build a
        // full date format.
        WriteTable("two",
                   LanguageHeader("two", "Two parts", {{"STR_DEFAULT_DATE_COMPONENT_ORDER", "MM_YYYY"}}));
        SelectLanguage("enu");
    }

    void TearDown() override
    {
        // The class texts, the locale instance and the module settings are process-wide, so all of
        // them are put back before the temporary folder goes away.
        mSaved.Restore();
        ZLocaleSettings::sLocaleSettingsInstance = ZLocaleSettings();
        ZModuleInstance::SetModuleName(mOldName);
        ZModuleInstance::SetResourcePath(mOldPath);
        TempFolderFixture::TearDown();
    }

    void WriteTable(const QString& abbreviation, const QStringList& lines)
    {
        ASSERT_TRUE(WriteStringTable(PathOf("res/Strings/Kinejump_" + abbreviation + ".txt"), lines));
    }

    // Loads a language the way the application does: locale first, then the formatter's texts.
    void SelectLanguage(const QString& abbreviation, const QLocale& system = QLocale::c(),
                        bool refresh = true)
    {
        ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
        // Preferred languages and system locale are fixed before Initialize, so the machine
        // running the tests does not influence the outcome.
        locale.SetPreferredLanguagesSource([] { return QStringList{"en-US"}; });
        locale.SetSystemLocale(system);
        locale.Initialize(abbreviation, false);
        // Makes sure the requested language was really chosen; otherwise later expectations would
        // be checked against another one.
        ASSERT_EQ(locale.GetApplicationLanguageAbbreviation(), abbreviation);
        // With refresh off, the locale has changed while the formatter still holds the previous
        // texts. The thread test needs exactly this gap between the two.
        if (refresh)
        {
            // The order matters: this call takes the decimal point and date formats from the new
            // locale, then the English texts are laid over the signs and exponent forms.
            NF::UpdateCurrentLocaleSettings();
            AssignEnglishTexts();
        }
    }

    // Built together with the fixture object, before SetUp runs, so it holds the texts as they
    // were before this test touched them.
    ClassTexts mSaved;
    QString mOldName;
    QDir mOldPath;
};

NF Formatter(NF::NumericOutputFormatMode mode, int digits)
{
    NF f;
    // The mode must be set first, because SetDisplayDigitsCount stores the count for the mode in
    // force. Engineering mode with 2 therefore prints 0.05 as 50.00x10⁻³.
    f.SetNumericOutputFormatMode(mode);
    f.SetDisplayDigitsCount(digits);
    return f;
}

// Taking the formatter by value selects the non-const GetTextualRepresentation even for a const
// argument, and leaves the caller's value and cached text untouched. The const form would write
// small numbers in E notation instead.
QString Print(NF f, double value)
{
    return f.GetTextualRepresentation(value);
}

struct ParseResult
{
    double value = 0;
    bool invalid = false;
    // The counters start at -1, a value no test expects, so an output that StringToNumber failed
    // to write shows up as a mismatch with 0.
    int decimals = -1;
    int exponent = -1;
    bool hasExponent = false;
    int mantissaDigits = -1;
    NF::ScientificNotationExponentFormatMode notation = NF::ENotation;
};

ParseResult Parse(const QString& text, const QString& point = ".")
{
    ParseResult r;
    r.value = NF::StringToNumber(text, point, &r.invalid, &r.decimals, &r.exponent, &r.hasExponent,
                                 &r.mantissaDigits, &r.notation);
    return r;
}
} // namespace

TEST_F(NumberFormatterTest, DocumentedExamplesPrintAndParseExactly)
{
    const NF fixed;
    NF sig = Formatter(NF::SignificantFiguresMode, 3);
    NF eng3 = Formatter(NF::EngineeringNotationMode, 3);
    NF eng2 = Formatter(NF::EngineeringNotationMode, 2);
    NF sciE = Formatter(NF::ScientificNotationMode, 3);
    // These two settings give 1.50E+5. The formatter sci below keeps the defaults and writes
    // times-ten with superscript digits.
    sciE.mExponentFormat = NF::ENotation;
    sciE.mSuperscriptExponent = false;
    NF sci = Formatter(NF::ScientificNotationMode, 3);
    NF sciZero = sci;
    // Detection changes only how zero looks here: sci prints 0.00x10⁰, while this copy prints a
    // plain 0.00.
    sciZero.SetAllowZeroThresholdDetection(true);
    NF band;
    band.SetAllowZeroThresholdDetection(true);
    // The band reaches from -0.001 to 0.001, so -0.0004 falls inside and prints as 0.00 without
    // its sign.
    band.SetSymmetricalZeroLevelThresholds(0.001, true);
    NF accuracy;
    accuracy.mShowAccuracy = true;
    // The accuracy is shortened to two significant figures, 0.0123 to 0.012, while the value keeps
    // its two decimals.
    accuracy.SetAccuracy(0.0123);
    NF duration(0, NF::DateTimeMode, 0);
    // The value counts seconds: 90061.4 is 86400 + 3600 + 60 + 1.4, hence 1d 01:01. Rounding comes
    // before splitting, so 3599.6 becomes 3600 and prints 01:00, not 00:59. The sign survives even
    // when hours and minutes are both zero.
    duration.mDuration = true;
    NF durationMs = duration;
    durationMs.SetNumericOutputFormatMode(NF::DateTimeMillisecondsMode);
    NF latitude(0, NF::LatitudeLongitudeMode, 0);
    // Both coordinate formatters share one mode; the allowed range alone decides the letters. A
    // range of 90 gives N and S, 180 gives E and W, so -120.5 prints as W 120°30.00.
    latitude.SetAllowedRanges(-90, 90);
    NF longitude = latitude;
    longitude.SetAllowedRanges(-180, 180);

    const QStringList& formats = NF::sDateTimeFormatStrings;
    struct Row
    {
        const char* what;
        std::function<QString()> text;
        QString expected;
    };
    // Each row holds a callable, so the text is made inside the loop and reported under its name.
    // Rounding can move the exponent: 999.9996 at three decimals becomes 1000.000, which
    // engineering mode writes as 1.000x10³. Its exponents are multiples of three, so 0.5 is
    // 500.000x10⁻³. Fixed mode keeps 9999999 in full but turns 56789012 into times-ten form.
    const std::vector<Row> rows = {
        {"fixed", [&] { return Print(fixed, 56.789); }, "56.79"},
        {"fixed negative", [&] { return Print(fixed, -0.5); }, "-0.50"},
        {"negative rounding to zero has no sign", [&] { return Print(fixed, -0.001); }, "0.00"},
        {"fixed zero", [&] { return Print(fixed, 0); }, "0.00"},
        {"fixed switches below", [&] { return Print(fixed, 0.000056789); }, QString::fromUtf8("5.68x10⁻⁵")},
        {"fixed switches above", [&] { return Print(fixed, 56789012); }, QString::fromUtf8("5.68x10⁷")},
        {"fixed below the upper switch", [&] { return Print(fixed, 9999999); }, "9999999.00"},
        {"fixed carry into a new digit", [&] { return Print(fixed, 9.996); }, "10.00"},
        {"significant large", [&] { return Print(sig, 567890); }, "568000"},
        {"significant small", [&] { return Print(sig, 0.056789); }, "0.0568"},
        {"significant carry", [&] { return Print(sig, 1.999); }, "2.00"},
        {"engineering", [&] { return Print(eng3, 5678.9); }, QString::fromUtf8("5.679x10³")},
        {"engineering without exponent", [&] { return Print(eng3, 123); }, "123.000"},
        {"engineering carry", [&] { return Print(eng3, 999.9996); }, QString::fromUtf8("1.000x10³")},
        {"engineering below one", [&] { return Print(eng3, 0.5); }, QString::fromUtf8("500.000x10⁻³")},
        {"engineering two decimals", [&] { return Print(eng2, 0.05); }, QString::fromUtf8("50.00x10⁻³")},
        {"E notation positive", [&] { return Print(sciE, 150000); }, "1.50E+5"},
        {"E notation negative", [&] { return Print(sciE, 0.015); }, "1.50E-2"},
        {"E notation zero exponent", [&] { return Print(sciE, 1); }, "1.00E0"},
        {"scientific zero", [&] { return Print(sci, 0); }, QString::fromUtf8("0.00x10⁰")},
        {"scientific zero detected", [&] { return Print(sciZero, 0); }, "0.00"},
        {"inside the zero band", [&] { return Print(band, -0.0004); }, "0.00"},
        {"accuracy", [&] { return Print(accuracy, 5); }, QString::fromUtf8("5.00 ± 0.012")},
        {"format 1", [&] { return formats.value(1); }, "MM/dd/yyyy hh:mm:ss a"},
        {"format 5", [&] { return formats.value(5); }, "hh:mm:ss a"},
        {"format 7", [&] { return formats.value(7); }, "ddd MM/dd/yyyy"},
        {"format 8", [&] { return formats.value(8); }, "MM/dd/yyyy"},
        {"duration with days", [&] { return Print(duration, 90061.4); }, "1d 01:01"},
        {"negative duration under a minute", [&] { return Print(duration, -59); }, "-00:00"},
        {"duration rounds to whole seconds", [&] { return Print(duration, 3599.6); }, "01:00"},
        {"duration in milliseconds", [&] { return Print(durationMs, 90061400); }, "1d 01:01"},
        {"latitude", [&] { return Print(latitude, 45.75); }, QString::fromUtf8("N 45°45.00")},
        {"latitude south", [&] { return Print(latitude, -0.5); }, QString::fromUtf8("S 0°30.00")},
        {"minutes round on their own", [&] { return Print(latitude, 45.99999); },
         QString::fromUtf8("N 45°60.00")},
        {"minutes below ten", [&] { return Print(latitude, 10 + 9.999 / 60); },
         QString::fromUtf8("N 10°010.00")},
        {"longitude", [&] { return Print(longitude, -120.5); }, QString::fromUtf8("W 120°30.00")},
        {"integer", [] { return NF::IntegerToString(-5, false, false); }, "-5"},
        {"integer with plus", [] { return NF::IntegerToString(7, false, true); }, "+7"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.text(), row.expected) << row.what;

    // Walks the enum by number, so it covers only the modes lying between these two. Not-a-number
    // and the infinities must give the same text in each, date and coordinate modes included.
    for (int mode = NF::ScientificNotationMode; mode <= NF::DateTimeMillisecondsMode; ++mode)
    {
        NF f;
        f.SetNumericOutputFormatMode(static_cast<NF::NumericOutputFormatMode>(mode));
        EXPECT_EQ(f.GetTextualRepresentation(kNaN), "NAN") << mode;
        EXPECT_EQ(f.GetTextualRepresentation(kInf), QString::fromUtf8("∞")) << mode;
        EXPECT_EQ(f.GetTextualRepresentation(-kInf), QString::fromUtf8("-∞")) << mode;
    }

    struct ParseRow
    {
        QString text;
        QString point;
        double value;
        bool invalid;
    };
    // Invalid input still yields the number read before the trouble: "12a" gives 12 and "1E" gives
    // 1, each with the flag set. Empty text counts as a valid 0.
    const std::vector<ParseRow> parses = {
        {"1,5", ",", 1.5, false}, {"-2.5E-3", ".", -0.0025, false}, {"3x10^4", ".", 30000, false},
        {"3x10", ".", 3, true},   {"12a", ".", 12, true},           {"", ".", 0, false},
        {"1E", ".", 1, true},
    };
    for (const ParseRow& p : parses)
    {
        const ParseResult r = Parse(p.text, p.point);
        EXPECT_DOUBLE_EQ(r.value, p.value) << p.text.toStdString();
        EXPECT_EQ(r.invalid, p.invalid) << p.text.toStdString();
    }
    const ParseResult comma = Parse("1,5", ",");
    EXPECT_EQ(comma.decimals, 1);
    const ParseResult e = Parse("-2.5E-3");
    // Exact equality is stricter than the loop's EXPECT_DOUBLE_EQ, which tolerates a few units in
    // the last place.
    EXPECT_EQ(e.value, -0.0025);
    EXPECT_EQ(e.notation, NF::ENotation);
    EXPECT_EQ(e.exponent, -3);
    // Only the digits before the exponent count, here 2 and 5.
    EXPECT_EQ(e.mantissaDigits, 2);
    EXPECT_TRUE(e.hasExponent);
    EXPECT_EQ(Parse("3x10^4").notation, NF::X10Notation);
    EXPECT_EQ(Parse("3x10^4").exponent, 4);

    // A language whose date order has two parts keeps the fallback format.
    SelectLanguage("two");
    EXPECT_EQ(NF::sDateTimeFormatStrings.value(1), "!MM/dd/yy hh:mm:ss a!");
    EXPECT_EQ(NF::sDateTimeFormatStrings.value(8), "!MM/dd/yy");
}

TEST_F(NumberFormatterTest, DigitSettersClampAndOnlySuccessMarksChanged)
{
    NF f;
    EXPECT_EQ(f.GetRangeState(), NF::InsideRange);
    // False means the request was out of range, not that nothing happened: the nearest limit is
    // stored, so 20 becomes 15. The changed flag stays clear in such a case.
    EXPECT_FALSE(f.SetSignificantFigures(20));
    EXPECT_EQ(f.GetSignificantFigures(), 15);
    EXPECT_FALSE(f.SetFixedPrecision(-1));
    EXPECT_EQ(f.GetFixedPrecision(), 0);
    EXPECT_FALSE(f.SetScientificNotationDigitsCount(0));
    EXPECT_EQ(f.GetScientificNotationDigitsCount(), 1);
    EXPECT_FALSE(f.IsChanged());
    EXPECT_TRUE(f.SetEngineeringNotationDecimals(15));
    EXPECT_TRUE(f.IsChanged());

    // The display count follows the output mode; date-time modes have none.
    NF g(0, NF::EngineeringNotationMode, 4);
    EXPECT_FALSE(g.IsChanged());
    EXPECT_EQ(g.GetEngineeringNotationDecimals(), 4);
    EXPECT_EQ(g.GetDisplayDigitsCount(), 4);
    g.SetNumericOutputFormatMode(NF::DateTimeMode);
    EXPECT_FALSE(g.SetDisplayDigitsCount(5));
    EXPECT_EQ(g.GetDisplayDigitsCount(), 0);
}

TEST_F(NumberFormatterTest, AllowedRangesOrderAndLimitTheirBounds)
{
    NF f;
    double lower = 0, upper = 0;
    // Bounds given the wrong way round are swapped, so (5, -5) is stored as -5 to 5.
    f.SetAllowedRanges(5, -5);
    f.GetAllowedRanges(lower, upper);
    EXPECT_EQ(lower, -5);
    EXPECT_EQ(upper, 5);

    // A lower bound above the current upper one is refused: 10 is greater than 5, so -5 stays.
    f.SetAllowedRangeLower(10);
    f.GetAllowedRanges(lower, upper);
    EXPECT_EQ(lower, -5);
    f.SetAllowedRangeLower(-1e308);
    f.GetAllowedRanges(lower, upper);
    EXPECT_EQ(lower, -1e308);
    // An infinite bound is cut to kMaxAllowedRange, which keeps both bounds finite.
    f.SetAllowedRangeUpper(kInf);
    f.GetAllowedRanges(lower, upper);
    EXPECT_EQ(upper, NF::kMaxAllowedRange);

    f.SetAllowedRanges(-kInf, kInf);
    f.GetAllowedRanges(lower, upper);
    EXPECT_EQ(lower, -NF::kMaxAllowedRange);
    EXPECT_EQ(upper, NF::kMaxAllowedRange);
}

TEST_F(NumberFormatterTest, CopiesTakeSettingsButNotTheValue)
{
    NF original(42);
    original.SetFixedPrecision(4);
    original.SetAllowedRanges(0, 10);

    NF copy(original);
    EXPECT_EQ(copy.GetNumericValue(), 0);
    EXPECT_EQ(copy.GetFixedPrecision(), 4);
    // The text is built anew from the copy's own value 0 with the copied four decimals; nothing of
    // 42 remains.
    EXPECT_EQ(copy.GetTextualRepresentation(), "0.0000");

    // Equal settings compare equal only when the changed and stale flags agree as well.
    NF fresh;
    fresh.SetFixedPrecision(4);
    fresh.SetAllowedRanges(0, 10);
    EXPECT_TRUE(fresh != copy);
    NF assigned;
    // Assignment carries the changed flag along with the settings, which is why the two compare
    // equal afterwards.
    assigned = fresh;
    EXPECT_FALSE(assigned != fresh);
    EXPECT_TRUE(assigned.IsChanged());

    // Assignment keeps the value that was there.
    NF holder(7.5);
    holder = original;
    EXPECT_EQ(holder.GetNumericValue(), 7.5);
    EXPECT_EQ(holder.GetTextualRepresentation(), "7.5000");
}

TEST_F(NumberFormatterTest, SplittingHandlesTheExtremes)
{
    const NF f;
    // At this size the value is flagged as infinite, though mantissa and exponent are still filled
    // in with 1 and 308.
    const NF::NumberTokens big = f.TokenizeValueToDisplay(0, 0, 1e308, true);
    EXPECT_EQ(big.mantissa, 1.0);
    EXPECT_EQ(big.exponent, 308);
    EXPECT_TRUE(big.infinite);

    // A magnitude this small is treated as zero and loses its sign, so no minus can appear in
    // front of a zero.
    const NF::NumberTokens tiny = f.TokenizeValueToDisplay(0, 0, -1e-320, true);
    EXPECT_TRUE(tiny.zero);
    EXPECT_FALSE(tiny.negative);
    EXPECT_EQ(tiny.mantissa, 0.0);

    // The first two arguments are the zero band. -0.0125 lies between -1 and 1 and is flagged as
    // zero, yet it is still split fully into 1.25, exponent -2 and a minus. The mantissa is
    // compared with a tolerance because scaling by a power of ten may round.
    const NF::NumberTokens normal = f.TokenizeValueToDisplay(-1, 1, -0.0125, true);
    EXPECT_NEAR(normal.mantissa, 1.25, 1e-12);
    EXPECT_EQ(normal.exponent, -2);
    EXPECT_TRUE(normal.negative);
    EXPECT_TRUE(normal.zero);

    EXPECT_TRUE(f.TokenizeValueToDisplay(0, 0, kNaN, true).notANumber);
}

TEST_F(NumberFormatterTest, NegativeFormatsAndOutOfRangeDisplays)
{
    // The number selects where the minus or the parentheses go. A number without a pattern, such
    // as 7, prints the magnitude alone.
    const std::vector<std::pair<int, QString>> negatives = {{0, "(2.50)"}, {1, "-2.50"},  {2, "- 2.50"},
                                                            {3, "2.50-"},  {4, "2.50 -"}, {7, "2.50"}};
    for (const auto& n : negatives)
    {
        NF f;
        f.mNegativeFormat = n.first;
        EXPECT_EQ(f.GetTextualRepresentation(-2.5), n.second) << n.first;
    }

    NF f;
    f.SetAllowedRanges(0, 100);
    f.mRangeCheck = true;
    // Display 2 appends an arrow showing the side on which the value left the range, 1 replaces
    // the text with stars, and 3 prints the nearest bound.
    f.mOutOfRangeDisplay = 2;
    EXPECT_EQ(f.GetTextualRepresentation(150), "150.00 >");
    EXPECT_EQ(f.GetTextualRepresentation(-1), "-1.00 <");
    EXPECT_EQ(f.GetTextualRepresentation(50), "50.00");
    f.mOutOfRangeDisplay = 1;
    // The call before printed 50, so 150 counts as a new value and the text is rebuilt under the
    // new display setting.
    EXPECT_EQ(f.GetTextualRepresentation(150), "***");
    // These settings have no setters and do not make the text stale: a new value rebuilds it.
    f.mOutOfRangeDisplay = 3;
    EXPECT_EQ(f.GetTextualRepresentation(160), "100.00");
    EXPECT_EQ(f.GetTextualRepresentation(-5), "0.00");
    f.mRangeCheck = false;
    EXPECT_EQ(f.GetTextualRepresentation(170), "170.00");
}

// The const form judges the range by the value it prints, not by the value the formatter holds.
TEST_F(NumberFormatterTest, ConstFormMarksOnlyValuesOutsideTheRange)
{
    NF f;
    f.SetAllowedRanges(0, 100);
    f.mRangeCheck = true;
    // Puts the held value outside the range on purpose. If the const form looked at this stored
    // state, 5.0 below would be marked as well.
    f.SetNumericValue(1000);
    ASSERT_EQ(f.GetRangeState(), NF::AboveRange);
    // The const reference is what selects the const overload; calling through f would store the
    // value.
    const NF& c = f;
    EXPECT_EQ(c.GetTextualRepresentation(5.0), "5.00");
    EXPECT_EQ(c.GetTextualRepresentation(500.0), "500.00 >");
    // The const calls have printed 5 and 500 without replacing the held value.
    EXPECT_EQ(f.GetNumericValue(), 1000);

    // It writes E notation with plain digits, whatever the formatter's own exponent form.
    EXPECT_EQ(c.GetTextualRepresentation(0.00001), "1.00E-5");
}

TEST_F(NumberFormatterTest, TextIsCachedUntilTheValueOrASettingChanges)
{
    NF f;
    EXPECT_EQ(f.GetTextualRepresentation(1.234), "1.23");
    // Writing the static directly tells no formatter about it, so an unchanged value keeps its
    // cached text until something else forces a rebuild.
    NF::mDecimalPoint = ",";
    EXPECT_EQ(f.GetTextualRepresentation(1.234), "1.23"); // cached
    EXPECT_EQ(f.GetTextualRepresentation(2.5), "2,50");
    f.SetFixedPrecision(1);
    // The value is still 2.5; the setter alone made the cached text stale.
    EXPECT_EQ(f.FormatString(2.5), "2,5");
}

// Constructing formatters (also on worker threads) must not rewrite the texts other threads read.
TEST_F(NumberFormatterTest, ClassTextsChangeOnlyWhenTheLanguageIsLoadedOnTheGuiThread)
{
    // The locale now has a comma as decimal point, but the class texts are deliberately not
    // refreshed.
    SelectLanguage("dex", QLocale::c(), false);
    NF f(1.5);
    EXPECT_EQ(f.GetTextualRepresentation(), "1.50");
    EXPECT_EQ(NF::mDecimalPoint, ".");

    std::unique_ptr<QThread> worker(QThread::create(
        []
        {
            NF inside(3.25);
            // Called off the GUI thread, this must leave the class texts alone, which the check
            // after the wait confirms.
            NF::UpdateCurrentLocaleSettings();
        }));
    worker->start();
    // Waiting for the thread to end also keeps the read of mDecimalPoint below from running
    // alongside it.
    ASSERT_TRUE(worker->wait(5000));
    EXPECT_EQ(NF::mDecimalPoint, ".");

    NF::UpdateCurrentLocaleSettings();
    EXPECT_EQ(NF::mDecimalPoint, ",");
    // The value has not changed and 1.50 was already cached. Unlike a direct write to
    // mDecimalPoint, loading the texts on the GUI thread also makes existing formatters rebuild.
    EXPECT_EQ(f.GetTextualRepresentation(), "1,50");
    EXPECT_EQ(NF::sDateTimeFormatStrings.value(1), "dd.MM.yyyy HH:mm:ss");
}

TEST_F(NumberFormatterTest, ParsingSignsMarksAndLimits)
{
    struct Row
    {
        QString text;
        double value;
        bool invalid;
        int decimals;
        int exponent;
        int mantissaDigits;
        NF::ScientificNotationExponentFormatMode notation;
    };
    // Spaces are skipped, a second decimal point is ignored while its digits still count, and
    // repeated minus signs do not cancel out. A second exponent is dropped, so "2e3e5" is 2000.
    // For 9E999 the reported exponent stops at 308 while the value becomes infinity. A base other
    // than ten is invalid but keeps the mantissa 3. Mantissa digits are reported only when an
    // exponent was read.
    const std::vector<Row> rows = {
        {" 1 234.5 ", 1234.5, false, 1, 0, 0, NF::NoExponentNotation},
        {"0.3", 0.3, false, 1, 0, 0, NF::NoExponentNotation},
        {"+1.2.3", 1.23, false, 2, 0, 0, NF::NoExponentNotation},
        {"--4", -4, false, 0, 0, 0, NF::NoExponentNotation},
        {"2e3e5", 2000, false, 0, 3, 1, NF::ENotation},
        {"1.5*10^2", 150, false, 1, 2, 2, NF::Star10Notation},
        {QString::fromUtf8("2x10⁻³"), 0.002, false, 0, -3, 1, NF::X10Notation},
        {"9E999", kInf, false, 0, 308, 1, NF::ENotation},
        {"3x20^4", 3, true, 0, 0, 0, NF::X10Notation},
    };
    for (const Row& row : rows)
    {
        const ParseResult r = Parse(row.text);
        // Compared exactly, so "0.3" must give the double nearest to 0.3. Computing 3 * 0.1 would
        // give 0.30000000000000004 and fail.
        EXPECT_EQ(r.value, row.value) << row.text.toStdString();
        EXPECT_EQ(r.invalid, row.invalid) << row.text.toStdString();
        EXPECT_EQ(r.decimals, row.decimals) << row.text.toStdString();
        EXPECT_EQ(r.exponent, row.exponent) << row.text.toStdString();
        EXPECT_EQ(r.mantissaDigits, row.mantissaDigits) << row.text.toStdString();
        EXPECT_EQ(r.notation, row.notation) << row.text.toStdString();
    }

    // Null outputs are allowed; the one-argument form uses the language's decimal point.
    NF::mDecimalPoint = ",";
    // With only outputs after the text, the overload without a point argument is chosen, and the
    // comma set above makes "2,5" read as 2.5.
    EXPECT_EQ(NF::StringToNumber("2,5", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 2.5);
}

TEST_F(NumberFormatterTest, DateTimeModePrintsThroughTheLanguageFormats)
{
    NF f(0, NF::DateTimeMode, 0);
    f.SetDateTimeFormat(DateTimeFormat::Year);
    // 1.5e9 seconds after the start of 1970 falls in the middle of July 2017, so the time zone of
    // the machine cannot change the year or the month. The value stays the same through the next
    // calls, which shows that SetDateTimeFormat makes the cached text stale.
    EXPECT_EQ(f.GetTextualRepresentation(1.5e9), "2017");
    f.SetDateTimeFormat(DateTimeFormat::MonthShort);
    EXPECT_EQ(f.GetTextualRepresentation(1.5e9), "!Jul!");
    f.SetDateTimeFormat(DateTimeFormat::None);
    EXPECT_EQ(f.GetTextualRepresentation(1.5e9), "");
    f.SetDateTimeFormat(DateTimeFormat::Year);
    // This many seconds lie far beyond the dates that can be represented, and the result is an
    // empty text.
    EXPECT_EQ(f.GetTextualRepresentation(1e300), "");
}

TEST_F(NumberFormatterTest, RightToLeftLanguageWithWesternDigitsMarksNegativeIntegers)
{
    // The default system locale has western digits, so the language runs right to left without
    // native digits.
    SelectLanguage("arx");
    // U+200E is the left-to-right mark. Placed before the minus, it keeps the sign to the left of
    // the digits inside right-to-left text.
    EXPECT_EQ(NF::IntegerToString(-5, false, false), QString(QChar(0x200E)) + "-5");
    // The magnitude 2147483648 does not fit into an int, so negating the value as an int would
    // overflow.
    EXPECT_EQ(NF::IntegerToString(INT_MIN, true, false), QString(QChar(0x200E)) + "-2147483648");
    // Zero gets no plus sign even when one is requested.
    EXPECT_EQ(NF::IntegerToString(0, false, true), "0");
    // The Arabic language writes times-ten exponents in the const form as well.
    const NF f;
    EXPECT_EQ(f.GetTextualRepresentation(1.5e8), QString::fromUtf8("1.50x10⁸"));
}

TEST_F(NumberFormatterTest, NativeDigitsReplaceWesternDigits)
{
    const QLocale egypt(QLocale::Arabic, QLocale::Egypt);
    // Digits come from the locale data of the Qt build; without Arabic-Indic ones nothing below
    // could be told apart from western output.
    if (egypt.zeroDigit() == QLatin1Char('0'))
        GTEST_SKIP() << "this Qt build has no Arabic-Indic digits for Egypt";
    SelectLanguage("arx", egypt);
    const QString d = ZLocaleSettings::sLocaleSettingsInstance.GetApplicationNonEuropeanNumerals();
    // The lambda below indexes this string with 0 to 9, so the test must stop here unless it holds
    // ten characters.
    ASSERT_EQ(d.size(), 10);
    // Only the characters 0 to 9 are exchanged, so the point, the signs and the letters in the
    // expected texts stay as written.
    auto native = [&d](QString s)
    {
        for (QChar& c : s)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                c = d.at(c.unicode() - '0');
        return s;
    };

    NF f(1.5);
    EXPECT_EQ(f.GetTextualRepresentation(), native("1.50"));
    f.SetNumericValue(150000000);
    // The superscript eight is added outside native() because exponent digits keep their usual
    // superscript form.
    EXPECT_EQ(f.GetTextualRepresentation(), native("1.50x10") + QChar(0x2078));

    // With native digits the sign follows the number, unless the second argument is true, which
    // puts it in front.
    EXPECT_EQ(NF::IntegerToString(-5, false, false), native("5-"));
    EXPECT_EQ(NF::IntegerToString(-5, true, false), native("-5"));
    EXPECT_EQ(NF::IntegerToString(7, false, true), native("7+"));

    EXPECT_FALSE(NF::ContainsNonNativeDigits(native("1.2").toUtf8().constData()));
    EXPECT_TRUE(NF::ContainsNonNativeDigits("12"));
    EXPECT_FALSE(NF::ContainsNonNativeDigits(nullptr));

    // The byte form reads and writes UTF-8, so text outside Latin-1 survives the round trip.
    char* out = nullptr;
    ASSERT_TRUE(NF::SubstituteNativeDigits(QString::fromUtf8("é=1.5").toUtf8().constData(), &out));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(QString::fromUtf8(out), native(QString::fromUtf8("é=1.5")));
    delete[] out;
    // An address that is not null shows that a failing call really resets the output. It is never
    // dereferenced or freed.
    out = reinterpret_cast<char*>(1);
    // The text has no digit to replace, so the call reports false and hands out no buffer.
    EXPECT_FALSE(NF::SubstituteNativeDigits(QString::fromUtf8("é").toUtf8().constData(), &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(NF::SubstituteNativeDigits(nullptr, &out));

    QString text = "42";
    // This form changes the string in place, with no buffer to release.
    NF::CheckSubstituteNativeDigits(text);
    EXPECT_EQ(text, native("42"));
}
