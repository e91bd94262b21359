/*
 * Checks how the store answers questions about its sources: which one bears a name, whether a name
 * is taken, which groups and runs a source has, and which token stands for a master measurement.
 * It also covers two things the store changes on its sources, the channel qualifier shown beside
 * sensor names and the reference counts. Tests add user columns through AddNamed and sensors
 * through Plug, then compare the answers with small tables of cases. Several of the name rules
 * differ between methods, so a rule seen in one lookup should not be assumed for another.
 */
#include "DataSourceTestSupport.h"
#include "RunningRepositoryFixture.h"
#include "ZDataIdentifiers.h"
#include "ZExperimentalConstant.h"
#include "ZIndexCache.h"
#include "ZIndexMeasurement.h"
#include "ZSensorMeasurement.h"
#include "ZTimeMeasurement.h"
#include "ZWavelengthMeasurement.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
const auto ConstantGroup = ZData::DataParameter::DataGroup::Constant;
// Stands for the Measurement group, despite the local name.
const auto ModelGroup = ZData::DataParameter::DataGroup::Measurement;

// A named user column the store owns once added.
TestDataSource* AddNamed(ZDataRepository* repo, const QString& longName, const QString& shortName = QString(),
                         const QString& symbol = QString())
{
    auto* source = new TestDataSource(repo, ZData::DataSourceType::Calculation);
    source->SetLongName(longName);
    source->SetShortName(shortName);
    source->SetSymbolName(symbol);
    // Ownership passes to the store here. The bare pointer is returned for the test's use and must
    // not be deleted by it.
    repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(source));
    return source;
}

using RepositoryLookupTest = RunningRepositoryFixture;
} // namespace

TEST_F(RepositoryLookupTest, FindDataSourceComparesTheNameTheConventionSelects)
{
    // Every kind of name gets its own text, so a match reveals which one was compared.
    TestDataSource* column = AddNamed(repo, "Velocity", "Vel", "v");
    column->SetMeasurementName("Speed");
    column->SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Custom, "m/s", false);
    column->SetCustomGenericMeasurementTypeString("Rate");

    // MeasurementName compares the long name: "Velocity" is found under it and "Speed", the
    // measurement name itself, is not. The comparison is exact, so "velocity" fails on case, and
    // "Vel" fails as a long name although it is the short name and a prefix.
    const struct
    {
        const char* name;
        ZData::NamingConventionID::Enum convention;
        bool found;
    } cases[] = {
        {"Rate", ZData::NamingConventionID::GenericName, true},
        {"Vel", ZData::NamingConventionID::ShortName, true},
        {"Velocity", ZData::NamingConventionID::LongName, true},
        {"v", ZData::NamingConventionID::SymbolName, true},
        {"Velocity", ZData::NamingConventionID::MeasurementName, true},
        {"Speed", ZData::NamingConventionID::MeasurementName, false},
        {"velocity", ZData::NamingConventionID::LongName, false},
        {"Vel", ZData::NamingConventionID::LongName, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.name).arg(c.convention).toStdString());
        EXPECT_EQ(repo->FindDataSource(c.name, c.convention), c.found ? column : nullptr);
    }

    // Once removed, a source no longer answers to its name.
    repo->RemoveDataSource(column->GetDataSourceID(), true);
    EXPECT_EQ(repo->FindDataSource("Velocity", ZData::NamingConventionID::LongName), nullptr);
}

