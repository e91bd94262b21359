/*
 * Drives a live document scope through the parser and checks what happens to its slots, symbols,
 * data sources and listeners as expressions are stored, inserted, moved, removed or renamed. Text
 * is staged in the parser and handed to the scope, which reports modified slots and re-evaluated
 * values through delegates. A log in the fixture collects those reports, and the tests compare it
 * with the slot pattern and the state of the symbols. The log only grows, so tests clear it after
 * their preparation and before the step they measure.
 */
#include "ASTNode.h"
#include "CalcRepositoryFixture.h"
#include "CalcRowDriver.h"
#include "ICalculationExpression.h"
#include "ICalculationExpressionAccess.h"
#include "ZCalcContainerManager.h"
#include "ZCalcExpression.h"
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcTransactionInfo.h"
#include "ZEventHandlerHost.h"
#include "ZImmediateCalculationValueChangedEventArgs.h"
#include "symbol.h"
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

using namespace ZCalcParserLib;

namespace
{
// What a scope and its expressions report: the modified slots of each report, and the names of the
// expressions whose single value was evaluated again, in order.
struct ScopeReportLog : ZEventHandlerHost
{
    // The indexes have to be copied during the call, because the scope empties its modified list
    // once the report is made. Each call adds one inner list, so {{1, 2}} is a single report of
    // two slots and {{1}, {2}} would be two reports.
    void OnModified(ICalculationScopeContainer& container)
    {
        QList<int> marked;
        for (int i = 0; i < container.NumModifiedExpressions(); ++i)
            marked << container.GetModifiedExpressionIndex(i);
        reports << marked;
    }
    void OnValueChanged(ZCalculationSupport::ICalculationExpression& expression,
                        ZImmediateCalculationValueChangedEventArgs&)
    {
        evaluated << ZCalcManager::ExpressionAccessOf(&expression)->GetExpressionName(false);
    }
    // The answer OnQuery gives; false refuses to let a second assignment take over the name.
    bool replace = false;
    QStringList asked;
    // The decision travels back to the scope through args.Replace, and the name is noted so that a
    // test can tell whether it was asked at all.
    void OnQuery(ICalculationScopeContainer&, ZCalcDuplicateAssignmentQueryEventArgs& args)
    {
        asked << QString::fromUtf8(args.SymbolName);
        args.Replace = replace;
    }

    QList<QList<int>> reports;
    QStringList evaluated;
};

// Scope 1 of a running calculator over the repository.
class ScopeContainerTest : public CalcTest::CalcRepositoryFixture
{
protected:
    void SetUp() override
    {
        CalcRepositoryFixture::SetUp();
        scope = ZCalcManager::Instance()->GetDocumentContainer();
        // Connected before any slot is stored, so preparation steps are logged as well and have to
        // be cleared away.
        scope->ExpressionsModified.AddDelegate(MakeDelegate(&log, &ScopeReportLog::OnModified));
    }

    // The slot must already exist, since GetExpression answers null for an index outside the list.
    // Slots that are not watched leave no trace in evaluated.
    void WatchValues(int slot)
    {
        scope->GetExpression(slot)->ImmediateCalculationValueChanged.AddDelegate(
            MakeDelegate(&log, &ScopeReportLog::OnValueChanged));
    }

    // Parses the text and stores it at the slot (-1 appends); the stored slot, or -1.
    int Save(const QString& text, int slot = -1, ICalculationTransactionInfo* transaction = nullptr,
             bool allowDuplicate = false)
    {
        ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
        // Drops whatever an earlier parse left staged, so that the text is stored on its own.
        parser.ClearParseState(true);
        parser.ParseFromString(text, false);
        return parser.SaveExpressionToContainer(DocumentScope, slot, allowDuplicate, ExperimentUID(),
                                                transaction);
    }

    // Slots [filled, empty, ...] from a pattern such as "A__B": a letter defines that name as 1, "_" is
    // empty.
    void Fill(const char* pattern)
    {
        // Slots are appended to whatever the scope already holds, so Fill("__") after one stored
        // expression gives three slots. Only the reports are cleared at the end; evaluated keeps
        // its content.
        for (int i = 0; pattern[i]; ++i)
        {
            if (pattern[i] == '_')
                scope->VerifyExpressionIndex(-1, true);
            else
                Save(QString(QLatin1Char(pattern[i])) + QStringLiteral("=1"));
        }
        reports.clear();
    }

    // Names are joined without a separator, so the pattern shows one character per slot only while
    // the names are single letters.
    QString Pattern() const
    {
        QString pattern;
        for (int i = 0; i < scope->NumExpressions(); ++i)
            pattern += scope->IsExpressionEmpty(i) ? QStringLiteral("_")
                                                   : scope->GetExpressionAccess(i)->GetExpressionName(false);
        return pattern;
    }

    // Null when the scope has no symbol of that name; an undefined symbol is still found.
    symbol* Sym(const char* name) const { return scope->LookupSymbol(name); }

    ScopeReportLog log;
    // These two are references into log, so clearing them clears the log itself.
    QList<QList<int>>& reports = log.reports;
    QStringList& evaluated = log.evaluated;
    ZCalcScopeContainer* scope = nullptr;
};
} // namespace

