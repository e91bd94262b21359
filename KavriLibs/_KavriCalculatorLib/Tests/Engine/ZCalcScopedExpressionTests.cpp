/*
 * Exercises a scoped expression sitting in a slot of a small list-backed scope, from an empty slot
 * up to a calculated column driven row by row. Trees come from the builder or the parser, are
 * wrapped in an expression object and handed to the scope, which makes the slot and gives back a
 * pointer to it. The tests then change the slot, or the tree beneath it, and read the outcome from
 * return values, the logged events, the scope's dirty list or a saved element. Trees point at
 * symbols they do not hold themselves, so slots have to be destroyed before the symbols they name.
 */
#include "ASTNode.h"
#include "CalcManagerFixture.h"
#include "CalcRepositoryFixture.h"
#include "CalcRowDriver.h"
#include "CalcTestSupport.h"
#include "ExpressionResultInfo.h"
#include "ZCalcExpression.h"
#include "ZCalcManager.h"
#include "ZCalcSaveOpenHelper.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "ZCalcValidator.h"
#include "ZDataIdentifiers.h"
#include "ZEventHandlerHost.h"
#include "symbol.h"
#include <QDomDocument>
#include <QDomElement>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace ZCalcParserLib;
using CalcTest::TreeBuilder;

namespace
{
// A scope that keeps its entries in a plain list and writes down what its expressions ask of it.
class SlotScope : public ZCalcScopeContainer
{
public:
    SlotScope() : ZCalcScopeContainer(DocumentScope, false) {}

    int NumExpressions() const override { return int(entries.size()); }
    // Any index outside the list gives null, negative ones included, so the cast to size_t is
    // reached only by a valid position.
    ZCalculationSupport::ICalculationExpression* GetExpression(int index) const override
    {
        return index >= 0 && index < NumExpressions() ? entries[size_t(index)].get() : nullptr;
    }
    // Records the index and ignores the flag. Nothing empties the list, so a test sees the marks
    // made since the scope was built, repeats included.
    void AddToDirtyList(int index, bool) override { dirty.append(index); }
    bool NotifyDirtyListeners() override { return !dirty.isEmpty(); }
    ZCalcSaveOpenHelper* GetSaveOpenHelper() const override { return helper; }

    // Appends a slot whose index is its position in the list; a null expression makes an empty
    // slot. The returned pointer stays good when later slots are added, because a growing vector
    // moves the unique_ptrs and not the objects they point to.
    ZCalcScopedExpression* Add(ZCalcExpression* expression)
    {
        entries.push_back(std::make_unique<ZCalcScopedExpression>(this, expression));
        return entries.back().get();
    }

    std::vector<std::unique_ptr<ZCalcScopedExpression>> entries;
    QList<int> dirty;
    // Borrowed, not owned. It stays null unless a test that saves or opens an expression sets it.
    ZCalcSaveOpenHelper* helper = nullptr;
};

// What the events of one expression reported, one line per raise.
struct EventLog : public ZEventHandlerHost
{
    // The reason prints as its number and the flags as 0 or 1, so one raise reads like "changed 0
    // recalc 0 restore 1".
    void Changed(ZCalculationSupport::ICalculationExpression&, ZExpressionChangedEventArgs& args)
    {
        lines << QStringLiteral("changed %1 recalc %2 restore %3")
                     .arg(args.Reason)
                     .arg(args.RecalculationNeeded)
                     .arg(args.RestoreDataSets);
    }
    void Value(ZCalculationSupport::ICalculationExpression&, ZImmediateCalculationValueChangedEventArgs& args)
    {
        lines << QStringLiteral("value %1 -> %2")
                     .arg(args.OldValue.GetRealOrNaN())
                     .arg(args.NewValue.GetRealOrNaN());
    }
    // Logs whether the two identifiers are equal and not the identifiers themselves, since a test
    // may pass a random one that no expected line could spell out.
    void Morphed(ICalculationExpressionAccess&, ZExpressionMorphedEventArgs& args)
    {
        lines << QStringLiteral("morphed %1 three %2")
                     .arg(args.OldDataSourceID == args.NewDataSourceID)
                     .arg(args.PreferredBehaviorWasThree);
    }
    void Removed(ICalculationExpressionAccess&, ZExpressionRemovedEventArgs& args)
    {
        lines << QStringLiteral("removed scope %1 keep %2").arg(int(args.ScopeType)).arg(args.KeepDataSource);
    }
    // Raises that happen before this call leave no line, so tests attach the log once the slot has
    // its starting expression.
    void Watch(ZCalcScopedExpression& expression)
    {
        expression.ExpressionChanged.AddDelegate(MakeDelegate(this, &EventLog::Changed));
        expression.ImmediateCalculationValueChanged.AddDelegate(MakeDelegate(this, &EventLog::Value));
        expression.ExpressionMorphed.AddDelegate(MakeDelegate(this, &EventLog::Morphed));
        expression.ExpressionRemoved.AddDelegate(MakeDelegate(this, &EventLog::Removed));
    }

