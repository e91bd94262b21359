/*
 * Checks how ZCalcSaveOpenHelper writes expression trees into DOM elements, reads them back, and
 * keeps track of expressions that wait for symbols. The element tests build a tree by parsing or
 * with the builder, write it through Saved and read it through Read, or feed hand-written nodes in
 * through ReadText. Saved and ReadText both leave their result in the shared mDocument, so a later
 * call replaces what an earlier one left there. The binding tests work against a repository
 * fixture instead, where references resolve by identifier. Parameterised tables hold the spacing,
 * smoothing and round-trip cases.
 */
#include "ASTNode.h"
#include "CalcManagerFixture.h"
#include "CalcRepositoryFixture.h"
#include "CalcTestSupport.h"
#include "DomUtils.h"
#include "ExpressionResultInfo.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcSaveOpenHelper.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcStringGenerator.h"
#include "ZCalcSymbolArray.h"
#include "symbol.h"
#include <QDomDocument>
#include <QDomElement>
#include <gtest/gtest.h>
#include <memory>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
// Renders a tree as infix text so that two trees can be compared by one string instead of node by
// node. Direction marks are switched off, so the string carries none of those extra characters.
QString InfixOf(ASTNode* root)
{
    ExpressionResultInfo info;
    ZCalcStringGenerator generator(ExpressionConfigurationInfo(), root, &info, false, false, false, false,
                                   false);
    generator.SetUseDirectionMarks(false);
    QString text;
    generator.GenerateInfixString(text);
    return text;
}

// One "Expression" element holding what a helper writes or what a test gives as text.
class TreeElementTest : public CalcTest::CalcManagerFixture
{
protected:
    // Writes the tree under a new "Expression" element. Each call starts a fresh document, so
    // mDocument then holds this tree alone, and bytes needed from an earlier save must be taken
    // before the next one.
    QDomElement Saved(ASTNode* root)
    {
        mDocument = QDomDocument();
        QDomElement expression = mDocument.createElement(QStringLiteral("Expression"));
        mDocument.appendChild(expression);
        ZCalcSaveOpenHelper helper(&Parser(), DocumentScope, 1.1);
        helper.SaveAbstractSyntaxTree(expression, root);
        return expression;
    }

    // Reads the element with its own helper. documentComma tells whether the saved number texts
    // use a decimal comma, currentComma whether the trees being read should; when the two agree,
    // the texts stay as they are.
    Tree Read(QDomElement expression, double rules = 1.1, bool documentComma = false,
              bool currentComma = false)
    {
        ZCalcSaveOpenHelper helper(&Parser(), DocumentScope, rules);
        helper.SetConversionState(documentComma, currentComma);
        // The pointer starts as a non-null dummy so that the helper has to store a result even
        // when it yields no node. Were it left untouched, the null checks on refused input would
        // fail instead of passing by luck.
        ASTNode* root = reinterpret_cast<ASTNode*>(1);
        helper.OpenAbstractSyntaxTree(expression, &root);
        return Tree(root);
    }

    // Wraps the given nodes in an "Expression" element and reads them. The rules number goes to
    // the helper as the document's rules version, which the smoothing tests vary.
    Tree ReadText(const QString& nodes, double rules = 1.1)
    {
        EXPECT_TRUE(
            mDocument.setContent(QStringLiteral("<Expression>") + nodes + QStringLiteral("</Expression>")));
        return Read(mDocument.documentElement(), rules);
    }

    // The result is the parser's staged root, held by the caller as a plain pointer and not
    // wrapped in an owning Tree. The next Parse clears the state it came from, so use it before
    // then.
    ASTNode* Parse(const char* text)
    {
        Parser().ClearParseState(true);
        Parser().ParseFromString(text, false);
        return Parser().GetStagedExpressionRoot();
    }

    QDomDocument mDocument;
    TreeBuilder build;
};