TEST_F(ScopeContainerTest, SlotIndexesOutsideTheListAnswerNothingOrAppend)
{
    Fill("___");
    EXPECT_EQ(scope->GetExpression(-1), nullptr);
    EXPECT_EQ(scope->GetExpression(3), nullptr);
    EXPECT_EQ(scope->GetExpressionAccess(3), nullptr);
    // An index outside the list counts as empty, so callers cannot conclude from this answer that
    // the slot exists.
    EXPECT_TRUE(scope->IsExpressionEmpty(-1));
    // Without permission to add, an index past the end gives -1 and leaves the three slots alone.
    EXPECT_EQ(scope->VerifyExpressionIndex(7, false), -1);
    EXPECT_EQ(scope->NumExpressions(), 3);
    EXPECT_EQ(scope->VerifyExpressionIndex(7, true), 3) << "appended at the end, whatever was asked";
    // -1 is a request to append, so it adds a slot even though the flag is false.
    EXPECT_EQ(scope->VerifyExpressionIndex(-1, false), 4);
    EXPECT_EQ(scope->NumExpressions(), 5);
    // The index one past the last entry gives -1, also when the modified list is empty.
    EXPECT_EQ(scope->GetModifiedExpressionIndex(scope->NumModifiedExpressions()), -1);
    EXPECT_EQ(scope->GetEmptyExpressionIndex(), 0);
}

TEST_F(ScopeContainerTest, TheModifiedListHoldsEachSlotOnceAndIsReportedOnce)
{
    Fill("AB__");
    // With nothing marked there is no report and the answer is false.
    EXPECT_FALSE(scope->NotifyDirtyListeners());
    scope->AddToDirtyList(1, false);
    scope->AddToDirtyList(1, false);
    EXPECT_EQ(scope->NumModifiedExpressions(), 1);
    EXPECT_TRUE(scope->NotifyDirtyListeners());
    EXPECT_EQ(scope->NumModifiedExpressions(), 0);
    EXPECT_EQ(reports, (QList<QList<int>>{{1}}));

    reports.clear();
    // Removing B from "AB__" moves the two empty slots from 2 and 3 to 1 and 2, and exactly these
    // positions are reported.
    ASSERT_TRUE(scope->RemoveExpression(1, false, nullptr));
    EXPECT_EQ(Pattern(), QStringLiteral("A__"));
    EXPECT_EQ(reports, (QList<QList<int>>{{1, 2}})) << "the new indexes of the former slots 2 and 3";
    // Three slots are left, so index 3 is now outside the list.
    EXPECT_FALSE(scope->RemoveExpression(3, false, nullptr));
}

TEST_F(ScopeContainerTest, RemovingTheLastSlotEmptiesItAndUndefinesItsSymbol)
{
    ASSERT_EQ(Save(QStringLiteral("b=3")), 0);
    ASSERT_EQ(scope->NumExpressions(), 1);
    // Read before the removal, because the symbol is undefined afterwards and the test still needs
    // the identifier to look for the source.
    const ExperimentUID source = Sym("b")->GetDataSourceID();
    EXPECT_FALSE(source.IsNull());
    reports.clear();
    ASSERT_TRUE(scope->RemoveExpression(0, false, nullptr));
    // A scope does not lose its only slot this way: the slot stays and becomes empty. The symbol
    // stays as well, as an undefined one, while its data source leaves the repository.
    EXPECT_EQ(scope->NumExpressions(), 1);
    EXPECT_TRUE(scope->IsExpressionEmpty(0));
    EXPECT_EQ(Sym("b")->type, UndefinedSymbol);
    EXPECT_EQ(reports, (QList<QList<int>>{{0}}));
    EXPECT_EQ(repo->GetDataSource(source), nullptr);
}

// The target is an index in the list as it was before the move, and the slot is placed in front of
// it. The landed index is where the slot ends up, or -1 when nothing moved.
struct MoveCase
{
    const char* name;
    int from;
    int to;
    int landed;
    const char* after;
    QList<int> marked;
};

class ScopeMoveTest : public ScopeContainerTest, public ::testing::WithParamInterface<MoveCase>
{
};

// Taking a slot out shifts the ones behind it, so a move to the right lands one below its target.
// Moving A from 0 to 3 leaves "BCD" with D now at 2, so A lands at 2 and gives "BCAD". Slots 0 to
// 2 have new content and are marked; slot 3 is untouched.
TEST_P(ScopeMoveTest, MovesTheSlotBeforeTheTargetAndMarksTheShiftedRange)
{
    Fill("ABCD");
    const MoveCase& c = GetParam();
    EXPECT_EQ(scope->MoveExpression(c.from, c.to), c.landed);
    EXPECT_EQ(Pattern(), QString::fromLatin1(c.after));
    // A refused move must make no report at all, which differs from a report with an empty list.
    EXPECT_EQ(reports, c.marked.isEmpty() ? QList<QList<int>>() : QList<QList<int>>{c.marked});
}

// Target 4 equals the number of slots and means behind the last one, so B lands at 3. Target 5 is
// beyond that and is refused, as is a move of a slot onto itself.
INSTANTIATE_TEST_SUITE_P(Moves, ScopeMoveTest,
                         ::testing::Values(MoveCase{"FirstBeforeTheLast", 0, 3, 2, "BCAD", {0, 1, 2}},
                                           MoveCase{"LastToTheFront", 3, 0, 0, "DABC", {0, 1, 2, 3}},
                                           MoveCase{"OntoItself", 2, 2, -1, "ABCD", {}},
                                           MoveCase{"PastTheEnd", 0, 5, -1, "ABCD", {}},
                                           MoveCase{"ToTheEnd", 1, 4, 3, "ACDB", {1, 2, 3}}),
                         [](const ::testing::TestParamInfo<MoveCase>& info)
                         { return std::string(info.param.name); });

