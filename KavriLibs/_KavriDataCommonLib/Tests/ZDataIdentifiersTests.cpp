/*
 * Pins constants and lookups that other code and stored documents depend on: fixed identifiers,
 * name tables, type predicates and unit text keys. The tests share no state and need no set-up, so
 * they can run in any order. Larger sets of values are checked through local tables of cases, one
 * row per value, and the predicates by values on both sides of the line they draw. A failure here
 * means that a value or text has changed, which can break the reading of existing documents.
 */
#include "ZDataEnums.h"
#include "ZDataIdentifiers.h"
#include <gtest/gtest.h>

// Parsing ignores letter case and accepts the identifier with or without braces, but writing has a
// single form, so text comparisons should use the output of ToString.
TEST(ZDataIdentifiersTest, InvalidSetIDParsesInEitherCaseAndWritesLowerBraced)
{
    EXPECT_EQ(ExperimentUID(QStringLiteral("{547FBAF3-2633-4E9B-A32B-6FB9D184DAAE}")), ZData::InvalidSetID);
    EXPECT_EQ(ExperimentUID(QStringLiteral("547fbaf3-2633-4e9b-a32b-6fb9d184daae")), ZData::InvalidSetID);
    EXPECT_EQ(ZData::InvalidSetID.ToString(), QStringLiteral("{547fbaf3-2633-4e9b-a32b-6fb9d184daae}"));
}

// Guards the hand-written component constants against typos: documents find these objects by them.
TEST(ZDataIdentifiersTest, FixedIdentifiersHaveTheirDocumentedValues)
{
    const struct
    {
        // A reference, so the table reads the constants themselves and copies none of them.
        const ExperimentUID& id;
        const char* text;
    } cases[] = {
        {ZData::NullDataSourceID, "{00000000-0000-0000-0000-000000000000}"},
        {ZData::NullSetID, "{00000000-0000-0000-0000-000000000000}"},
        {ZData::NullUniqueGroupID, "{00000000-0000-0000-0000-000000000000}"},
        {ZData::NullSelectionID, "{00000000-0000-0000-0000-000000000000}"},
        {ZData::NullSelectionScopeID, "{00000000-0000-0000-0000-000000000000}"},
        {ZData::InvalidSetID, "{547fbaf3-2633-4e9b-a32b-6fb9d184daae}"},
        {ZData::LatestDataSet, "{7ccc2ef6-49bc-4761-8470-aa7c8aef7a14}"},
        {ZData::AutoSetID, "{dda94ba9-0a86-441f-bf48-b4db4dbf23e8}"},
        {ZData::IndexSetID, "{af301ef8-d96e-4f20-91b8-e0de8a42b7a4}"},
        {ZData::FrequencySetID, "{c5afb57e-0eaf-42a5-b765-80343c225c82}"},
        {ZData::ReplaySetID, "{5675216e-e59d-4550-a540-c7e8bc8f9a58}"},
        {ZData::MasterWavelengthMeasurementID, "{e84ffdb8-b59b-4345-a43f-f3e60defb16a}"},
        {ZData::MasterIndexSourceID, "{da3ad186-f6ed-4e83-bd4e-51e095f10e7a}"},
        {ZData::MasterFrequencySourceID, "{0810032a-ec91-4ebd-8695-4e2c85c1046f}"},
        {ZData::UseCurrentSourceID, "{5c6e25b5-d97c-4272-a606-6f0d90ed0b9e}"},
        {ZData::DataParameter::RunNumber, "{220b6554-b900-48d4-af7c-c26c715b1d8a}"},
        {ZData::DataParameter::RunName, "{6146dbbd-4655-4ef2-8e97-41077f540fc8}"},
        {ZData::DataParameter::RunStartTime, "{41d3da07-5078-4629-9782-ff43029a85e3}"},
        {ZData::DataParameter::RunStopTime, "{ecbdf5bb-eb82-4582-8911-6c8a4dff66ad}"},
        {ZData::DataParameter::RecordingStartTime, "{149d498d-e8f6-4fb8-87d9-b758b638fc99}"},
        {ZData::DataParameter::SampleRates, "{fb92178f-ac57-4584-85f8-6811bc7dde57}"},
        {ZData::DataParameter::RecordingMode, "{d40562c1-14e5-4e12-a093-f0bc8de69b67}"},
    };
    // Both sides are compared as plain text, so a failure prints two readable identifiers and
    // shows which digit differs.
    for (const auto& c : cases)
        EXPECT_EQ(c.id.ToString().toStdString(), c.text);
}

