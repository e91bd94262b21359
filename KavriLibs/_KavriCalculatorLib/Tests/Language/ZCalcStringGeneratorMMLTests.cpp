/*
 * Compares the MathML written for an expression tree, character by character, with the expected
 * markup, and mostly also reads it back as XML, since a string can match and still be badly
 * formed. Trees are built by hand, so a row can hold states that are awkward to type, such as a
 * node in error or a call short of arguments. The MML helper sets up a generator for each tree,
 * and the tests strip the known frame from the output to compare only the part they are about.
 * Values, names and units need more than the tree: a result record, a text source or a repository,
 * passed in through the options. A final group goes through the parser and a recorded run instead
 * of bare trees.
 */
#include "ASTNode.h"
#include "CalcManagerFixture.h"
#include "CalcRepositoryFixture.h"
#include "CalcTestSupport.h"
#include "ExpressionResultInfo.h"
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZCalcStringGenerator.h"
#include "symbol.h"
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
// The frame of embedded output, with white as the normal colour. Tests cut it off by length, so it
// must match the writer's frame exactly.
const QString kMathOpen = QStringLiteral("<math><mstyle color=\"white\">");
const QString kMathClose = QStringLiteral("</mstyle></math>");
// Standalone output declares its namespaces and carries no white styling.
const QString kStandaloneOpen =
    QStringLiteral("<math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\" "
                   "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">");
// By default mfenced puts commas between its children; the empty separators attribute prevents
// that, as a sum in brackets has three children.
const QString kParens = QStringLiteral("<mfenced open=\"(\" close=\")\" separators=\"\">");
const QString kSquare = QStringLiteral("<mfenced open=\"[\" close=\"]\" separators=\"\">");

// The settings of one run. The defaults give embedded math without a value; the pointers are
// borrowed and must outlive the call.
struct MMLOptions
{
    bool tableRow = false;
    bool showValue = false;
    bool standalone = false;
    // The value and its result type are read from here, so showValue has something to show only
    // when this is set.
    ExpressionResultInfo* info = nullptr;
    ExpressionConfigurationInfo config;
    // Supplies wording such as the text shown for a value that is not a number.
    const ICalculationLanguageTexts* texts = nullptr;
    const ZData::IRepository* repository = nullptr;
};

QString MML(ASTNode* root, MMLOptions options = {})
{
    ZCalcStringGenerator generator(options.config, root, options.info, false, false, false, false, false);
    generator.SetLanguageTexts(options.texts);
    generator.SetRepository(options.repository);
    // Starts with a marker, so output that is appended instead of replaced, or not written at all,
    // fails the comparison.
    QString text(QStringLiteral("unchanged"));
    EXPECT_EQ(generator.GenerateMMLString(text, ExperimentUID(), options.tableRow, options.showValue,
                                          options.standalone, nullptr),
              0);
    return text;
}

// Parses the output as XML, with the MathML entities the writer uses declared as a renderer knows them.
::testing::AssertionResult WellFormed(const QString& mml)
{
    // XML itself knows only five entities, such as lt and amp. Any other one the writer uses has
    // to be declared here, or the reader reports it as an error.
    const QString document =
        QStringLiteral("<!DOCTYPE math [<!ENTITY int \"&#x222B;\"><!ENTITY le \"&#x2264;\">"
                       "<!ENTITY GreaterEqual \"&#x2267;\"><!ENTITY equiv \"&#x2261;\">"
                       "<!ENTITY NotEqual \"&#x2260;\"><!ENTITY Sqrt \"&#x221A;\">"
                       "<!ENTITY not \"&#xAC;\"><!ENTITY and \"&#x2227;\">"
                       "<!ENTITY or \"&#x2228;\">]>") +
        mml;
    QXmlStreamReader reader(document);
    // The reader finds errors only as it goes, so the whole text is read first; atEnd also turns
    // true on an error, so the loop ends.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return ::testing::AssertionFailure()
               << reader.errorString().toStdString() << " in " << mml.toStdString();
    return ::testing::AssertionSuccess();
}

// Builds the node a failed parse leaves: the typed text on the left, the start of the faulty span
// on the right and the span's length in the second spacing value. The text is a heap copy, so it
// does not depend on the caller's string.
ASTNode* TextNode(const char* typed, uint32_t spanStart, uint8_t spanLength)
{
    ASTNode* node = ZCalcNodeHelper::NewCalcNode(ExpressionText, nullptr);
    node->SetLeft(ASTNodeLink::Text(qstrdup(typed)));
    node->SetRight(ASTNodeLink::U32(spanStart));
    node->SetSpacing(3, spanLength);
    return node;
}

// Marks the node itself, not its children, and hands it back so that it can be used inside a
// larger expression.
ASTNode* InError(ASTNode* node)
{
    node->Forget(EvaluationError);
    return node;
}
} // namespace