// The flags choose between empties with a filled slot after them and empties at the end; keepLast
// spares one of the trailing ones. A leading empty counts as inner, so "_A_B" becomes "AB".
struct TrimCase
{
    const char* name;
    const char* before;
    bool inner;
    bool trailing;
    bool keepLast;
    const char* after;
};

class ScopeTrimTest : public ScopeContainerTest, public ::testing::WithParamInterface<TrimCase>
{
};

TEST_P(ScopeTrimTest, RemovesTheEmptySlotsAsAsked)
{
    const TrimCase& c = GetParam();
    Fill(c.before);
    scope->TrimEmptyExpressions(c.inner, c.trailing, c.keepLast);
    EXPECT_EQ(Pattern(), QString::fromLatin1(c.after));
}

// The last case ends with no slots at all. Trimming may thus empty the list completely, unlike
// RemoveExpression, which leaves one empty slot.
INSTANTIATE_TEST_SUITE_P(Trims, ScopeTrimTest,
                         ::testing::Values(TrimCase{"TrailingKeepsOneEmpty", "A___", false, true, true, "A_"},
                                           TrimCase{"OnlyEmptiesKeepOne", "__", false, true, true, "_"},
                                           TrimCase{"InnerOnly", "_A_B", true, false, false, "AB"},
                                           TrimCase{"AllEmptiesWithoutKeeping", "___", false, true, false,
                                                    ""}),
                         [](const ::testing::TestParamInfo<TrimCase>& info)
                         { return std::string(info.param.name); });

TEST_F(ScopeContainerTest, AnOrphanedUndefinedSymbolGoesWithItsFailedAssignmentUnlessSomethingStillReadsIt)
{
    // Slot 0 names q in a failed assignment; slots 1 and 2 read q.
    ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
    // Stages a failed assignment for q directly, without parsing a text, so that q exists in the
    // scope but stays undefined.
    ASSERT_TRUE(parser.StageUndefinedVariableExpression(QStringLiteral("q"), false));
    ASSERT_EQ(parser.SaveExpressionToContainer(DocumentScope, -1, false, ExperimentUID(), nullptr), 0);
    ASSERT_EQ(Save(QStringLiteral("r=q+1")), 1);
    ASSERT_EQ(Save(QStringLiteral("s=q*2")), 2);
    ASSERT_NE(Sym("q"), nullptr);

    // Removing r moves s from slot 2 to slot 1, which is why the next removal names index 1 again.
    ASSERT_TRUE(scope->RemoveExpression(1, false, nullptr));
    EXPECT_NE(Sym("q"), nullptr) << "s still reads q";
    EXPECT_EQ(scope->NumExpressions(), 2);

    // This time the last reader goes, but a transaction record is passed that knows nothing of q,
    // and q stays.
    ZCalcTransactionInfo unrelated(PreferredSourceBehavior(1));
    ASSERT_TRUE(scope->RemoveExpression(1, false, &unrelated));
    EXPECT_NE(Sym("q"), nullptr) << "a record that does not hold q's source keeps it";

    // The reader is stored once more so that the same removal can be repeated without a record;
    // now q disappears as well.
    ASSERT_EQ(Save(QStringLiteral("s=q*2"), -1), 1);
    ASSERT_TRUE(scope->RemoveExpression(1, false, nullptr));
    EXPECT_EQ(Sym("q"), nullptr);
    EXPECT_EQ(scope->GetBadAssignmentExpressionIndex(nullptr, true), -1);
    EXPECT_EQ(scope->NumExpressions(), 1) << "the failed assignment's slot went with its symbol";
}

TEST_F(ScopeContainerTest, AConfigurationWithAnotherDecimalCommaIsRefused)
{
    ASSERT_EQ(Save(QStringLiteral("b=3")), 0);
    // Works on a copy of the slot's own settings in which only the decimal comma differs, so the
    // refusal for slot 0 can have no other cause.
    ExpressionConfigurationInfo info = *scope->GetExpressionAccess(0)->GetExpressionConfigInfo();
    info.usesDecimalComma = !info.usesDecimalComma;
    reports.clear();
    EXPECT_FALSE(scope->SetExpressionConfiguration(0, info, false));
    EXPECT_FALSE(scope->SetExpressionConfiguration(5, info, false));
    // Refused configurations leave no slot marked and reported.
    EXPECT_TRUE(reports.isEmpty());
}

// --- Definitions ---

TEST_F(ScopeContainerTest, AFirstAssignmentAppendsASlotWithASourceAndARedefinitionKeepsIt)
{
    EXPECT_EQ(Save(QStringLiteral("b=[Position 1]+1"), -1), 0) << "a new slot for a new name";
    const ExperimentUID source = Sym("b")->GetDataSourceID();
    ASSERT_FALSE(source.IsNull());
    ASSERT_NE(repo->GetDataSource(source), nullptr);
    EXPECT_EQ(repo->GetDataSource(source)->GetDataSourceType(), ZData::DataSourceType::Calculation);
    EXPECT_EQ(scope->GetDataSourceExpressionIndex(source), 0);

    ZCalcTransactionInfo transaction(PreferredSourceBehavior(1));
    // Storing over the slot that defines b changes the formula but not the identity: symbol and
    // slot keep the source, so whatever refers to that identifier still finds the calculation. The
    // record is filled in with the scope and the slot that were edited.
    EXPECT_EQ(Save(QStringLiteral("b=[Position 1]+2"), 0, &transaction), 0);
    EXPECT_EQ(Sym("b")->GetDataSourceID(), source);
    EXPECT_EQ(scope->GetScopedExpression(0)->GetDataSourceID(), source);
    EXPECT_EQ(transaction.GetScope(), DocumentScope);
    EXPECT_EQ(transaction.GetScopeExpressionIndex(), 0);
    EXPECT_EQ(scope->NumExpressions(), 1);
}

