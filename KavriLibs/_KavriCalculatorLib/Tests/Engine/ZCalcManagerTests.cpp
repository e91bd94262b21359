/*
 * Exercises the calculation manager through its life: starting and resetting, saving to and
 * opening from XML, sandbox edits, smoothed expressions and a template with two scores. The
 * fixture fetches the manager and its document scope; Store then parses a formula into whichever
 * scope the parser currently points at, and Pattern turns a container into a short string to
 * compare. Opening a sandbox points the parser at a separate container, so the same Store call
 * then edits the sandbox. In the saved XML, scope 1 is the document and scope 2 the constants.
 */
#include "ASTNode.h"
#include "CalcRepositoryFixture.h"
#include "DomUtils.h"
#include "ICalculationExpressionAccess.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "ZCalcContainerManager.h"
#include "ZCalcExpression.h"
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "SourcePath.h"
#include "ZCalcDataSourceManager.h"
#include "ZLocaleSettings.h"
#include "symbol.h"
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>

using namespace ZCalcParserLib;

namespace
{
// Adds a new root element to the caller's document, so each save needs a fresh QDomDocument.
QDomElement SavedManager(QDomDocument& document)
{
    QDomElement element = document.createElement(QStringLiteral("CalculationManager"));
    document.appendChild(element);
    CalculationManager()->Save(element);
    return element;
}

// Gives one "scope/count" text for each Container in document order, such as "2/0" for Scope 2
// with Count 0. Comparing the list therefore checks the order of the containers too.
QStringList ContainerScopes(const QDomElement& element)
{
    QStringList scopes;
    for (QDomElement c = element.firstChildElement(QStringLiteral("Container")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("Container")))
        scopes << c.attribute(QStringLiteral("Scope")) + QLatin1Char('/') +
                      c.attribute(QStringLiteral("Count"));
    return scopes;
}

// The calculation manager over the repository: its document scope, its sandbox and its element.
class CalcManagerTest : public CalcTest::CalcRepositoryFixture
{
protected:
    void SetUp() override
    {
        // The base has to run first, because the pointers below are taken from the running
        // manager.
        CalcRepositoryFixture::SetUp();
        manager = ZCalcManager::Instance();
        scope = manager->GetDocumentContainer();
    }

    // Parses the text into the parser's current scope at the slot (-1 appends).
    int Store(const QString& text, int slot = -1)
    {
        ZCalcParser& parser = *manager->GetCalcParserObject();
        // The parser is shared by all calls, so what the last formula left behind is cleared
        // before the next one is parsed.
        parser.ClearParseState(true);
        parser.ParseFromString(text, false);
        return parser.SaveExpressionToContainer(slot, false, ExperimentUID(), nullptr);
    }

    // Joins the slots with spaces and writes an empty one as "_", so "A=1 _" is one formula
    // followed by an empty slot. A container without slots gives an empty string.
    static QString Pattern(ZCalcScopeContainer* container)
    {
        QStringList names;
        for (int i = 0; i < container->NumExpressions(); ++i)
            names << (container->IsExpressionEmpty(i)
                          ? QStringLiteral("_")
                          : container->GetExpressionAccess(i)->GetExpressionString(0u));
        return names.join(QLatin1Char(' '));
    }

    // Looks in the document scope even while a sandbox is open. The slot must hold an expression,
    // as nothing is checked on the way.
    ZCalcExpression* ExpressionAt(int slot) const
    {
        return scope->GetScopedExpression(slot)->GetExpression();
    }

    ZCalcManager* manager = nullptr;
    ZCalcScopeContainer* scope = nullptr;
};
} // namespace

