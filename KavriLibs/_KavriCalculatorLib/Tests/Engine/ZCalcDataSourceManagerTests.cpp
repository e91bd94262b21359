#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "DataSourceTestSupport.h"
#include "IDataInfo.h"
#include "ISingleValueDataSource.h"
#include "RunningRepositoryFixture.h"
#include "ScopeCallLog.h"
#include "ZCalcContainerManager.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcEvaluator.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcScopeContainer.h"
#include "ZUserEnteredDataMeasurement.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceEventArgs.h"
#include "ZDataSourceReplacedEventArgs.h"
#include "ZDataSourceUndeletedEventArgs.h"
#include "ZUnitManager.h"
#include "symbol.h"
#include "symlist.h"
#include <QDomDocument>
#include <gtest/gtest.h>
#include <cmath>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;
using ZData::UnitType;

namespace
{
// The using declaration for SetBaseUnit makes it callable from the fixture, which has to give the
// source its unit.
class LengthSource : public KavriTest::TestDataSource
{
public:
    using TestDataSource::TestDataSource;
    using ZDataSource::SetBaseUnit;
};

// A repository stand-in holding one length source whose base unit is the metre, and the calculator
// started over it.
class LengthSourceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Metre and centimetre share one group with scales 1 and 100, so 2 m read in centimetres
        // gives 200. The second sits in another group, which gives the tests a unit that can't be
        // converted to.
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QStringLiteral(
            "<Catalog><Units>"
            "<UnitGroup ID=\"1\"><Unit ID=\"0\" Tag=\"s\" Scale=\"1\" Offset=\"0\"/></UnitGroup>"
            "<UnitGroup ID=\"5\"><Unit ID=\"0\" Tag=\"m\" Scale=\"1\" Offset=\"0\"/>"
            "<Unit ID=\"1\" Tag=\"cm\" Scale=\"100\" Offset=\"0\"/></UnitGroup>"
            "</Units></Catalog>")));
        // The unit catalog is shared by the whole program, so whatever an earlier test loaded is
        // dropped before this one goes in.
        ZUnitManager::Reset();
        ZUnitManager::Initialize(doc.documentElement());
        source.SetBaseUnit(UnitType::Meters);
        source.SetLongName(QStringLiteral("Height"));
        repository.sources.insert(source.GetDataSourceID(), &source);
        // The calculator starts last, over a repository that already holds its named source, and
        // is stopped first in TearDown, before the units are reset.
        ZCalcManager::Start(&repository);
    }
    void TearDown() override
    {
        ZCalcManager::Stop();
        ZUnitManager::Reset();
    }

    // Declared before the source, which is constructed with its address, so the repository also
    // outlives it.
    KavriTest::FakeRepository repository;
    LengthSource source{&repository};
};
} // namespace

