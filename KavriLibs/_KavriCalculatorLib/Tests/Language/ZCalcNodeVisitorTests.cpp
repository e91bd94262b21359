#include "ASTNode.h"
#include "CalcManagerFixture.h"
#include "CalcTestSupport.h"
#include "ZCalcNodeVisitor.h"
#include "ZCalcParserLib.h"
#include "symbol.h"
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
enum Children
{
    NoChildren,
    LeftOnly,
    RightOnly,
    LeftThenRight
};

// The children each kind has, by what its links mean; a link that holds a symbol, a text, a transform or a
// number must never be walked as a node.
const struct
{
    NodeType type;
    Children children;
} kKinds[] = {
    {InvalidNode, NoChildren},
    // Literals keep their value and typed text.
    {NumberLiteral, NoChildren},
    {DegreesLiteral, NoChildren},
    {InfinityLiteral, NoChildren},
    // An unbound reference keeps its typed name; a bound one is tested on its own below.
    {Reference, NoChildren},
    // A unit as a number, then the run it names.
    {UnitQualifier, RightOnly},
    // Operands.
    {Add, LeftThenRight},
    {Subtract, LeftThenRight},
    {Multiply, LeftThenRight},
    {Divide, LeftThenRight},
    {ImpliedMultiply, LeftThenRight},
    {Power, LeftThenRight},
    {SuperscriptPower, LeftThenRight},
    {Greater, LeftThenRight},
    {Less, LeftThenRight},
    {NotEqual, LeftThenRight},
    {Equal, LeftThenRight},
    {GreaterEqual, LeftThenRight},
    {LessEqual, LeftThenRight},
    // One operand; a parenthesis keeps a flag beside it.
    {AbsoluteValue, LeftOnly},
    {UnaryPlus, LeftOnly},
    {Negate, LeftOnly},
    {Parentheses, LeftOnly},
    // The function (or its transform) and then the arguments or the body.
    {FunctionCall, RightOnly},
    {UserFunctionCall, RightOnly},
    {UserFunctionDeclaration, RightOnly},
    {TransformedCall, RightOnly},
    // The target symbol, then the value.
    {Assignment, RightOnly},
    {BadAssignment, RightOnly},
    // First and rest.
    {ArgumentList, LeftThenRight},
    {StatementList, LeftThenRight},
    // Bounds and third part, condition and branches.
    {ModelRange, LeftThenRight},
    {RangeBounds, LeftThenRight},
    {IfThen, LeftThenRight},
    {IfThenElse, LeftThenRight},
    {ThenElse, LeftThenRight},
    // The typed text and where its error lies; a run's group and number.
    {ExpressionText, NoChildren},
    {DataSetGroup, NoChildren},
    {EmptyParameter, NoChildren},
};

std::vector<const ASTNode*> ChildrenOf(const ASTNode* node)
{
    std::vector<const ASTNode*> children;
    ZCalcNodeVisitor::ForEachChild(node, [&children](const ASTNode* child) { children.push_back(child); });
    return children;
}

// The literals and names of a tree in the order a walk meets them.
QStringList Leaves(const ASTNode* root)
{
    QStringList leaves;
    ZCalcNodeVisitor::Walk(root,
                           [&leaves](const ASTNode* node)
                           {
                               if (IsRealConstant(node->type))
                                   leaves << QString::fromUtf8(node->right.text);
                               else if (node->type == Reference && node->left.sym)
                                   leaves << QString::fromUtf8(node->left.sym->name);
                               return true;
                           });
    return leaves;
}
} // namespace

TEST(ZCalcNodeVisitorTest, EachKindHasTheChildrenItsLinksHold)
{
    ASTNode first;
    ASTNode second;
    for (int kind = InvalidNode; kind <= EmptyParameter; ++kind)
    {
        const auto row = std::find_if(std::begin(kKinds), std::end(kKinds),
                                      [kind](const auto& entry) { return entry.type == kind; });
        ASSERT_NE(row, std::end(kKinds)) << "kind " << kind << " has no row";
        ASTNode node;
        node.Retype(NodeType(kind));
        // A reference in the table is unbound.
        node.SetLeft(ASTNodeLink::Node(kind == Reference ? nullptr : &first));
        node.SetRight(ASTNodeLink::Node(&second));

        std::vector<const ASTNode*> expected;
        if (row->children == LeftOnly || row->children == LeftThenRight)
            expected.push_back(&first);
        if (row->children == RightOnly || row->children == LeftThenRight)
            expected.push_back(&second);
        EXPECT_EQ(ChildrenOf(&node), expected) << "kind " << kind;

        std::vector<const ASTNode*> handed;
        ASTNode replacement;
        ZCalcNodeVisitor::ReplaceEachChild(&node,
                                           [&handed, &replacement](ASTNode* child)
                                           {
                                               handed.push_back(child);
                                               return &replacement;
                                           });
        EXPECT_EQ(handed, expected) << "kind " << kind;
        EXPECT_EQ(ChildrenOf(&node), std::vector<const ASTNode*>(expected.size(), &replacement))
            << "the link itself, kind " << kind;
    }
    ASTNode unknown;
    unknown.Retype(NodeType(EmptyParameter + 1));
    unknown.SetLeft(ASTNodeLink::Node(&first));
    EXPECT_TRUE(ChildrenOf(&unknown).empty()) << "a kind from a damaged document has none";
}