// Runs without the fixture, since it starts and stops the manager itself and gives it no
// repository.
TEST(CalcManagerLifeTest, TheFunctionTableComesWithTheFirstResetAndTheServicesLiveWithTheManager)
{
    StartCalculationManager(nullptr);
    ICalculationManager* manager = CalculationManager();
    ASSERT_NE(manager, nullptr);
    ExperimentUID source;
    // Starts as a different function, so that FuncSin further down can only come from the
    // classification.
    FuncType type = FuncAdd;
    // Before the first Reset the function table is not filled, and even "sin" is an unknown token,
    // code 0. After it the same call gives 4.
    EXPECT_EQ(manager->ClassifyExpressionToken(QStringLiteral("sin"), source, type), 0);
    StartCalculationManager(nullptr);
    EXPECT_EQ(CalculationManager(), manager) << "a second start keeps the running manager";
    manager->Reset();
    EXPECT_EQ(manager->ClassifyExpressionToken(QStringLiteral("sin"), source, type), 4);
    EXPECT_EQ(type, FuncSin);
    EXPECT_EQ(ZCalcManager::Instance()->GetCalcParserObject()->LookupFunction("neg"), nullptr) << "disabled";
    EXPECT_EQ(manager->GetResourceString(NotANumberString), QString());
    StopCalculationManager();
    EXPECT_EQ(CalculationManager(), nullptr);
}

TEST_F(CalcManagerTest, RegistersItsServicesWithTheRepositoryUntilItStops)
{
    EXPECT_EQ(repo->GetCalculationServices(), manager->GetCalculationServices());
    // Stopping must take the services out of the repository, which outlives the manager and would
    // otherwise keep a pointer to them.
    ZCalcManager::Stop();
    EXPECT_EQ(repo->GetCalculationServices(), nullptr);
    // Leaves a manager running, as SetUp did. The manager and scope members were fetched from the
    // stopped one and must not be used from here on.
    ZCalcManager::Start(repo);
}

TEST_F(CalcManagerTest, AFreshManagerSavesTheConstantsThenTheDocumentScope)
{
    QDomDocument document;
    const QDomElement element = SavedManager(document);
    EXPECT_EQ(ContainerScopes(element), (QStringList{"2/0", "1/0"}));
    const QDomElement first = element.firstChildElement();
    EXPECT_EQ(first.attribute(QStringLiteral("RulesVersion")), QStringLiteral("1.1"));
    // Pi and e are not written out: the constants' Container is saved with no children and a count
    // of 0.
    EXPECT_TRUE(first.firstChildElement().isNull());
}

TEST_F(CalcManagerTest, OpeningReadsOnlyTheScopesItHoldsAndKeepsPiAndE)
{
    // Serves as a marker: it disappears if one of the containers below is wrongly taken for the
    // document scope.
    ASSERT_GE(Store(QStringLiteral("k=3")), 0);
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("CalculationManager"));
    document.appendChild(element);
    // The null entry stands for a Container with no Scope attribute and "x" for one that is not a
    // number. The list type is spelled out because nullptr and the texts have no common type to
    // deduce.
    for (const char* scopeText : std::initializer_list<const char*>{nullptr, "0", "3", "5", "x"})
    {
        QDomElement container = document.createElement(QStringLiteral("Container"));
        if (scopeText)
            container.setAttribute(QStringLiteral("Scope"), QString::fromLatin1(scopeText));
        element.appendChild(container);
    }
    manager->Open(element);
    EXPECT_EQ(Pattern(scope), QStringLiteral("k=3")) << "no Container of scope 1: the document scope stays";

    QDomElement constants = document.createElement(QStringLiteral("Container"));
    constants.setAttribute(QStringLiteral("Scope"), 2);
    element.appendChild(constants);
    // The constants' Container is empty, yet reading it must leave both constants in place.
    manager->Open(element);
    // The two bytes are the UTF-8 form of the letter pi, the name under which the constant is
    // looked up.
    const symbol* pi = manager->GetConstantContainer()->LookupSymbol("\xCF\x80");
    const symbol* e = manager->GetConstantContainer()->LookupSymbol("e");
    ASSERT_NE(pi, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(pi->value, 3.141592653589793);
    EXPECT_EQ(e->value, 2.718281828459045);
}

// The constants' Container may come after the document scope's: the trees read first still name the
// constants that are there afterwards.
TEST_F(CalcManagerTest, ConstantsReadAfterTheDocumentScopeStayTheRecordsItsTreesName)
{
    ASSERT_EQ(Store(QString::fromUtf8("c=2*\xCF\x80")), 0);
    QDomDocument document;
    QDomElement element = SavedManager(document);
    // Appending a node that is already a child moves it, so the constants' Container goes from
    // first to last.
    element.appendChild(element.firstChildElement());
    ASSERT_EQ(ContainerScopes(element), (QStringList{"1/1", "2/0"}));
    manager->Open(element);
    ASSERT_TRUE(scope->GetScopedExpression(0)->IsExpressionValid(true));
    // The root is the assignment to c; its right side is the product, whose own right side is the
    // leaf for pi.
    const ASTNode* product = ExpressionAt(0)->GetRootNode()->right.node;
    // Compares addresses, not names or values: reading the constants later must not replace the
    // record the tree already points to.
    EXPECT_EQ(product->right.node->left.sym, manager->GetConstantContainer()->LookupSymbol("\xCF\x80"));
    EXPECT_EQ(Pattern(scope), QString::fromUtf8("c=2*\xCF\x80"));
}