TEST(ZDataIdentifiersTest, StringToExperimentUIDReadsOnlyTheBracedPart)
{
    // 40 characters: the braced identifier and two more.
    EXPECT_EQ(StringToExperimentUID("{220b6554-b900-48d4-af7c-c26c715b1d8a}zz"),
              ZData::DataParameter::RunNumber);
    // Without braces the whole text is taken as the identifier, in either letter case.
    EXPECT_EQ(StringToExperimentUID("220B6554-B900-48D4-AF7C-C26C715B1D8A"), ZData::DataParameter::RunNumber);
    // Text that cannot be parsed, empty text and a null pointer all give the null identifier, so a
    // caller tests IsNull and needs no check beforehand.
    EXPECT_TRUE(StringToExperimentUID("not an identifier").IsNull());
    EXPECT_TRUE(StringToExperimentUID("").IsNull());
    EXPECT_TRUE(StringToExperimentUID(nullptr).IsNull());
}

TEST(ZDataEnumsTest, NameTablesAndBoundsChecks)
{
    using namespace ZData;
    EXPECT_EQ(DataError::names[14], QStringLiteral("TransactionIDNotFound"));
    EXPECT_EQ(DataError::names[1], QStringLiteral("UnitializedStorage"));
    // Entry 15 follows the last name and is an empty string that can still be read. Indexing the
    // table directly checks nothing, whereas toString checks its argument, as the next two lines
    // show with a value above the range and one below it.
    EXPECT_TRUE(DataError::names[15].isEmpty());
    EXPECT_TRUE(DataError::toString(static_cast<DataError::Enum>(99)).isEmpty());
    EXPECT_TRUE(DataError::toString(static_cast<DataError::Enum>(-1)).isEmpty());
    EXPECT_EQ(DataValueChangeAction::toString(DataValueChangeAction::FrameComplete),
              QStringLiteral("FrameComplete"));
    EXPECT_EQ(BundleDataChangeAction::toString(BundleDataChangeAction::CurveFitComplete),
              QStringLiteral("CurveFitComplete"));
    EXPECT_TRUE(BundleDataChangeAction::names[12].isEmpty());
    EXPECT_EQ(ZAlignmentMode::toString(ZAlignmentMode::Time_Interpolated),
              QStringLiteral("Time_Interpolated"));
    EXPECT_EQ(FrameMode::toString(FrameMode::AsDataIsAvailable), QStringLiteral("AsDataIsAvailable"));
    EXPECT_EQ(CurveFit::funcNames[17], QStringLiteral("COSINE_SQUARED"));
    // The text has a space that the enumerator lacks, so it cannot be derived from the
    // enumerator's name.
    EXPECT_EQ(InterfaceType::toString(InterfaceType::GlintwireAir), QStringLiteral("Glintwire Air"));
    // A number that belongs to no interface type gives empty text rather than a neighbour's name.
    EXPECT_TRUE(InterfaceType::toString(static_cast<InterfaceType::Enum>(1024)).isEmpty());
    EXPECT_EQ(InterfaceSubType::toString(InterfaceSubType::BlueGlidecart), QStringLiteral("BlueGlidecart"));
    // Alpha is in the top byte: FF for opaque, then FF for red and zero for green and blue.
    EXPECT_EQ(GlidecartColorRed, 0xFFFF0000u);
}

// Covers one action that changes attributes and two that do not; deleting a value and completing a
// frame are not attribute changes.
TEST(ZDataEnumsTest, AttributeChangesAreTheThreeAttributeActions)
{
    using ZData::DataValueChangeAction;
    EXPECT_FALSE(DataValueChangeAction::IsAttributeChange(DataValueChangeAction::Deleted));
    EXPECT_TRUE(DataValueChangeAction::IsAttributeChange(DataValueChangeAction::Attribute_Preview));
    EXPECT_FALSE(DataValueChangeAction::IsAttributeChange(DataValueChangeAction::FrameComplete));
}

TEST(ZDataEnumsTest, TimeBasedAlignmentsAreTheTwoTimeModes)
{
    using ZData::ZAlignmentMode;
    EXPECT_FALSE(ZAlignmentMode::IsTimeBased(ZAlignmentMode::Index));
    EXPECT_TRUE(ZAlignmentMode::IsTimeBased(ZAlignmentMode::Time_Interleaved));
}