TEST(ZCalcMathMLTest, ExpressionLayouts)
{
    TreeBuilder b;
    symbol* a = b.Symbol("a", FixedValueSymbol);
    symbol* bee = b.Symbol("b", FixedValueSymbol);
    symbol* x = b.Symbol("x", FixedValueSymbol);
    symbol* y = b.Symbol("y", FixedValueSymbol);
    const QString ma = QStringLiteral("<mi color=\"white\">a</mi>");
    const QString mb = QStringLiteral("<mi color=\"white\">b</mi>");
    const QString mx = QStringLiteral("<mi color=\"white\">x</mi>");
    const QString my = QStringLiteral("<mi color=\"white\">y</mi>");
    // Builds new nodes on each call, because a tree takes over its nodes and two trees must not
    // share any.
    const auto sum = [&] { return b.Op(Add, b.Ref(a), b.Ref(bee)); };
    const struct
    {
        const char* name;
        // A function rather than a finished tree, so the nodes come into being only when the row
        // runs and are owned by a Tree straight away.
        std::function<ASTNode*()> tree;
        // Only what stands inside the frame; the loop adds kMathOpen and kMathClose.
        QString body;
    } cases[] = {
        {"sum", sum, ma + "<mo>+</mo>" + mb},
        {"fraction", [&] { return b.Op(Divide, b.Number(1), b.Number(2)); },
         "<mfrac><mrow><mn>1</mn></mrow><mrow><mn>2</mn></mrow></mfrac>"},
        {"power of a bare sum", [&] { return b.Op(Power, sum(), b.Number(2)); },
         "<msup><mrow>" + kParens + ma + "<mo>+</mo>" + mb +
             "</mfenced></mrow><mrow><mn>2</mn></mrow></msup>"},
        {"power of a typed parenthesis", [&] { return b.Op(Power, b.Op(Parentheses, sum()), b.Number(2)); },
         "<msup><mrow>" + kParens + ma + "<mo>+</mo>" + mb +
             "</mfenced></mrow><mrow><mn>2</mn></mrow></msup>"},
        {"implied product", [&] { return b.Op(ImpliedMultiply, b.Number(2), b.Ref(x)); }, "<mn>2</mn>" + mx},
        {"explicit product", [&] { return b.Op(Multiply, b.Ref(x), b.Ref(y)); }, mx + "<mo>*</mo>" + my},
        {"less", [&] { return b.Op(Less, b.Ref(a), b.Ref(bee)); }, ma + "<mo>&lt;</mo>" + mb},
        {"greater or equal", [&] { return b.Op(GreaterEqual, b.Ref(a), b.Ref(bee)); },
         ma + "<mo>&GreaterEqual;</mo>" + mb},
        {"negated sum", [&] { return b.Op(Negate, sum()); },
         "<mo>-</mo>" + kParens + ma + "<mo>+</mo>" + mb + "</mfenced>"},
        {"negated power", [&] { return b.Op(Negate, b.Op(Power, b.Ref(x), b.Number(2))); },
         "<mo>-</mo><msup><mrow>" + mx + "</mrow><mrow><mn>2</mn></mrow></msup>"},
        {"absolute value", [&] { return b.Op(AbsoluteValue, b.Ref(x)); }, "<mo>|</mo>" + mx + "<mo>|</mo>"},
        {"square root", [&] { return b.Call(FuncSqrt, {b.Ref(x)}); }, "<msqrt>" + mx + "</msqrt>"},
        {"generic call", [&] { return b.Call(FuncAvg, {b.Ref(x)}); },
         "<mo>avg</mo>" + kParens + mx + "</mfenced>"},
        {"derivative",
         [&] {
             // The first argument, 3, does not appear in the output: the second is written above
             // the bar and the third below, as dy over dx.
             return b.Call(FuncDerivative, {b.Number(3), b.Ref(y), b.Ref(x)});
         },
         "<mfrac><mrow><mi>d</mi>" + my + "</mrow><mrow><mi>d</mi>" + mx + "</mrow></mfrac>"},
        {"integral",
         [&] {
             // Here nothing is skipped: the first argument follows the integral sign and the
             // second follows the d.
             return b.Call(FuncIntegral, {b.Ref(y), b.Ref(x)});
         },
         "<mo>&int;</mo>" + my + "<mi>d</mi>" + mx},
        {"derivative short of arguments",
         [&] {
             // Without the third argument there is nothing to write below the bar, so the body is
             // empty instead of half a fraction.
             return b.Call(FuncDerivative, {b.Number(3), b.Ref(y)});
         },
         QString()},
        {"empty first parameter",
         [&] {
             // The missing operand itself leaves no mark, so the comma after it is written in red
             // to show the gap.
             return b.Call(FuncPow, {ZCalcNodeHelper::NewCalcNode(EmptyParameter, nullptr), b.Number(2)});
         },
         "<mo>pow</mo>" + kParens + "<mstyle color=\"red\"><mo>,</mo></mstyle><mn>2</mn></mfenced>"},
        {"reference in error", [&] { return InError(b.Ref(x)); },
         "<mstyle color=\"red\"><mi>x</mi></mstyle>"},
        {"sum in error", [&] { return InError(sum()); },
         "<mstyle color=\"red\"><mi>a</mi><mo>+</mo><mi>b</mi></mstyle>"},
        {"call in error", [&] { return InError(b.Call(FuncAvg, {b.Ref(x)})); },
         "<mstyle color=\"red\"><mo>avg</mo></mstyle>" + kParens + mx + "</mfenced>"},
        {"waiting reference",
         [&]
         {
             // Waiting for a symbol is not an error: the name is written in white, though in the
             // same mstyle wrapping as a name in error.
             ASTNode* waiting = b.Ref(x);
             waiting->Forget(WaitingForSymbol);
             return b.Op(Add, waiting, b.Number(1));
         },
         "<mstyle color=\"white\"><mi>x</mi></mstyle><mo>+</mo><mn>1</mn>"},
        {"open model range",
         [&]
         {
             // Only the bounds are set, with no third part on the right; the writer then ends the
             // range with the sign for the reals.
             ASTNode* range = ZCalcNodeHelper::NewCalcNode(ModelRange, nullptr);
             range->SetLeft(ASTNodeLink::Node(b.Op(RangeBounds, b.Number(1), b.Number(10))));
             return range;
         },
         QStringLiteral(
             "<mfenced open=\"{\" close=\"}\" separators=\"\"><mn>1</mn> .. <mn>10</mn>;\u211D</mfenced>")},
        {"failed parse in error", [&] { return InError(TextNode("2+*3", 2, 1)); },
         "<mstyle color=\"red\"><mstyle color=\"white\">2+</mstyle>*<mstyle "
         "color=\"white\">3</mstyle></mstyle>"},
        {"failed parse with its span past the end", [&] { return InError(TextNode("2+*3", 9, 1)); },
         "<mstyle color=\"red\"><mstyle color=\"white\">2+*</mstyle>3</mstyle>"},
        {"failed parse holding markup characters", [&] { return InError(TextNode("a<b&", 1, 1)); },
         "<mstyle color=\"red\"><mstyle color=\"white\">a</mstyle>&lt;<mstyle color=\"white\">b&amp;</mstyle>"
         "</mstyle>"},
    };
    // Brackets come from the structure, not only from typing: a bare sum under a power gets them,
    // a typed pair is not doubled, and a negated power needs none. For 2+*3 with a span at 2 of
    // length 1, the star stays red while 2+ and 3 are set back to white. A span starting at 9,
    // past the end, marks the last character, so the error stays visible.
    for (const auto& c : cases)
    {
        Tree tree(c.tree());
        const QString mml = MML(tree.get());
        EXPECT_EQ(mml, kMathOpen + c.body + kMathClose) << c.name;
        EXPECT_TRUE(WellFormed(mml)) << c.name;
    }
}

