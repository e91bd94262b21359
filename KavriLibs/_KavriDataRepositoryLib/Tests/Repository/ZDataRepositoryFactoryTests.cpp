/*
 * Checks the repository's factory methods. The Add methods put a source in the store and return a
 * token that the fixture's Source resolves to the object, while the Create methods hand the caller
 * an object that the store does not know. System constants take a third route: they are first
 * registered as descriptions, and a reset or AddRegisteredSystemConstants turns the descriptions
 * into sources. Several checks rely on list positions, since the five built-in sources come first
 * and later ones are appended.
 */
#include "ICalculationMeasurement.h"
#include "IImmediateCalculation.h"
#include "IModelRangeMeasurement.h"
#include "IVideoDataSource.h"
#include "RunningRepositoryFixture.h"
#include "ZCalculationMeasurement.h"
#include "ZClockTimerMeasurement.h"
#include "ZConfigurableMeasurement.h"
#include "ZDataIdentifiers.h"
#include "ZExperimentalConstant.h"
#include "ZImmediateCalculation.h"
#include "ZModelRangeMeasurement.h"
#include "ZSensorMeasurement.h"
#include "ZSnapshotMeasurement.h"
#include "ZUserEnteredDataMeasurement.h"
#include "ZVideoAnalysisMeasurement.h"
#include "ZVideoDataSource.h"

#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
// Numbers cast to the enum. The tests need the three types to differ from one another, since
// registered constants are matched by type.
const auto Gravity = static_cast<ZData::ConfiguredSystemConstantType::Enum>(1);
const auto Light = static_cast<ZData::ConfiguredSystemConstantType::Enum>(2);
const auto Planck = static_cast<ZData::ConfiguredSystemConstantType::Enum>(3);
const auto MetersPerSecondSquared = static_cast<ZData::UnitType::Enum>(5);

using RepositoryFactoryTest = RunningRepositoryFixture;

// Strips the fixed parts of the name, so "!UserClockTime 12!" gives 12. Text that is no number
// gives 0, which the caller rules out by asking for at least 1.
unsigned int ClockNumber(const QString& name)
{
    QString digits = name;
    digits.remove(QStringLiteral("!UserClockTime "));
    digits.remove(QLatin1Char('!'));
    return digits.toUInt();
}
} // namespace

// The counter belongs to the process and not to the store, so it carries on after a reset.
TEST_F(RepositoryFactoryTest, ClockTimersAreNumberedForTheWholeProgramRun)
{
    const ZDataToken first = repo->AddUserClockTimer(true, false);
    const ZDataToken second = repo->AddUserClockTimer(false, true);
    ZDataSource* a = Source(first);
    ZDataSource* b = Source(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetDataSourceType(), ZData::DataSourceType::ClockTimer);
    EXPECT_TRUE(a->GetLongName().startsWith(QStringLiteral("!UserClockTime ")));
    EXPECT_TRUE(a->GetLongName().endsWith(QLatin1Char('!')));
    // The starting number is read and not assumed, as other tests in the same process may already
    // have drawn some.
    const unsigned int n = ClockNumber(a->GetLongName());
    EXPECT_GE(n, 1u);
    EXPECT_EQ(ClockNumber(b->GetLongName()), n + 1);

    repo->Reset();
    ZDataSource* c = Source(repo->AddUserClockTimer(true, false));
    ASSERT_NE(c, nullptr);
    // With n as the first number, the second timer took n + 1 and this one takes n + 2, although
    // the reset removed both.
    EXPECT_EQ(c->GetLongName(), QStringLiteral("!UserClockTime %1!").arg(n + 2));
}