TEST_F(RepositoryLookupTest, DuplicateNamesAreJudgedOnLongNames)
{
    AddNamed(repo, "Distance", "Dist", "d");
    repo->AddExperimentalConstant("g", ZDataValue(9.8), true);

    // An empty name never counts as taken, under any convention from 0 to 5.
    for (int convention = 0; convention <= 5; ++convention)
        EXPECT_FALSE(repo->CheckDuplicateMeasurementName("", ZData::NamingConventionID::Enum(convention)));

    // The convention asked for is ShortName, but the long name decides: "Distance" is taken while
    // the short name "Dist" is free.
    EXPECT_TRUE(repo->CheckDuplicateMeasurementName("Distance", ZData::NamingConventionID::ShortName));
    EXPECT_FALSE(repo->CheckDuplicateMeasurementName("Dist", ZData::NamingConventionID::ShortName));
    EXPECT_TRUE(repo->CheckDuplicateMeasurementName("Distance", ZData::NamingConventionID::SymbolName));
    // A constant's name may be reused as a symbol.
    EXPECT_TRUE(repo->CheckDuplicateMeasurementName("g", ZData::NamingConventionID::ShortName));
    EXPECT_FALSE(repo->CheckDuplicateMeasurementName("g", ZData::NamingConventionID::SymbolName));
    // Under GenericName even an existing long name is not a duplicate.
    EXPECT_FALSE(repo->CheckDuplicateMeasurementName("Distance", ZData::NamingConventionID::GenericName));
}

TEST_F(RepositoryLookupTest, SensorsMayShareALongNameWithEachOtherOnly)
{
    Plug("Force", ForceType);
    // The two flags go in as the third and fourth arguments. Of the four combinations only false
    // followed by true lets "Force" through while a sensor alone bears it.
    const struct
    {
        bool candidateIsSensor;
        bool sensorsMayShare;
        bool duplicate;
    } cases[] = {{false, true, false}, {true, true, true}, {false, false, true}, {true, false, true}};
    for (const auto& c : cases)
        EXPECT_EQ(repo->CheckDuplicateMeasurementName("Force", ZData::NamingConventionID::LongName,
                                                      c.candidateIsSensor, c.sensorsMayShare),
                  c.duplicate);

    // Now a user column bears the name too, so the one combination that passed above reports a
    // duplicate as well.
    AddNamed(repo, "Force");
    EXPECT_TRUE(
        repo->CheckDuplicateMeasurementName("Force", ZData::NamingConventionID::LongName, false, true));
    EXPECT_FALSE(repo->CheckDuplicateMeasurementName("", ZData::NamingConventionID::LongName, true, false));
}

TEST_F(RepositoryLookupTest, DuplicateCheckWithIDLetsAUserColumnShareASensorsName)
{
    Plug("Force", ForceType);
    TestDataSource* column = AddNamed(repo, "Mine");
    // The ID names the source that wants the name. "Force" belongs only to a sensor here, so a
    // user column may take it.
    EXPECT_FALSE(repo->CheckDuplicateMeasurementNameWithID("Force", ZData::NamingConventionID::LongName,
                                                           column->GetDataSourceID()));
    // The source's own name counts as taken as well: the check does not leave out the source the
    // ID stands for.
    EXPECT_TRUE(repo->CheckDuplicateMeasurementNameWithID("Mine", ZData::NamingConventionID::LongName,
                                                          column->GetDataSourceID()));
    // Without a source for the ID the plain check applies.
    EXPECT_TRUE(repo->CheckDuplicateMeasurementNameWithID("Force", ZData::NamingConventionID::LongName,
                                                          ExperimentUID(QUuid::createUuid())));
}

TEST_F(RepositoryLookupTest, NamingConventionNameFollowsTheSourcesConvention)
{
    TestDataSource* column = AddNamed(repo, "Long", "Short", "S");
    column->SetMeasurementName("Measure");
    // Conventions 0 and 5 give an empty text. Convention 4 gives the measurement name itself,
    // "Measure", unlike FindDataSource, which compares the long name for it.
    const struct
    {
        int convention;
        const char* name;
    } cases[] = {{1, "Short"}, {2, "Long"}, {3, "S"}, {4, "Measure"}, {0, ""}, {5, ""}};
    for (const auto& c : cases)
    {
        // The qualified call runs the base class version even if the test class has its own.
        column->ZDataSource::SetNamingConvention(ZData::NamingConventionID::Enum(c.convention));
        EXPECT_EQ(repo->GetNamingConventionName(column), QString(c.name)) << c.convention;
    }
}