TEST(ZCalcMathMLTest, RootsAndModes)
{
    TreeBuilder b;
    Tree sum(b.Op(Add, b.Ref(b.Symbol("a", FixedValueSymbol)), b.Ref(b.Symbol("b", FixedValueSymbol))));
    MMLOptions standalone;
    standalone.standalone = true;
    const QString alone = MML(sum.get(), standalone);
    // Identifiers lose their colour attribute as well as the outer white style.
    EXPECT_EQ(alone, kStandaloneOpen + "<mi>a</mi><mo>+</mo><mi>b</mi></math>");
    EXPECT_TRUE(WellFormed(alone));

    // A table row replaces the math element with a row and a cell, for use inside a table that the
    // caller writes.
    MMLOptions row;
    row.tableRow = true;
    EXPECT_EQ(MML(sum.get(), row),
              "<mtr><mtd columnalign='left'><mstyle color=\"white\"><mi color=\"white\">a</mi>"
              "<mo>+</mo><mi color=\"white\">b</mi></mstyle></mtd></mtr>");
    // With both options set, the standalone element still has to be the outermost one.
    row.standalone = true;
    const QString both = MML(sum.get(), row);
    EXPECT_TRUE(both.startsWith(kStandaloneOpen) && both.endsWith(QLatin1String("</math>")))
        << both.toStdString();

    // Standalone output marks the whole failed text in red and does not single out the span, since
    // it has no white to set the rest back to.
    Tree failed(InError(TextNode("2+*3", 2, 1)));
    EXPECT_EQ(MML(failed.get(), standalone), kStandaloneOpen + "<mstyle color=\"red\">2+*3</mstyle></math>");

    ZCalcStringGenerator generator(ExpressionConfigurationInfo(), nullptr, nullptr, false, false, false,
                                   false, false);
    QString untouched(QStringLiteral("kept"));
    // No root is not a failure: the call still returns 0, so a caller cannot tell from the result
    // that nothing was written.
    EXPECT_EQ(generator.GenerateMMLString(untouched, ExperimentUID(), 0u, nullptr), 0);
    EXPECT_EQ(untouched, QStringLiteral("kept")) << "no root leaves the output alone";

    ZCalcStringGenerator flags(ExpressionConfigurationInfo(), sum.get(), nullptr, false, false, false, false,
                               false);
    QString viaFlags;
    // The overload that takes flags must give the same text as the one that takes separate
    // booleans.
    flags.GenerateMMLString(viaFlags, ExperimentUID(), ZCalcStringGenerator::kMMLStandalone, nullptr);
    EXPECT_EQ(viaFlags, alone);
}