// Texts as users type them; each tree, written and read back, writes the same text again.
const char* const kRoundTripTexts[] = {
    "y=2*(x+1)^2-abs(x)", "b = a + 1",         "m = mod(7, 3)",    "c=-(x)/4",
    "z = 3.25e-3*x <= 7", "w=sin(30\xC2\xB0)", "r = 1/(x+1)+x^-2", "q=2x",
};

class TreeRoundTrip : public TreeElementTest, public ::testing::WithParamInterface<const char*>
{
};

// The reference is the text generated from the staged tree, not the raw parameter, so differences
// between what was typed and what the generator prints don't matter. The tree must first be valid,
// or the comparison would prove little.
TEST_P(TreeRoundTrip, ReadsBackTheTextItWasParsedFrom)
{
    ASTNode* staged = Parse(GetParam());
    ASSERT_NE(staged, nullptr);
    ASSERT_TRUE(IsValidExpression(Parser().GetStagedExpressionResultInfo().validity));
    const QString typed = InfixOf(staged);
    const Tree read = Read(Saved(staged));
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(InfixOf(read.get()), typed);
    // Written again, the tree gives the same bytes.
    const QByteArray first = DomUtils::ToByteArray(mDocument, -1);
    // Replaces mDocument, which is why the first bytes were copied out above.
    Saved(read.get());
    EXPECT_EQ(DomUtils::ToByteArray(mDocument, -1), first);
}

// Cases are named by index, giving Text0, Text1 and so on, because the texts contain spaces and
// operators that gtest doesn't accept in test names.
INSTANTIATE_TEST_SUITE_P(Texts, TreeRoundTrip, ::testing::ValuesIn(kRoundTripTexts),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return "Text" + std::to_string(info.index); });

// Both calls carry language 1033, but the plain one is written in hexadecimal and the transformed
// one in decimal: 1033 is 4 * 256 + 9, so 0x409. Their Type values differ too, 21 and 24, yet
// either form must come back as a FunctionCall whose left slot holds a function symbol.
TEST_F(TreeElementTest, CallsWriteTheirLanguageInTwoFormsAndBothReadAsPlainCalls)
{
    symbol* x = build.Symbol("x", DataColumnSymbol);
    ASTNode* call = build.Call(FuncAbs, {build.Ref(x)});
    call->left.sym->SetLanguageID(1033);
    ASTNode* transformed = build.TransformedCall(FuncAvg, {build.Ref(x)});
    ASSERT_EQ(transformed->type, TransformedCall);
    transformed->left.transform->GetFunctionSymbol()->SetLanguageID(1033);
    // Joining both calls under one root lets a single Tree own them and a single save cover both
    // forms.
    Tree tree(build.Op(Add, call, transformed));

    const QDomElement root = Saved(tree.get()).firstChildElement(QStringLiteral("ASTNode"));
    const QDomElement plain = root.firstChildElement(QStringLiteral("ASTNode"));
    const QDomElement withTransform = plain.nextSiblingElement(QStringLiteral("ASTNode"));
    EXPECT_EQ(plain.attribute(QStringLiteral("SymLangID")), QStringLiteral("409"));
    EXPECT_EQ(plain.attribute(QStringLiteral("Type")), QStringLiteral("21"));
    EXPECT_EQ(withTransform.attribute(QStringLiteral("SymLangID")), QStringLiteral("1033"));
    EXPECT_EQ(withTransform.attribute(QStringLiteral("Type")), QStringLiteral("24"));

    const Tree read = Read(mDocument.documentElement());
    ASSERT_NE(read.get(), nullptr);
    for (const ASTNode* node : {read->left.node, read->right.node})
    {
        EXPECT_EQ(node->type, FunctionCall);
        ASSERT_NE(node->left.sym, nullptr);
        EXPECT_EQ(node->left.sym->type, FunctionSymbol);
    }
    EXPECT_EQ(read->left.node->left.sym->functionType, FuncAbs);
    EXPECT_EQ(read->right.node->left.sym->functionType, FuncAvg);
}