TEST_F(RepositoryLookupTest, SensorsShowTheirChannelWhileAnotherSourceSharesTheirName)
{
    // Two sensors share "P" and a third stands alone with "Q", which gives both outcomes of the
    // sharing rule.
    ZDataSource* first = Column(Plug("P", ForceType));
    ZDataSource* second = Column(Plug("P", ForceType));
    ZDataSource* lone = Column(Plug("Q", ForceType));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(lone, nullptr);
    TestDataSource* column = AddNamed(repo, "user");
    // Cleared first, so a qualifier found set later was set by the call under test.
    for (ZDataSource* s : {first, second, lone})
        s->SetShowDataSourceNameQualifier(false);

    // Only the names passed in count; the column itself is still called "user". Giving up "P"
    // leaves two sensors with that name, so both still need their channel to be told apart.
    repo->DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(column, "P", "Other");
    EXPECT_TRUE(first->GetShowDataSourceNameQualifier());
    EXPECT_TRUE(second->GetShowDataSourceNameQualifier());
    // The same two sensors now meet "P" as the new name, and their qualifiers stay on.
    repo->DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(column, "Other", "P");
    EXPECT_TRUE(first->GetShowDataSourceNameQualifier());
    EXPECT_TRUE(second->GetShowDataSourceNameQualifier());

    // One sensor with the old name no longer needs its channel; one with the new name does.
    lone->SetShowDataSourceNameQualifier(true);
    repo->DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(column, "Q", "Other");
    EXPECT_FALSE(lone->GetShowDataSourceNameQualifier());

    // A renamed sensor changes nothing here.
    repo->DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(first, "Other", "Q");
    EXPECT_FALSE(lone->GetShowDataSourceNameQualifier());
}

TEST_F(RepositoryLookupTest, DataGroupsOfASource)
{
    QList<ZData::DataParameter::DataGroup::Enum> groups;
    // Filled beforehand to show that the call empties the list even when the ID is unknown.
    groups << ZData::DataParameter::DataGroup::Run;
    repo->GetListOfDataGroupsForDataSource(ExperimentUID(QUuid::createUuid()), groups);
    EXPECT_TRUE(groups.isEmpty());

    const ExperimentUID constant =
        repo->AddExperimentalConstant("k", ZDataValue(1.0), true).GetDataSourceID();
    repo->GetListOfDataGroupsForDataSource(constant, groups);
    EXPECT_EQ(groups, QList<ZData::DataParameter::DataGroup::Enum>({ConstantGroup}));

    TestDataSource* noGroup = AddNamed(repo, "none");
    repo->GetListOfDataGroupsForDataSource(noGroup->GetDataSourceID(), groups);
    EXPECT_TRUE(groups.isEmpty());

    auto* measurement = new TestMeasurement(repo);
    // With no data sets yet, the measurement reports the group set on it here.
    measurement->SetDataGroup(ModelGroup);
    repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(measurement));
    repo->GetListOfDataGroupsForDataSource(measurement->GetDataSourceID(), groups);
    EXPECT_EQ(groups, QList<ZData::DataParameter::DataGroup::Enum>({ModelGroup}));

    // From here on the groups come from the data sets. Measurement is added before Run, yet the
    // result lists Run first, so the order is not that of adding.
    measurement->AddSpecialDataSet(ModelGroup, 1, ExperimentUID(), "m",
                                   ZData::IndependentVariableType::RowIndex, false, new ZIndexCache(),
                                   new ZIndexCache(), 0.0);
    measurement->AddSpecialDataSet(ZData::DataParameter::DataGroup::Run, 2, ExperimentUID(), "r",
                                   ZData::IndependentVariableType::RowIndex, false, new ZIndexCache(),
                                   new ZIndexCache(), 0.0);
    repo->GetListOfDataGroupsForDataSource(measurement->GetDataSourceID(), groups);
    EXPECT_EQ(groups, QList<ZData::DataParameter::DataGroup::Enum>(
                          {ZData::DataParameter::DataGroup::Run, ModelGroup}));
}