TEST_F(ScopeContainerTest, ASecondAssignmentToANameAsksTheListenerAndTakesTheNameOverOnlyWhenAllowed)
{
    ASSERT_EQ(Save(QStringLiteral("b=[Position 1]*2")), 0);
    Fill("__");
    // The list is "b__" here, so index 3 does not exist yet and a fourth slot is appended for the
    // second assignment to aim at.
    scope->VerifyExpressionIndex(3, true);
    const ExperimentUID source = Sym("b")->GetDataSourceID();

    ScopeReportLog& listener = log;
    scope->DuplicateAssignmentQuery.AddDelegate(MakeDelegate(&listener, &ScopeReportLog::OnQuery));

    ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
    parser.ClearParseState(true);
    parser.ParseFromString(QStringLiteral("b=[Position 2]*2"), false);
    // Neither a slot nor -1, so the check below proves that the call wrote its output even though
    // it refused.
    int stored = -7;
    EXPECT_EQ(scope->AssignExpression(3, parser.GetStagedExpression(), nullptr, false, ExperimentUID(),
                                      nullptr, stored),
              ZCalcScopeContainer::RefusedDuplicate);
    // The output names the slot that was aimed at, not one that was filled.
    EXPECT_EQ(stored, 3);
    EXPECT_EQ(listener.asked, QStringList{QStringLiteral("b")});
    EXPECT_TRUE(scope->IsExpressionEmpty(3));
    EXPECT_EQ(Pattern(), QStringLiteral("b___"));

    listener.replace = true;
    ZCalcTransactionInfo transaction(PreferredSourceBehavior(1));
    // The refused expression is still staged in the parser, so it can be saved without parsing it
    // again; only the listener's answer has changed.
    EXPECT_EQ(parser.SaveExpressionToContainer(DocumentScope, 3, false, ExperimentUID(), &transaction), 3);
    EXPECT_EQ(Pattern(), QStringLiteral("___b"));
    // The old slot is shown as empty but reports a syntax error, so emptiness and validity have to
    // be asked separately.
    EXPECT_EQ(scope->GetScopedExpression(0)->GetExpressionValidity(), SyntaxError);
    EXPECT_EQ(scope->GetScopedExpression(3)->GetDataSourceID(), source) << "the name keeps its source";
    scope->DuplicateAssignmentQuery.RemoveDelegate(MakeDelegate(&listener, &ScopeReportLog::OnQuery));
}

TEST_F(ScopeContainerTest, WithoutAListenerASecondAssignmentStoresAsANewName)
{
    ASSERT_EQ(Save(QStringLiteral("b=2")), 0);
    scope->VerifyExpressionIndex(1, true);
    // Nobody asked: the name counts as new, and the target slot must exist.
    EXPECT_EQ(Save(QStringLiteral("b=5"), 1), 1);
    // Only slots 0 and 1 exist. Saving does not append for an index past the end, unlike
    // VerifyExpressionIndex when it is allowed to add.
    EXPECT_EQ(Save(QStringLiteral("b=6"), 4), -1);
}

TEST_F(ScopeContainerTest, AColumnThatBecomesASingleValueAndBackReusesItsFirstColumnSource)
{
    ASSERT_EQ(Save(QStringLiteral("b=[Position 1]*2")), 0);
    const ExperimentUID column = Sym("b")->GetDataSourceID();

    ZCalcTransactionInfo toValue(PreferredSourceBehavior(1));
    // A constant replaces a column, and since the two kinds need different types of data source, b
    // receives a new identifier.
    ASSERT_EQ(Save(QStringLiteral("b=4"), 0, &toValue), 0);
    const ExperimentUID value = Sym("b")->GetDataSourceID();
    EXPECT_NE(value, column);
    EXPECT_EQ(repo->GetDataSource(value)->GetDataSourceType(), ZData::DataSourceType::ImmediateCalculation);
    EXPECT_EQ(repo->GetDataSource(column), nullptr);
    EXPECT_NE(repo->GetDeletedDataSource(column), nullptr) << "behaviour 1 keeps the column recoverable";
    // The scope remembers which identifiers belonged to the same calculation, one for each kind of
    // result, so that a later change back can find the old one.
    ASSERT_EQ(scope->GetMorphedSourceIDTriplets().size(), 1);
    EXPECT_EQ(scope->GetMorphedSourceIDTriplets()[0].singleValueID, value);
    EXPECT_EQ(scope->GetMorphedSourceIDTriplets()[0].dataColumnID, column);
    EXPECT_FALSE(toValue.GetUsesPreviouslyMorphedID());

    ZCalcTransactionInfo back(PreferredSourceBehavior(1));
    ASSERT_EQ(Save(QStringLiteral("b=[Position 1]*3"), 0, &back), 0);
    // The column identifier is taken from the remembered entry and its deleted source becomes
    // available again. No second entry is added, so switching back and forth does not lengthen the
    // list.
    EXPECT_EQ(Sym("b")->GetDataSourceID(), column);
    EXPECT_NE(repo->GetDataSource(column), nullptr);
    EXPECT_TRUE(back.GetUsesPreviouslyMorphedID());
    EXPECT_EQ(scope->GetMorphedSourceIDTriplets().size(), 1);
}

