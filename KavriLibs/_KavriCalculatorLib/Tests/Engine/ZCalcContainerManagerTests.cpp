/*
 * Checks how the container manager finds names through nested scopes, what its slots do with
 * containers it made or was given, and which scopes it tells when a data source or a scope goes
 * away. The dispatch tests register three logging containers that write to one shared list, so a
 * single comparison covers the receivers, the order of the calls and their arguments. In that log
 * 2 is the constants scope, 1 the document and 0 the inner scope.
 */
#include "ScopeCallLog.h"
#include "ZCalcContainerManager.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcScopeContainer.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <memory>

using namespace ZCalcParserLib;
using CalcTest::ScopeCallLog;

namespace
{
// A container manager without parser or repository, whose scopes 2, 1 and 0 log what they are told.
class ContainerDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (ScopeType scope : {ConstantScope, DocumentScope, InnerScope})
        {
            // The index runs against the scope number: scopes[0] is the constants scope 2,
            // scopes[1] the document scope 1 and scopes[2] the inner scope 0.
            scopes.push_back(std::make_unique<ScopeCallLog>(scope, log));
            manager.SetCalculationContainer(scopes.back().get());
        }
        // This symbol belongs to the test and not to a container, so TearDown destroys it. A test
        // that links it has to clear the links first.
        binding = ZCalcSymbolContainer::CreateSymbol("[Position 1]");
        binding->Retype(SensorColumnSymbol);
        binding->SetRepositoryFlag(1);
    }
    void TearDown() override { ZCalcSymbolContainer::DestroySymbol(binding); }

    // Declared before scopes, so it is destroyed after the containers that hold a reference to it.
    QStringList log;
    ZCalcContainerManager manager{nullptr, nullptr};
    std::vector<std::unique_ptr<ScopeCallLog>> scopes;
    symbol* binding = nullptr;
};
} // namespace

TEST(ZCalcContainerManagerTest, NamesAreSearchedFromTheInnerScopeOutwards)
{
    ZCalcContainerManager manager(nullptr, nullptr);
    ZCalcScopeContainer* constants = manager.CreateCalculationContainer(ConstantScope, true);
    symbol* outer = constants->AddNewSymbol("x");
    EXPECT_EQ(outer->scope, ConstantScope);
    // Neither an inner nor a document container exists yet; the search passes the empty slots and
    // ends at the constants.
    EXPECT_EQ(manager.FindSymbol("x", InnerScope), outer);

    ZCalcScopeContainer* document = manager.CreateCalculationContainer(DocumentScope, true);
    symbol* inner = manager.AddSymbol("x", DocumentScope);
    EXPECT_EQ(inner->scope, DocumentScope);
    // The document's x now hides the constant x from inside. A search that starts at the constants
    // doesn't look inwards and still finds the outer one.
    EXPECT_EQ(manager.FindSymbol("x", InnerScope), inner);
    EXPECT_EQ(manager.FindSymbol("x", DocumentScope), inner);
    EXPECT_EQ(manager.FindSymbol("x", ConstantScope), outer);
    EXPECT_EQ(document->LookupSymbol("x"), inner);

    // A private scope sees the constants only through a container of its own.
    EXPECT_EQ(manager.FindSymbol("x", CurveFitScope), nullptr);
    EXPECT_EQ(manager.FindSymbol("x", SandboxScope), nullptr);
    manager.CreateCalculationContainer(CurveFitScope, true);
    EXPECT_EQ(manager.FindSymbol("x", CurveFitScope), outer);
    // The data source scope is not served through these slots: looking a name up there and adding
    // one both give null.
    EXPECT_EQ(manager.FindSymbol("x", DataSourceScope), nullptr);
    EXPECT_EQ(manager.AddSymbol("y", DataSourceScope), nullptr);
}

TEST(ZCalcContainerManagerTest, SlotsHoldOneContainerPerScopeType)
{
    ZCalcContainerManager manager(nullptr, nullptr);
    ZCalcScopeContainer* sandbox = manager.CreateCalculationContainer(SandboxScope, false);
    // A taken slot returns the container it holds and ignores the new flag: the second call passes
    // true, yet the container still reports false.
    EXPECT_EQ(manager.CreateCalculationContainer(SandboxScope, true), sandbox);
    EXPECT_FALSE(sandbox->GetCreatesDataSources());
    EXPECT_EQ(manager.CreateCalculationContainer(DataSourceScope, true), nullptr);

    ZCalcScopeContainer bindingScope(DataSourceScope, true);
    // Registering a container for the data source scope fills no slot, so the getter still gives
    // null. The container lives on the stack, so freeing that scope must not delete it.
    manager.SetCalculationContainer(&bindingScope);
    EXPECT_EQ(manager.GetCalculationContainer(DataSourceScope), nullptr);
    EXPECT_EQ(bindingScope.GetOwner(), manager.GetParser());
    manager.FreeCalculationContainer(DataSourceScope);

    // A container registered from outside stays its owner's when its slot is freed.
    auto curveFit = std::make_unique<ZCalcScopeContainer>(CurveFitScope, true);
    curveFit->AddNewSymbol("a");
    manager.SetCalculationContainer(curveFit.get());
    EXPECT_EQ(manager.GetCalculationContainer(CurveFitScope), curveFit.get());
    manager.FreeCalculationContainer(CurveFitScope);
    EXPECT_EQ(manager.GetCalculationContainer(CurveFitScope), nullptr);
    // The container is read after its slot was freed, which works only because the manager did not
    // delete it.
    EXPECT_STREQ(curveFit->LookupSymbol("a")->name, "a");

    // Once the slot is empty, the next call makes a new container where the earlier one returned
    // the existing sandbox.
    manager.UnassignCalculationContainer(SandboxScope);
    EXPECT_EQ(manager.GetCalculationContainer(SandboxScope), nullptr);
    EXPECT_NE(manager.CreateCalculationContainer(SandboxScope, true), sandbox);
}