TEST_F(LengthSourceFixture, ConvertsFromTheBaseUnitWithinOneGroupOnly)
{
    ZDataValue value(2.0);
    EXPECT_TRUE(ZCalcDataSourceManager::UnitConvertDataSourceValue(&repository, source.GetDataSourceID(),
                                                                   UnitType::Centimeters, value));
    EXPECT_DOUBLE_EQ(value.GetValue(), 200.0);

    // Seconds belong to a different group than metres: the call reports failure and leaves the 2.0
    // as it was. A null identifier fails as well.
    ZDataValue time(2.0);
    EXPECT_FALSE(ZCalcDataSourceManager::UnitConvertDataSourceValue(&repository, source.GetDataSourceID(),
                                                                    UnitType::Seconds, time));
    EXPECT_EQ(time.GetValue(), 2.0);
    EXPECT_FALSE(ZCalcDataSourceManager::UnitConvertDataSourceValue(&repository, ExperimentUID(),
                                                                    UnitType::Centimeters, time));

    // An empty value counts as converted: the call returns true and the value stays empty instead
    // of turning into a number.
    ZDataValue empty;
    EXPECT_TRUE(ZCalcDataSourceManager::UnitConvertDataSourceValue(&repository, source.GetDataSourceID(),
                                                                   UnitType::Centimeters, empty));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(LengthSourceFixture, FixedValueReadInTheQualifiersUnitAndCached)
{
    TreeBuilder build;
    symbol* height = build.Symbol("[Height]", FixedValueSymbol, 1.5);
    height->SetDataSourceID(source.GetDataSourceID());
    // The qualifier node carries the wanted unit as an integer in its left link; the reference to
    // the symbol then takes the node along.
    ASTNode* qualifier = ZCalcNodeHelper::NewCalcNode(UnitQualifier, nullptr);
    qualifier->SetLeft(ASTNodeLink::I32(UnitType::Centimeters));
    Tree reference(build.Ref(height, qualifier));
    ZCalcEvaluator evaluator(false);
    // The symbol holds 1.5 in the base unit, the metre, so the qualified reference reads 1.5 * 100
    // = 150.
    EXPECT_DOUBLE_EQ(evaluator.Evaluate(reference.get(), true).y.GetValue(), 150.0);
    EXPECT_EQ(reference->state, Evaluated);
    // The reference is already marked Evaluated, so the new value doesn't reach it: it still gives
    // 150 and not 300.
    height->SetValue(3.0);
    EXPECT_DOUBLE_EQ(evaluator.Evaluate(reference.get(), true).y.GetValue(), 150.0);

    // A new tree has nothing cached and no qualifier, so it reads the symbol's present 3.0
    // unconverted.
    Tree unqualified(build.Ref(height));
    EXPECT_EQ(evaluator.Evaluate(unqualified.get(), true).y.GetValue(), 3.0);
}

TEST_F(LengthSourceFixture, FindsTheBindingsSymbolByIdentifierOrName)
{
    ZCalcDataSourceManager sources(&repository, nullptr);
    bool created = false;
    // Passing true lets the table create the symbol if it isn't there yet. The identifier of the
    // source named Height must then lead to this same symbol.
    symbol* byName = sources.GetSymbolTable().Lookup("[Height]", true, created);
    EXPECT_EQ(sources.FindDataSource(source.GetDataSourceID()), byName);
    symbol* outside = ZCalcSymbolContainer::CreateSymbol("[Height]");
    // This symbol was made outside the table. Mapping it makes the identifier lead to it in place
    // of the table's own symbol, although both have the same name.
    sources.CarefullyAddMappedSymbol(source.GetDataSourceID(), outside);
    EXPECT_EQ(sources.FindDataSource(source.GetDataSourceID()), outside);
    EXPECT_EQ(sources.FindDataSource(ExperimentUID(QUuid::createUuid())), nullptr);

    // The record it replaces leaves the table and stays allocated for the trees that still read it.
    sources.CarefullyAddMappedSymbol(source.GetDataSourceID(), byName);
    EXPECT_EQ(sources.FindDataSource(source.GetDataSourceID()), byName);
    EXPECT_EQ(sources.GetSymbolTable().Lookup("[Height]"), byName);
    EXPECT_TRUE(sources.IsRetired(outside));
    // A null identifier is not mapped, so looking it up afterwards still gives null and not
    // byName.
    sources.CarefullyAddMappedSymbol(ExperimentUID(), byName);
    EXPECT_EQ(sources.FindDataSource(ExperimentUID()), nullptr);
}

namespace
{
// Scopes 2, 1 and 0 that log what the binding tells them, over whatever repository runs.
class LoggedScopes
{
public:
    explicit LoggedScopes(ZCalcContainerManager& manager)
    {
        for (ScopeType scope : {ConstantScope, DocumentScope, InnerScope})
        {
            mScopes.push_back(std::make_unique<CalcTest::ScopeCallLog>(scope, log));
            // The manager receives a plain pointer, while mScopes keeps the container alive.
            manager.SetCalculationContainer(mScopes.back().get());
        }
    }
    // Declared before mScopes, so the containers that write to it are destroyed first. Tests clear
    // it between steps to see only the calls of the next one.
    QStringList log;

private:
    std::vector<std::unique_ptr<CalcTest::ScopeCallLog>> mScopes;
};

// The repository's stand-in raising its source events as the repository does: a deleted source is no
// longer found, an undeleted one is found again.
class BindingStandInTest : public ::testing::Test
{
protected:
    void SetUp() override { manager = std::make_unique<ZCalcContainerManager>(nullptr, &repository); }
    // The manager goes while the repository and the sources it is bound to still exist.
    void TearDown() override { manager.reset(); }

    ZCalcDataSourceManager& Binding() { return *manager->GetDataSourceManager(); }
    void Add(KavriTest::TestDataSource& source)
    {
        // The source is entered before the event is raised, so a handler that asks the repository
        // for it finds it.
        repository.sources.insert(source.GetDataSourceID(), &source);
        ZData::ZDataSourceEventArgs args(&source);
        repository.DataSourceAdded.Raise(repository, args);
    }
    void Delete(KavriTest::TestDataSource& source, bool kept)
    {
        // Removal comes before the event, so handlers already see a repository without the source.
        // The kept flag travels in the arguments and decides whether a record in the table ends as
        // deleted or as retired.
        repository.sources.remove(source.GetDataSourceID());
        ZData::ZDataSourceDeletedEventArgs args(&source, kept);
        repository.DataSourceDeleted.Raise(repository, args);
    }
    void Undelete(KavriTest::TestDataSource& source)
    {
        repository.sources.insert(source.GetDataSourceID(), &source);
        ZData::ZDataSourceUndeletedEventArgs args(&source);
        repository.DataSourceUndeleted.Raise(repository, args);
    }
    // The source is named but not yet known to the repository; the caller has to pass it to Add.
    // The fixture owns it through a pointer, so the returned address stays valid when the vector
    // grows.
    KavriTest::TestDataSource* Sensor(const QString& name)
    {
        mSources.push_back(std::make_unique<KavriTest::TestDataSource>(
            &repository, ZData::DataSourceType::SensorMeasurement));
        mSources.back()->SetLongName(name);
        return mSources.back().get();
    }

    KavriTest::FakeRepository repository;
    std::vector<std::unique_ptr<KavriTest::TestDataSource>> mSources;
    std::unique_ptr<ZCalcContainerManager> manager;
};

// The parameter is the kept flag of the deletion, so the takeover of the name is checked for a
// source that is kept and for one that is gone for good.
class SameNameTest : public BindingStandInTest, public ::testing::WithParamInterface<bool>
{
};
} // namespace

TEST_P(SameNameTest, SecondSourceOfANameTakesItOverWhenTheFirstGoes)
{
    const bool kept = GetParam();
    KavriTest::TestDataSource* first = Sensor(QStringLiteral("Position 1 (m)"));
    KavriTest::TestDataSource* second = Sensor(QStringLiteral("Position 1 (m)"));
    Add(*first);
    Add(*second);
    // The first source holds the name in the table. The second gets a record with the same name,
    // found here through its identifier.
    symbol* firstRecord = Binding().FindMeasurement("[Position 1 (m)]");
    symbol* secondRecord = Binding().FindDataSource(second->GetDataSourceID());
    ASSERT_NE(firstRecord, nullptr);
    ASSERT_NE(secondRecord, nullptr);
    EXPECT_NE(secondRecord, firstRecord);
    EXPECT_STREQ(secondRecord->name, "[Position 1 (m)]");
    EXPECT_EQ(firstRecord->GetDataSourceID(), first->GetDataSourceID());
    EXPECT_EQ(secondRecord->GetDataSourceID(), second->GetDataSourceID());

    Delete(*first, kept);
    // With the first source gone, the name leads to the record the second already had; no new one
    // is made, so trees that hold it stay right.
    EXPECT_EQ(Binding().FindMeasurement("[Position 1 (m)]"), secondRecord);
    // The two states exclude each other: a kept source leaves its record deleted, one gone for
    // good leaves it retired. The name is still readable either way, as the last check shows.
    EXPECT_EQ(Binding().IsDeleted(firstRecord), kept);
    EXPECT_EQ(Binding().IsRetired(firstRecord), !kept);
    EXPECT_STREQ(firstRecord->name, "[Position 1 (m)]");
}

// The generator ends the test names in Kept and ForGood, where the default would be a bare index.
INSTANTIATE_TEST_SUITE_P(DeletedKeptOrForGood, SameNameTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? std::string("Kept") : std::string("ForGood"); });