TEST(ZCalcMathMLTest, ValueAfterTheExpression)
{
    // The manager instance serves as the text source below, so it has to be started before
    // Instance is used, and the Stop at the end pairs with this.
    ZCalcManager::Start(nullptr);
    TreeBuilder b;
    symbol* v = b.Symbol("v", FixedValueSymbol);
    // Two assignments to the same symbol: the product has a result worth adding, while the plain
    // number would only repeat itself.
    Tree assignment(b.Assign(v, b.Op(Multiply, b.Ref(b.Symbol("a", FixedValueSymbol)), b.Number(2))));
    Tree constant(b.Assign(v, b.Number(2.5)));
    ExpressionResultInfo info;
    info.validity = Valid;
    info.resultType = SingleValueResult;
    MMLOptions options;
    options.showValue = true;
    options.info = &info;
    options.texts = ZCalcManager::Instance();
    // Writes the assignment with the given value and returns the part from the padding up to the
    // closing frame, or a null string when no value was written. It changes the shared info and
    // options, and sets the decimal mark on each call, so a comma from one check does not carry
    // over.
    const auto valueOf = [&](double value, bool comma = false)
    {
        info.value = value;
        options.config.usesDecimalComma = comma;
        const QString mml = MML(assignment.get(), options);
        const int at = mml.indexOf(QLatin1String("<mpadded"));
        return at < 0 ? QString() : mml.mid(at, mml.size() - at - kMathClose.size());
    };
    EXPECT_EQ(valueOf(2.5), QStringLiteral("<mpadded width=\"+2em\"/>=2.5"));
    EXPECT_EQ(valueOf(2.5, true), QStringLiteral("<mpadded width=\"+2em\"/>=2,5"));
    EXPECT_EQ(valueOf(-std::numeric_limits<double>::infinity()),
              QStringLiteral("<mpadded width=\"+2em\"/>=-\u221E"));
    // The wording for a value that is not a number comes from the manager, so replacing the
    // resource string shows up in the output.
    ZCalcManager::Instance()->SetResourceString(NotANumberString, QStringLiteral("no value"));
    EXPECT_EQ(valueOf(std::nan("")), QStringLiteral("<mpadded width=\"+2em\"/>=no value"));
    EXPECT_TRUE(WellFormed(MML(assignment.get(), options)));

    info.value = 2.5;
    EXPECT_EQ(MML(constant.get(), options).indexOf(QLatin1String("mpadded")), -1)
        << "a constant shows no value";
    // Only the result type changes here; the 2.5 is still in the record, yet a column must not
    // show it.
    info.resultType = DataColumnResult;
    EXPECT_EQ(MML(assignment.get(), options).indexOf(QLatin1String("mpadded")), -1)
        << "a column has no one value";

    ZCalcStringGenerator generator(ExpressionConfigurationInfo(), assignment.get(), &info, false, false,
                                   false, false, false);
    // The generator was made while the type was still a column. It works through the pointer to
    // info, so the change takes effect in the call below.
    info.resultType = SingleValueResult;
    const QString width = QStringLiteral("+1em");
    QString mml;
    // The last argument replaces the default padding of +2em. No text source is set, which a
    // finite value does not need.
    generator.GenerateMMLString(mml, ExperimentUID(), false, true, false, &width);
    EXPECT_TRUE(mml.contains(QLatin1String("<mpadded width=\"+1em\"/>=2.5"))) << mml.toStdString();
    ZCalcManager::Stop();
}