// A given ID is used as it stands, while leaving it out makes the store draw a new one that is not
// null.
TEST_F(RepositoryFactoryTest, UserEnteredDataKeepsAnExplicitIDAndNeverDuplicatesOne)
{
    const ExperimentUID id(QUuid::createUuid());
    const ZDataToken kept = repo->AddUserEnteredData("Notes", ZData::DataType::Text, true, id);
    EXPECT_EQ(kept.GetDataSourceID(), id);
    auto* column = dynamic_cast<ZUserEnteredDataMeasurement*>(Source(kept));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->GetLongName(), QStringLiteral("Notes"));
    EXPECT_EQ(column->GetDataType(), ZData::DataType::Text);
    EXPECT_EQ(column->GetIndependentVariableType(), ZData::IndependentVariableType::RowIndex);
    EXPECT_TRUE(column->DataSetsTrackRuns());

    const ZDataToken drawn = repo->AddUserEnteredData("Other", ZData::DataType::Numbers, false);
    EXPECT_FALSE(drawn.GetDataSourceID().IsNull());
    EXPECT_NE(drawn.GetDataSourceID(), id);

    // A second column under a live ID is not added; the first keeps its name.
    const int count = SourceCount();
    // The token carries the requested ID even though no column was added, so a valid token does
    // not prove that a new source was made.
    const ZDataToken again = repo->AddUserEnteredData("Clash", ZData::DataType::Numbers, false, id);
    EXPECT_EQ(again.GetDataSourceID(), id);
    EXPECT_EQ(SourceCount(), count);
    EXPECT_EQ(Source(kept), column);
    EXPECT_EQ(column->GetLongName(), QStringLiteral("Notes"));
}

// The caller owns what the Create methods return, hence the unique_ptr around each object.
TEST_F(RepositoryFactoryTest, CreateFactoriesHandOutObjectsWithoutAddingThem)
{
    // The event log and the source count together show that nothing was added, not even for a
    // moment.
    AddedSourceLog added(*repo);
    const int count = SourceCount();

    std::unique_ptr<ZData::ICalculationMeasurement> calc(repo->CreateCalculationMeasurement("Calc"));
    const ExperimentUID fixed(QUuid::createUuid());
    std::unique_ptr<ZData::ICalculationMeasurement> calcWithID(
        repo->CreateCalculationMeasurement("C2", fixed));
    std::unique_ptr<ZData::IImmediateCalculation> immediate(repo->CreateImmediateCalculation("Imm"));
    // The last argument differs on purpose: 0 makes a range without a data set and 4 makes one
    // with a single set, as checked further down.
    std::unique_ptr<ZData::IModelRangeMeasurement> noRange(repo->CreateModelRange("R0", 0.0, 10.0, 0));
    std::unique_ptr<ZData::IModelRangeMeasurement> range(repo->CreateModelRange("R4", 0.0, 10.0, 4));
    std::unique_ptr<ZData::IVideoDataSource> video(repo->CreateVideoDataSource("Cam"));

    EXPECT_EQ(SourceCount(), count);
    EXPECT_TRUE(added.names.isEmpty());

    const struct
    {
        // A borrowed pointer; the unique_ptrs above keep the objects alive.
        ZData::IDataSource* source;
        const char* name;
        ZData::DataSourceType::Enum type;
    } cases[] = {
        {calc.get(), "Calc", ZData::DataSourceType::Calculation},
        {calcWithID.get(), "C2", ZData::DataSourceType::Calculation},
        {immediate.get(), "Imm", ZData::DataSourceType::ImmediateCalculation},
        {noRange.get(), "R0", ZData::DataSourceType::ModelRange},
        {range.get(), "R4", ZData::DataSourceType::ModelRange},
        {video.get(), "Cam", ZData::DataSourceType::VideoDataSource},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.source->GetLongName(), QString(c.name));
        EXPECT_EQ(c.source->GetDataSourceType(), c.type);
        EXPECT_FALSE(c.source->GetDataSourceID().IsNull());
        // A created source has an ID already, yet the store finds nothing under it.
        EXPECT_EQ(repo->GetDataSource(c.source->GetDataSourceID()), nullptr);
    }
    EXPECT_EQ(calcWithID->GetDataSourceID(), fixed);

    EXPECT_EQ(noRange->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 0u);
    ASSERT_EQ(range->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 1u);
    auto* model = dynamic_cast<ZModelRangeMeasurement*>(range.get());
    ASSERT_NE(model, nullptr);
    // The range's own set ID must lead to readable data.
    ZData::IDataRead* values = range->GetData(model->GetRangeDataSetID());
    ASSERT_NE(values, nullptr);
}

