/*
 * Checks the text that ZCalcStringGenerator writes for a formula tree, from bare operators up to
 * column references with units and runs. A test builds the tree with TreeBuilder, keeps it in a
 * Tree and compares the result of Infix with an exact expected string. Infix is where the
 * generator is created and set up, so a test varies the output through InfixOptions alone. The
 * later tests run on a repository fixture, because units and run names are read from the columns
 * there.
 */
#include "ASTNode.h"
#include "CalcRepositoryFixture.h"
#include "CalcTestSupport.h"
#include "ZCalcManager.h"
#include "ZCalcStringGenerator.h"
#include "symbol.h"
#include "symlist.h"
#include <gtest/gtest.h>
#include <functional>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
// An aggregate with everything off by default, so a test names just what it changes. The order of
// the fields matters: calls such as Infix(root, {true}) set the first one, so markup has to stay
// in front.
struct InfixOptions
{
    bool markup = false;
    bool marks = false;
    bool omitTarget = false;
    bool latestRun = false;
    bool sourceIDs = false;
    bool omitLoneUnits = false;
    // Both pointers are borrowed for the length of one Infix call; the caller keeps the objects
    // alive, and null is a valid setting.
    const ICalculationLanguageTexts* texts = nullptr;
    const ZData::IRepository* repository = nullptr;
};

// The text starts as "unchanged" so that a generator which reports success without writing is
// caught. The null root case depends on this: it passes only if the old content is really cleared.
QString Infix(ASTNode* root, InfixOptions options = {})
{
    // The switches are passed by position and are all bools, so two swapped arguments would still
    // compile. Texts, repository and direction marks go in through setters and have to be set
    // before the string is generated.
    ZCalcStringGenerator generator(ExpressionConfigurationInfo(), root, nullptr, options.markup,
                                   options.omitTarget, options.latestRun, options.sourceIDs,
                                   options.omitLoneUnits);
    generator.SetUseDirectionMarks(options.marks);
    generator.SetLanguageTexts(options.texts);
    generator.SetRepository(options.repository);
    QString text(QStringLiteral("unchanged"));
    // An ASSERT macro would not compile here, since it returns without a value. After a failure
    // the text is still returned and compared.
    EXPECT_EQ(generator.GenerateInfixString(text), 0);
    return text;
}

// The words of a language other than English.
class GermanTexts : public ICalculationLanguageTexts
{
public:
    QString GetResourceString(CalcStringResourceID id) const override
    {
        return id == LatestRunString ? QStringLiteral("zuletzt") : QString();
    }
    QString GetFunctionNameOfType(FuncType type) const override
    {
        return type == FuncAbs ? QStringLiteral("betrag") : QString();
    }
};

// A literal without the text it was typed as.
ASTNode* Untyped(TreeBuilder& build, double value, NodeType type = NumberLiteral)
{
    // Only DegreesLiteral is treated specially; any other type passed in yields a plain number
    // node.
    ASTNode* node = type == DegreesLiteral ? build.Degrees(value) : build.Number(value);
    // The builder's text is freed before the link is replaced by a null one, so the node keeps no
    // dangling pointer. With no typed text left, the generator has to format the value itself.
    delete[] node->right.text;
    node->SetRight(ASTNodeLink::Text(nullptr));
    return node;
}

ASTNode* TypedLiteral(TreeBuilder& build, const char* text, double value)
{
    ASTNode* node = build.Number(value);
    delete[] node->right.text;
    // qstrdup allocates with new[], which matches the delete[] used on this link. Text and value
    // are given separately, so the caller must keep them in step, as in "-1" and -1.
    node->SetRight(ASTNodeLink::Text(qstrdup(text)));
    return node;
}

// These are opening tags only; the expected strings write each closing </span> themselves.
const QString kBlack = QStringLiteral("<span style=\"color:#000000;\">");
const QString kRed = QStringLiteral("<span style=\"color:#ff0000;\">");
} // namespace