TEST_F(CalcManagerTest, TheApplicationsDecimalCommaReachesTheParser)
{
    ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
    const auto useSystem = [&locale](QLocale::Language language, QLocale::Country country)
    {
        // Replaces the machine's own language list, so that the outcome depends on the locale
        // passed in and not on where the test runs.
        locale.SetPreferredLanguagesSource([] { return QStringList{QStringLiteral("xx")}; });
        locale.SetSystemLocale(QLocale(language, country));
        locale.Initialize(QString(), true);
    };
    useSystem(QLocale::French, QLocale::France);
    const bool commaLocale = locale.GetApplicationDecimalPoint() == QLatin1String(",");
    manager->Reset();
    // Read after Reset, which is when the parser takes over the application's decimal sign.
    const bool comma = manager->GetCalcParserObject()->GetUsesDecimalComma();
    useSystem(QLocale::English, QLocale::UnitedStates);
    locale.ResetSystemSources();
    // Checked only after the locale has been put back. ASSERT leaves the test at once, and the
    // locale object is shared by the whole process, so an earlier exit would leave later tests
    // with French settings.
    ASSERT_TRUE(commaLocale);
    EXPECT_TRUE(comma);
    manager->Reset();
    EXPECT_FALSE(manager->GetCalcParserObject()->GetUsesDecimalComma());
}

// --- Sandbox edits ---

TEST_F(CalcManagerTest, TheSandboxCopiesTheScopeAndIsOpenOnceAtATime)
{
    Store(QStringLiteral("A=1"));
    Store(QStringLiteral("B=2"));
    scope->VerifyExpressionIndex(-1, true);
    QMap<int, ExperimentUID> created;
    // With no sandbox open there is nothing to apply or cancel, and both calls say so by returning
    // false.
    EXPECT_FALSE(manager->ApplySandboxModifications({}, created));
    EXPECT_FALSE(manager->CancelSandboxModifications());

    ASSERT_TRUE(manager->EditContainerExpressionsViaSandboxScope(DocumentScope, true, false));
    EXPECT_FALSE(manager->EditContainerExpressionsViaSandboxScope(DocumentScope, true, false));
    ZCalcScopeContainer* sandbox = manager->GetSandboxContainer();
    ASSERT_NE(sandbox, nullptr);
    // Opening the sandbox also switches the parser's current scope; this is what sends the Store
    // calls of these tests there.
    EXPECT_EQ(manager->GetCalcParserObject()->GetCurrentScope(), SandboxScope);
    EXPECT_EQ(Pattern(sandbox), QStringLiteral("A=1 B=2 _"));
    // Each copy remembers the document slot it came from, even if its own position changes during
    // the edit.
    EXPECT_EQ(sandbox->GetExpressionAccess(0)->GetOriginIndex(), 0);
    EXPECT_EQ(sandbox->GetExpressionAccess(1)->GetOriginIndex(), 1);

    // Slot 2 is the empty slot at the end of the copy, so this fills it instead of appending
    // another.
    Store(QStringLiteral("C=3"), 2);
    EXPECT_EQ(Pattern(scope), QStringLiteral("A=1 B=2 _")) << "edits go to the sandbox";
    EXPECT_TRUE(manager->CancelSandboxModifications());
    // The container goes away with the cancel, so the pointer fetched above must not be used any
    // more.
    EXPECT_EQ(manager->GetSandboxContainer(), nullptr);
    EXPECT_EQ(manager->GetCalcParserObject()->GetCurrentScope(), DocumentScope);
    EXPECT_EQ(Pattern(scope), QStringLiteral("A=1 B=2 _"));
}