TEST_F(TreeElementTest, NumberTextsFollowTheCurrentDecimalSeparatorAndValuesStay)
{
    Tree tree(build.Op(Add, build.Number(1.5), build.Number(2.25)));
    // The old text is released before the new one is set. qstrdup allocates with new[], which
    // matches the delete[] used here on number texts.
    delete[] tree->right.node->right.text;
    tree->right.node->SetRight(ASTNodeLink::Text(qstrdup("2.25.0")));
    const QDomElement saved = Saved(tree.get());

    // The document uses a point and the reader a comma. Only the first point of a text changes, so
    // "2.25.0" becomes "2,25.0", while the stored value 1.5 isn't touched.
    const Tree comma = Read(saved, 1.1, false, true);
    ASSERT_NE(comma.get(), nullptr);
    EXPECT_STREQ(comma->left.node->right.text, "1,5");
    EXPECT_EQ(comma->left.node->left.number, 1.5);
    EXPECT_STREQ(comma->right.node->right.text, "2,25.0");

    // The closing quote in the pattern ties the replacement to the end of an attribute value. It
    // gives a document with a comma in its text, for the opposite conversion and for the case
    // where no conversion is due.
    EXPECT_TRUE(
        mDocument.setContent(mDocument.toString().replace(QStringLiteral("1.5\""), QStringLiteral("1,5\""))));
    const Tree point = Read(mDocument.documentElement(), 1.1, true, false);
    EXPECT_STREQ(point->left.node->right.text, "1.5");
    const Tree same = Read(mDocument.documentElement(), 1.1, true, true);
    EXPECT_STREQ(same->left.node->right.text, "1,5");
}

TEST_F(TreeElementTest, ATwoOperandElementWithOneChildLeavesTheRightOperandEmpty)
{
    // Reading the one child as both operands turned a - (missing) into a - a.
    const Tree difference = ReadText(
        "<ASTNode Type=\"6\" WSCount=\"0,0,0\"><ASTNode Type=\"1\" Value=\"4\" String=\"4\"/></ASTNode>");
    ASSERT_NE(difference.get(), nullptr);
    ASSERT_NE(difference->left.node, nullptr);
    EXPECT_EQ(difference->right.node, nullptr);

    const Tree range = ReadText("<ASTNode Type=\"31\"><ASTNode Type=\"32\"/></ASTNode>");
    ASSERT_NE(range.get(), nullptr);
    EXPECT_EQ(range->right.node, nullptr);

    // An argument node differs from the operators above: a missing second child is filled with an
    // EmptyParameter node and not left null. The separator character is kept in spacing[3].
    const Tree arguments =
        ReadText("<ASTNode Type=\"25\" ArgSep=\";\"><ASTNode Type=\"1\" Value=\"4\"/></ASTNode>");
    ASSERT_NE(arguments.get(), nullptr);
    EXPECT_EQ(arguments->spacing[3], ';');
    ASSERT_NE(arguments->right.node, nullptr);
    EXPECT_EQ(arguments->right.node->type, EmptyParameter);
    // A second child that can't be read, here of type 0, counts as missing and also becomes
    // EmptyParameter.
    const Tree unreadable =
        ReadText("<ASTNode Type=\"25\"><ASTNode Type=\"1\"/><ASTNode Type=\"0\"/></ASTNode>");
    ASSERT_NE(unreadable->right.node, nullptr);
    EXPECT_EQ(unreadable->right.node->type, EmptyParameter);
    // The separator is U+2022, which doesn't fit in one byte. It must be stored as 0, not cut down
    // to its low byte 0x22, which would be a quote character. With no children at all, both
    // operands stay null and no EmptyParameter is added.
    const Tree bare = ReadText("<ASTNode Type=\"25\" ArgSep=\"\xE2\x80\xA2\"/>");
    EXPECT_EQ(bare->spacing[3], 0);
    EXPECT_EQ(bare->left.node, nullptr);
    EXPECT_EQ(bare->right.node, nullptr);
}