TEST_F(BindingStandInTest, RecordOutsideTheTableOutlivesItsSourcesDeletion)
{
    KavriTest::TestDataSource* first = Sensor(QStringLiteral("Speed"));
    KavriTest::TestDataSource* second = Sensor(QStringLiteral("Speed"));
    Add(*first);
    Add(*second);
    // The name Speed already belongs to the first source, so this record stands outside the table.
    symbol* secondRecord = Binding().FindDataSource(second->GetDataSourceID());
    TreeBuilder build;
    Tree reader(build.Ref(secondRecord));

    // Although the source is deleted as kept, its record is retired and not marked deleted, unlike
    // a record that holds its name in the table.
    Delete(*second, true);
    // A tree may still read the record, so it stays allocated until the binding lets go of everything.
    EXPECT_TRUE(Binding().IsRetired(secondRecord));
    EXPECT_EQ(reader->left.sym->type, SensorColumnSymbol);
    EXPECT_EQ(Binding().FindMeasurement("[Speed]")->GetDataSourceID(), first->GetDataSourceID());
    // A second deletion of a source that is already gone must not disturb the first source, which
    // still holds the name.
    Delete(*second, false);
    EXPECT_EQ(Binding().FindMeasurement("[Speed]")->GetDataSourceID(), first->GetDataSourceID());
}