TEST_F(ScopeContainerTest, ARedefinitionWithoutARecordCompletesAsAnOrdinaryEdit)
{
    // Changing a kind asks the record for its behaviour; with none the edit must neither crash nor end the
    // old source for good.
    ASSERT_EQ(Save(QStringLiteral("b=[Position 1]*2")), 0);
    const ExperimentUID column = Sym("b")->GetDataSourceID();
    ASSERT_EQ(Save(QStringLiteral("b=4"), 0, nullptr), 0);
    EXPECT_NE(Sym("b")->GetDataSourceID(), column);
    // The old column can still be found among the deleted sources, just as with a record of
    // behaviour 1.
    EXPECT_NE(repo->GetDeletedDataSource(column), nullptr);

    ASSERT_EQ(Save(QStringLiteral("c=b+1")), 1);
    const ExperimentUID c = Sym("c")->GetDataSourceID();
    // Slot 1 already defines c with the same right side, so storing d there renames that
    // calculation; its source moves from c to d instead of being replaced.
    ASSERT_EQ(Save(QStringLiteral("d=b+1"), 1, nullptr), 1) << "a new name in an occupied slot";
    EXPECT_EQ(Pattern(), QStringLiteral("bd"));
    EXPECT_EQ(Sym("d")->GetDataSourceID(), c) << "a rename of the same calculation keeps its source";
}

TEST_F(ScopeContainerTest, InsertingPlacesBeforeTheIndexAndMovesAnAllowedDuplicateIntoTheNewSlot)
{
    Fill("AB_");
    ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
    parser.ClearParseState(true);
    parser.ParseFromString(QStringLiteral("x=1"), false);
    // Inserting needs an existing slot to stand in front of, so the index equal to the slot count
    // is refused, while -1 appends. The refusal leaves the expression staged, and the next call
    // uses it.
    EXPECT_EQ(parser.InsertExpressionInContainer(DocumentScope, scope->NumExpressions(), false,
                                                 ExperimentUID(), nullptr),
              -1);
    EXPECT_EQ(parser.InsertExpressionInContainer(DocumentScope, -1, false, ExperimentUID(), nullptr), 3);
    // x comes after the existing empty slot, and a fresh empty slot follows it so that the list
    // still ends with one.
    EXPECT_EQ(Pattern(), QStringLiteral("AB_x_"));

    parser.ClearParseState(true);
    parser.ParseFromString(QStringLiteral("B=7"), false);
    // The new slot 1 pushes the old B to slot 2, where it is emptied because duplicates are
    // allowed here. Slot 3 is the empty one from the start, followed by x and the last empty slot.
    EXPECT_EQ(parser.InsertExpressionInContainer(DocumentScope, 1, true, ExperimentUID(), nullptr), 1);
    EXPECT_EQ(Pattern(), QStringLiteral("AB__x_")) << "the old definition, now in slot 2, moved into slot 1";
    EXPECT_DOUBLE_EQ(scope->GetExpressionAccess(1)->GetExpressionValue(), 7.0);
}

TEST_F(ScopeContainerTest, EmptyCalculationsAndPlaceholdersKeepTheTrailingEmptySlotLast)
{
    Fill("A_");
    // An index outside the list adds nothing; the answer is the empty slot already at the end. The
    // single report checked below therefore belongs to the insertion at 0 alone.
    EXPECT_EQ(scope->InsertEmptyExpression(5), 1);
    ASSERT_EQ(scope->InsertEmptyExpression(0), 0);
    EXPECT_EQ(Pattern(), QStringLiteral("_A_"));
    EXPECT_EQ(scope->GetScopedExpression(0)->GetExpressionValidity(), EmptyExpression);
    // Inserting at the front shifts both existing slots, so all three are marked, in one report.
    EXPECT_EQ(reports, (QList<QList<int>>{{0, 1, 2}}));

    ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
    // Takes the inserted slot out again, so that the placeholder is added to "A_".
    scope->RemoveEmptyExpression(0);
    const int placed = parser.SaveAssignmentExpression(constant, DocumentScope, false);
    EXPECT_EQ(placed, 1) << "before the trailing empty slot";
    EXPECT_EQ(scope->NumExpressions(), 3);
    EXPECT_TRUE(scope->IsExpressionEmpty(2));

    parser.ClearParseState(true);
    parser.ParseFromString(QStringLiteral("z=1"), false);
    int stored = -1;
    // "z=1" is a complete assignment, so it is turned down here and must be stored through the
    // ordinary save.
    EXPECT_EQ(scope->AddAssignmentExpression(parser.GetStagedExpression(), nullptr, ExperimentUID(), stored),
              ZCalcScopeContainer::NotStored)
        << "only a placeholder is added this way";
}

// --- Re-evaluation ---