// The tokens and the expected entries are matched by position, so both arrays have to stay in the
// same order.
TEST_F(RepositoryFactoryTest, AddedSourcesCarryTheirKindAndName)
{
    const ExperimentUID base(QUuid::createUuid());
    const ZDataToken tokens[] = {
        repo->AddBufferedUserEnteredData("Buffered", ZData::BufferStorageType::Numbers,
                                         ZData::IndependentVariableType::Time, true),
        repo->AddVideoAnalysisMeasurement(PositionType, "Track", "Ball", ZData::IndependentVariableType::Time,
                                          nullptr, nullptr),
        repo->AddSnapshotMeasurement(ForceType, "Snap", base, ZData::MeasurementSnapshotType::Histogram),
        repo->AddConfigurableMeasurement(
            "Config", ForceType, ZData::DataParameter::DataGroup::Run, ZData::BufferStorageType::Numbers,
            ZData::DataType::Numbers, ZData::IndependentVariableType::Time,
            ZData::IndependentVariableType::RowIndex, true, false, ZData::RunTrackingMode::Default, false),
    };
    const struct
    {
        const char* name;
        ZData::DataSourceType::Enum type;
    } expected[] = {
        {"Buffered", ZData::DataSourceType::UserEnteredMeasurement},
        {"Track", ZData::DataSourceType::VideoAnalysis},
        {"Snap", ZData::DataSourceType::Snapshot},
        {"Config", ZData::DataSourceType::Configurable},
    };
    // Checks existence and kind first, because the casts after the loop are used without a null
    // check.
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        ZDataSource* source = Source(tokens[i]);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->GetLongName(), QString(expected[i].name));
        EXPECT_EQ(source->GetDataSourceType(), expected[i].type);
    }

    auto* buffered = dynamic_cast<ZUserEnteredDataMeasurement*>(Source(tokens[0]));
    EXPECT_EQ(buffered->GetDataType(), ZData::DataType::Numbers);
    EXPECT_EQ(buffered->GetIndependentVariableType(), ZData::IndependentVariableType::Time);
    EXPECT_TRUE(buffered->IsToBeSaved());
    auto* track = dynamic_cast<ZVideoAnalysisMeasurement*>(Source(tokens[1]));
    EXPECT_EQ(track->GetDataSourceNameQualifier(), QStringLiteral("Ball"));
    EXPECT_EQ(track->GetGenericMeasurementType(), PositionType);
    auto* snap = dynamic_cast<ZSnapshotMeasurement*>(Source(tokens[2]));
    // `base` is a new ID that names no source in the store; the snapshot is added all the same and
    // simply remembers it.
    EXPECT_EQ(snap->GetBaseSourceID(), base);
    EXPECT_EQ(snap->GetMeasurementSnapshotType(), ZData::MeasurementSnapshotType::Histogram);
    auto* config = dynamic_cast<ZConfigurableMeasurement*>(Source(tokens[3]));
    EXPECT_TRUE(config->IsSingleDataSet());
    EXPECT_FALSE(config->IsLiveDataSource());
    EXPECT_FALSE(config->IsToBeSaved());
    EXPECT_EQ(config->GetDataGroup(), ZData::DataParameter::DataGroup::Run);
}

// Covers a constant with and without a unit, and with the user flag on and off.
TEST_F(RepositoryFactoryTest, ExperimentalConstantsTakeValueFlagAndUnit)
{
    // A dynamic_cast of null gives null, so the assertions below catch both a missing source and
    // one of the wrong class.
    auto* plain = dynamic_cast<ZExperimentalConstant*>(
        Source(repo->AddExperimentalConstant("k", ZDataValue(2.5), true)));
    auto* withUnit = dynamic_cast<ZExperimentalConstant*>(
        Source(repo->AddExperimentalConstant("m", ZDataValue(4.0), false, "kg")));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(withUnit, nullptr);
    ZDataValue value;
    plain->GetDataValue(value);
    EXPECT_DOUBLE_EQ(value.GetValue(), 2.5);
    EXPECT_TRUE(plain->IsUserDefinedConstant());
    // Leaving out the unit argument means no custom unit, as opposed to a custom unit with an
    // empty name.
    EXPECT_FALSE(plain->HasCustomUnit());
    EXPECT_FALSE(withUnit->IsUserDefinedConstant());
    EXPECT_TRUE(withUnit->HasCustomUnit());
    EXPECT_EQ(withUnit->GetDefaultUnitString(), QStringLiteral("kg"));
    EXPECT_EQ(withUnit->GetLongName(), QStringLiteral("m"));
}