TEST(ZCalcNodeVisitorTest, AReferenceHasItsUnitBelowItOnceBound)
{
    TreeBuilder build;
    ASTNode* qualifier = TreeBuilder::Qualifier(1, 2);
    Tree bound(build.Ref(build.Symbol("[x]", SensorColumnSymbol), qualifier));
    EXPECT_EQ(ChildrenOf(bound.get()), std::vector<const ASTNode*>{qualifier});
    EXPECT_EQ(ChildrenOf(qualifier), std::vector<const ASTNode*>{qualifier->right.node});
    EXPECT_TRUE(ChildrenOf(qualifier->right.node).empty()) << "a run's group holds numbers";

    ASTNode* unbound = build.Ref(nullptr);
    unbound->SetRight(ASTNodeLink::Text(qstrdup("[gone]")));
    Tree typed(unbound);
    EXPECT_TRUE(ChildrenOf(typed.get()).empty()) << "the typed name is no node";
}

TEST(ZCalcNodeVisitorTest, VisitDecidesOnTheChildrenAndEndVisitFollowsThem)
{
    TreeBuilder build;
    ASTNode* one = build.Number(1);
    ASTNode* negation = build.Op(Negate, one);
    ASTNode* product = build.Op(Multiply, build.Number(2), build.Number(3));
    ASTNode* brackets = build.Op(Parentheses, product);
    Tree sum(build.Op(Add, negation, brackets));

    std::vector<const ASTNode*> visited;
    std::vector<const ASTNode*> ended;
    ZCalcNodeVisitor::Walk(
        static_cast<const ASTNode*>(sum.get()),
        [&](const ASTNode* node)
        {
            visited.push_back(node);
            return node != brackets;
        },
        [&](const ASTNode* node) { ended.push_back(node); });
    EXPECT_EQ(visited, (std::vector<const ASTNode*>{sum.get(), negation, one, brackets}));
    EXPECT_EQ(ended, (std::vector<const ASTNode*>{one, negation, brackets, sum.get()}));
}

namespace
{
class ParsedTreeWalkTest : public CalcTest::CalcManagerFixture
{
};
} // namespace

// The parser's trees, from every construct the grammar nests: a walk meets each operand in the order typed,
// and ends each node after all of its children.
TEST_F(ParsedTreeWalkTest, OperandsComeInTheOrderTyped)
{
    const char* const texts[] = {
        "1+2*3-4",
        "(5-6)/7^8",
        "y=-(9*(10+11))",
        "pow(12,13)+sqrt(14)*abs(15-16)",
        "17<18==(19>=20)",
        "21 22 23",
        "inrange(25,26,avg(27,28))",
    };
    for (const char* text : texts)
    {
        Parser().ParseFromString(text, false);
        const ASTNode* root = Parser().GetStagedExpressionRoot();
        ASSERT_TRUE(root && root->type != ExpressionText) << text;

        QStringList typed;
        const QRegularExpression operand(QStringLiteral("\\d+"));
        for (auto match = operand.globalMatch(QString::fromUtf8(text)); match.hasNext();)
            typed << match.next().captured();
        EXPECT_EQ(Leaves(root), typed) << text;

        std::set<const ASTNode*> done;
        ZCalcNodeVisitor::Walk(
            root, [](const ASTNode*) { return true; },
            [&done, text](const ASTNode* node)
            {
                ZCalcNodeVisitor::ForEachChild(node, [&done, text](const ASTNode* child)
                                               { EXPECT_TRUE(!child || done.count(child)) << text; });
                EXPECT_TRUE(done.insert(node).second) << "met twice in " << text;
            });
    }
}