TEST_F(ScopeContainerTest, AChangeReevaluatesItsDependentsInDependencyOrder)
{
    ASSERT_EQ(Save(QStringLiteral("a=1")), 0);
    // c is stored before the b it reads, so slot order and dependency order differ: b sits in slot
    // 2 and c in slot 1. Evaluating by slot number would compute c from the old b.
    ASSERT_EQ(Save(QStringLiteral("c=b+1")), 1);
    ASSERT_EQ(Save(QStringLiteral("b=a+1")), 2);
    ASSERT_EQ(Save(QStringLiteral("a*10")), 3);
    // Storing b also completes c, which could not be evaluated when it was entered.
    EXPECT_FALSE(Sym("b")->GetDataSourceID().IsNull());
    EXPECT_FALSE(Sym("c")->GetDataSourceID().IsNull());
    WatchValues(1);
    WatchValues(2);
    WatchValues(3);

    ASSERT_EQ(Save(QStringLiteral("a=5"), 0), 0);
    ASSERT_GE(evaluated.size(), 2);
    // Only the first two entries are fixed. The bare expression reads just a, so the test leaves
    // its place open and checks its value instead.
    EXPECT_EQ(evaluated.mid(0, 2), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    // With a = 5, b is 5 + 1 = 6, c is 6 + 1 = 7 and the bare expression is 5 * 10 = 50.
    EXPECT_DOUBLE_EQ(scope->GetExpressionAccess(2)->GetExpressionValue(), 6.0);
    EXPECT_DOUBLE_EQ(scope->GetExpressionAccess(1)->GetExpressionValue(), 7.0);
    EXPECT_DOUBLE_EQ(scope->GetExpressionAccess(3)->GetExpressionValue(), 50.0)
        << "the expression that assigns nothing follows too";

    evaluated.clear();
    scope->GetScopedExpression(1)->ReevaluateExpression(false);
    // Listeners must not take the event as proof of a new value: c is still 7 when it is raised.
    EXPECT_EQ(evaluated, QStringList{QStringLiteral("c")}) << "raised although the value stayed";
}

namespace
{
// A scope that writes down each dependent it re-evaluates.
class ReevaluationLog : public ZCalcScopeContainer
{
public:
    ReevaluationLog() : ZCalcScopeContainer(DocumentScope, true) {}
    // The name is noted before the base class runs, so order lists the symbols as they are
    // entered, not as they finish.
    void ReevaluateSymbol(symbol* dependent, symbol* changed, SymbolModificationReason reason,
                          ICalculationTransactionInfo* transaction) override
    {
        order << QString::fromUtf8(dependent->name);
        ZCalcScopeContainer::ReevaluateSymbol(dependent, changed, reason, transaction);
    }
    QStringList order;
};
} // namespace

TEST_F(ScopeContainerTest, TwoCalculationsReadingEachOtherAreBothReevaluated)
{
    ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
    // The scope's current container has to go before another one can take its place. The pointer
    // fetched in SetUp refers to the old container, so scope is redirected to the new one before
    // any helper uses it.
    parser.GetContainerManager()->FreeCalculationContainer(DocumentScope);
    ReevaluationLog own;
    ASSERT_TRUE(parser.SetCalculationContainer(DocumentScope, &own));
    scope = &own;
    ASSERT_EQ(Save(QStringLiteral("a=1")), 0);
    ASSERT_EQ(Save(QStringLiteral("x=y+a")), 1);
    // Closes the circle between x and y; w, stored last, reads only a and stays outside it.
    ASSERT_EQ(Save(QStringLiteral("y=x+a")), 2);
    ASSERT_EQ(Save(QStringLiteral("w=a+1")), 3);
    // Storing the expressions above may already have re-evaluated some symbols; only the change of
    // a is to be counted.
    own.order.clear();
    own.SymbolModified(Sym("a"), ZCalcScopeContainer::DataValueChanged, nullptr);
    // The size has to be asserted first, because the checks below index the list and step past its
    // first entry.
    ASSERT_EQ(own.order.size(), 3);
    EXPECT_EQ(own.order[0], QStringLiteral("w")) << "what is ready goes first";
    // Compared as a set, because neither x nor y can claim to come first in a circle.
    EXPECT_EQ(QSet<QString>(own.order.begin() + 1, own.order.end()),
              (QSet<QString>{QStringLiteral("x"), QStringLiteral("y")}))
        << "then the circle, each member once";
    // The container is a local object, so the parser must let go of it before the test returns;
    // otherwise the manager would keep a pointer to a destroyed scope. Its own resources are freed
    // last, after it has been detached.
    parser.ClearParseState(true);
    parser.GetContainerManager()->FreeCalculationContainer(DocumentScope);
    own.FreeScopedResources(true);
}

TEST_F(ScopeContainerTest, LosingADefinitionInvalidatesTheDependentsAndCountsThem)
{
    ASSERT_EQ(Save(QStringLiteral("b=2")), 0);
    ASSERT_EQ(Save(QStringLiteral("c=b+1")), 1);
    ASSERT_EQ(Save(QStringLiteral("b+5")), 2);
    ZCalcTransactionInfo transaction(PreferredSourceBehavior(1));
    // The symbol is made undefined by hand first; SymbolInvalidated then deals with the
    // expressions that read it and returns how many there are.
    Sym("b")->Retype(UndefinedSymbol);
    EXPECT_EQ(scope->SymbolInvalidated(Sym("b"), &transaction), 2) << "c and the bare expression";
    // c keeps its definition and is only declared, not undefined, while the expression in its slot
    // is no longer valid.
    EXPECT_EQ(Sym("c")->type, DeclaredSymbol);
    EXPECT_NE(scope->GetScopedExpression(1)->GetExpressionValidity(), Valid);
    EXPECT_TRUE(transaction.GetDependentExpressionChanged());
}

TEST_F(ScopeContainerTest, SuspendingHoldsBackOnlyWhatReadsTheSourceAndOneSourceAtATime)
{
    ASSERT_EQ(Save(QStringLiteral("b=[Position 1]*2")), 0);
    ASSERT_EQ(Save(QStringLiteral("c=b+1")), 1);
    const ExperimentUID b = Sym("b")->GetDataSourceID();
    const ExperimentUID c = Sym("c")->GetDataSourceID();
    const ExperimentUID unread = columns[1]->GetDataSourceID();
    // No expression here reads this column, so there is nothing to hold back and the call fails
    // without leaving a hold behind.
    EXPECT_FALSE(scope->BeginSuspendingDependentExpressionEvaluation(unread))
        << "no calculation is its symbol";
    EXPECT_FALSE(scope->IsSuspendingDependentExpressionEvaluation(c, false)) << "and no hold was left behind";
    ASSERT_TRUE(scope->BeginSuspendingDependentExpressionEvaluation(b));
    // A second source is refused while b is held, and the hold on b stays in force.
    EXPECT_FALSE(scope->BeginSuspendingDependentExpressionEvaluation(c));
    EXPECT_TRUE(scope->IsSuspendingDependentExpressionEvaluation(c, true));

    reports.clear();
    scope->AddToDirtyList(1, true);
    EXPECT_TRUE(reports.isEmpty()) << "marked, not reported, while suspended";
    // Only the source that began the hold can end it, so naming c changes nothing and c is still
    // held back.
    EXPECT_FALSE(scope->EndSuspendingDependentExpressionEvaluation(c));
    EXPECT_TRUE(scope->IsSuspendingDependentExpressionEvaluation(c, false));
    EXPECT_TRUE(scope->EndSuspendingDependentExpressionEvaluation(b));
    EXPECT_FALSE(scope->IsSuspendingDependentExpressionEvaluation(c, false));
    // The slot marked during the hold was kept in the list, so there is still something to report
    // once the hold has ended.
    EXPECT_TRUE(scope->NotifyDirtyListeners());
}

TEST_F(ScopeContainerTest, ACalculatedColumnOfTheScopeFeedsItsRowsThroughTheRowDriver)
{
    ASSERT_EQ(Save(QStringLiteral("b=[Position 1]*2+1")), 0);
    ZCalcScopedExpression& expression = *scope->GetScopedExpression(0);
    ASSERT_TRUE(expression.IsExpressionValid(true));
    EXPECT_EQ(ZCalcManager::Instance()->GetCalcExpression(Sym("b")->GetDataSourceID()), &expression)
        << "the calculated source holds the slot itself";
    // The column read and, when the expression asks for one, its time base.
    QList<ZExpressionDataDependencyInfo> dependencies;
    expression.GetExpressionDataDependencies(dependencies);
    QMap<ExperimentUID, QVector<ZDataValue>> inputs;
    // Gives every input the same three rows first, so that the driver finds data for a time base
    // too, whichever dependencies the expression lists.
    for (const ZExpressionDataDependencyInfo& dependency : qAsConst(dependencies))
        inputs.insert(dependency.DataSourceID, {ZDataValue(0.0), ZDataValue(0.1), ZDataValue(0.2)});
    // Must follow the loop: inserting under an existing key replaces the value, and this puts the
    // real samples in place of the filler rows.
    inputs.insert(columns[0]->GetDataSourceID(), {ZDataValue(0.0), ZDataValue(1.5), ZDataValue(-2.0)});
    std::unique_ptr<CalcTest::VectorBundle> bundle = CalcTest::BundleFor(expression, inputs);
    const CalcTest::DrivenColumn column = CalcTest::DriveRows(expression, ExperimentUID(QUuid::createUuid()),
                                                              *bundle, expression.GetExpressionTimerMode());
    EXPECT_EQ(column.endCode, 0);
    // Each row is the sample times 2 plus 1: 0 gives 1, 1.5 gives 4 and -2 gives -3.
    EXPECT_EQ(column.Ys(), (QVector<ZDataValue>{ZDataValue(1.0), ZDataValue(4.0), ZDataValue(-3.0)}));
}

// --- Kinds, replacement ---

struct ClassCase
{
    const char* name;
    ResultType from;
    ResultType to;
    bool changed;
    // Losing the result is reported here and not through changed, so a caller has to look at both.
    bool becameNone;
};

class ScopeKindTest : public ::testing::TestWithParam<ClassCase>
{
};

TEST_P(ScopeKindTest, ComparesResultKindsByClass)
{
    const ClassCase& c = GetParam();
    // Starts as the opposite of the expected answer, so the test fails if the call leaves the flag
    // unwritten.
    bool becameNone = !c.becameNone;
    EXPECT_EQ(ZCalcScopeContainer::ExpressionTypeHasChanged(c.from, c.to, becameNone), c.changed);
    EXPECT_EQ(becameNone, c.becameNone);
}

// A plain and an assigned single value are the same class, so no change is seen. Going from
// nothing to a result is a change, while going from a result to nothing only sets the second flag.
INSTANTIATE_TEST_SUITE_P(
    Classes, ScopeKindTest,
    ::testing::Values(ClassCase{"SameClass", SingleValueResult, AssignedSingleValueResult, false, false},
                      ClassCase{"ColumnToRange", AssignedSingleValueResult, AssignedDataColumnResult, true,
                                false},
                      ClassCase{"ToNothing", AssignedDataColumnResult, NoResult, false, true},
                      ClassCase{"FromNothing", NoResult, AssignedModelRangeResult, true, false},
                      ClassCase{"NothingStays", NoResult, NoResult, false, false}),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.name); });