// The right slot of a reference takes a unit qualifier, and that of a qualifier a data set group.
// A child of another kind is dropped while the parent node survives.
TEST_F(TreeElementTest, SlotsOfAFixedKindKeepOnlyThatKindAndDeclarationsNameNoScopeSymbol)
{
    const Tree reference = ReadText("<ASTNode Type=\"3\" Name=\"x\"><ASTNode Type=\"5\"/></ASTNode>");
    ASSERT_NE(reference.get(), nullptr);
    ASSERT_NE(reference->left.sym, nullptr);
    EXPECT_EQ(reference->right.node, nullptr);
    const Tree qualifier = ReadText("<ASTNode Type=\"4\" BaseUnit=\"1280\"><ASTNode Type=\"1\"/></ASTNode>");
    ASSERT_NE(qualifier.get(), nullptr);
    EXPECT_EQ(qualifier->right.node, nullptr);

    // Freeing a declaration drops its symbol's dependency list, which would strip a live definition.
    symbol* b = Parser().GetCalculationContainer(DocumentScope)->AddNewSymbol("b");
    symbol* a = Parser().GetCalculationContainer(DocumentScope)->AddNewSymbol("a");
    // Gives b a live dependency list, so the test can tell whether freeing the declaration
    // destroys it.
    ASSERT_TRUE(ZCalcNodeHelper::AddSymbolDependency(b, a));
    Tree declaration = ReadText("<ASTNode Type=\"23\" Name=\"b\" WSCount=\"0,0,0,0\"/>");
    ASSERT_NE(declaration.get(), nullptr);
    EXPECT_EQ(declaration->left.sym, nullptr);
    // Frees the declaration now, before the check; at the end of the scope it would come too late
    // to show any damage to b.
    declaration.reset();
    EXPECT_NE(b->dependencies, nullptr);
    // The list was made by this test, so it is destroyed here, and the pointer is then cleared so
    // that b doesn't keep a freed list.
    ZCalcNodeHelper::DestroySymbolList(b->dependencies);
    b->SetDependencies(nullptr);
}

TEST_F(TreeElementTest, TreesDeeperThanTheParsersLimitAreRefusedWhole)
{
    // Builds exactly depth levels: depth - 1 wrappers around one number. nested(3) gives two
    // wrappers and a leaf.
    const auto nested = [](int depth)
    {
        QString text;
        for (int i = 0; i < depth - 1; ++i)
            text += QStringLiteral("<ASTNode Type=\"12\">");
        text += QStringLiteral("<ASTNode Type=\"1\" Value=\"2\"/>");
        for (int i = 0; i < depth - 1; ++i)
            text += QStringLiteral("</ASTNode>");
        return text;
    };
    // The limit is inclusive: a tree of MaxTreeDepth levels is read, and one level more gives no
    // tree at all, not a truncated one.
    const Tree deepest = ReadText(nested(MaxTreeDepth));
    ASSERT_NE(deepest.get(), nullptr);
    EXPECT_FALSE(ZCalcNodeHelper::ExceedsDepth(deepest.get(), MaxTreeDepth));
    EXPECT_EQ(ReadText(nested(MaxTreeDepth + 1)).get(), nullptr);
    EXPECT_EQ(ReadText(nested(4 * MaxTreeDepth)).get(), nullptr);
}

// One WSCount text and the four spacing bytes it must produce. The name becomes part of the test
// name, so it may hold only letters, digits and underscores.
struct SpacingRow
{
    const char* name;
    const char* counts;
    uint8_t expected[4];
};

class TreeSpacing : public TreeElementTest, public ::testing::WithParamInterface<SpacingRow>
{
};