TEST_F(RepositoryLookupTest, RunsOfSensorMeasurements)
{
    auto* sensor = dynamic_cast<ZDataMeasurement*>(Column(Plug("Force", ForceType)));
    ASSERT_NE(sensor, nullptr);
    for (unsigned int run : {3u, 1u})
        sensor->AddSpecialDataSet(ZData::DataParameter::DataGroup::Run, run, ExperimentUID(), "run",
                                  ZData::IndependentVariableType::RowIndex, false, new ZIndexCache(),
                                  new ZIndexCache(), 0.0);
    QVector<unsigned int> runs;
    repo->GetListOfRunsForSensorMeasurements(runs);
    // Sorted because the test fixes only which runs are listed, not their order: data sets added
    // as 3 and 1 are compared as 1 and 3.
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, QVector<unsigned int>({1u, 3u}));
}

TEST_F(RepositoryLookupTest, IndependentMeasurementTokensNameTheMasters)
{
    // Undefined and the out-of-range value 5 both lead to the null ID, so a caller gets a token
    // for any of these types and has to check what it holds.
    const struct
    {
        ZData::IndependentMeasurementType::Enum type;
        ExperimentUID id;
    } cases[] = {
        {ZData::IndependentMeasurementType::Time, repo->GetMasterTimeMeasurement()->GetDataSourceID()},
        {ZData::IndependentMeasurementType::DateTime,
         repo->GetMasterDateTimeMeasurement()->GetDataSourceID()},
        {ZData::IndependentMeasurementType::Index, ZData::MasterIndexSourceID},
        {ZData::IndependentMeasurementType::Wavelength, ZData::MasterWavelengthMeasurementID},
        {ZData::IndependentMeasurementType::Undefined, ZData::NullDataSourceID},
        {ZData::IndependentMeasurementType::Enum(5), ZData::NullDataSourceID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repo->GetIndependentMeasurementTypeDataToken(c.type).GetDataSourceID(), c.id) << c.type;
    EXPECT_EQ(repo->GetIndependentMeasurementTypeDataToken(ZData::IndependentMeasurementType::Enum(9))
                  .GetDataSourceType(),
              ZData::DataSourceType::Undefined);
}

TEST_F(RepositoryLookupTest, ReferencesByTokenAndTheAutomaticSensorReference)
{
    ZDataSource* sensor = Column(Plug("Force", ForceType));
    ASSERT_NE(sensor, nullptr);
    // Taken as a baseline, so the test does not depend on references the sensor already has.
    const int start = sensor->GetMeasurementReferenceCount();

    // The setting is a switch, not a counter: turning it on twice adds one reference, and turning
    // it off once takes that one away.
    repo->SetAutoReferenceSensorMeasurements(true);
    repo->SetAutoReferenceSensorMeasurements(true);
    EXPECT_EQ(sensor->GetMeasurementReferenceCount(), start + 1);
    repo->SetAutoReferenceSensorMeasurements(false);
    EXPECT_EQ(sensor->GetMeasurementReferenceCount(), start);

    TestDataSource* column = AddNamed(repo, "col");
    // References by token do add up: two adds and one removal leave 1.
    repo->AddMeasurementReference(column->GetDataToken());
    repo->AddMeasurementReference(column->GetDataToken());
    repo->RemoveMeasurementReference(column->GetDataToken());
    EXPECT_EQ(column->GetMeasurementReferenceCount(), 1);
    repo->RemoveMeasurementReference(column->GetDataToken());
    // One removal more than there were adds; the count stops at 0 and does not go below.
    repo->RemoveMeasurementReference(column->GetDataToken());
    EXPECT_EQ(column->GetMeasurementReferenceCount(), 0);
    // A default token stands for no source. Nothing is expected afterwards; the call merely has to
    // return.
    repo->AddMeasurementReference(ZDataToken());
}