TEST_F(ContainerDispatchTest, InvalidationReachesTheScopesThatSeeTheSource)
{
    // The linked symbol lives in the document scope, so the document and the scope inside it are
    // told, and the constants scope 2 is not.
    symbol* local = scopes[1]->AddNewSymbol("Position 1");
    binding->SetLinked(local);
    local->SetLinked(binding);
    manager.OnDataSourceInvalidated(binding, true);
    // The symbol reads as invalidating while the scopes are told, and as before afterwards.
    EXPECT_EQ(log, QStringList({"1 invalidate [Position 1] keep 1 type 14",
                                "0 invalidate [Position 1] keep 1 type 14"}));
    EXPECT_EQ(binding->type, SensorColumnSymbol);

    log.clear();
    // With the linked symbol moved to the inner scope, only scope 0 is left to tell.
    local->SetScope(InnerScope);
    manager.OnSymbolToBeEradicated(binding);
    EXPECT_EQ(log, QStringList({"0 eradicate [Position 1]"}));
    // Both directions are cleared because the two symbols have different owners and are destroyed
    // at different times.
    local->SetLinked(nullptr);
    binding->SetLinked(nullptr);
}

TEST_F(ContainerDispatchTest, RecoveryWithoutLinkReachesEveryScopeOutsideIn)
{
    // The binding's symbol has no link here, so no scope narrows the call and all three are told,
    // from 2 down to 0.
    manager.OnDataSourceRecovered(binding);
    EXPECT_EQ(log, QStringList({"2 modified [Position 1] reason 5", "1 modified [Position 1] reason 5",
                                "0 modified [Position 1] reason 5"}));
}

TEST_F(ContainerDispatchTest, FreeingAScopeInvalidatesItsSymbolsInTheScopesInsideIt)
{
    ZCalcScopeContainer* sandbox = manager.CreateCalculationContainer(SandboxScope, true);
    sandbox->AddNewSymbol("s");
    manager.FreeCalculationContainer(SandboxScope);
    // None of the three logging scopes sits inside the sandbox, so nobody is told about s.
    EXPECT_TRUE(log.isEmpty());

    scopes[0]->AddNewSymbol("k");
    manager.FreeCalculationContainer(ConstantScope);
    // The freed scope itself gets no call, only the two inside it. Unlike the source invalidated
    // above, k is reported with keep 0.
    EXPECT_EQ(log, QStringList({"1 invalidate k keep 0 type 0", "0 invalidate k keep 0 type 0"}));
    EXPECT_EQ(manager.GetCalculationContainer(ConstantScope), nullptr);
}

TEST(ZCalcContainerManagerTest, MeasurementsAreFoundByTheirBracketedName)
{
    ZCalcContainerManager manager(nullptr, nullptr);
    const ExperimentUID source(QUuid::createUuid());
    // The plain name is stored in brackets: FindMeasurement wants "[Imported]", while
    // FindAsMeasurement takes "Imported" and accepts null, giving null back.
    EXPECT_TRUE(manager.AddDataMeasurement(QStringLiteral("Imported"), source));
    symbol* record = manager.FindMeasurement("[Imported]");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, OtherColumnSymbol);
    EXPECT_EQ(record->GetDataSourceID(), source);
    EXPECT_EQ(manager.FindAsMeasurement("Imported"), record);
    EXPECT_EQ(manager.FindAsMeasurement(nullptr), nullptr);
    EXPECT_EQ(manager.FindDataSource(source), record);
    EXPECT_EQ(manager.FindExperimentalConstant("[Imported]"), nullptr);
    // This manager has no repository, and the unit, run and default unit come back as not found:
    // -1 for units and a null identifier for the run.
    EXPECT_EQ(manager.FindMeasurementUnitID(record, "m"), -1);
    EXPECT_TRUE(manager.FindMeasurementRunID(record, "Run 1").IsNull());
    EXPECT_EQ(manager.FindMeasurementDefaultUnitID(record), -1);
}