TEST_F(CalcManagerTest, ApplyingRemovesTheDeletedSlotAndLeavesUnchangedOnesAlone)
{
    Store(QStringLiteral("A=1"));
    Store(QStringLiteral("B=2"));
    Store(QStringLiteral("C=3"));
    // The addresses are kept in order to see later whether these expressions were left alone or
    // built anew.
    ZCalcExpression* a = ExpressionAt(0);
    ZCalcExpression* c = ExpressionAt(2);
    // The ID is copied now because the expression it comes from is about to be removed.
    const ExperimentUID bSource = ExpressionAt(1)->GetDataSourceID();
    ASSERT_TRUE(manager->EditContainerExpressionsViaSandboxScope(DocumentScope, true, false));
    ASSERT_TRUE(manager->GetSandboxContainer()->RemoveExpression(1, false, nullptr));
    QMap<int, ExperimentUID> created;
    EXPECT_TRUE(manager->ApplySandboxModifications({}, created));
    EXPECT_EQ(Pattern(scope), QStringLiteral("A=1 C=3 _"));
    EXPECT_EQ(ExpressionAt(0), a);
    // C has moved from slot 2 to slot 1 but is still the same object, so closing the gap did not
    // rebuild it.
    EXPECT_EQ(ExpressionAt(1), c);
    // Deleting an expression takes its data source out of the repository as well.
    EXPECT_EQ(repo->GetDataSource(bSource), nullptr);
    // The map lists only sources made by this apply, and a deletion makes none.
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(CalcManagerTest, ANewNameRenamesTheSourceAndANewFormulaIsSavedUnderTheOldNameFirst)
{
    Store(QStringLiteral("A=1"));
    const ExperimentUID source = ExpressionAt(0)->GetDataSourceID();
    ZCalcExpression* before = ExpressionAt(0);

    ASSERT_TRUE(manager->EditContainerExpressionsViaSandboxScope(DocumentScope, true, false));
    // Overwrites the copy of A=1 in the sandbox: the formula stays 1 and only the name differs.
    Store(QStringLiteral("Z=1"), 0);
    QMap<int, ExperimentUID> created;
    EXPECT_TRUE(manager->ApplySandboxModifications({}, created));
    EXPECT_EQ(ExpressionAt(0), before) << "only the name changed: nothing was saved";
    EXPECT_EQ(repo->GetDataSource(source)->GetLongName(), QStringLiteral("Z"));
    EXPECT_EQ(Pattern(scope), QStringLiteral("Z=1 _"));

    ASSERT_TRUE(manager->EditContainerExpressionsViaSandboxScope(DocumentScope, true, false));
    // This time name and formula both change, from Z=1 to Y=5, so the expression has to be saved
    // as well as renamed.
    Store(QStringLiteral("Y=5"), 0);
    EXPECT_TRUE(manager->ApplySandboxModifications({}, created));
    EXPECT_EQ(Pattern(scope), QStringLiteral("Y=5 _"));
    // The ID is still the one A=1 had, which shows that the new formula went into the existing
    // source and no second one was made.
    EXPECT_EQ(ExpressionAt(0)->GetDataSourceID(), source) << "the source keeps its data under the new name";
    EXPECT_EQ(repo->GetDataSource(source)->GetLongName(), QStringLiteral("Y"));
    EXPECT_EQ(scope->GetExpressionAccess(0)->GetExpressionValue(), 5.0);
}

TEST_F(CalcManagerTest, ApplyingToAnEmptyScopeInsertsEverySlotAndReportsTheNewSources)
{
    ASSERT_TRUE(manager->EditContainerExpressionsViaSandboxScope(DocumentScope, false, false));
    ZCalcScopeContainer* sandbox = manager->GetSandboxContainer();
    Store(QStringLiteral("A=1"));
    Store(QStringLiteral("B=2"));
    // The editor numbers the slots it adds.
    for (int i = 0; i < sandbox->NumExpressions(); ++i)
        sandbox->GetExpressionAccess(i)->SetOriginIndex(10 + i);
    QMap<int, ExperimentUID> created;
    EXPECT_TRUE(manager->ApplySandboxModifications({}, created));
    EXPECT_EQ(Pattern(scope), QStringLiteral("A=1 B=2 _"));
    // The map leads from the number given to a sandbox slot to the source made for it, so the
    // editor can match its entries without knowing where they ended up in the document.
    ASSERT_EQ(created.keys(), (QList<int>{10, 11}));
    EXPECT_EQ(created.value(10), ExpressionAt(0)->GetDataSourceID());
    EXPECT_EQ(created.value(11), ExpressionAt(1)->GetDataSourceID());
    EXPECT_EQ(repo->GetDataSource(created.value(11))->GetLongName(), QStringLiteral("B"));
}

// --- Smoothed-measurement expressions ---

TEST_F(CalcManagerTest, ASmoothedMeasurementExpressionTakesANewSpanInItsOwnSlot)
{
    const ZDataToken token(columns[0]->GetDataSourceID(), ZData::NullSetID, columns[0]->GetDataSourceType(),
                           ZData::UnitType::Meters);
    // A token that names no data source gives no expression.
    EXPECT_EQ(manager->CreateSmoothedMeasurementExpression(5, ZDataToken(), ExperimentUID()), nullptr);
    ICalculationExpressionAccess* smoothed =
        manager->CreateSmoothedMeasurementExpression(5, token, ExperimentUID());
    ASSERT_NE(smoothed, nullptr);
    EXPECT_EQ(smoothed->GetExpressionString(0u), QStringLiteral("smooth(5,[Position 1 (m)])"));
    EXPECT_TRUE(smoothed->GetCalculationExpression()->IsExpressionValid(true));
    EXPECT_EQ(Pattern(scope), QString()) << "kept apart from the document's calculations";

    QDomDocument document;
    EXPECT_EQ(ContainerScopes(SavedManager(document)), (QStringList{"2/0", "1/0"})) << "and never saved";

    // Changes the span from 5 to 7 within the same object: the caller's pointer stays good and no
    // second slot is used.
    manager->SetSmoothedMeasurementExpressionSpan(smoothed, 7);
    ZCalcScopeContainer* container = manager->GetSmoothedExpressionContainer();
    ASSERT_EQ(container->NumExpressions(), 1);
    EXPECT_EQ(container->GetExpressionAccess(0), smoothed);
    EXPECT_EQ(smoothed->GetExpressionString(0u), QStringLiteral("smooth(7,[Position 1 (m)])"));
    manager->ReleaseSmoothedMeasurementExpression(smoothed);
    // Releasing empties the slot, so the expression must not be used through the old pointer
    // afterwards.
    EXPECT_TRUE(container->IsExpressionEmpty(0));
}

// --- The new-activity template's element ---

namespace
{
const ZData::UnitType::Enum kMetersPerSecond = ZData::UnitType::Enum(9 * 256);
// These two IDs have to be the ones the template's expressions carry, because that is how a score
// finds its column.
const ExperimentUID kPositionScore(QStringLiteral("{5c0d5a3e-2b7f-4c61-9a1e-3f8d2b6c7a01}"));
const ExperimentUID kVelocityScore(QStringLiteral("{5c0d5a3e-2b7f-4c61-9a1e-3f8d2b6c7a02}"));

// The repository of the new-activity template as far as its calculations read it: the measured and the
// target position and velocity, and the two score columns.
class ActivityTemplateTest : public CalcManagerTest
{
protected:
    // Names and IDs are set in the constructor, which the test framework runs before SetUp, so
    // they are in place when the base fixtures set up.
    ActivityTemplateTest()
    {
        columnNames[0] = QStringLiteral("Position 1");
        columnNames[1] = QStringLiteral("Position, Ch X2");
        columnIDs[0] = ExperimentUID(QStringLiteral("{57c05ca9-802b-4d39-9323-8b9946387ac0}"));
        columnIDs[1] = ExperimentUID(QStringLiteral("{5c0d5a3e-2b7f-4c61-9a1e-3f8d2b6c7a12}"));
    }

    void SetUp() override
    {
        CalcManagerTest::SetUp();
        const char* names[2] = {"Velocity 1", "Velocity, Ch X2"};
        const char* ids[2] = {"{5c0d5a3e-2b7f-4c61-9a1e-3f8d2b6c7a21}",
                              "{5c0d5a3e-2b7f-4c61-9a1e-3f8d2b6c7a22}"};
        for (int i = 0; i < 2; ++i)
        {
            velocity[i].euid = ExperimentUID(QString::fromLatin1(ids[i]));
            velocity[i].name = QString::fromLatin1(names[i]);
            velocity[i].measurementID = 3 + i;
            velocity[i].unit = kMetersPerSecond;
            velocity[i].defaultUnit = kMetersPerSecond;
            // Comes last in the loop, once the ID, name and units of the measurement are filled
            // in.
            BindSensorMeasurement(velocity[i], sensor);
        }
        for (const auto& score : {std::make_pair(QStringLiteral("Position Score"), kPositionScore),
                                  std::make_pair(QStringLiteral("Velocity Score"), kVelocityScore)})
            repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(
                repo->CreateCalculationMeasurement(score.first, score.second)));
        // The parser's symbols are refreshed after all columns were added, so that formulas can
        // name the new ones.
        manager->GetCalcParserObject()->GetDataSourceManager()->RefreshDataSourceSymbols();
    }

    static QDomElement TemplateElement(QDomDocument& document)
    {
        QFile file(KavriTest::SourcePath(
            QStringLiteral("KavriLibs/_KavriCalculatorLib/Tests/Engine/CalculationManagerTemplate.xml")));
        // EXPECT is used since ASSERT cannot leave a function that returns a value. If the file is
        // missing, the caller gets a null element.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(document.setContent(&file));
        return document.documentElement();
    }

    KavriTest::FakeMeasurement velocity[2];
};
} // namespace