TEST_F(BindingStandInTest, ReplacedSourceSwitchesScopesOnlyWhenBothAreBound)
{
    LoggedScopes scopes(*manager);
    KavriTest::TestDataSource* before = Sensor(QStringLiteral("Old"));
    KavriTest::TestDataSource* after = Sensor(QStringLiteral("New"));
    Add(*before);
    // The new source exists as an object but was never added, so it has no record. The event then
    // switches nothing and creates no record for it either.
    ZData::ZDataSourceReplacedEventArgs unbound(before->GetDataSourceID(), after->GetDataSourceID(), false);
    repository.DataSourceReplaced.Raise(repository, unbound);
    EXPECT_TRUE(scopes.log.isEmpty());
    EXPECT_EQ(Binding().FindDataSource(after->GetDataSourceID()), nullptr);

    Add(*after);
    ZData::ZDataSourceReplacedEventArgs bound(before->GetDataSourceID(), after->GetDataSourceID(), false);
    // Now both have records, and each scope is asked to switch, from the outermost inwards. The
    // logging scopes answer false, which doesn't keep the next one from being asked.
    repository.DataSourceReplaced.Raise(repository, bound);
    EXPECT_EQ(scopes.log,
              QStringList({"2 switch [Old] to [New]", "1 switch [Old] to [New]", "0 switch [Old] to [New]"}));
}