TEST(ZCalcMathMLTest, NamesWithSubscripts)
{
    TreeBuilder b;
    // An assignment target is written as a plain identifier; the standalone math element frames it.
    const auto name = [&b](const QString& text, DelimiterUse use = NoDelimiter)
    {
        // The UTF-8 bytes are a temporary that ends with this statement, so the symbol needs its
        // own copy of the name.
        symbol* sym = b.Symbol(text.toUtf8().constData(), FixedValueSymbol);
        sym->SetDelimiterUse(use);
        // Assigning 1 gives the name a short, known tail that can be cut off again.
        Tree tree(b.Assign(sym, b.Number(1)));
        MMLOptions standalone;
        standalone.standalone = true;
        const QString mml = MML(tree.get(), standalone);
        EXPECT_TRUE(WellFormed(mml)) << mml.toStdString();
        const QString tail = QStringLiteral("<mo>=</mo><mn>1</mn></math>");
        // Cuts by length and does not look at what it removes; if the frame or tail changes, the
        // remainder comes out wrong and the comparison fails.
        return mml.mid(kStandaloneOpen.size(), mml.size() - kStandaloneOpen.size() - tail.size());
    };
    // Underscores nest to the right: in a_b_c the c hangs below b, and both hang below a.
    // Subscript digits join into one number, and a letter straight after them returns to the base
    // line, which takes an mrow to hold both parts. Leading underscores vanish and doubled ones
    // count once. A trailing one leaves an empty mi, because msub must have two children. A name
    // stored in quotes loses them and is not split.
    const struct
    {
        QString name;
        QString mml;
    } cases[] = {
        {"v_x", "<msub><mi>v</mi><mi>x</mi></msub>"},
        {"a_b_c", "<msub><mi>a</mi><msub><mi>b</mi><mi>c</mi></msub></msub>"},
        {"a__b", "<msub><mi>a</mi><mi>b</mi></msub>"},
        {"x_1", "<msub><mi>x</mi><mi>1</mi></msub>"},
        {QStringLiteral("x\u2081\u2082"), "<msub><mi>x</mi><mn>12</mn></msub>"},
        {QStringLiteral("x\u2081y"), "<mrow><msub><mi>x</mi><mn>1</mn></msub><mi>y</mi></mrow>"},
        {QStringLiteral("\u2081x"), "<mrow><mn>1</mn><mi>x</mi></mrow>"},
        {QStringLiteral("v_\u2080"), "<msub><mi>v</mi><mn>0</mn></msub>"},
        {QStringLiteral("x\u2081_\u2082"), "<msub><mi>x</mi><msub><mn>1</mn><mn>2</mn></msub></msub>"},
        {QStringLiteral("v_x\u2081"), "<msub><mi>v</mi><msub><mi>x</mi><mn>1</mn></msub></msub>"},
        {QStringLiteral("a\u2081_b"), "<msub><mi>a</mi><msub><mn>1</mn><mi>b</mi></msub></msub>"},
        {QStringLiteral("a\u2081c_b"),
         "<mrow><msub><mi>a</mi><mn>1</mn></msub><msub><mi>c</mi><mi>b</mi></msub></mrow>"},
        {"_x", "<mi>x</mi>"},
        {"x_", "<msub><mi>x</mi><mi></mi></msub>"},
        {QStringLiteral("__\u2081x"), "<mrow><mn>1</mn><mi>x</mi></mrow>"},
        {"A&B", "<mi>A&amp;B</mi>"},
        {"\"a_b\"", "<mi>a_b</mi>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name(c.name), c.mml) << c.name.toStdString();
    // With QuotedOperatorName the quotes are part of what is written; without them the name would
    // read as an expression. Markup characters inside are still escaped.
    EXPECT_EQ(name(QStringLiteral("my var"), QuotedOperatorName), QStringLiteral("<mi>\"my var\"</mi>"));
    EXPECT_EQ(name(QStringLiteral("a<b"), QuotedOperatorName), QStringLiteral("<mi>\"a&lt;b\"</mi>"));
    // Each run shrinks to one underscore, and the one at the end is kept.
    EXPECT_EQ(ZCalcStringGenerator::RemoveExtraneousUnderscores(QStringLiteral("a__b___c_")),
              QStringLiteral("a_b_c_"));
}

namespace
{
class ParserMathMLTest : public CalcTest::CalcManagerFixture
{
};
} // namespace

TEST_F(ParserMathMLTest, WritesTheStagedExpression)
{
    char* out = nullptr;
    // An empty parser reports false, so the result must be checked before the text is used.
    EXPECT_FALSE(Parser().GenerateMMLString(&out)) << "nothing staged";
    Parser().ParseFromString("2+3", false);
    // ASSERT rather than EXPECT, as the next line reads the text. It is a new array that the
    // caller has to release with delete[].
    ASSERT_TRUE(Parser().GenerateMMLString(&out));
    EXPECT_STREQ(out, "<math><mstyle color=\"white\"><mn>2</mn><mo>+</mo><mn>3</mn></mstyle></math>");
    delete[] out;
}

namespace
{
// References to columns print a unit and a run name, which are not in the tree, so these tests
// hand the generator the fixture's repository.
class MathMLNamesTest : public CalcTest::CalcRepositoryFixture
{
protected:
    QString Reference(symbol* sym, ASTNode* qualifier, bool standalone = false)
    {
        // The tree takes over the qualifier too, so each call needs a new one.
        Tree tree(build.Ref(sym, qualifier));
        MMLOptions options;
        options.standalone = standalone;
        options.repository = repo;
        const QString mml = MML(tree.get(), options);
        EXPECT_TRUE(WellFormed(mml)) << mml.toStdString();
        const QString open = standalone ? kStandaloneOpen : kMathOpen;
        const QString close = standalone ? QStringLiteral("</math>") : kMathClose;
        return mml.mid(open.size(), mml.size() - open.size() - close.size());
    }

    symbol* Column(const char* name)
    {
        symbol* sym = build.Symbol(name, SensorColumnSymbol);
        // Every symbol made here points at the first column, whatever its name. The expected names
        // differ all the same, since the text comes from the symbol and not from the column.
        sym->SetDataSourceID(columns[0]->GetDataSourceID());
        return sym;
    }

    TreeBuilder build;
};
} // namespace

TEST_F(MathMLNamesTest, ColumnReferencesCarryTheirUnitAndRun)
{
    // Run number 1 has to exist under this name, because the qualifier holds only the number and
    // the writer looks the name up.
    Record(1, QStringLiteral("Run 1"), {1.0}, {2.0});
    symbol* position = Column("[Position 1]");
    EXPECT_EQ(Reference(position, TreeBuilder::Qualifier(ZData::UnitType::Meters, 1)),
              kSquare + "<mi color=\"white\">Position 1(m), Run 1</mi></mfenced>");
    // Without a run number in the qualifier only the unit follows the name; the comma belongs to
    // the run and goes with it.
    EXPECT_EQ(Reference(position, TreeBuilder::Qualifier(ZData::UnitType::Meters)),
              kSquare + "<mi color=\"white\">Position 1(m)</mi></mfenced>");
    EXPECT_EQ(Reference(position, nullptr), kSquare + "<mi color=\"white\">Position 1</mi></mfenced>");
    EXPECT_EQ(Reference(position, TreeBuilder::Qualifier(ZData::UnitType::Meters, 1), true),
              kSquare + "<mi>Position 1(m), Run 1</mi></mfenced>");

    // A name with a subscript is no longer a single identifier, so the colour moves to an mstyle
    // around it, and the unit follows as plain text outside the subscript. Standalone output keeps
    // that mstyle without a colour.
    symbol* velocity = Column("[v_x]");
    EXPECT_EQ(Reference(velocity, TreeBuilder::Qualifier(ZData::UnitType::Meters)),
              kSquare + "<mstyle color=\"white\"><msub><mi>v</mi><mi>x</mi></msub>(m)</mstyle></mfenced>");
    EXPECT_EQ(Reference(velocity, nullptr, true),
              kSquare + "<mstyle><msub><mi>v</mi><mi>x</mi></msub></mstyle></mfenced>");

    // The brackets of the stored name become the square fence, and the markup characters between
    // them are escaped.
    symbol* marked = Column("[a<b & c]");
    EXPECT_EQ(Reference(marked, nullptr), kSquare + "<mi color=\"white\">a&lt;b &amp; c</mi></mfenced>");
}