TEST_F(ScopeContainerTest, TripletsMergeOnAKnownIdentifierAndAnswerTheOtherKinds)
{
    const ExperimentUID a(QUuid::createUuid());
    const ExperimentUID b(QUuid::createUuid());
    const ExperimentUID c(QUuid::createUuid());
    // The arguments are the identifiers for single value, data column and model range, with a null
    // one for a kind not known yet. True means a new entry was made.
    EXPECT_TRUE(scope->AddMorphedDataSourceIDTriplet(a, b, ExperimentUID()));
    // a is already known, so c is filled into the existing entry and the answer is false.
    EXPECT_FALSE(scope->AddMorphedDataSourceIDTriplet(a, ExperimentUID(), c));
    ASSERT_EQ(scope->GetMorphedSourceIDTriplets().size(), 1);
    EXPECT_EQ(scope->GetMorphedSourceIDTriplets()[0].modelRangeID, c);
    ExperimentUID found;
    // Reads as: b is the identifier as a data column, which one goes with it as a single value?
    // The entry holds a in that place.
    EXPECT_TRUE(scope->QueryMorphedSourceID(AssignedDataColumnResult, SingleValueResult, b, found));
    EXPECT_EQ(found, a);
    EXPECT_TRUE(scope->QueryMorphedSourceID(SingleValueResult, ModelRangeResult, a, found));
    EXPECT_EQ(found, c);
    EXPECT_FALSE(scope->QueryMorphedSourceID(NoResult, SingleValueResult, a, found));
    // c is known, but as a model range and not as a single value, so the identifier has to match
    // the kind it is given for.
    EXPECT_FALSE(scope->QueryMorphedSourceID(SingleValueResult, DataColumnResult, c, found));
}