TEST_F(BindingStandInTest, RenamedCalculationMovesItsScopeSymbol)
{
    ZCalcScopeContainer* document = manager->CreateCalculationContainer(DocumentScope, true);
    manager->CreateCalculationContainer(InnerScope, true);
    KavriTest::TestDataSource calculation(&repository, ZData::DataSourceType::Calculation);
    calculation.SetLongName(QStringLiteral("x"));
    Add(calculation);
    symbol* oldRecord = Binding().FindMeasurement("[x]");
    ASSERT_NE(oldRecord, nullptr);
    EXPECT_EQ(oldRecord->type, CalculationColumnSymbol);

    // The document gets a small chain: z depends on x, and x depends on a. The rename has to carry
    // both ends over to the new symbol.
    symbol* x = document->AddNewSymbol("x");
    x->Retype(CalculationColumnSymbol);
    x->SetDataSourceID(calculation.GetDataSourceID());
    symbol* a = document->AddNewSymbol("a");
    ZCalcNodeHelper::AddSymbolDependency(x, a);
    symbol* reader = document->AddNewSymbol("z");
    reader->Retype(FixedValueSymbol);
    ZCalcNodeHelper::AddSymbolDependency(reader, x);
    // This links the repository's record [x] with the document's x, so that a rename of the source
    // can reach the scope symbol.
    ASSERT_TRUE(Binding().AssociateScopedSymbolWithDataSymbol(x));
    EXPECT_EQ(oldRecord->linked, x);

    // Names other than the long name bind nothing.
    calculation.SetShortName(QStringLiteral("short"));
    EXPECT_EQ(Binding().FindMeasurement("[x]"), oldRecord);

    // Renaming makes a new record and retires the old one instead of changing its name. The source
    // identifier stays the same and now leads to the new record.
    calculation.SetLongName(QStringLiteral("y"));
    EXPECT_EQ(Binding().FindMeasurement("[x]"), nullptr);
    EXPECT_TRUE(Binding().IsRetired(oldRecord));
    symbol* newRecord = Binding().FindMeasurement("[y]");
    ASSERT_NE(newRecord, nullptr);
    EXPECT_EQ(newRecord->type, CalculationColumnSymbol);
    EXPECT_EQ(newRecord->GetDataSourceID(), calculation.GetDataSourceID());
    EXPECT_EQ(Binding().FindDataSource(calculation.GetDataSourceID()), newRecord);

    // The scope symbol is replaced in the same way: y takes over the type, the source identifier
    // and the dependency on a, and is linked with the new record in both directions.
    symbol* y = document->LookupSymbol("y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->type, CalculationColumnSymbol);
    EXPECT_EQ(y->GetDataSourceID(), calculation.GetDataSourceID());
    EXPECT_TRUE(ZCalcNodeHelper::SymbolDependsOnSymbol(y, a, true));
    EXPECT_EQ(newRecord->linked, y);
    EXPECT_EQ(y->linked, newRecord);
    // The reader is moved along, so z depends on y and no longer on x.
    EXPECT_TRUE(ZCalcNodeHelper::SymbolDependsOnSymbol(reader, y, true));
    EXPECT_FALSE(ZCalcNodeHelper::SymbolDependsOnSymbol(reader, x, true));
}

TEST_F(BindingStandInTest, UnitNamesMatchInTheirOwnCase)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<Catalog><Units><UnitGroup ID=\"5\"><Unit ID=\"0\" Tag=\"m\" "
                                              "Scale=\"1\" Offset=\"0\"/></UnitGroup></Units></Catalog>")));
    // This fixture loads no units of its own, so the test brings its catalog and clears it again
    // at the end, which keeps it from reaching later tests.
    ZUnitManager::Reset();
    ZUnitManager::Initialize(doc.documentElement());
    KavriTest::TestDataSource* height = Sensor(QStringLiteral("Height"));
    height->SetDefaultUnit(UnitType::Meters);
    Add(*height);
    const symbol* record = Binding().FindMeasurement("[Height]");
    EXPECT_EQ(Binding().FindMeasurementUnitID(record, "m"), UnitType::Meters);
    // The comparison minds the case: "M" is not the metre and gives -1, the same answer as for a
    // null record.
    EXPECT_EQ(Binding().FindMeasurementUnitID(record, "M"), -1);
    EXPECT_EQ(Binding().FindMeasurementDefaultUnitID(record), UnitType::Meters);
    EXPECT_EQ(Binding().FindMeasurementUnitID(nullptr, "m"), -1);
    ZUnitManager::Reset();
}