    QStringList lines;
};

class ScopedExpressionTest : public CalcTest::CalcManagerFixture
{
protected:
    // Parsed trees name the manager's symbols, which go with it.
    void TearDown() override
    {
        scope.entries.clear();
        CalcManagerFixture::TearDown();
    }

    // The tree as an expression object, validated and prepared like a typed one.
    ZCalcExpression* Prepared(ASTNode* root)
    {
        // The validity starts as SyntaxError, so a test that later reads Valid knows it came from
        // ValidateExpression and not from the constructor.
        auto* expression = new ZCalcExpression(ExpressionConfigurationInfo(), root, SyntaxError);
        ZCalcValidator validator;
        expression->ValidateExpression(validator, nullptr, true);
        return expression;
    }
    // Keeps the tree exactly as built and its validity at SyntaxError. The repair tests need this,
    // as they start from a smoothing span out of range or a derivative that lacks an argument.
    static ZCalcExpression* Unvalidated(ASTNode* root)
    {
        return new ZCalcExpression(ExpressionConfigurationInfo(), root, SyntaxError);
    }

    // The symbols outlive the slots whose trees name them.
    TreeBuilder build;
    // Members are destroyed in reverse order of declaration, so this has to stay below the builder
    // for the slots to go first.
    SlotScope scope;
};

TEST_F(ScopedExpressionTest, AnEmptySlotAnswersWithoutFailing)
{
    ZCalcScopedExpression* empty = scope.Add(nullptr);
    ScopeType type = NoScope;
    // The scope type comes back through the argument. It starts as NoScope, so reading
    // DocumentScope afterwards shows that the call really wrote it.
    EXPECT_EQ(empty->GetExpressionIndex(type), 0);
    EXPECT_EQ(type, DocumentScope);
    EXPECT_EQ(empty->GetExpressionValidity(), SyntaxError);
    EXPECT_EQ(empty->QueryExpressionDataGroup(), ZData::DataParameter::DataGroup::NotBoundToRun);
    EXPECT_EQ(empty->QueryExpressionDataSourceID(), ZData::NullDataSourceID);
    ZDataValue y;
    // With no expression to run, both overloads answer 2. The second call also passes a null
    // pointer, so that answer has to come before the argument is used.
    EXPECT_EQ(empty->OnEvaluate(ZDataValue(1.0), y), 2);
    ZDataPoint2D point;
    EXPECT_EQ(empty->OnEvaluate(ExperimentUID(), 0, nullptr, false, point), 2);
    EXPECT_FALSE(empty->IsExpressionValid(true));
    EXPECT_EQ(empty->GetExpressionName(true), QString());
    EXPECT_EQ(empty->GetOriginIndex(), -1000000);
    // The slot offers itself as the calculation expression, so callers get a usable object and not
    // the null it holds. The casts choose the right base class for the comparison, as a slot has
    // several.
    EXPECT_EQ(empty->GetCalculationExpression(),
              static_cast<ZCalculationSupport::ICalculationExpression*>(empty));
    EXPECT_EQ(ZCalcManager::ExpressionAccessOf(empty), static_cast<ICalculationExpressionAccess*>(empty));
    // This one knows the scope but was never put in its list, so the search for its position ends
    // at -1, where the listed slot above found 0.
    ZCalcScopedExpression outside(&scope, nullptr);
    EXPECT_EQ(outside.GetExpressionIndex(type), -1);
}

// Runs nine calls against one watched slot and compares the whole log at the end, so a missing,
// extra or reordered event fails the test.
TEST_F(ScopedExpressionTest, EachChangeRaisesItsReasonAndTheRemovedAndMorphedEvents)
{
    symbol* a = build.Symbol("a", FixedValueSymbol, 1.0);
    ZCalcScopedExpression* slot = scope.Add(Prepared(build.Op(Add, build.Ref(a), build.Number(1))));
    EventLog log;
    log.Watch(*slot);

    // This call and the next three log one "changed" line apiece, with reasons 0, 1, 2 and 3 in
    // the order of the calls.
    slot->SetExpression(Prepared(build.Op(Add, build.Ref(a), build.Number(2))), true);
    slot->OnAssignedSymbolChanged();
    slot->InvalidateExpression(a, true, false, false);
    slot->RestoreExpressionValidity(true);
    bool valueChanged = false;
    ExpressionConfigurationInfo timerMode;
    timerMode.usesTimerMode = 1;
    EXPECT_TRUE(slot->SetConfiguration(timerMode, false, valueChanged));
    // Setting the same configuration again returns false and raises nothing, which is why reason 4
    // appears once in the log.
    EXPECT_FALSE(slot->SetConfiguration(timerMode, false, valueChanged));
    // The slot has no data source, so the null identifier equals its own and logs "morphed 1"; the
    // random one below differs and logs 0. The second flag follows the behavior passed in: 1 for
    // the reversal, 0 for the edit.
    slot->NotifyMorphedExpression(ExperimentUID(), ReversalBehavior, false);
    slot->NotifyMorphedExpression(ExperimentUID(QUuid::createUuid()), EditBehavior, false);
    // Removal drops the expression but leaves the slot in the scope, so the pointer can still be
    // asked for its now null expression.
    slot->RemoveExpression(true, true);
    EXPECT_EQ(slot->GetExpression(), nullptr);

    EXPECT_EQ(log.lines, QStringList({"changed 0 recalc 0 restore 1", "changed 1 recalc 0 restore 0",
                                      "changed 2 recalc 0 restore 0", "changed 3 recalc 0 restore 1",
                                      "changed 4 recalc 0 restore 0", "morphed 1 three 1",
                                      "morphed 0 three 0", "removed scope 1 keep 1"}));
}

// A value event is raised even for 2 -> 2, and the return value stays false in both cases, so a
// listener learns of a reevaluation from the event alone.
TEST_F(ScopedExpressionTest, ReevaluatingAsAValueAnnouncesTheValueEvenWhenItStays)
{
    symbol* a = build.Symbol("a", FixedValueSymbol, 1.0);
    ZCalcScopedExpression* slot = scope.Add(Prepared(build.Op(Add, build.Ref(a), build.Number(1))));
    // Reads 1 + 1 = 2 before the log is attached; this is the old value that both logged lines
    // start from.
    ASSERT_EQ(slot->GetExpressionValue(), 2.0);
    EventLog log;
    log.Watch(*slot);
    EXPECT_FALSE(slot->ReevaluateExpression(false));
    a->SetValue(4.0);
    // Nodes keep their results, so the sum and the reference to the symbol are both told to forget
    // theirs. The next evaluation then works out 4 + 1 = 5 from the new value.
    slot->GetRootNode()->Forget(NotEvaluated);
    slot->GetRootNode()->left.node->Forget(NotEvaluated);
    EXPECT_FALSE(slot->ReevaluateExpression(false));
    EXPECT_EQ(log.lines, QStringList({"value 2 -> 2", "value 2 -> 5"}));
    EXPECT_EQ(slot->GetExpressionValue(), 5.0);
}

// A slot goes on the scope's dirty list when revalidation gives a different validity; a pass that
// confirms the old one returns false and leaves the list alone.
TEST_F(ScopedExpressionTest, RevalidationMarksTheSlotOnlyWhenTheValidityChanges)
{
    symbol* a = build.Symbol("a", FixedValueSymbol, 1.0);
    // An empty slot takes index 0, so the 1 expected in the dirty list can only be the position of
    // the slot under test.
    scope.Add(nullptr);
    ZCalcScopedExpression* slot = scope.Add(Prepared(build.Op(Add, build.Ref(a), build.Number(1))));
    ASSERT_EQ(slot->GetExpressionValidity(), Valid);
    EXPECT_FALSE(slot->RevalidateExpression(ZCalculationSupport::ValidationReason::DependencyChanged));
    EXPECT_TRUE(scope.dirty.isEmpty());
    // The tree is left untouched: only the symbol it refers to loses its definition, which is
    // enough to make the expression invalid on the next pass.
    a->Retype(UndefinedSymbol);
    EXPECT_TRUE(slot->RevalidateExpression(ZCalculationSupport::ValidationReason::DependencyChanged));
    EXPECT_NE(slot->GetExpressionValidity(), Valid);
    EXPECT_EQ(scope.dirty, QList<int>({1}));
}

// The tree is edited behind the slot's back, so text that still shows the old number must come
// from the cache. Code that changes a tree in place has to call ClearStrings before asking for the
// text again.
TEST_F(ScopedExpressionTest, PlainTextIsCachedUntilTheCachesAreCleared)
{
    symbol* y = build.Symbol("y", UndefinedSymbol);
    ZCalcScopedExpression* slot = scope.Add(Prepared(build.Assign(y, build.Number(7))));
    const QString first = slot->GetExpressionString(false, false, false, true);
    EXPECT_TRUE(first.contains(QStringLiteral("y")) && first.contains(QStringLiteral("7")))
        << first.toStdString();
    // A number node holds its value on the left and its text on the right. The old text is freed
    // with delete[], and the new one comes from qstrdup, which also allocates with new[], so the
    // two stay matched. The stored number remains 7; only the text becomes 8.
    delete[] slot->GetRootNode()->right.node->right.text;
    slot->GetRootNode()->right.node->SetRight(ASTNodeLink::Text(qstrdup("8")));
    EXPECT_EQ(slot->GetExpressionString(false, false, false, true), first);
    // With the second flag set and the fourth clear the text is written from the tree, giving 8
    // while the cached string still says 7.
    EXPECT_TRUE(slot->GetExpressionString(false, true, false, false).contains(QStringLiteral("8")));
    slot->ClearStrings();
    EXPECT_TRUE(slot->GetExpressionString(false, false, false, true).contains(QStringLiteral("8")));

    // The quotes belong to the delimited form of the name: passing true returns them, passing
    // false returns the bare y.
    y->SetDelimiterUse(QuotedName);
    EXPECT_EQ(slot->GetExpressionName(true), QStringLiteral("\"y\""));
    EXPECT_EQ(slot->GetExpressionName(false), QStringLiteral("y"));
}

TEST_F(ScopedExpressionTest, MathMLIsCachedForTheDisplayAndWrittenFreshStandalone)
{
    symbol* y = build.Symbol("y", UndefinedSymbol);
    ZCalcScopedExpression* slot = scope.Add(Prepared(build.Assign(y, build.Number(7))));
    const QString display = slot->GetExpressionMMLString(0u);
    // Only the opening of the number element is matched, so attributes on it do not break the
    // test.
    EXPECT_TRUE(display.contains(QStringLiteral("<mn")) && display.contains(QStringLiteral("7")))
        << display.toStdString();
    delete[] slot->GetRootNode()->right.node->right.text;
    slot->GetRootNode()->right.node->SetRight(ASTNodeLink::Text(qstrdup("8")));
    EXPECT_EQ(slot->GetExpressionMMLString(0u), display);
    // The 0x4000 flag passes over the cached display text and writes from the current tree, so
    // this string has the 8 while the display string kept the 7.
    const QString standalone = slot->GetExpressionMMLString(0x4000u);
    EXPECT_TRUE(standalone.contains(QStringLiteral("8"))) << standalone.toStdString();
    EXPECT_NE(standalone, display);
    slot->ClearStrings();
    EXPECT_TRUE(slot->GetExpressionMMLString(0u).contains(QStringLiteral("8")));
}

// One smoothing case: the span as entered, the span after the repair, and the text the repaired
// number must carry.
struct SpanRow
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    double span;
    double expected;
    const char* text;
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class ScopedSmoothingSpan : public ScopedExpressionTest, public ::testing::WithParamInterface<SpanRow>
{
};

TEST_P(ScopedSmoothingSpan, SpansBecomeOddAndWithinTheOperatorsRange)
{
    const SpanRow& row = GetParam();
    symbol* x = build.Symbol("x", DataColumnSymbol);
    // Builds 1 + smooth(span, x), with the call below the root, so the repair has to search the
    // tree to find it.
    ZCalcScopedExpression* slot = scope.Add(Unvalidated(
        build.Op(Add, build.Number(1), build.Call(FuncSmooth, {build.Number(row.span), build.Ref(x)}))));
    // True means the literal was rewritten. A span of 7 is already odd and in range, so that row
    // expects false.
    EXPECT_EQ(slot->FixSmoothingSpanArgument(), row.expected != row.span);
    // The right side of the sum is the call, the right of the call is its argument list, and the
    // left of the list is the first argument, the span.
    const ASTNode* literal = slot->GetRootNode()->right.node->right.node->left.node;
    EXPECT_EQ(literal->left.number, row.expected);
    EXPECT_STREQ(literal->right.text, row.text);
    // A second pass finds nothing to do, so running the repair again does not move the span any
    // further.
    EXPECT_FALSE(slot->FixSmoothingSpanArgument());
}

const SpanRow kSpanRows[] = {
    {"Three", 3, 5, "5"},     {"Six", 6, 7, "7"},
    {"Seven", 7, 7, "7"},     {"TwoMillion", 2000000, 999999, "999999"},
    {"Negative", -4, 5, "5"}, {"Fraction", 8.5, 9, "9"},
};

INSTANTIATE_TEST_SUITE_P(Spans, ScopedSmoothingSpan, ::testing::ValuesIn(kSpanRows),
                         [](const ::testing::TestParamInfo<SpanRow>& info) { return info.param.name; });

TEST_F(ScopedExpressionTest, NewArgumentSymbolsTakeTheFirstFreeNumberEvenPastFourDigits)
{
    ZCalcScopedExpression* slot = scope.Add(nullptr);
    symbol* x = scope.AddNewSymbol("x");
    // With x2 and x3 taken, the first free name is x4; numbering begins at 2 because the bare x
    // counts as the first.
    scope.AddNewSymbol("x2");
    scope.AddNewSymbol("x3");
    symbol* added = slot->NewArgumentSymbol(x);
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(added->name, "x4");
    EXPECT_EQ(scope.LookupSymbol("x4"), added);
    EXPECT_EQ(slot->NewArgumentSymbol(nullptr), nullptr);
    // A default symbol has no name to build on, so it gets the same null answer as a null pointer.
    symbol unnamed;
    EXPECT_EQ(slot->NewArgumentSymbol(&unnamed), nullptr);

    symbol* t = scope.AddNewSymbol("t");
    // Takes t2 up to t10000, so the search must go on to five digits and stop at t10001. The
    // temporary byte array lives until the end of the statement, so its data is valid throughout
    // the call.
    for (int i = 2; i <= 10000; ++i)
        scope.AddNewSymbol(QByteArray("t" + QByteArray::number(i)).constData());
    symbol* past = slot->NewArgumentSymbol(t);
    ASSERT_NE(past, nullptr);
    EXPECT_STREQ(past->name, "t10001");
}

TEST_F(ScopedExpressionTest, ADerivativeWithoutItsLastArgumentGetsANewSymbolNamedAfterTheColumn)
{
    // The column goes into the scope's own symbol table, not the builder's, because that is where
    // the repair must put p2.
    symbol* position = scope.AddNewSymbol("p");
    position->Retype(DataColumnSymbol);
    symbol* v = build.Symbol("v", UndefinedSymbol);
    // Builds v = derivative(5, p), one argument short of the three the repaired call has.
    ZCalcScopedExpression* slot = scope.Add(
        Unvalidated(build.Assign(v, build.Call(FuncDerivative, {build.Number(5), build.Ref(position)}))));
    QStringList sources;
    QStringList added;
    // The two lists run in parallel: the column's name goes into the first and the name of its new
    // symbol into the second, here p and p2.
    EXPECT_TRUE(slot->FixDerivativeOrIntegralMissingArgs(sources, added));
    EXPECT_EQ(sources, QStringList({"p"}));
    EXPECT_EQ(added, QStringList({"p2"}));
    const ASTNode* call = slot->GetRootNode()->right.node;
    ZCalcNodeArray arguments;
    EXPECT_EQ(ZCalcNodeHelper::FindArgumentNodes(const_cast<ASTNode*>(call), arguments), 3);
    // Arguments are chained through the right links, and the last one hangs directly on the final
    // list node. Three steps right from the call therefore reach the third argument, whose left
    // holds its symbol.
    EXPECT_EQ(call->right.node->right.node->right.node->left.sym, scope.LookupSymbol("p2"));
    EXPECT_FALSE(slot->FixDerivativeOrIntegralMissingArgs(sources, added));
}

// Saves a parsed expression, opens it in another slot under a different decimal setting, then
// opens an element without a tree. In both cases the opened slot takes its decimal setting from
// the parser, not from the element.
TEST_F(ScopedExpressionTest, TheExpressionElementKeepsItsSettingsSourceAndValidity)
{
    ZCalcSaveOpenHelper helper(&Parser(), DocumentScope, 1.1);
    scope.helper = &helper;
    Parser().ClearParseState(true);
    Parser().ParseFromString("k = 2 + 1.5", false);
    ExpressionConfigurationInfo config;
    config.usesTimerMode = 1;
    // The staged tree stays with the parser, so the expression gets a clone; sharing the nodes
    // would leave two holders of one tree.
    auto* expression = new ZCalcExpression(
        config, ZCalcNodeHelper::RecCloneCalcNode(Parser().GetStagedExpressionRoot()), SyntaxError);
    ZCalcScopedExpression* slot = scope.Add(expression);

    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Expression"));
    document.appendChild(element);
    ASSERT_TRUE(slot->Save(element));
    EXPECT_EQ(element.attribute(QStringLiteral("UsesDeg")), QStringLiteral("FALSE"));
    EXPECT_EQ(element.attribute(QStringLiteral("UsesTM")), QStringLiteral("TRUE"));
    EXPECT_FALSE(element.hasAttribute(QStringLiteral("EUID")));
    EXPECT_FALSE(element.hasAttribute(QStringLiteral("ExpValidity")));
    EXPECT_FALSE(element.firstChildElement(QStringLiteral("ASTNode")).isNull());

    EXPECT_FALSE(slot->Open(element)) << "a live expression is never replaced by opening";
    // Opened under the decimal comma, the numbers follow it and so does the configuration.
    Parser().SetUsesDecimalComma(true);
    ZCalcScopedExpression* opened = scope.Add(nullptr);
    ASSERT_TRUE(opened->Open(element));
    ASSERT_NE(opened->GetExpression(), nullptr);
    EXPECT_TRUE(opened->GetConfigInfo()->usesDecimalComma);
    EXPECT_TRUE(opened->GetConfigInfo()->usesTimerMode);
    // From the assignment, right leads to the sum 2 + 1.5 and right again to the second number.
    // Only its text is rewritten with a comma; the stored value stays 1.5.
    EXPECT_STREQ(opened->GetRootNode()->right.node->right.node->right.text, "1,5");
    EXPECT_EQ(opened->GetRootNode()->right.node->right.node->left.number, 1.5);
    // Back to the decimal point before the next element is opened. That element claims a decimal
    // comma, yet the slot ends without one, since the parser's setting wins.
    Parser().SetUsesDecimalComma(false);

    // There is no tree below this element. Opening it still succeeds and leaves the slot with a
    // null root and the EmptyExpression validity.
    QDomElement bad = document.createElement(QStringLiteral("Expression"));
    bad.setAttribute(QStringLiteral("UsesDC"), QStringLiteral("TRUE"));
    bad.setAttribute(QStringLiteral("ExpValidity"), QStringLiteral("32"));
    // Two characters are stored but only the first, U+00AC, is read back.
    bad.setAttribute(QStringLiteral("UnknownChar"), QStringLiteral("\u00AC!"));
    ZCalcScopedExpression* empty = scope.Add(nullptr);
    ASSERT_TRUE(empty->Open(bad));
    EXPECT_EQ(empty->GetRootNode(), nullptr);
    EXPECT_EQ(empty->GetExpressionValidity(), EmptyExpression);
    EXPECT_FALSE(empty->GetConfigInfo()->usesDecimalComma);
    ExpressionValidity validity = Valid;
    QChar character;
    // The helper remembers the loaded validity for this slot, 32 being UnknownCharacter, while the
    // slot itself still reports an empty expression. UseLoadedValidity is the separate step that
    // hands the loaded values to the slot.
    ASSERT_TRUE(helper.RetrieveExpressionValidity(empty, validity));
    EXPECT_EQ(validity, UnknownCharacter);
    ASSERT_TRUE(helper.RetrieveExpressionUnrecognizedCharacter(empty, character));
    EXPECT_EQ(character, QChar(0x00AC));
    EXPECT_TRUE(empty->UseLoadedValidity(validity, character));
    EXPECT_EQ(empty->GetUnrecognizedCharacter(), QChar(0x00AC));
}

// The scoped expression as a calculated column's calculation thread drives it, row by row.
class ScopedExpressionRowsTest : public CalcTest::CalcRepositoryFixture
{
};

// Goes the whole way from a tree to calculated rows. The data source is created and committed
// first, then the slot takes the expression's place in it, and only then are rows driven.
TEST_F(ScopedExpressionRowsTest, TheCalculatedSourceHoldsTheScopedExpressionAndItsRowsComeThroughIt)
{
    TreeBuilder build;
    symbol* a = build.Symbol("[Position 1]", SensorColumnSymbol);
    // The identifier, not the name, ties this symbol to the first repository column; the
    // dependency check below looks for that same identifier.
    a->SetDataSourceID(columns[0]->GetDataSourceID());
    symbol* doubled = build.Symbol("doubled", UndefinedSymbol);
    auto* expression = new ZCalcExpression(
        ExpressionConfigurationInfo(),
        build.Assign(doubled, build.Op(Multiply, build.Ref(a), build.Number(2))), ExpressionResultInfo());
    ZCalcValidator validator;
    expression->ValidateExpression(validator, nullptr, true);
    ASSERT_TRUE(IsValidExpression(expression->GetResultInfo().validity));
    ASSERT_TRUE(expression->CreateCalcDataSource(false));
    ASSERT_TRUE(expression->CommitCalcDataSource());
    // Declared after the builder, so it is destroyed first and the slot's tree never outlasts its
    // symbols.
    SlotScope scope;
    ZCalcScopedExpression* slot = scope.Add(expression);
    // From here on, looking up the data source in the manager yields the slot and not the bare
    // expression inside it.
    expression->SetCalculationMeasurementExpression(slot);
    EXPECT_EQ(ZCalcManager::Instance()->GetCalcExpression(slot->GetDataSourceID()),
              static_cast<ICalculationExpressionAccess*>(slot));

    QList<ZExpressionDataDependencyInfo> dependencies;
    slot->GetExpressionDataDependencies(dependencies);
    ASSERT_FALSE(dependencies.isEmpty());
    EXPECT_EQ(dependencies[0].DataSourceID, columns[0]->GetDataSourceID());
    QMap<ExperimentUID, QVector<ZDataValue>> data;
    data.insert(columns[0]->GetDataSourceID(), {ZDataValue(1.0), ZDataValue(2.5), ZDataValue(-3.0)});
    data.insert(repo->GetTimeDataToken().GetDataSourceID(),
                {ZDataValue(0.0), ZDataValue(0.1), ZDataValue(0.2)});
    const auto bundle = CalcTest::BundleFor(*slot, data);
    const CalcTest::DrivenColumn column =
        CalcTest::DriveRows(*slot, ExperimentUID(QUuid::createUuid()), *bundle);
    EXPECT_EQ(column.endCode, 0);
    // Doubling the column's 1, 2.5 and -3 gives 2, 5 and -6, one result per input row.
    EXPECT_EQ(column.Ys(), QVector<ZDataValue>({ZDataValue(2.0), ZDataValue(5.0), ZDataValue(-6.0)}));
}
} // namespace
