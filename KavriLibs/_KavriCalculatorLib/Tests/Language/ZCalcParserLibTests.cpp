/*
 * Exercises the helper rules around an expression tree: precedence, which links are child nodes,
 * when a name needs quotes, where an assignment's left side ends, and how results and node arrays
 * behave. Checks on single names go through the fixture's parser, since the answer depends on
 * which functions that parser has enabled. The left-side checks form a chain: one call measures
 * the name and its blanks, and the numbers it returns feed the calls that build the rewritten
 * text.
 */
#include "ASTNode.h"
#include "CalcManagerFixture.h"
#include "CalcTestSupport.h"
#include "ExpressionResultInfo.h"
#include "ZCalcExpressionInfoFlags.h"
#include "ZCalcNodeArray.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParserLib.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <memory>

using namespace ZCalcParserLib;

TEST(ZCalcParserLibTest, PrecedenceCoversEveryTypeAndNothingElse)
{
    EXPECT_EQ(GetNodePrecedence(InvalidNode), -1);
    EXPECT_EQ(GetNodePrecedence(EmptyParameter), 5);
    // 39 and -3 name no node type and get the same -1 as InvalidNode, so a type number out of
    // range is still answered.
    EXPECT_EQ(GetNodePrecedence(NodeType(39)), -1);
    EXPECT_EQ(GetNodePrecedence(NodeType(-3)), -1);
    EXPECT_EQ(GetNodePrecedence(Power), 3);
    EXPECT_EQ(GetNodePrecedence(Assignment), 5);
    EXPECT_EQ(GetNodePrecedence(ArgumentList), 0);
    EXPECT_EQ(GetNodePrecedence(InfinityLiteral), 5);
    // The result is the sign of the comparison: 1 when the first type ranks higher, 0 at equal
    // rank, -1 when it ranks lower.
    EXPECT_EQ(ComparePrecedence(Multiply, Add), 1);
    EXPECT_EQ(ComparePrecedence(Add, Subtract), 0);
    EXPECT_EQ(ComparePrecedence(Less, Divide), -1);
}

TEST(ZCalcParserLibTest, ChildLinksFollowTheNodeType)
{
    EXPECT_TRUE(UsesLeftNode(Parentheses));
    EXPECT_FALSE(UsesLeftNode(UnitQualifier));
    EXPECT_TRUE(UsesRightNode(UnitQualifier));
    EXPECT_FALSE(UsesRightNode(ExpressionText));
    EXPECT_TRUE(UsesRightNode(TransformedCall));

    symbol sym;
    ASTNode resolved;
    resolved.Retype(Reference);
    resolved.SetLeft(ASTNodeLink::Sym(&sym));
    // For a Reference the type alone does not settle it, so the node itself is asked: with a
    // symbol on the left the right link is a unit node, without one it holds the typed name.
    EXPECT_TRUE(UsesRightNode(&resolved));
    ASTNode unresolved;
    unresolved.Retype(Reference);
    char text[] = "[Lost]";
    unresolved.SetRight(ASTNodeLink::Text(text));
    EXPECT_FALSE(UsesRightNode(&unresolved));
}

TEST(ZCalcParserLibTest, NodeClassesAndResultKinds)
{
    EXPECT_TRUE(IsConstant(InfinityLiteral));
    EXPECT_FALSE(IsRealConstant(InfinityLiteral));
    EXPECT_TRUE(IsConstantOrRef(Reference));
    EXPECT_TRUE(IsUnaryOperation(Parentheses));
    EXPECT_TRUE(IsBinaryOperation(LessEqual));
    EXPECT_FALSE(IsBinaryOperation(AbsoluteValue));
    EXPECT_TRUE(IsFactorOperation(SuperscriptPower));
    EXPECT_FALSE(IsFactorOperation(Add));
    EXPECT_TRUE(IsValidExpression(ValidPending));
    EXPECT_FALSE(IsValidExpression(IncompleteAssignment));
    EXPECT_TRUE(IsInvalidModelRange(RangeWithExtraText));
    EXPECT_FALSE(IsInvalidModelRange(UnterminatedName));
    EXPECT_TRUE(IsMultiValueData(AssignedDataColumnResult));
    EXPECT_TRUE(IsModelRangeData(AssignedModelRangeResult));
    EXPECT_TRUE(IsSingleValueData(FitParameterSymbol));
    EXPECT_TRUE(IsMultiValueData(OtherColumnSymbol));
    EXPECT_FALSE(IsMultiValueData(FunctionSymbol));
}

class NameQuotingTest : public CalcTest::CalcManagerFixture
{
};

TEST_F(NameQuotingTest, NameRequiresDelimiterByFirstRuleThatApplies)
{
    // The first row breaks two rules, a minus and a blank, and the operator rule wins. An unquoted
    // 2x would scan as a number and a name, and a superscript digit as a power. Function names
    // match in either case, and a name already in quotes needs no more.
    const struct
    {
        const char* name;
        DelimiterUse use;
    } cases[] = {
        {"a-b c", QuotedOperatorName},
        {"2x", QuotedName},
        {"sin", QuotedName},
        {"SIN", QuotedName},
        {"x\xC2\xB2", QuotedName},
        {"v\xE2\x81\xB4", QuotedName},
        {"", NoDelimiter},
        {"\"my var\"", NoDelimiter},
        {"speed", NoDelimiter},
        {"my var", QuotedName},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameRequiresDelimiter(c.name, &Parser()), c.use) << c.name;
    EXPECT_EQ(NameRequiresDelimiter(nullptr, &Parser()), NoDelimiter);
}

