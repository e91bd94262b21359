/*
 * Runs the scanner over short texts and compares the tokens, written as one line of short names,
 * with the line a table row expects. The parser carries the settings in and the errors out: a row
 * sets the decimal mark there, clears the old state, scans, and then reads the recorded validity
 * and error text. An unknown character therefore shows twice, as a gap in the token line and as
 * the error text.
 */
#include "CalcManagerFixture.h"
#include "ZCalcScanner.h"
#include "meassymref.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace ZCalcParserLib;

namespace
{
// The tokens of a text in a short form: numbers by their text, "u-" and "u+" for signs, "sym:", "fn:",
// "sup:", "deg:", "inf:" and "cmp:" with their payload.
std::string ScanTokens(ZCalcParser& parser, const char* text)
{
    ZCalcScanner scanner(parser, QByteArray(text), ZCalcScanner::NormalMode);
    ZCalcTokenValue value;
    ZCalcTokenLocation location;
    std::string tokens;
    // Lex returns the kind and fills in value; which field of value is meaningful depends on that
    // kind, so each case reads only its own.
    for (int kind; (kind = scanner.Lex(value, location)) != EndOfInput;)
    {
        std::string token;
        switch (kind)
        {
        case NumberToken:
            token = value.text;
            break;
        case DegreesToken:
            token = "deg:" + std::string(value.text);
            break;
        case SuperscriptToken:
            token = "sup:" + std::string(value.text);
            break;
        case InfinityToken:
            // An infinity arrives in literal instead of text, and literal is not released below.
            token = "inf:" + std::string(value.literal);
            break;
        case SymbolToken:
            token = "sym:" + std::string(value.sym ? value.sym->name : "?");
            break;
        case FunctionNameToken:
            token = "fn:" + std::string(value.sym->name);
            break;
        case MeasurementToken:
            token = "ref";
            break;
        case ComparisonToken:
            token = "cmp:" + std::to_string(value.comparison);
            break;
        case PlusToken:
            token = "+";
            break;
        case MinusToken:
            token = "-";
            break;
        case UnaryPlusToken:
            token = "u+";
            break;
        case UnaryMinusToken:
            token = "u-";
            break;
        case MultiplyToken:
            token = "*";
            break;
        case DivideToken:
            token = "/";
            break;
        case PowerToken:
            token = "^";
            break;
        case OpenParenToken:
            token = "(";
            break;
        case CloseParenToken:
            token = ")";
            break;
        case OpenBraceToken:
            token = "{";
            break;
        case CloseBraceToken:
            token = "}";
            break;
        case AssignToken:
            token = "=";
            break;
        case CommaToken:
            token = ",";
            break;
        case SemicolonToken:
            token = ";";
            break;
        case RangeToken:
            token = "..";
            break;
        case RealsToken:
            token = "R";
            break;
        case LineEndToken:
            token = "EOL";
            break;
        default:
            // A kind without a case still leaves its number in the line, so a mismatch shows which
            // token came.
            token = "#" + std::to_string(kind);
            break;
        }
        // Text and reference belong to the receiver and are released once the token is written.
        // This relies on Lex setting both anew each time, null when unused; a pointer left from
        // the last token would be freed twice.
        delete[] value.text;
        ZCalcParser::FreeMeasurementReference(value.reference);
        tokens += (tokens.empty() ? "" : " ") + token;
    }
    return tokens;
}

// One text with its expected outcome. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct ScanRow
{
    const char* name;
    const char* text;
    bool decimalComma;
    const char* tokens;
    ExpressionValidity validity;
    // The text the parser should record with the error; left empty, it is not compared.
    const char* errorText;
};

// Signs depend on what precedes them: 3--5 gives a binary minus, then a unary one. A plus is
// binary even at the start and unary only after the semicolon of a range. The decimal mark changes
// 0..10 from one number into a range. Where a literal is split before a b, the split is needed: a
// hex escape takes in every hex digit that follows, so the b would become part of it. The cmp:
// numbers are raw enumeration values and change if that enumeration is reordered.
const ScanRow kScanRows[] = {
    {"CommaSeparatesNumbers", "1,5", false, "1 , 5", Valid, ""},
    {"DecimalCommaJoinsNumber", "1,5", true, "1,5", Valid, ""},
    {"PointUnderDecimalCommaIsUnknown", "1.5", true, "1 5", UnknownCharacter, "."},
    {"CommaBetweenNamesSkippedUnderDecimalComma", "a,b", true, "sym:a sym:b", Valid, ""},
    {"LonePointIsNumber", ".", false, ".", Valid, ""},
    {"NumberThenName", "2x", false, "2 sym:x", Valid, ""},
    {"DigitsInsideName", "x2 x.y", false, "sym:x2 sym:x.y", Valid, ""},
    {"UnderscoreDigitsBecomeSubscript", "x_12", false, "sym:x\xE2\x82\x81\xE2\x82\x82", Valid, ""},
    {"ExponentNeedsDigits", "e5 1e5 1e", false, "sym:e5 1e5 1 sym:e", Valid, ""},
    {"MinusAtStartIsUnary", "-5", false, "u- 5", Valid, ""},
    {"MinusAfterNumberIsBinary", "3-5 3--5", false, "3 - 5 3 - u- 5", Valid, ""},
    {"DotsInsideNumberWithoutDecimalComma", "0..10", false, "0..10", Valid, ""},
    {"RangeDotsUnderDecimalComma", "0..10", true, "0 .. 10", Valid, ""},
    {"UnaryPlusOnlyAfterRangeSemicolon", "{0 .. 10; +2} +2", false, "{ 0 .. 10 ; u+ 2 } + 2", Valid, ""},
    {"PlusAtStartIsBinary", "+2", false, "+ 2", Valid, ""},
    {"Superscripts", "x\xC2\xB2 x\xE2\x81\xBB\xC2\xB9", false, "sym:x sup:2 sym:x sup:-1", Valid, ""},
    {"Infinities", "\xE2\x88\x9E -\xE2\x88\x9E +\xE2\x88\x9E", false,
     "inf:\xE2\x88\x9E inf:-\xE2\x88\x9E inf:+\xE2\x88\x9E", Valid, ""},
    {"SignApartFromInfinity", "- \xE2\x88\x9E", false, "u- inf:\xE2\x88\x9E", Valid, ""},
    {"AccentsAndGreekInsideName", "a\xC3\xA9\xC2\xA7\xCE\xB2", false, "sym:a\xC3\xA9\xC2\xA7\xCE\xB2", Valid,
     ""},
    {"TimesSignMultiplies",
     "a\xC3\x97"
     "b",
     false, "sym:a * sym:b", Valid, ""},
    {"NotSignIsUnknown", "2 \xC2\xAC 3", false, "2 3", UnknownCharacter, "\xC2\xAC"},
    {"ExclamationIsUnknown", "2 ! 3", false, "2 3", UnknownCharacter, "!"},
    {"SentinelInTextIsUnknown", "1 @@@ 2", false, "1 2", UnknownCharacter, "@"},
    {"ReferenceSpansLines", "[a\nb]", false, "ref", Valid, ""},
    {"UnterminatedReference", "[ab\n", false, "EOL", UnterminatedReference, ""},
    {"UnterminatedName", "\"ab\n", false, "EOL", UnterminatedName, ""},
    {"FunctionNames", "sin(x) SIN", false, "fn:sin ( sym:x ) fn:SIN", Valid, ""},
    {"Degrees", "2\xC2\xB0", false, "deg:2\xC2\xB0", Valid, ""},
    {"Comparisons",
     "a<=b a\xE2\x89\xA0"
     "b a==b",
     false, "sym:a cmp:20 sym:b sym:a cmp:17 sym:b sym:a cmp:18 sym:b", Valid, ""},
    {"Reals", "\xE2\x84\x9D", false, "R", Valid, ""},
    {"CommentAndContinuation", "x \\\n+ 1 // note", false, "sym:x + 1", Valid, ""},
    {"ArabicDigitsAreOneNumber", "\xD9\xA1\xD9\xAB\xD9\xA5", false, "\xD9\xA1\xD9\xAB\xD9\xA5", Valid, ""},
    {"ArabicDigitThenLetterIsName", "\xD9\xA1x", false, "sym:\xD9\xA1x", Valid, ""},
    {"InvalidUtf8IsUnknown", "1 \xFF 2", false, "1 2", UnknownCharacter, "\xEF\xBF\xBD"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScanRow; without it a failing row would be printed as raw bytes.
void PrintTo(const ScanRow& row, std::ostream* out)
{
    *out << row.name;
}

class ScannerTest : public CalcTest::CalcManagerFixture, public ::testing::WithParamInterface<ScanRow>
{
};
} // namespace

TEST_P(ScannerTest, TokensAndLexicalErrors)
{
    const ScanRow& row = GetParam();
    Parser().SetUsesDecimalComma(row.decimalComma);
    // Must come before the scan, so that an error read afterwards stems from this text.
    Parser().ClearParseState(true);
    EXPECT_EQ(ScanTokens(Parser(), row.text), row.tokens);
    const ExpressionResultInfo result = Parser().GetParseResultInfo();
    // A Valid row is judged by its tokens alone; the validity after a scan without a parse is not
    // compared.
    if (row.validity == Valid)
        return;
    EXPECT_EQ(result.validity, row.validity);
    if (*row.errorText)
    {
        EXPECT_EQ(result.errorText, QString::fromUtf8(row.errorText));
    }
}

// The lambda names each case after its row instead of its index, so inserting a row does not
// rename the others.
INSTANTIATE_TEST_SUITE_P(Table, ScannerTest, ::testing::ValuesIn(kScanRows),
                         [](const ::testing::TestParamInfo<ScanRow>& info) { return info.param.name; });