TEST_F(ScopeContainerTest, ReplacingASymbolRewritesItsReadersAndOptionallyTheAssignmentItself)
{
    ASSERT_EQ(Save(QStringLiteral("k=2")), 0);
    ASSERT_EQ(Save(QStringLiteral("m=k+1")), 1);
    symbol* k = Sym("k");
    symbol* n = scope->AddNewSymbol("n");
    ASTNode* root = scope->GetScopedExpression(0)->GetRootNode();

    // The result counts rewritten readers, here only m. The last flag leaves the assignment in
    // slot 0 alone, so k keeps its definition.
    EXPECT_EQ(scope->ReplaceSymbol(k, n, false, true), 1) << "the defining slot does not count";
    EXPECT_EQ(root->left.sym, k) << "unwrapped: the assignment still assigns k";
    EXPECT_EQ(scope->GetExpressionAccess(1)->GetExpressionString(0u), QStringLiteral("m=n+1"));

    // m already reads n, so no reader is left to count, but the assignment itself now moves over.
    // The same root node is kept, and the definition passes from k to n.
    EXPECT_EQ(scope->ReplaceSymbol(k, n, false, false), 0);
    EXPECT_EQ(root->left.sym, n);
    EXPECT_EQ(n->definition, root);
    EXPECT_EQ(k->definition, nullptr);
}

TEST_F(ScopeContainerTest, RenamingASourceOntoAnUndefinedNameAndBackRestoresWhatEachExpressionMeant)
{
    ASSERT_EQ(Save(QStringLiteral("A=[Position 1]*2")), 0);
    ASSERT_EQ(Save(QStringLiteral("y=B+1")), 1);
    ASSERT_EQ(Save(QStringLiteral("z=A+1")), 2);
    ASSERT_EQ(Sym("B")->type, UndefinedSymbol);
    const ExperimentUID source = Sym("A")->GetDataSourceID();
    ZData::IDataSource* calculation = repo->GetDataSource(source);
    ASSERT_NE(calculation, nullptr);

    // The rename comes in through the data source, not through the scope. y meant an undefined B
    // and z meant the calculation, yet afterwards both read B; the memento keeps the difference
    // that the text no longer shows.
    calculation->SetLongName(QStringLiteral("B"));
    EXPECT_EQ(scope->NumScopedSymbolMementos(), 1);
    EXPECT_EQ(Sym("B")->GetDataSourceID(), source) << "the undefined name now means the calculation";
    // U+200E is the invisible left-to-right mark, removed so that only the visible text is
    // compared.
    EXPECT_EQ(scope->GetExpressionAccess(2)->GetExpressionString(0u).remove(QChar(0x200E)),
              QStringLiteral("z=B+1"));

    // Renaming back uses up the memento: z follows the calculation to A, while y stays with B,
    // which is undefined again. Without the memento, y would have followed to A as well.
    calculation->SetLongName(QStringLiteral("A"));
    EXPECT_EQ(scope->NumScopedSymbolMementos(), 0);
    EXPECT_EQ(scope->GetExpressionAccess(1)->GetExpressionString(0u).remove(QChar(0x200E)),
              QStringLiteral("y=B+1"));
    EXPECT_EQ(scope->GetExpressionAccess(2)->GetExpressionString(0u).remove(QChar(0x200E)),
              QStringLiteral("z=A+1"));
    EXPECT_EQ(Sym("B")->type, UndefinedSymbol) << "y reads the undefined name again";
    EXPECT_EQ(Sym("A")->GetDataSourceID(), source);
    // After both renames the manager still finds slot 0 by the same source identifier, and that
    // slot assigns A again.
    EXPECT_EQ(ZCalcManager::Instance()->GetCalcExpression(source), scope->GetExpressionAccess(0));
    EXPECT_EQ(scope->GetExpressionAccess(0)->GetExpressionAssignmentSymbol(), Sym("A"));
}