TEST_F(NameQuotingTest, DisabledFunctionNameNeedsNoQuotes)
{
    EXPECT_EQ(NameRequiresDelimiter("neg", &Parser()), NoDelimiter);
    // Passing false enables the function, and from then on its name collides with a variable
    // called neg.
    Parser().SetFunctionDisabled(FuncNeg, false);
    EXPECT_EQ(NameRequiresDelimiter("neg", &Parser()), QuotedName);
}

TEST(ZCalcParserLibTest, AssignmentLeftHandSide)
{
    // The length counts everything before the equals sign, quotes and blanks included: "a=b" with
    // its blank gives 6. An equals sign inside quotes or in a comparison does not end the left
    // side.
    const struct
    {
        const char* text;
        bool found;
        int length;
    } cases[] = {
        {"x=a==b", true, 1},      {"a==b", false, 0},  {"a<=b", false, 0},
        {"a>=b", false, 0},       {"a===b", false, 0}, {"\"p q\"=1", true, 5},
        {"\"a=b\" = 2", true, 6}, {"", false, 0},      {"y = x >= 2", true, 2},
    };
    for (const auto& c : cases)
    {
        int length = -1;
        EXPECT_EQ(FindLHSLength(c.text, length), c.found) << c.text;
        if (c.found)
        {
            EXPECT_EQ(length, c.length) << c.text;
        }
    }
}

TEST(ZCalcParserLibTest, QuotedNameKeepsTheRestAndDropsBlanks)
{
    const char* text = "  Position Score =1";
    int length = 0;
    bool trim = false;
    int start = -1;
    int end = -1;
    // The name runs from start up to, but not including, end: two leading blanks give 2, and the
    // 14 characters of Position Score end at 16. The blank at 16 is dropped.
    EXPECT_EQ(LHSRequiresDelimiterAndOrTrim(text, length, trim, start, end, nullptr), QuotedName);
    EXPECT_TRUE(trim);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 16);
    // The returned text is a new array the caller must release with delete[]; that holds for the
    // unchanged copy below too.
    std::unique_ptr<char[]> quoted(GetDelimitedString(text, length, start, end, false));
    EXPECT_STREQ(quoted.get(), "\"Position Score\"=1");
    // The last argument appends a line end, which is why this result ends in \n and the quoted one
    // does not.
    std::unique_ptr<char[]> trimmed(GetTrimmedString(text, length, start, end, true));
    EXPECT_STREQ(trimmed.get(), "Position Score=1\n");
    std::unique_ptr<char[]> unchanged(GetDelimitedString("1+2", 0, 0, 0, false));
    EXPECT_STREQ(unchanged.get(), "1+2");
    EXPECT_EQ(LHSRequiresDelimiterAndOrTrim("1+2", length, trim, start, end, nullptr), NoDelimiter);
}

TEST(ZCalcParserLibTest, ResultInfoFlagsAndReset)
{
    EXPECT_TRUE(ZCalcExpressionInfoFlags::CreatesDataSource(0x200, 0));
    EXPECT_TRUE(ZCalcExpressionInfoFlags::CreatesDataSource(0, 0x10));
    EXPECT_FALSE(ZCalcExpressionInfoFlags::CreatesDataSource(0x2, 0x100));
    EXPECT_TRUE(ZCalcExpressionInfoFlags::UsesAnyMeasurement(0x10000));

    ExpressionResultInfo info;
    info.lookBack = 4;
    info.behaviourFlags = 7;
    info.validity = Valid;
    info.errorText = QStringLiteral("x");
    // The reset leaves SyntaxError, so a record nobody fills in does not read as valid, while
    // lookBack keeps its 4.
    InitializeExpressionResultInfo(info);
    EXPECT_EQ(info.behaviourFlags, 0u);
    EXPECT_EQ(info.validity, SyntaxError);
    EXPECT_TRUE(info.errorText.isEmpty());
    EXPECT_EQ(info.lookBack, 4u);
}

TEST(ZCalcNodeArrayTest, HoldsEachNodeOnceAndFreesOnlyWhenTold)
{
    ZCalcNodeArray array;
    ASTNode* literal = ZCalcNodeHelper::NewCalcNode(NumberLiteral, &array);
    literal->SetRight(ASTNodeLink::Text(qstrdup("1")));
    ZCalcNodeHelper::NewCalcNode(Add, &array);
    // NewCalcNode has already put the literal in the array; adding it again succeeds but leaves
    // the count at 2.
    EXPECT_TRUE(array.AddNode(literal));
    EXPECT_EQ(array.GetNodeCount(), 2);
    EXPECT_EQ(array[-1], nullptr);
    EXPECT_EQ(array[2], nullptr);
    EXPECT_EQ(array.GetNodeTypeCount(Add), 1);
    // Types are counted as they are now, not as they were when the node was added.
    literal->Retype(Add);
    EXPECT_EQ(array.GetNodeTypeCount(Add), 2);
    // The type must be right before the nodes are destroyed, because it tells what the links hold:
    // under Add the typed text on the right would count as a child node.
    literal->Retype(NumberLiteral);
    array.DestroyNodes();
    EXPECT_TRUE(array.IsEmpty());
}