namespace
{
// The started repository: sources come and go through its own operations.
class BindingRepositoryTest : public KavriTest::RunningRepositoryFixture
{
protected:
    void TearDown() override
    {
        // The logging scopes go first, then the manager, and only then the repository that the
        // manager is bound to.
        scopes.reset();
        manager.reset();
        KavriTest::RunningRepositoryFixture::TearDown();
    }
    // Called by each test and not from SetUp, so that a test can plug in sensors before the
    // binding exists.
    void Bind()
    {
        manager = std::make_unique<ZCalcContainerManager>(nullptr, repo);
        scopes = std::make_unique<LoggedScopes>(*manager);
    }
    ZCalcDataSourceManager& Binding() { return *manager->GetDataSourceManager(); }

    std::unique_ptr<ZCalcContainerManager> manager;
    std::unique_ptr<LoggedScopes> scopes;
};
} // namespace

TEST_F(BindingRepositoryTest, SensorColumnKeepsItsRecordThroughDeletionAndUndeletion)
{
    KavriTest::FakeManagedSensor* sensor = nullptr;
    // The sensor is plugged in before Bind, so its record shows that the binding also takes up
    // sources that were there before it.
    Plug(QStringLiteral("Position 1 (m)"), KavriTest::PositionType, &sensor);
    Bind();
    symbol* record = Binding().FindMeasurement("[Position 1 (m)]");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, SensorColumnSymbol);
    EXPECT_EQ(record->scope, DataSourceScope);
    EXPECT_EQ(record->value, 0.0);
    EXPECT_EQ(record->repositoryFlag, 1);

    // The sensor is unplugged but can come back: its name is no longer found, while the record is
    // only marked deleted. The scopes hear of it from the outermost inwards.
    mHardware->Unplug(sensor, true);
    EXPECT_EQ(Binding().FindMeasurement("[Position 1 (m)]"), nullptr);
    EXPECT_TRUE(Binding().IsDeleted(record));
    EXPECT_EQ(scopes->log, QStringList({"2 invalidate [Position 1 (m)] keep 1 type 14",
                                        "1 invalidate [Position 1 (m)] keep 1 type 14",
                                        "0 invalidate [Position 1 (m)] keep 1 type 14"}));

    scopes->log.clear();
    mHardware->Restore(sensor);
    // The very same record returns, so trees that kept a pointer to it read the restored source
    // without being rebuilt.
    EXPECT_EQ(Binding().FindMeasurement("[Position 1 (m)]"), record);
    EXPECT_FALSE(Binding().IsDeleted(record));
    EXPECT_EQ(scopes->log,
              QStringList({"2 modified [Position 1 (m)] reason 5", "1 modified [Position 1 (m)] reason 5",
                           "0 modified [Position 1 (m)] reason 5"}));
}