TEST(ZCalcStringGeneratorTest, TypedSpacingComesBack)
{
    TreeBuilder build;
    Tree sum(build.Op(Add, build.Number(1), build.Number(2)));
    // Stores the typed blanks on the tree, so it must run before Infix. Trees that skip this step
    // print without blanks around their operators, as the next test shows.
    ZCalcNodeHelper::DetermineNodeSpacing(sum.get(), "1  +  2", {});
    EXPECT_EQ(Infix(sum.get()), QStringLiteral("1  +  2"));
    // With markup each blank becomes &nbsp;, so the two blanks on either side of the plus give
    // four entities.
    EXPECT_EQ(Infix(sum.get(), {true}), kBlack + QStringLiteral("1&nbsp;&nbsp;+&nbsp;&nbsp;2</span>"));
    EXPECT_EQ(Infix(nullptr), QString()) << "no root empties the text";
}

TEST(ZCalcStringGeneratorTest, TreesWithoutSpacing)
{
    TreeBuilder b;
    symbol* x = b.Symbol("x", FixedValueSymbol);
    symbol* y = b.Symbol("y", FixedValueSymbol);
    symbol* c = b.Symbol("c", FixedValueSymbol);
    // For an implied product the separator depends on what would touch: 2 and x join to "2x", but
    // 2 and 3 need a blank or they would read as 23. When the right side is a power its base
    // decides, hence "2x^2" but "2 3^2". Parentheses appear around a sum under a product or a
    // minus sign, though the tree has no node for them.
    const struct
    {
        // A function rather than a finished tree, so each tree is built only when the loop reaches
        // its row.
        std::function<ASTNode*()> tree;
        // Read back with fromUtf8, since some rows hold signs beyond ASCII. The numbers without
        // typed text follow the %g style with four significant digits: 98765432 has exponent 7,
        // too large for four digits, and gives 9.877e+07, while 0.000987654 stays in plain
        // notation as 0.0009877.
        const char* text;
    } cases[] = {
        {[&] { return b.Op(ImpliedMultiply, b.Number(2), b.Ref(x)); }, "2x"},
        {[&] { return b.Op(ImpliedMultiply, b.Ref(x), b.Ref(y)); }, "x y"},
        {[&] { return b.Op(ImpliedMultiply, b.Number(2), b.Number(3)); }, "2 3"},
        {[&] { return b.Op(ImpliedMultiply, b.Number(2), b.Op(Power, b.Ref(x), b.Number(2))); }, "2x^2"},
        {[&] { return b.Op(ImpliedMultiply, b.Number(2), b.Op(Power, b.Number(3), b.Number(2))); }, "2 3^2"},
        {[&] { return b.Op(ImpliedMultiply, b.Op(Divide, b.Ref(x), b.Ref(y)), b.Ref(c)); }, "x/yc"},
        {[&] { return b.Op(Negate, b.Op(Power, b.Ref(x), b.Number(2))); }, "-x^2"},
        {[&] { return b.Op(Subtract, b.Ref(x), b.Op(Subtract, b.Ref(y), b.Ref(c))); }, "x-y-c"},
        {[&] { return b.Op(Multiply, b.Op(Add, b.Ref(x), b.Ref(y)), b.Ref(c)); }, "(x+y)*c"},
        {[&] { return b.Op(Negate, b.Op(Add, b.Ref(x), b.Ref(y))); }, "-(x+y)"},
        {[&] { return Untyped(b, 0.000987654); }, "0.0009877"},
        {[&] { return Untyped(b, 98765432); }, "9.877e+07"},
        {[&] { return Untyped(b, 100000); }, "1e+05"},
        {[&] { return Untyped(b, 30, DegreesLiteral); }, "30\u00B0"},
        {[&]
         {
             ASTNode* infinity = ZCalcNodeHelper::NewCalcNode(InfinityLiteral, nullptr);
             // The left link carries the sign: 255 is the byte pattern of -1, and the row expects
             // a minus before the infinity sign.
             infinity->SetLeft(ASTNodeLink::U8(255));
             return infinity;
         },
         "-\u221E"},
        {[&] { return b.Op(SuperscriptPower, b.Ref(x), TypedLiteral(b, "2", 2)); }, "x\u00B2"},
        {[&] { return b.Op(SuperscriptPower, b.Ref(x), TypedLiteral(b, "-1", -1)); }, "x\u207B\u00B9"},
        {[&] { return b.Op(SuperscriptPower, b.Ref(x), TypedLiteral(b, "2.5", 2.5)); }, "x\u00B2\u2075"},
        {[&] { return b.Op(Less, b.Ref(x), b.Ref(y)); }, "x<y"},
        {[&] { return b.Op(AbsoluteValue, b.Ref(x)); }, "abs(x)"},
        {[&]
         {
             ASTNode* range = ZCalcNodeHelper::NewCalcNode(ModelRange, nullptr);
             // Only the left link is filled, with the bounds 1 and 10; the expected text still
             // ends with ";" and the sign for the real numbers.
             range->SetLeft(ASTNodeLink::Node(b.Op(RangeBounds, b.Number(1), b.Number(10))));
             return range;
         },
         "{1 .. 10;\u211D}"},
        {[&] {
             return b.Call(FuncPow, {b.Ref(x), b.Number(2)});
         },
         "pow(x,2)"},
    };
    // The loop variable hides the symbol c declared above. The lambdas captured that symbol by
    // reference, so x, y and c must stay in scope until the loop ends.
    for (const auto& c : cases)
    {
        Tree tree(c.tree());
        EXPECT_EQ(Infix(tree.get()), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(ZCalcStringGeneratorTest, MarkupColoursErrorsAndEscapesComparisons)
{
    TreeBuilder b;
    symbol* x = b.Symbol("x", FixedValueSymbol);
    // The sign has to come out as &lt;, because a raw one would start a tag in the marked-up text.
    Tree less(b.Op(Less, b.Ref(x), b.Number(1)));
    EXPECT_EQ(Infix(less.get(), {true}), kBlack + QStringLiteral("x&lt;1</span>"));

    Tree call(b.Call(FuncAvg, {b.Ref(x)}));
    // The error colours the function's name alone: the red span closes after avg, and the argument
    // list stays in the outer black.
    call->Forget(EvaluationError);
    EXPECT_EQ(Infix(call.get(), {true}), kBlack + kRed + QStringLiteral("avg</span>(x)</span>"));

    // An empty parameter has no text of its own to colour, so the red goes to the comma that
    // follows it.
    ASTNode* empty = ZCalcNodeHelper::NewCalcNode(EmptyParameter, nullptr);
    Tree gap(b.Call(FuncPow, {empty, b.Number(2)}));
    EXPECT_EQ(Infix(gap.get(), {true}),
              kBlack + QStringLiteral("pow(") + kRed + QStringLiteral(",</span>2)</span>"));

    const auto text = [&b](const char* typed)
    {
        ASTNode* node = ZCalcNodeHelper::NewCalcNode(ExpressionText, nullptr);
        node->SetLeft(ASTNodeLink::Text(qstrdup(typed)));
        return node;
    };
    // As a root, the text gets a red span with no black one around it, and its "<" is not escaped.
    Tree unparsed(text("a<b"));
    EXPECT_EQ(Infix(unparsed.get(), {true}), kRed + QStringLiteral("a<b</span>"))
        << "a text root stays as typed";
    // The same text below an assignment is treated differently from a root: it is escaped and
    // stays black.
    ASTNode* bad = ZCalcNodeHelper::NewCalcNode(BadAssignment, nullptr);
    bad->SetLeft(ASTNodeLink::Sym(x));
    bad->SetRight(ASTNodeLink::Node(text("a<b")));
    Tree badAssignment(bad);
    EXPECT_EQ(Infix(badAssignment.get(), {true}), kBlack + QStringLiteral("x=a&lt;b</span>"));
}

TEST(ZCalcStringGeneratorTest, AssignmentTargetsDeclarationsAndSourceIdentifiers)
{
    TreeBuilder b;
    symbol* score = b.Symbol("Position Score", UndefinedSymbol);
    score->SetDelimiterUse(QuotedName);
    Tree assignment(b.Assign(score, b.Number(1)));
    EXPECT_EQ(Infix(assignment.get()), QStringLiteral("Position Score=1"));
    InfixOptions omit;
    // Only the name is dropped; the equals sign remains.
    omit.omitTarget = true;
    EXPECT_EQ(Infix(assignment.get(), omit), QStringLiteral("=1"));
    // The tree is not rebuilt. The generator reads the delimiter use from the symbol at each run,
    // and of the two settings used here only QuotedOperatorName writes the quotes.
    score->SetDelimiterUse(QuotedOperatorName);
    EXPECT_EQ(Infix(assignment.get()), QStringLiteral("\"Position Score\"=1"));
    InfixOptions marks;
    marks.marks = true;
    // U+200E is the invisible left-to-right mark. Two stand before the opening quote, one before
    // the closing quote and one after it, so an edit here is easy to get wrong by eye.
    EXPECT_EQ(Infix(assignment.get(), marks), QStringLiteral("\u200E\u200E\"Position Score\u200E\"\u200E=1"));

    symbol* f = b.Symbol("f", UserFunctionSymbol);
    symbol* x = b.Symbol("x", DeclaredSymbol);
    // The dependency list supplies the parameters in the printed head, f(x); the body comes from
    // the declaration's right link.
    f->SetDependencies(new symlist{x, nullptr});
    ASTNode* declaration = ZCalcNodeHelper::NewCalcNode(UserFunctionDeclaration, nullptr);
    declaration->SetLeft(ASTNodeLink::Sym(f));
    declaration->SetRight(ASTNodeLink::Node(b.Op(Multiply, b.Ref(x), b.Number(2))));
    Tree function(declaration);
    EXPECT_EQ(Infix(function.get()), QStringLiteral("{f(x)}=x*2;"));

    symbol* column = b.Symbol("[Height]", SensorColumnSymbol);
    column->SetRepositoryFlag(1);
    column->SetDataSourceID(
        ExperimentUID::FromString(QStringLiteral("{12345678-0000-0000-0000-00000000abcd}")));
    Tree reference(b.Ref(column));
    InfixOptions identifiers;
    identifiers.sourceIDs = true;
    // With source identifiers on, the identifier replaces the name inside the brackets, fenced by
    // the control character U+001A on both sides.
    EXPECT_EQ(Infix(reference.get(), identifiers),
              QStringLiteral("[\u001A{12345678-0000-0000-0000-00000000abcd}\u001A]"));
    EXPECT_EQ(Infix(reference.get()), QStringLiteral("[Height]"));
}

namespace
{
// The position columns of the repository as the binding names them.
class InfixNamesTest : public CalcTest::CalcRepositoryFixture
{
protected:
    void SetUp() override
    {
        // Has to come first, since the lines below already read the fixture's columns. The symbols
        // are tied to those columns by data source identifier, not by name.
        CalcRepositoryFixture::SetUp();
        first = build.Symbol("[Position 1]", SensorColumnSymbol);
        first->SetDataSourceID(columns[0]->GetDataSourceID());
        // This comma is part of the name, although a printed reference also uses a comma to part
        // the column from its run.
        second = build.Symbol("[Position, Ch X2]", SensorColumnSymbol);
        second->SetDataSourceID(columns[1]->GetDataSourceID());
    }

    // The options of a printer that reads the columns' units and runs from the repository.
    InfixOptions Shown() const
    {
        InfixOptions options;
        options.repository = repo;
        return options;
    }

    // A member, so it outlives the trees that each test body holds as locals.
    TreeBuilder build;
    symbol* first = nullptr;
    symbol* second = nullptr;
};
} // namespace

TEST_F(InfixNamesTest, ColumnReferencesWithUnitAndRun)
{
    // Gives run 1 the name that the qualifier's run number is later printed as.
    Record(1, QStringLiteral("Run 1"), {1.0}, {2.0});
    Tree withRun(build.Ref(first, TreeBuilder::Qualifier(ZData::UnitType::Meters, 1)));
    Tree withUnit(build.Ref(first, TreeBuilder::Qualifier(ZData::UnitType::Meters)));
    EXPECT_EQ(Infix(withRun.get(), Shown()), QStringLiteral("[Position 1 (m), Run 1]"));
    EXPECT_EQ(Infix(withUnit.get(), Shown()), QStringLiteral("[Position 1 (m)]"));
    InfixOptions marks = Shown();
    marks.marks = true;
    EXPECT_EQ(Infix(withUnit.get(), marks), QStringLiteral("[Position 1 (m)\u200E]"));
    InfixOptions lone = Shown();
    // Applies to a reference that names a unit but no run: the "(m)" disappears.
    lone.omitLoneUnits = true;
    EXPECT_EQ(Infix(withUnit.get(), lone), QStringLiteral("[Position 1]"));

    // Sets the word on the shared manager, which is then handed in as the texts. It must be set
    // before the markup calls below, which print it.
    ZCalcManager::Instance()->SetResourceString(LatestRunString, QStringLiteral("latest"));
    InfixOptions markup = Shown();
    markup.markup = true;
    markup.marks = true;
    markup.texts = ZCalcManager::Instance();
    // Markup adds the latest-run word to a reference that names no run, even though latestRun is
    // off. The mark stands outside the inner span, and the reference without a unit below has
    // none.
    EXPECT_EQ(Infix(withUnit.get(), markup),
              kBlack + QStringLiteral("[") + kBlack +
                  QStringLiteral("Position 1 (m), latest</span>\u200E]</span>"));
    Tree plain(build.Ref(first));
    EXPECT_EQ(Infix(plain.get(), markup),
              kBlack + QStringLiteral("[") + kBlack + QStringLiteral("Position 1, latest</span>]</span>"));

    // A position column cannot be shown in seconds, so the unit is left out and the call still
    // succeeds.
    Tree missingUnit(build.Ref(first, TreeBuilder::Qualifier(ZData::UnitType::Seconds)));
    EXPECT_EQ(Infix(missingUnit.get(), Shown()), QStringLiteral("[Position 1]"))
        << "a unit the column cannot show";
}

TEST_F(InfixNamesTest, WordsComeFromTheTextsHandedInAndAreEnglishWithout)
{
    Tree absolute(build.Op(AbsoluteValue, build.Ref(first)));
    const GermanTexts german;
    InfixOptions handed = Shown();
    handed.texts = &german;
    handed.markup = true;
    EXPECT_EQ(Infix(absolute.get(), handed), kBlack + QStringLiteral("betrag([") + kBlack +
                                                 QStringLiteral("Position 1, zuletzt</span>])</span>"));
    // Markup is off here as well, so no run word is expected and only the function's name shows
    // the English fallback.
    InfixOptions none = Shown();
    EXPECT_EQ(Infix(absolute.get(), none), QStringLiteral("abs([Position 1])"));
}

TEST_F(InfixNamesTest, TheTemplatesScoreWritesItsOwnText)
{
    const QString typed = QStringLiteral(
        "Position Score=inrange(0,1,(1-avg(abs([Position 1 (m)]-[Position, Ch X2 (m)]))))*100");
    symbol* score = build.Symbol("Position Score", UndefinedSymbol);
    score->SetDelimiterUse(QuotedName);
    ASTNode* difference =
        build.Op(Subtract, build.Ref(first, TreeBuilder::Qualifier(ZData::UnitType::Meters)),
                 build.Ref(second, TreeBuilder::Qualifier(ZData::UnitType::Meters)));
    ASTNode* mean = build.Call(FuncAvg, {build.Call(FuncAbs, {difference})});
    // The inner brackets are a node of their own. A function argument would not need them, so they
    // come back only because the tree records them.
    ASTNode* limited =
        build.Call(FuncInrange, {build.Number(0), build.Number(1),
                                 build.Op(Parentheses, build.Op(Subtract, build.Number(1), mean))});
    Tree tree(build.Assign(score, build.Op(Multiply, limited, build.Number(100))));
    EXPECT_EQ(Infix(tree.get(), Shown()), typed);
}