TEST(ZDataEnumsTest, SourceTypeFamilies)
{
    using ZData::DataSourceType;
    // The timer is not counted among the independent measurements, although Frequency is.
    EXPECT_FALSE(DataSourceType::IsIndependentMeasurementType(DataSourceType::DataTimer));
    EXPECT_TRUE(DataSourceType::IsIndependentMeasurementType(DataSourceType::Frequency));
    EXPECT_TRUE(DataSourceType::IsDataMeasurement(DataSourceType::Wavelength));
    // The cast builds a source type from a bare number, to show that the family check refuses it.
    EXPECT_FALSE(DataSourceType::IsDataMeasurement(static_cast<DataSourceType::Enum>(1013)));
    // The derived family is wider than the calculations themselves: ModelRange belongs to the
    // first and not to the second.
    EXPECT_TRUE(DataSourceType::IsCalculationDerived(DataSourceType::ModelRange));
    EXPECT_FALSE(DataSourceType::IsCalculation(DataSourceType::ModelRange));
    // Despite its name, an immediate calculation is classed with the constants.
    EXPECT_TRUE(DataSourceType::IsConstant(DataSourceType::ImmediateCalculation));
    EXPECT_TRUE(DataSourceType::IsMedia(DataSourceType::Media202));
}

TEST(ZDataEnumsTest, CustomUnitsAreToldByTheirGroupBitsAlone)
{
    using ZData::UnitType;
    EXPECT_TRUE(UnitType::IsCustomUnitType(0x8000));
    // The low byte is the unit number and is masked off: 0x8003 & 0xFF00 is 0x8000. In the last
    // case 0x7F00 keeps its own group bits and is refused.
    EXPECT_TRUE(UnitType::IsCustomUnitType(0x8003));
    EXPECT_TRUE(UnitType::IsCustomUnitType(0x18000)); // only bits 8-15 count
    EXPECT_FALSE(UnitType::IsCustomUnitType(0x7F00));
}

TEST(ZDataEnumsTest, SnapshotGroupsAndGroupsDeletedWithTheirRun)
{
    using G = ZData::DataParameter::DataGroup;
    EXPECT_TRUE(G::IsSnapshotData(G::HistogramSnapshot));
    // The two predicates are independent: Prediction is no snapshot, yet its sets are deleted with
    // their run.
    EXPECT_FALSE(G::IsSnapshotData(G::Prediction));
    EXPECT_TRUE(G::DeleteAllSetsInGroup(G::Prediction));
    EXPECT_FALSE(G::DeleteAllSetsInGroup(G::Run));
}

// Documents and run parameters carry these numbers.
TEST(ZDataEnumsTest, DataGroupNamesHoldTheirNumbers)
{
    using G = ZData::DataParameter::DataGroup;
    // The numbers have gaps, such as 2 to 5 and 12 to 1536, so each group is compared with its own
    // literal. Renumbering a group would make stored data name a different one.
    const struct
    {
        G::Enum group;
        unsigned int number;
    } rows[] = {{G::Undefined, 0},     {G::Run, 1},
                {G::UserEntered, 2},   {G::Constant, 5},
                {G::Measurement, 7},   {G::FFTSnapshot, 8},
                {G::ScopeSnapshot, 9}, {G::HistogramSnapshot, 11},
                {G::Prediction, 12},   {G::CalibrationRun, 1536},
                {G::Trial, 2048},      {G::DataTimer, 4094},
                {G::NoGroup, 4095},    {G::UserDefined, 4096}};
    for (const auto& row : rows)
        EXPECT_EQ(unsigned(row.group), row.number);
}

TEST(ZDataEnumsTest, UnitTextKeys)
{
    using ZData::UnitType;
    // A unit is its group times 256 plus its number in the group, so 261 is group 1, unit 5, and
    // 1537 is group 6, unit 1. The bad values include a number past the last unit of a group (262)
    // and a gap inside one (1285). The custom unit 0x8000 has an enumerator but no text key, and
    // -1 is None while -2 is nothing.
    const struct
    {
        int unit;
        const char* text;
    } cases[] = {
        {-1, "None"},
        {0, "Unitless"},
        {256, "Seconds"},
        {261, "Days"},
        {262, "***Bad value***"},
        {1280, "m"},
        {1284, "ft"},
        {1285, "***Bad value***"},
        {1286, "km"},
        {1288, "nm"},
        {1537, "lbs"},
        {2055, "nms2"},
        {2313, "nmps"},
        {2561, "Deg"},
        {2817, "Degps"},
        {3073, "Degps2"},
        {7936, "Hertz"},
        {7939, "GigaHertz"},
        {0x8000, "***Bad value***"},
        {-2, "***Bad value***"},
    };
    // The unit number is added to the message because several rows expect the same bad-value text
    // and could not be told apart by it.
    for (const auto& c : cases)
        EXPECT_EQ(UnitType::toString(c.unit).toStdString(), c.text) << c.unit;
}