// A virtual column is a source with its own ID and name that reads from the same hardware
// measurement as its base.
TEST_F(RepositoryFactoryTest, VirtualSensorMeasurementSharesTheBasesHardware)
{
    const int count = SourceCount();
    // A null base is refused: the token's ID is null and the count does not move.
    EXPECT_TRUE(repo->AddVirtualSensorMeasurement(nullptr, "None").GetDataSourceID().IsNull());
    EXPECT_EQ(SourceCount(), count);

    FakeMeasurement* hardware = Plug("Force", ForceType);
    auto* base = dynamic_cast<ZSensorMeasurement*>(Column(hardware));
    ASSERT_NE(base, nullptr);
    const ZDataToken token = repo->AddVirtualSensorMeasurement(base, "Force copy");
    auto* copy = dynamic_cast<ZSensorMeasurement*>(Source(token));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, base);
    EXPECT_EQ(copy->GetLongName(), QStringLiteral("Force copy"));
    // The link must exist in both directions: the copy names its base here, and the base lists the
    // copy among its relations below.
    EXPECT_EQ(copy->GetRealSensorMeasurementID(), base->GetDataSourceID());
    EXPECT_EQ(copy->GetVorlanMeasurement(), hardware);
    EXPECT_EQ(base->GetRelatedDataSourceIDs(ZDataRelationshipType::VirtualSensor,
                                            ZRelatedDataSourceType::VirtualSensorMeasurement),
              QList<ExperimentUID>({copy->GetDataSourceID()}));
}

// Registering makes no source yet; the reset creates the constants, right behind the built-in
// ones.
TEST_F(RepositoryFactoryTest, RegisteredConstantsFollowTheBuiltInSourcesAfterReset)
{
    repo->RegisterSystemConstant(Gravity, "g", "g", ZDataValue(9.8), PositionType, MetersPerSecondSquared);
    // This overload takes the unit as text, so the entry is given the custom unit and the custom
    // measurement type. The empty symbol has to stay empty too.
    repo->RegisterSystemConstant(Light, "c", "", ZDataValue(3e8), "m/s");
    repo->RegisterSystemConstant(Planck, "h", "h", ZDataValue(6.6e-34), ForceType, MetersPerSecondSquared);
    ASSERT_EQ(repo->GetRegisteredSystemConstants().size(), 3);
    EXPECT_EQ(repo->GetRegisteredSystemConstants()[1].unit, ZData::UnitType::CustomUnit);
    EXPECT_EQ(repo->GetRegisteredSystemConstants()[1].genericType, ZData::GenericMeasurementType::Custom);

    repo->Reset();
    const QList<ZDataSource*>& sources = repo->GetDataSourceList();
    // Five built-in sources plus the three registered constants make eight.
    ASSERT_EQ(sources.size(), 8);
    const struct
    {
        const char* name;
        ZData::ConfiguredSystemConstantType::Enum type;
        double value;
    } expected[] = {{"g", Gravity, 9.8}, {"c", Light, 3e8}, {"h", Planck, 6.6e-34}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        // Positions 5, 6 and 7 hold the constants in the order of registration.
        auto* constant = dynamic_cast<ZExperimentalConstant*>(sources[5 + i]);
        ASSERT_NE(constant, nullptr);
        EXPECT_FALSE(constant->IsUserDefinedConstant());
        EXPECT_EQ(constant->GetConstantType(), expected[i].type);
        EXPECT_EQ(constant->GetLongName(), QString(expected[i].name));
        ZDataValue value;
        constant->GetDataValue(value);
        EXPECT_DOUBLE_EQ(value.GetValue(), expected[i].value);
    }
    auto* g = dynamic_cast<ZExperimentalConstant*>(sources[5]);
    EXPECT_EQ(g->GetSymbolName(), QStringLiteral("g"));
    EXPECT_EQ(g->GetGenericMeasurementType(), PositionType);
    EXPECT_EQ(g->GetBaseUnit(), MetersPerSecondSquared);
    auto* c = dynamic_cast<ZExperimentalConstant*>(sources[6]);
    EXPECT_TRUE(c->GetSymbolName().isEmpty());
    EXPECT_EQ(c->GetGenericMeasurementType(), ZData::GenericMeasurementType::Custom);
    EXPECT_EQ(c->GetDefaultUnitString(), QStringLiteral("m/s"));

    // Present types, live or deleted, are not added again; a user constant blocks nothing.
    const ExperimentUID gravityID = sources[5]->GetDataSourceID();
    repo->RemoveDataSourceFromList(gravityID, true);
    ASSERT_NE(repo->FindDeletedDataSource(gravityID), nullptr);
    repo->AddExperimentalConstant("user", ZDataValue(1.0), true);
    // Counted after the user constant went in. If the count then holds, the deleted "g" and the
    // live "c" and "h" were each recognised as present.
    const int count = SourceCount();
    repo->AddRegisteredSystemConstants();
    EXPECT_EQ(SourceCount(), count);
}

