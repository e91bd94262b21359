/*
 * Runs a table of calculator texts through the parser and compares what it stages with what the
 * row expects. The builders Parses, Refused and Fails fill the rows, and the single parameterized
 * test reads from the row which checks apply. Rows with a tree compare its prefix form, the
 * verdict and, for plain arithmetic, the value; rows without one compare the validity, error text
 * and error span. To cover a new piece of grammar, a row in the table is enough.
 */
#include "ASTNode.h"
#include "CalcManagerFixture.h"
#include "CalcTestSupport.h"
#include "ZCalcEvaluator.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace ZCalcParserLib;

namespace
{
// One text with its decimal-comma setting, and either the tree it gives (prefix form, with its value
// when the tree is plain arithmetic, and the validator's verdict on it) or the validity, error span and
// error text of its failure.
struct GrammarRow
{
    // Also becomes the last part of the test's name, so it must be unique in the table and, as
    // GoogleTest requires, hold just letters, digits and underscores.
    const char* name;
    const char* text;
    bool decimalComma;
    // A null tree marks a row whose text must fail to parse.
    const char* tree;
    double value;
    // In a row with a tree, Valid stands for any verdict that IsValidExpression accepts; other
    // values must match exactly.
    ExpressionValidity validity;
    // Counted in bytes: in "2 \xC2\xAC 3" the unknown character starts at 2 and has length 2. A
    // start of -1 leaves the span unchecked.
    int spanStart;
    int spanLength;
    // Null leaves the error text unchecked, while an empty string demands that there is none.
    const char* errorText;
};

// Marks a row without a value to check. It is compared exactly, so a row can't use this number as
// its expected result.
constexpr double kNoValue = 1e300;

GrammarRow Parses(const char* name, const char* text, const char* tree, double value = kNoValue,
                  bool decimalComma = false)
{
    return {name, text, decimalComma, tree, value, Valid, -1, 0, ""};
}

// A tree the grammar builds and the validator then refuses.
GrammarRow Refused(const char* name, const char* text, const char* tree, ExpressionValidity validity,
                   bool decimalComma = false)
{
    return {name, text, decimalComma, tree, kNoValue, validity, -1, 0, ""};
}

// The default error text is the empty string, so a row that names none still checks that the
// parser gives none. Pass nullptr to skip that check.
GrammarRow Fails(const char* name, const char* text, ExpressionValidity validity, int spanStart = -1,
                 int spanLength = 0, const char* errorText = "", bool decimalComma = false)
{
    return {name, text, decimalComma, nullptr, kNoValue, validity, spanStart, spanLength, errorText};
}

// The spelling of a power changes the grouping: "2^2 3 + 1" is 4 * (3 + 1) = 16, but with a
// superscript two it is 4 * 3 + 1 = 13. A comparison binds like a sum and from the left, so "1 > 0
// + 1" is (1 > 0) + 1 = 2. Argument lists nest to the right under "," nodes, also when typed with
// semicolons, and an omitted argument appears as "empty".
const GrammarRow kGrammarRows[] = {
    Parses("Sum", "1 + 2", "(+ 1 2)", 3),
    Parses("PowerJuxtapositionTakesTheSum", "2^2 3 + 1", "(* (^ 2 2) (+ 3 1))", 16),
    Parses("SuperscriptJuxtapositionStopsAtTheSum", "2\xC2\xB2 3 + 1", "(+ (& (sup 2 2) 3) 1)", 13),
    Parses("QuotientsNestLeft", "8/4/2", "(/ (/ 8 4) 2)", 1),
    Parses("MinusTakesThePower", "-2^2", "(neg (^ 2 2))", -4),
    Parses("ComparisonIsOnTheSumLevel", "1 > 0 + 1", "(+ (> 1 0) 1)", 2),
    Parses("DifferencesNestLeft", "a - b - c", "(- (- a b) c)"),
    Parses("SumAfterComparison", "a + b > c", "(> (+ a b) c)"),
    Parses("ProductsNestRight", "a*b*c", "(* a (* b c))"),
    Parses("QuotientInsideProduct", "a*b/c", "(* a (/ b c))"),
    Parses("JuxtapositionInsideProduct", "a*b c", "(* a (& b c))"),
    Parses("DivisorIsOnePrimary", "a/b c", "(* (/ a b) c)"),
    Parses("DivisorMayBeAPower", "a/b^c d", "(* (/ a (^ b c)) d)"),
    Parses("NumberJuxtaposition", "2x + 1", "(+ (& 2 x) 1)"),
    Parses("JuxtapositionsNestRight", "a b c", "(& a (& b c))"),
    Parses("SuperscriptJuxtaposition", "x\xC2\xB2 y + 1", "(+ (& (sup x 2) y) 1)"),
    Parses("MinusTakesJuxtaposition", "-a b", "(neg (& a b))"),
    Parses("MinusTakesProduct", "-a * b", "(neg (* a b))"),
    Parses("MinusStopsAtSum", "-a + b", "(+ (neg a) b)"),
    Parses("MinusAfterOperator", "a * -b", "(* a (neg b))"),
    Parses("SignedExponent", "a^-b", "(^ a (neg b))"),
    Parses("SuperscriptOnExponent", "a^b\xC2\xB2", "(^ a (sup b 2))"),
    Parses("SuperscriptBase", "x\xC2\xB2^b", "(^ (sup x 2) b)"),
    Parses("NegativeSuperscript", "x\xE2\x81\xBB\xC2\xB9", "(sup x -1)"),
    Parses("FoldedLiteral", "-2", "-2", -2),
    Parses("FoldedLiteralInProduct", "-2x", "(& -2 x)"),
    Parses("NegatedParentheses", "-(2)", "(neg (paren 2))", -2),
    Parses("NegatedZero", "-0", "(neg 0)", 0),
    Parses("DoubleMinus", "2 - -3", "(- 2 -3)", 5),
    Parses("Degrees", "2\xC2\xB0", "2\xC2\xB0"),
    Parses("CallWithoutArguments", "random()", "(random)"),
    Refused("CallWithArgumentList", "max(a, b)", "(max (, a b))", WrongArgumentCount),
    Refused("SemicolonUnderDecimalComma", "max(a; 1,5)", "(max (, a 1,5))", WrongArgumentCount, true),
    Refused("OmittedFirstArgument", "max(, a)", "(max (, empty a))", WrongArgumentCount),
    Refused("OmittedMiddleArgument", "max(a, , b)", "(max (, a (, empty b)))", WrongArgumentCount),
    Refused("TrailingSeparator", "max(a,)", "(max (, a empty))", WrongArgumentCount),
    Parses("DecimalCommaNumber", "1,5", "1,5", 1.5, true),
    Parses("Assignment", "x = 3", "(= x 3)"),
    Parses("ModelRangeWithCount", "{0 .. 10; 5}", "(range (.. 0 10) 5)"),
    Parses("ModelRangeWithStep", "{0 .. 10; +2}", "(range (.. 0 10) (pos 2))"),
    Parses("ModelRangeOfAllReals", "x = {0 .. 1; \xE2\x84\x9D}", "(= x (range (.. 0 1)))"),
    Parses("ModelRangeSymbolBounds", "{-2pi/3 .. pi/2; 10}",
           "(range (.. (neg (/ (& 2 \xCF\x80) 3)) (/ \xCF\x80 2)) 10)"),
    Refused("ModelRangeInfinities", "{-\xE2\x88\x9E .. \xE2\x88\x9E; 2}",
            "(range (.. -\xE2\x88\x9E \xE2\x88\x9E) 2)", BadRangeForm),
    Parses("NameWithOperatorQuoted", "x + = 3", "(= x + 3)"),
    Parses("FunctionNameAssigned", "sin = 5", "(= sin 5)"),
    Parses("CallShapedNameAssigned", "f(x) = 1", "(= f(x) 1)"),
    Parses("NameWithBlankAssigned", "Position Score = 1", "(= Position Score 1)"),

    Fails("MissingCloseParenthesis", "(1 + 2", MissingCloseParenthesis, 0, 1),
    Fails("ExtraCloseParenthesis", "1 + 2)", ExtraCloseParenthesis, 5, 1),
    Fails("UnknownTwoByteCharacter", "2 \xC2\xAC 3", UnknownCharacter, 2, 2, "\xC2\xAC"),
    Fails("UnknownOneByteCharacter", "2 ! 3", UnknownCharacter, 2, 1, "!"),
    // Spans count in the text as parsed, whose name before "=" lost its trailing blank.
    Fails("RangeAfterValue", "x = 2 {0 .. 10; 5}", RangeWithExtraText, 2, 3),
    Fails("SymbolUsedAsFunction", "y = foo(1, 2)", UnknownFunction, 3, 3, "foo"),
    Fails("MissingRightOperand", "1 +", MissingRightOperand),
    Fails("MissingLeftOperand", "* 2", MissingLeftOperand, 0, 1),
    Fails("SecondAssignment", "a = b = c", IllegalAssignment),
    Fails("AssignmentWithoutValue", "x =", IncompleteAssignment),
    Fails("AssignmentWithoutName", "= 3", MisplacedAssignment),
    Fails("Empty", "", EmptyExpression),
    Fails("ChainedPowers", "a^b^c", SyntaxError),
    Fails("UnterminatedReference", "[abc", UnterminatedReference, -1, 0, nullptr),
    Fails("UnterminatedName", "\"abc", UnterminatedName, -1, 0, nullptr),
    Fails("PointUnderDecimalComma", "1.5", UnknownCharacter, 1, 1, ".", true),
    Fails("DeclarationRefused", "{f(x)}=x;", SyntaxError),
    Fails("FunctionWithoutParentheses", "sin 2", FunctionWithoutArguments),
    Fails("MissingCloseBrace", "x = {0 .. 10; 5", MissingCloseBrace, 3, 1),
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// GrammarRow. Failures then show the row's name instead of its raw bytes.
void PrintTo(const GrammarRow& row, std::ostream* out)
{
    *out << row.name;
}

class GrammarTest : public CalcTest::CalcManagerFixture, public ::testing::WithParamInterface<GrammarRow>
{
};
} // namespace

TEST_P(GrammarTest, TextGivesTreeOrFailure)
{
    const GrammarRow& row = GetParam();
    ZCalcParser& parser = Parser();
    // Set before parsing and for every row, since it decides whether "1,5" is one number and
    // whether "1.5" can be read at all.
    parser.SetUsesDecimalComma(row.decimalComma);
    parser.ClearParseState(true);
    // Zero is returned for texts that fail as well. The outcome has to be read from the staged
    // expression.
    EXPECT_EQ(parser.ParseFromString(row.text, false), 0);
    ASSERT_TRUE(parser.HasStagedExpression());
    const ExpressionResultInfo result = parser.GetStagedExpressionResultInfo();
    ASTNode* root = parser.GetStagedExpressionRoot();
    if (row.tree)
    {
        // Names nothing defines yet leave the expression pending.
        if (row.validity == Valid)
        {
            EXPECT_TRUE(IsValidExpression(result.validity)) << result.validity;
        }
        else
        {
            EXPECT_EQ(result.validity, row.validity);
        }
        // Refused rows are compared too: the tree is built and staged even when the verdict on it
        // is bad.
        EXPECT_EQ(CalcTest::Prefix(root), row.tree);
        if (row.value != kNoValue)
        {
            ZCalcEvaluator evaluator(false);
            // The comparison allows for rounding in the last places and takes 0 and -0 as equal,
            // which matters for the row that negates zero.
            EXPECT_DOUBLE_EQ(evaluator.Evaluate(root, true).y.GetValue(), row.value);
        }
        return;
    }
    EXPECT_EQ(result.validity, row.validity);
    if (row.errorText)
    {
        EXPECT_EQ(result.errorText, QString::fromUtf8(row.errorText));
    }
    if (row.spanStart >= 0)
    {
        uint32_t span[4];
        parser.GetSpan(span);
        // Elements 1 and 3 are the start and the end of the error, the end lying one past its last
        // byte. For "1 + 2)" they are 5 and 6, which gives length 1.
        EXPECT_EQ(span[1], uint32_t(row.spanStart));
        EXPECT_EQ(span[3] - span[1], uint32_t(row.spanLength));
    }
    // Empty input is left out because there is no text to stage, so nothing is asked of its root.
    if (row.validity != EmptyExpression)
    {
        // A failure stages the unparsed text, or the name and the text of its value.
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->type == ExpressionText || root->type == BadAssignment) << CalcTest::Prefix(root);
    }
}

// Names each test after its row, as in Table/GrammarTest.TextGivesTreeOrFailure/Sum, so that a
// single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, GrammarTest, ::testing::ValuesIn(kGrammarRows),
                         [](const ::testing::TestParamInfo<GrammarRow>& info) { return info.param.name; });
