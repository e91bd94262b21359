#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "DataSourceTestSupport.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcEvaluator.h"
#include "ZUnitManager.h"
#include "symbol.h"
#include <QDomDocument>
#include <gtest/gtest.h>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;
using ZData::UnitType;

namespace
{
class LengthSource : public KavriTest::TestDataSource
{
public:
    using ZDataSource::SetBaseUnit;
};

// A repository stand-in holding one length source whose base unit is the metre.
class LengthSourceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QStringLiteral(
            "<Catalog><Units>"
            "<UnitGroup ID=\"1\"><Unit ID=\"0\" Tag=\"s\" Scale=\"1\" Offset=\"0\"/></UnitGroup>"
            "<UnitGroup ID=\"5\"><Unit ID=\"0\" Tag=\"m\" Scale=\"1\" Offset=\"0\"/>"
            "<Unit ID=\"1\" Tag=\"cm\" Scale=\"100\" Offset=\"0\"/></UnitGroup>"
            "</Units></Catalog>")));
        ZUnitManager::Reset();
        ZUnitManager::Initialize(doc.documentElement());
        source.SetBaseUnit(UnitType::Meters);
        source.SetLongName(QStringLiteral("Height"));
        repository.sources.insert(source.GetDataSourceID(), &source);
    }
    void TearDown() override { ZUnitManager::Reset(); }

    KavriTest::FakeRepository repository;
    LengthSource source;
};
} // namespace

TEST_F(LengthSourceFixture, ConvertsFromTheBaseUnitWithinOneGroupOnly)
{
    ZDataValue value(2.0);
    EXPECT_TRUE(ZCalcDataSourceManager::UnitConvertDataSourceValue(source.GetDataSourceID(),
                                                                   UnitType::Centimeters, value));
    EXPECT_DOUBLE_EQ(value.GetValue(), 200.0);

    ZDataValue time(2.0);
    EXPECT_FALSE(ZCalcDataSourceManager::UnitConvertDataSourceValue(source.GetDataSourceID(),
                                                                    UnitType::Seconds, time));
    EXPECT_EQ(time.GetValue(), 2.0);
    EXPECT_FALSE(
        ZCalcDataSourceManager::UnitConvertDataSourceValue(ExperimentUID(), UnitType::Centimeters, time));

    ZDataValue empty;
    EXPECT_TRUE(ZCalcDataSourceManager::UnitConvertDataSourceValue(source.GetDataSourceID(),
                                                                   UnitType::Centimeters, empty));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(LengthSourceFixture, FixedValueReadInTheQualifiersUnitAndCached)
{
    TreeBuilder build;
    symbol* height = build.Symbol("[Height]", FixedValueSymbol, 1.5);
    height->dataSourceID = source.GetDataSourceID();
    ASTNode* qualifier = ZCalcNodeHelper::NewCalcNode(UnitQualifier, nullptr);
    qualifier->left.i32 = UnitType::Centimeters;
    Tree reference(build.Ref(height, qualifier));
    ZCalcEvaluator evaluator(false);
    EXPECT_DOUBLE_EQ(evaluator.Evaluate(reference.get(), true).y.GetValue(), 150.0);
    EXPECT_EQ(reference->state, Evaluated);
    height->value = 3.0;
    EXPECT_DOUBLE_EQ(evaluator.Evaluate(reference.get(), true).y.GetValue(), 150.0);

    Tree unqualified(build.Ref(height));
    EXPECT_EQ(evaluator.Evaluate(unqualified.get(), true).y.GetValue(), 3.0);
}

TEST_F(LengthSourceFixture, FindsTheBindingsSymbolByIdentifierOrName)
{
    ZCalcDataSourceManager sources(nullptr, nullptr);
    bool created = false;
    symbol* byName = sources.GetSymbolTable().Lookup("[Height]", true, created);
    EXPECT_EQ(sources.FindDataSource(source.GetDataSourceID()), byName);
    symbol* outside = ZCalcSymbolContainer::CreateSymbol("[Height]");
    sources.CarefullyAddMappedSymbol(source.GetDataSourceID(), outside);
    EXPECT_EQ(sources.FindDataSource(source.GetDataSourceID()), outside);
    EXPECT_EQ(sources.FindDataSource(ExperimentUID(QUuid::createUuid())), nullptr);

    // The record it replaces leaves the table and stays allocated for the trees that still read it.
    sources.CarefullyAddMappedSymbol(source.GetDataSourceID(), byName);
    EXPECT_EQ(sources.FindDataSource(source.GetDataSourceID()), byName);
    EXPECT_EQ(sources.GetSymbolTable().Lookup("[Height]"), byName);
    EXPECT_TRUE(sources.IsRetired(outside));
    sources.CarefullyAddMappedSymbol(ExperimentUID(), byName);
    EXPECT_EQ(sources.FindDataSource(ExperimentUID()), nullptr);
}