TEST_F(BindingRepositoryTest, RunsAndDataSetNamesOfAColumn)
{
    Bind();
    const ZDataToken token =
        repo->AddUserEnteredData(QStringLiteral("Typed"), ZData::DataType::Numbers, true);
    const ExperimentUID source = token.GetDataSourceID();
    auto* column = dynamic_cast<ZUserEnteredDataMeasurement*>(repo->FindDataSource(source));
    ASSERT_NE(column, nullptr);
    ExperimentUID created;
    column->CreateUEDDataSet(created, QStringLiteral("Trial 7"));
    const symbol* record = Binding().FindDataSource(source);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, UserEnteredColumnSymbol);
    // A run name names the first of the column's data sets that carries it.
    QList<ZData::IDataInfo*> sets;
    column->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
    ASSERT_FALSE(sets.isEmpty());
    // The last set may share its name with an earlier one, so the identifier expected for the name
    // is worked out in the loop below and not taken from this set.
    ZData::IDataInfo* info = sets.last();
    const ExperimentUID set = info->GetDataSetID();
    ExperimentUID named;
    for (const ZData::IDataInfo* each : sets)
    {
        // The null check makes the first match stick; later sets with the same name don't replace
        // it.
        if (named.IsNull() && each->GetName() == info->GetName())
            named = each->GetDataSetID();
    }
    EXPECT_EQ(Binding().FindMeasurementRunID(record, info->GetName().toUtf8().constData()), named);
    EXPECT_TRUE(Binding().FindMeasurementRunID(record, "No Such Run").IsNull());
    ZData::DataParameter::DataGroup::Enum group{};
    unsigned int number = 0;
    EXPECT_TRUE(Binding().GetDataSetGroupNumberFromID(false, source, set, group, number));
    EXPECT_EQ(group, info->GetDataGroup());
    EXPECT_EQ(number, info->GetDataGroupNumber());
    // A set that the column doesn't have makes the call return false.
    EXPECT_FALSE(Binding().GetDataSetGroupNumberFromID(false, source, ExperimentUID(QUuid::createUuid()),
                                                       group, number));

    // Monitors are counted. Two increments need two decrements: the first returns false because
    // one count is left, the second returns true and removes the monitor, after which the index is
    // -1.
    EXPECT_FALSE(Binding().IncrementDataSetNameChangeMonitor(source, set));
    EXPECT_FALSE(Binding().IncrementDataSetNameChangeMonitor(source, set));
    EXPECT_EQ(Binding().FindDataSetNameChangeMonitor(source, set), 0);
    EXPECT_FALSE(Binding().DecrementDataSetNameChangeMonitor(source, set));
    info->SetName(QStringLiteral("Renamed once"));
    // While the monitor stands, a rename tells every scope, here from the innermost outwards, the
    // reverse of the order for invalidation.
    EXPECT_EQ(scopes->log, QStringList({"0 set renamed", "1 set renamed", "2 set renamed"}));
    EXPECT_TRUE(Binding().DecrementDataSetNameChangeMonitor(source, set));
    EXPECT_EQ(Binding().FindDataSetNameChangeMonitor(source, set), -1);
    scopes->log.clear();
    // With the monitor gone, the same kind of rename reaches no scope.
    info->SetName(QStringLiteral("Renamed twice"));
    EXPECT_TRUE(scopes->log.isEmpty());
    // False from the increment is no sign of failure or success: the two calls that did set up the
    // monitor gave it as well, and so does this unknown set.
    EXPECT_FALSE(Binding().IncrementDataSetNameChangeMonitor(source, ExperimentUID(QUuid::createUuid())));
    EXPECT_EQ(Binding().FindDataSetNameChangeMonitor(source, ExperimentUID()), -1);
}

TEST_F(BindingRepositoryTest, ConstantFollowsItsValueAndReadsAnImaginaryOneAsNaN)
{
    Bind();
    // The constant is added after Bind, so its record shows that the binding follows sources that
    // arrive later.
    const ZDataToken token = repo->AddExperimentalConstant(QStringLiteral("g"), ZDataValue(9.8), true);
    const symbol* record = Binding().FindExperimentalConstant("[g]");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, FixedValueSymbol);
    EXPECT_DOUBLE_EQ(record->value, 9.8);

    auto* constant =
        dynamic_cast<ZData::ISingleValueDataSource*>(repo->GetDataSource(token.GetDataSourceID()));
    ASSERT_NE(constant, nullptr);
    // The value is set on the source and not on the symbol. The record found before takes it over
    // without a new lookup, and the scopes are told with reason 1.
    constant->SetDataValue(ZDataValue(3.5));
    EXPECT_DOUBLE_EQ(record->value, 3.5);
    EXPECT_EQ(scopes->log,
              QStringList({"0 modified [g] reason 1", "1 modified [g] reason 1", "2 modified [g] reason 1"}));

    // A source that reports an imaginary value.
    ZData::ZSingleValueChangedEventArgs imaginary(ZDataValue(3.5), ZDataValue::Sqrt(ZDataValue(-4.0)));
    constant->DataValueChanged.Raise(*constant, imaginary);
    EXPECT_TRUE(std::isnan(record->value));
}