// Whether a type is missing is settled before any constant is added. If it were checked again
// after "g1", that constant would block "g2" and the count would rise by 1 instead of 2.
TEST_F(RepositoryFactoryTest, TwoRegistrationsOfAMissingTypeBothAddAConstant)
{
    repo->RegisterSystemConstant(Gravity, "g1", "", ZDataValue(9.8), PositionType, MetersPerSecondSquared);
    repo->RegisterSystemConstant(Gravity, "g2", "", ZDataValue(9.81), PositionType, MetersPerSecondSquared);
    const int count = SourceCount();
    repo->AddRegisteredSystemConstants();
    ASSERT_EQ(SourceCount(), count + 2);
    // New sources are appended, so the old count is the index of the first new one.
    EXPECT_EQ(repo->GetDataSourceList()[count]->GetLongName(), QStringLiteral("g1"));
    EXPECT_EQ(repo->GetDataSourceList()[count + 1]->GetLongName(), QStringLiteral("g2"));
}

// The registration stays the reference for a system constant's names, and removal tells system
// constants from the user's own.
TEST_F(RepositoryFactoryTest, RemovingSystemConstantsKeepsUserConstantsAndNamesComeBackFromTheRegistration)
{
    repo->RegisterSystemConstant(Gravity, "g", "gs", ZDataValue(9.8), PositionType, MetersPerSecondSquared);
    repo->AddRegisteredSystemConstants();
    const ExperimentUID user = repo->AddExperimentalConstant("mine", ZDataValue(1.0), true).GetDataSourceID();
    // The built-in sources fill positions 0 to 4, so the registered constant is at 5 and the
    // user's constant follows it.
    auto* system = dynamic_cast<ZExperimentalConstant*>(repo->GetDataSourceList()[5]);
    ASSERT_NE(system, nullptr);
    ASSERT_FALSE(system->IsUserDefinedConstant());

    // Naming the class in the call bypasses virtual dispatch, so ZDataSource's own setters run
    // whatever a derived class does.
    system->ZDataSource::SetLongName("renamed");
    system->ZDataSource::SetSymbolName("r");
    repo->ResetRegisteredSystemConstantNames(system);
    EXPECT_EQ(system->GetLongName(), QStringLiteral("g"));
    // The measurement name has to follow the long name back to "g", though only the long name and
    // the symbol were changed directly.
    EXPECT_EQ(system->GetMeasurementName(), QStringLiteral("g"));
    EXPECT_EQ(system->GetSymbolName(), QStringLiteral("gs"));

    repo->RemoveRegisteredSystemConstants();
    // Goes through the list again instead of using `system`, which was one of the constants just
    // removed.
    for (ZDataSource* source : repo->GetDataSourceList())
    {
        auto* constant = dynamic_cast<ZExperimentalConstant*>(source);
        EXPECT_TRUE(constant == nullptr || constant->IsUserDefinedConstant());
    }
    EXPECT_NE(repo->GetDataSource(user), nullptr);
}