TEST_F(ActivityTemplateTest, TheTemplateElementBindsBothScoresAndReadsBackAsItWasWritten)
{
    QDomDocument fixture;
    QDomElement element = TemplateElement(fixture);
    manager->Open(element);
    // Two scores and an empty slot at the end, which the template stores as well.
    ASSERT_EQ(scope->NumExpressions(), 3);
    const ExperimentUID scores[2] = {kPositionScore, kVelocityScore};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(scope->GetScopedExpression(i)->IsExpressionValid(true)) << i;
        EXPECT_EQ(scope->GetExpressionAccess(i)->GetExpressionDataSourceID(), scores[i]);
        // Looking up the expression by the column's ID must lead to the same object as looking it
        // up by slot.
        EXPECT_EQ(manager->GetCalcExpression(scores[i]), scope->GetExpressionAccess(i))
            << "bound to its column";
    }
    EXPECT_TRUE(scope->IsExpressionEmpty(2));
    EXPECT_EQ(scope->GetExpressionAccess(2)->GetExpressionValidity(), EmptyExpression);

    const ExperimentUID run = Record(1, QStringLiteral("Run 1"), {1.0, 1.0, 1.0}, {0.8, 1.4, 0.4});
    QMap<ExperimentUID, QVector<ZDataValue>> data;
    data.insert(columns[0]->GetDataSourceID(), ColumnValues(0, 1));
    data.insert(columns[1]->GetDataSourceID(), ColumnValues(1, 1));
    data.insert(repo->GetTimeDataToken().GetDataSourceID(),
                {ZDataValue(0.0), ZDataValue(0.1), ZDataValue(0.2)});
    const CalcTest::DrivenColumn position = CalcTest::DriveWithHiddenColumns(*ExpressionAt(0), run, data, 3);
    ASSERT_EQ(position.points.size(), 3);
    // The expected values fit 100 less 100 times the running mean of the gap between the columns:
    // gaps of 0.2, 0.4 and 0.6 have running means of 0.2, 0.3 and 0.4, giving 80, 70 and 60.
    EXPECT_NEAR(position.points[0].y.GetValue(), 80.0, 1e-9);
    EXPECT_NEAR(position.points[1].y.GetValue(), 70.0, 1e-9);
    EXPECT_NEAR(position.points[2].y.GetValue(), 60.0, 1e-9);

    QDomDocument first;
    QDomElement saved = SavedManager(first);
    // The count of 3 includes the empty slot.
    EXPECT_EQ(ContainerScopes(saved), (QStringList{"2/0", "1/3"}));
    manager->Open(saved);
    QDomDocument second;
    SavedManager(second);
    // Compares two saves with each other and not with the template file, whose layout and
    // attribute order may differ without changing its meaning.
    EXPECT_EQ(DomUtils::ToByteArray(second, 1), DomUtils::ToByteArray(first, 1));
}