TEST_P(TreeSpacing, SpacingCountsReadOnlyFromOneToFourParts)
{
    const Tree read = ReadText(
        QStringLiteral("<ASTNode Type=\"34\" WSCount=\"%1\"/>").arg(QLatin1String(GetParam().counts)));
    ASSERT_NE(read.get(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read->spacing[i], GetParam().expected[i]) << i;
}

// Parts that are absent, empty or not numeric give 0, and a number keeps its low byte: 300 - 256 =
// 44. A fifth part makes the whole list void, so even the first four counts read as 0.
const SpacingRow kSpacingRows[] = {
    {"TwoParts", "1,2", {1, 2, 0, 0}},
    {"FourParts", "1,2,3,4", {1, 2, 3, 4}},
    {"FiveParts", "1,2,3,4,5", {0, 0, 0, 0}},
    {"LowByteOnly", "300,x,", {44, 0, 0, 0}},
    {"Empty", "", {0, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Counts, TreeSpacing, ::testing::ValuesIn(kSpacingRows),
                         [](const ::testing::TestParamInfo<SpacingRow>& info) { return info.param.name; });

// Covers numbers outside the node kinds, a negative one, text that isn't a number, a missing Type
// and an expression with no child. Each must give a null root and not a default node.
TEST_F(TreeElementTest, ATypeOutsideTheNodeKindsGivesNoNode)
{
    for (const char* type : {"0", "39", "x", "-1"})
        EXPECT_EQ(ReadText(QStringLiteral("<ASTNode Type=\"%1\"/>").arg(QLatin1String(type))).get(), nullptr)
            << type;
    EXPECT_EQ(ReadText(QStringLiteral("<ASTNode/>")).get(), nullptr);
    EXPECT_EQ(ReadText(QString()).get(), nullptr);
}

// A span as stored, both as text and as value, with the rules version of its document and what
// both must be after reading. Text and value are separate because the reader has to keep them in
// step.
struct SmoothRow
{
    const char* name;
    const char* text;
    double value;
    double rules;
    double expectedValue;
    const char* expectedText;
};

class TreeSmoothingSpan : public TreeElementTest, public ::testing::WithParamInterface<SmoothRow>
{
};

TEST_P(TreeSmoothingSpan, OldDocumentsGetAnOddSpanOfAtLeastFive)
{
    const SmoothRow& row = GetParam();
    // The span is the first argument and the column reference the second, so the span is found at
    // right, then left. Seventeen significant digits let the double survive the trip through text
    // unchanged.
    const Tree read =
        ReadText(QStringLiteral("<ASTNode Type=\"24\" FuncType=\"49\" Name=\"smooth\">"
                                "<ASTNode Type=\"25\"><ASTNode Type=\"1\" Value=\"%1\" String=\"%2\"/>"
                                "<ASTNode Type=\"3\" Name=\"x\"/></ASTNode></ASTNode>")
                     .arg(row.value, 0, 'g', 17)
                     .arg(QLatin1String(row.text)),
                 row.rules);
    ASSERT_NE(read.get(), nullptr);
    ASSERT_EQ(read->type, FunctionCall);
    const ASTNode* span = read->right.node->left.node;
    EXPECT_EQ(span->left.number, row.expectedValue);
    EXPECT_STREQ(span->right.text, row.expectedText);
}

// With rules 1.0, a whole span below 5 becomes 5 and an even one moves up to the next odd number,
// so 6 gives 7 and 10 gives 11. Odd spans from 5 up and fractions stay, and rules 1.1 change
// nothing.
const SmoothRow kSmoothRows[] = {
    {"ThreeBecomesFive", "3", 3, 1.0, 5, "5"},
    {"SixBecomesSeven", "6", 6, 1.0, 7, "7"},
    {"SevenStays", "7", 7, 1.0, 7, "7"},
    {"TwelveBecomesThirteen", "12", 12, 1.0, 13, "13"},
    // Raising the last character made "1e1" into "1e2" while the value became 11.
    {"ExponentTextIsWrittenFromTheValue", "1e1", 10, 1.0, 11, "11"},
    {"FractionStays", "6.5", 6.5, 1.0, 6.5, "6.5"},
    {"NewerRulesLeaveIt", "6", 6, 1.1, 6, "6"},
};

INSTANTIATE_TEST_SUITE_P(Spans, TreeSmoothingSpan, ::testing::ValuesIn(kSmoothRows),
                         [](const ::testing::TestParamInfo<SmoothRow>& info) { return info.param.name; });

// Expressions are known to the helper only by index. Each waits with a set of symbols and becomes
// ready once the last of them is reported as defined.
TEST_F(TreeElementTest, WaitingExpressionsAreReleasedWhenTheirSymbolsAreDefined)
{
    ZCalcScopeContainer* scope = Parser().GetCalculationContainer(DocumentScope);
    symbol* a = scope->AddNewSymbol("a");
    symbol* b = scope->AddNewSymbol("b");
    symbol* linked = scope->AddNewSymbol("b_linked");
    b->SetLinked(linked);
    ZCalcSaveOpenHelper helper(&Parser(), DocumentScope, 1.1);
    ZCalcSymbolArray needsA;
    needsA.AddSymbol(a);
    ZCalcSymbolArray needsAB;
    needsAB.AddSymbol(a);
    needsAB.AddSymbol(linked);
    EXPECT_TRUE(helper.AddPendingExpression(2, needsA));
    EXPECT_TRUE(helper.AddPendingExpression(5, needsA));
    EXPECT_TRUE(helper.AddPendingExpression(7, needsAB));

    // Defining a frees expressions 2 and 5, which need nothing else, while 7 still waits for the
    // linked symbol. The ready ones come out in reverse, 5 before 2.
    EXPECT_TRUE(helper.NotifyOnSymbolsDefined(a));
    ASSERT_EQ(helper.NumReadyExpressions(), 2);
    EXPECT_EQ(helper.PopReadyExpressionIndex(), 5);
    EXPECT_EQ(helper.PopReadyExpressionIndex(), 2);
    // No pending expression needs c, so the call reports that nothing was released.
    EXPECT_FALSE(helper.NotifyOnSymbolsDefined(scope->AddNewSymbol("c")));
    // The linked symbol of a defined one counts as defined too.
    EXPECT_TRUE(helper.NotifyOnSymbolsDefined(b));
    EXPECT_EQ(helper.PopReadyExpressionIndex(), 7);

    ZCalcSymbolArray later;
    later.AddSymbol(a);
    later.AddSymbol(scope->AddNewSymbol("d"));
    // The helper remembers that a was defined earlier and strips it from the array, leaving just
    // d, which was never reported.
    helper.RemoveDefinedSymbols(later);
    ASSERT_EQ(later.GetSymbolCount(), 1);
    EXPECT_STREQ(later[0]->name, "d");
    // Undoes the link made above, so that b no longer points to the other symbol when the fixture
    // is torn down.
    b->SetLinked(nullptr);
}

TEST_F(TreeElementTest, ValidityAndCharacterReadPerExpressionStayUntilCleared)
{
    ZCalcSaveOpenHelper helper(&Parser(), DocumentScope, 1.1);
    // The test needs only a distinct address to serve as the lookup key, so it borrows the
    // helper's own and never uses it as an expression.
    auto* first = reinterpret_cast<ZCalcScopedExpression*>(&helper);
    ExpressionValidity validity = Valid;
    QChar character;
    EXPECT_FALSE(helper.RetrieveExpressionValidity(first, validity));
    // Two results are cached for the same key; the later one must win.
    helper.CacheExpressionValidity(first, MisplacedAssignment);
    helper.CacheExpressionValidity(first, UnknownCharacter);
    helper.CacheExpressionUnrecognizedCharacter(first, QChar(0x00AC));
    // Asked twice on purpose: retrieving a result must not remove it from the cache.
    EXPECT_TRUE(helper.RetrieveExpressionValidity(first, validity));
    EXPECT_TRUE(helper.RetrieveExpressionValidity(first, validity));
    EXPECT_EQ(validity, UnknownCharacter);
    EXPECT_TRUE(helper.RetrieveExpressionUnrecognizedCharacter(first, character));
    EXPECT_EQ(character, QChar(0x00AC));
    helper.ClearExpressionResources();
    EXPECT_FALSE(helper.RetrieveExpressionValidity(first, validity));
    EXPECT_FALSE(helper.RetrieveExpressionUnrecognizedCharacter(first, character));
}

// References to the repository's columns resolve by identifier; an unknown one keeps its text.
class TreeBindingTest : public CalcTest::CalcRepositoryFixture
{
protected:
    ZCalcParser& Parser() { return *ZCalcManager::Instance()->GetCalcParserObject(); }

    // A reference to the source of that identifier, in metres, as the nodes' text gives it.
    Tree ReadReference(const QString& name, const QString& id, const QString& qualifier)
    {
        EXPECT_TRUE(document.setContent(
            QStringLiteral("<Expression><ASTNode Type=\"3\" Name=\"%1\" EUID=\"%2\">"
                           "<ASTNode Type=\"4\" BaseUnit=\"1280\" %3/></ASTNode></Expression>")
                .arg(name, id, qualifier)));
        QDomElement expression = document.documentElement();
        // Created at the first read and then kept, so that one test can read, save and read again
        // through the same helper.
        if (!helper)
            helper = std::make_unique<ZCalcSaveOpenHelper>(&Parser(), DocumentScope, 1.1);
        ASTNode* root = nullptr;
        helper->OpenAbstractSyntaxTree(expression, &root);
        return Tree(root);
    }

    QDomDocument document;
    std::unique_ptr<ZCalcSaveOpenHelper> helper;
};

// A newly created identifier matches no column. The reference then has no symbol, and its text is
// the given name with a parenthesised part added inside the brackets.
TEST_F(TreeBindingTest, AReferenceToAnUnknownSourceKeepsItsTextAndIsWrittenWithTheNameOnly)
{
    const Tree read =
        ReadReference(QStringLiteral("[Position 1]"), QUuid::createUuid().toString(), QString());
    ASTNode* root = read.get();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->left.sym, nullptr);
    const QString text = QString::fromUtf8(root->right.text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Position 1 (")) && text.endsWith(QStringLiteral(")]")))
        << text.toStdString();

    QDomDocument again;
    QDomElement saved = again.createElement(QStringLiteral("Expression"));
    again.appendChild(saved);
    // Saving such a node writes the adjusted text as Name, without an identifier or a qualifier
    // child. Reading that back must give the very same text, with no second parenthesised part
    // added.
    helper->SaveAbstractSyntaxTree(saved, root);
    const QDomElement node = saved.firstChildElement();
    EXPECT_EQ(node.attribute(QStringLiteral("Name")), text);
    EXPECT_FALSE(node.hasAttribute(QStringLiteral("EUID")));
    EXPECT_TRUE(node.firstChildElement().isNull());
    ASTNode* reread = nullptr;
    helper->OpenAbstractSyntaxTree(saved, &reread);
    const Tree second(reread);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(QString::fromUtf8(reread->right.text), text);
}

// The name in the document matches the column on purpose in no way, so only the identifier can
// have led to the symbol. The qualifier keeps base unit 1280, and DataSetID 3 becomes a
// DataSetGroup node under it, with the group kind Run on the left and the number 3 on the right.
TEST_F(TreeBindingTest, AReferenceToAKnownSourceResolvesByIdentifierWithItsUnitAndRun)
{
    const Tree read = ReadReference(QStringLiteral("[Renamed]"), columns[0]->GetDataSourceID().ToString(),
                                    QStringLiteral("DataSetID=\"3\""));
    const ASTNode* root = read.get();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->left.sym, nullptr);
    EXPECT_EQ(root->left.sym->GetDataSourceID(), columns[0]->GetDataSourceID());
    const ASTNode* qualifier = root->right.node;
    ASSERT_NE(qualifier, nullptr);
    EXPECT_EQ(qualifier->left.u32, 1280u);
    ASSERT_NE(qualifier->right.node, nullptr);
    EXPECT_EQ(qualifier->right.node->type, DataSetGroup);
    EXPECT_EQ(qualifier->right.node->left.u32, unsigned(ZData::DataParameter::DataGroup::Run));
    EXPECT_EQ(qualifier->right.node->right.u32, 3u);
}
} // namespace
