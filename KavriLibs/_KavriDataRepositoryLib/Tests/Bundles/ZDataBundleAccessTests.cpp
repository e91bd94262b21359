/*
 * Tests how a data bundle reads and changes the columns behind its inputs, which callers name by
 * index. A typical test adds a column through the fixture, adds an input to a bundle, connects
 * that input to the column's data source and data set, and then asks the bundle rather than the
 * input. An input has to exist before it can be connected, and adapters such as a unit converter,
 * smoothing or an offset are put on the connected input. The last part runs the same checks over
 * three bundle classes through their public interface. Expected values follow from the few numbers
 * each column is filled with.
 */
#include "ColumnInputTestSupport.h"
#include "ZAdapterOffset.h"
#include "ZDataBundle.h"
#include "ZDataBundle1D.h"
#include "ZDataBundle2D.h"
#include "ZDataBundlenD.h"
#include "ZDataAddress.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZPreviewDataFixedValueAdapter.h"
#include "ZSmoothAdapter.h"
#include "ZDataToken.h"
#include "ZUnitManager.h"

#include <QDomDocument>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using namespace KavriTest;
using ZData::DataError;

namespace
{
class BundleAccessTest : public ColumnInputFixture
{
};

using RepositoryBundleAccessTest = StartedColumnFixture;

// Counts the display-unit changes a bundle reports.
class UnitCountingBundle : public ZDataBundle
{
public:
    UnitCountingBundle() : ZDataBundle(nullptr, nullptr) {}
    // Overrides the bundle's notification so that a test can count calls; the event arguments are
    // not looked at.
    void RaiseDefaultUnitChangedEvent(ZData::ZInputUnitChangedEventArgs&) override { ++unitChanges; }
    int unitChanges = 0;
};

// A bundle whose input 0 reads the column in metres through its unit converter.
void ConnectInMetres(ZDataBundle& bundle, ZDataInput* column, TestMeasurement& measurement)
{
    // A failed ASSERT here leaves only this helper, not the calling test, so the caller checks the
    // resulting unit itself before going on.
    ASSERT_TRUE(measurement.SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum(3),
                                                      ZData::UnitType::Meters, true, false));
    // AddDataInput returns the index of the new input, so the first input of a fresh bundle is 0.
    // The lines below rely on that index.
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 0u);
    bundle.GetInput(0)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(), false);
    bundle.InsertInputDefaultUnitConverter(*bundle.GetInput(0));
}
} // namespace

// With a single input, index 0 is valid and 1 is the first index past the end. The same calls are
// made with both, so an off-by-one in the bound would show.
TEST_F(BundleAccessTest, AnInputIndexIsCheckedBeforeEveryForwardedCall)
{
    // The values are out of order on purpose: 3, 1, 5 makes the sorted check false, and the
    // largest value sits in the last row.
    ZDataInput* column = AddColumn({3.0, 1.0, 5.0});
    ZDataBundle bundle(nullptr, nullptr);
    EXPECT_TRUE(bundle.IsDiscreteData());
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 0u);
    EXPECT_TRUE(bundle.IsInputEmpty(0));
    bundle.GetInput(0)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(), false);

    ZDataValue v;
    EXPECT_EQ(bundle.GetDataSizeForInput(0), 3u);
    EXPECT_EQ(bundle.GetDataFromInput(0, 2, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 5.0);
    EXPECT_TRUE(bundle.IsInputConnectedToData(0));
    EXPECT_FALSE(bundle.IsInputDataSortedAsceding(0));
    ZStringValue text;
    unsigned int row = 0;
    bool more = true;
    // Searching upwards from 3.0 passes over the equal value in row 0 and finds 5.0 in row 2.
    EXPECT_EQ(bundle.FindClosestDataValueInInput(0, ZDataValue(3.0), true, v, text, row, more),
              DataError::NoError);
    EXPECT_EQ(row, 2u);

    EXPECT_EQ(bundle.GetDataFromInput(1, 0, v), DataError::InputIndexInvalid);
    EXPECT_EQ(bundle.SetDataAtIndexForInput(1, 0, ZDataValue(0.0), ZDataValue(1.0)),
              DataError::InputIndexInvalid);
    EXPECT_EQ(bundle.DeleteDataRangeAtIndexForInput(1, 0, 0), DataError::InputIndexInvalid);
    // Calls that return no error code answer a bad index with a neutral value: size 0, empty,
    // discrete and not connected.
    EXPECT_EQ(bundle.GetDataSizeForInput(1), 0u);
    EXPECT_TRUE(bundle.IsInputEmpty(1));
    EXPECT_TRUE(bundle.IsInputDiscreteData(1));
    EXPECT_FALSE(bundle.IsInputConnectedToData(1));
    EXPECT_EQ(bundle.FindClosestDataValueInInput(1, ZDataValue(3.0), true, v, text, row, more),
              DataError::InputIndexInvalid);
    // The earlier search left row at 2 and v at 5.0, so these checks prove that the failed search
    // overwrites its outputs instead of leaving old results behind.
    EXPECT_EQ(row, 0xFFFFFFFFu);
    EXPECT_TRUE(v.IsEmpty());

    // First and last row are both included, so the range 0 to 0 removes one row and three become
    // two. It comes last because the checks above need all three rows.
    EXPECT_EQ(bundle.DeleteDataRangeAtIndexForInput(0, 0, 0), DataError::NoError);
    EXPECT_EQ(bundle.GetDataSizeForInput(0), 2u);
}

// The bundle has no inputs at all, so even index 0 is out of range for each indexed call.
TEST_F(BundleAccessTest, PropertiesOfABadIndexAnswerEmptyAndChangeNothing)
{
    ZDataBundle bundle(nullptr, nullptr);
    ZDataSymbol symbol;
    QList<ZPhysicalQuantity> stats;
    EXPECT_EQ(bundle.SetUnitForInput(0, ZData::UnitType::Enum(1)), DataError::InputIndexInvalid);
    EXPECT_EQ(bundle.OffsetInputData(0, 1.0), DataError::InputIndexInvalid);
    EXPECT_EQ(bundle.OffsetInputDataByDelta(0, 1.0), DataError::InputIndexInvalid);
    // All bits set stands for no unit. The cast allows the enum to be compared with that number.
    EXPECT_EQ(unsigned(bundle.GetCurrentUnitForInput(0)), 0xFFFFFFFFu);
    EXPECT_EQ(bundle.GetCurrentOffsetValueForInput(0), 0.0);
    EXPECT_EQ(bundle.GetDateTimeToRelativeTimeConversion(0), 0.0);
    EXPECT_EQ(bundle.GetSmoothingValueForInput(0), 0);
    EXPECT_FALSE(bundle.CanOffsetInputData(0));
    EXPECT_FALSE(bundle.GetDataSymbolForInput(0, symbol));
    EXPECT_FALSE(bundle.IsInputUsingDefaultFormatter(0));
    EXPECT_TRUE(bundle.GetDataTokenForInput(0).GetDataSourceID().isNull());
    EXPECT_TRUE(bundle.GetPersistableDataTokenForInput(0).GetDataSourceID().isNull());
    EXPECT_TRUE(bundle.GetGeneralDataTokenForInput(0).GetDataSourceID().isNull());
    bundle.GetImmediateStats(0, stats);
    EXPECT_TRUE(stats.isEmpty());
    // A marker text shows that the unit overload leaves its output alone on a bad index, unlike
    // the closest-value search, which resets its outputs.
    QString unitText = "kept";
    EXPECT_EQ(unsigned(bundle.GetCurrentUnitForInput(0, unitText)), 0xFFFFFFFFu);
    EXPECT_EQ(unitText, "kept");
    const auto mask = ZData::NamingQualifierMask::Enum(5);
    EXPECT_TRUE(bundle.GetQualifiedSourceNameForInput(0, ZData::NamingConventionID::Enum(0), mask).isEmpty());
    EXPECT_TRUE(bundle.GetQualifiedCustomNameForInput(0, "x", mask).isEmpty());
    EXPECT_TRUE(bundle.GetQualifiedUnitNameForInput(0, mask).isEmpty());
    // The last two entries take no index; they ask about the bundle as a whole, which has no input
    // that could be collecting or replaying.
    const bool answers[] = {bundle.IsInputARunTrackedMeasurement(0), bundle.InputIsSingleValueType(0),
                            bundle.InputIsMeasurementType(0),        bundle.IsInputConnectedToDateTime(0),
                            bundle.IsActivelyCollectingData(),       bundle.IsActivelyReplayingData()};
    for (bool answer : answers)
        EXPECT_FALSE(answer);
    // The accessors return different pointer types, and storing them as const void* lets one loop
    // check them all for null.
    const void* pointers[] = {bundle.GetSensorMeasurementAccess(0),
                              bundle.GetCalculationMeasurementAccess(0),
                              bundle.GetUserEnteredDataMeasurementAccess(0),
                              bundle.GetSingleValueAccess(0),
                              bundle.GetDataMeasurementAccess(0),
                              bundle.GetDataSourceAccess(0),
                              bundle.GetInputDataInfo(0)};
    for (const void* pointer : pointers)
        EXPECT_EQ(pointer, nullptr);
    // None of the calls above may create the input it was asked about.
    EXPECT_EQ(bundle.GetNumberOfInputs(), 0u);
}

TEST_F(BundleAccessTest, AUnitChangeIsReportedOnceAndAdaptersBlockOffsets)
{
    QDomDocument units;
    // The scales give the factor between the two units: 1 m equals 100 cm, so a stored 1.5 has to
    // read as 150 once centimetres are chosen.
    units.setContent(
        QStringLiteral("<Catalog><Units><UnitGroup ID=\"5\"><Unit ID=\"0\" Tag=\"m\" Scale=\"1\"/>"
                       "<Unit ID=\"1\" Tag=\"cm\" Scale=\"100\"/></UnitGroup></Units></Catalog>"));
    ZUnitManager::Initialize(units.documentElement());
    // The unit manager is shared state, so it is reset even when an ASSERT leaves the test early.
    // Declared before the bundle, this guard is destroyed after it, and the units stay available
    // while the bundle is torn down.
    struct ResetUnits
    {
        ~ResetUnits() { ZUnitManager::Reset(); }
    } resetUnits;
    ZDataInput* column = AddColumn({1.5, 2.0});
    UnitCountingBundle bundle;
    ConnectInMetres(bundle, column, *measurements.back());
    ASSERT_EQ(bundle.GetCurrentUnitForInput(0), ZData::UnitType::Meters);
    // Connecting and inserting the converter may already have reported changes; clearing the count
    // limits it to the two calls below.
    bundle.unitChanges = 0;

    EXPECT_EQ(bundle.SetUnitForInput(0, ZData::UnitType::Centimeters), DataError::NoError);
    // Setting the unit that is already in use succeeds but reports nothing, so the count stays at
    // 1.
    EXPECT_EQ(bundle.SetUnitForInput(0, ZData::UnitType::Centimeters), DataError::NoError);
    EXPECT_EQ(bundle.unitChanges, 1);
    EXPECT_EQ(bundle.GetCurrentUnitForInput(0), ZData::UnitType::Centimeters);
    ZDataValue read;
    ASSERT_EQ(bundle.GetDataFromInput(0, 0, read), DataError::NoError);
    EXPECT_DOUBLE_EQ(read.GetValue(), 150.0);

    EXPECT_EQ(bundle.GetCurrentOffsetValueForInput(0), 0.0);
    // A unit converter alone does not block offsets: the bundle passes on the answer of the
    // column's own data info.
    EXPECT_EQ(bundle.CanOffsetInputData(0), column->GetDataInfo()->CanOffsetDependentValues());
    EXPECT_EQ(bundle.GetSmoothingValueForInput(0), 0);
    auto* smoothing = new ZSmoothAdapter(5);
    bundle.GetInput(0)->AddUpstreamAdapter(smoothing);
    EXPECT_FALSE(bundle.CanOffsetInputData(0));
    // Compared with the adapter's own span rather than the 5 passed in, so the test holds however
    // the adapter stores that number.
    EXPECT_EQ(bundle.GetSmoothingValueForInput(0), int(smoothing->GetSpan()));
}

// An input that exists but has no data is a different case from a bad index: offset calls answer
// NoDataConnection instead of InputIndexInvalid.
TEST_F(BundleAccessTest, OffsetsNeedADataConnectionAndDateTimeReadsItsOffsetAdapter)
{
    ZDataInput* column = AddColumn({1.0});
    ZDataBundle bundle(nullptr, nullptr);
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 0u);
    EXPECT_EQ(bundle.OffsetInputData(0, 2.0), DataError::NoDataConnection);
    EXPECT_EQ(bundle.OffsetInputDataByDelta(0, 2.0), DataError::NoDataConnection);
    EXPECT_FALSE(bundle.CanOffsetInputData(0));
    // An unconnected input still counts as a measurement type, whereas a bad index answers false.
    EXPECT_TRUE(bundle.InputIsMeasurementType(0));

    bundle.GetInput(0)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(), false);
    // Without a date-time offset adapter the conversion is 0; after the adapter is added, its 42
    // comes back unchanged.
    EXPECT_EQ(bundle.GetDateTimeToRelativeTimeConversion(0), 0.0);
    bundle.GetInput(0)->AddUpstreamAdapter(new ZAdapterOffset(ZData::DataAdapterType::DateTimeOffset, 42.0));
    EXPECT_EQ(bundle.GetDateTimeToRelativeTimeConversion(0), 42.0);
}

TEST_F(BundleAccessTest, DisabledStatisticsStayOffForLaterInputs)
{
    ZDataInput* column = AddColumn({1.0, 3.0});
    ZDataBundle bundle(nullptr, nullptr);
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 0u);
    bundle.GetInput(0)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(), false);
    // The double negative switches statistics on. The check after it makes sure they exist, so
    // that the later null can only come from disabling them.
    bundle.GetInput(0)->DoNotCalculateStats(false);
    ASSERT_NE(bundle.GetInput(0)->GetStats(), nullptr);

    bundle.DisableBundleStatistics();
    // The second call shows that disabling is not a toggle: repeating it leaves statistics off.
    bundle.DisableBundleStatistics();
    EXPECT_TRUE(bundle.AreStatisticsDisabled());
    EXPECT_EQ(bundle.GetInput(0)->GetStats(), nullptr);
    // The bundle remembers the setting and applies it to inputs added afterwards, not just to
    // those present when it was called.
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 1u);
    EXPECT_EQ(bundle.GetInput(1)->GetStats(), nullptr);
    QList<ZPhysicalQuantity> stats;
    bundle.GetImmediateStats(0, stats);
    EXPECT_TRUE(stats.isEmpty());
}

TEST_F(RepositoryBundleAccessTest, AManualSampleTargetFixesThePreviewValueFromItsOwnRow)
{
    ZDataInput* column = AddColumn({1.5, 2.0, 4.0});
    ZDataInput* other = AddColumn({7.0});
    ZDataBundle bundle(inputOwner.store, nullptr);
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 0u);
    ZDataInput* input = bundle.GetInput(0);
    input->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(), false);
    auto* preview = new ZPreviewDataFixedValueAdapter(2, 1, ZDataValue(0.0));
    input->AddUpstreamAdapter(preview);

    // Another column's target, or none, leaves the preview value alone.
    bundle.SetAdapterManualSampleTargetValue(ZData::ZDataAddress(other->GetDataToken(), 0));
    bundle.SetAdapterManualSampleTargetValue(ZData::ZDataAddress(ZDataToken(), 0));
    ZDataValue v;
    // Row 2 of the column holds 4.0, so reading 0.0 proves that the adapter's fixed value is still
    // the one returned there.
    ASSERT_EQ(input->GetDataAtIndex(2, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 0.0);

    // Row 2 lies past the kept rows: it is read from the column itself, and the kept count stays.
    bundle.SetAdapterManualSampleTargetValue(ZData::ZDataAddress(column->GetDataToken(), 2));
    EXPECT_EQ(preview->GetNumberOfKeptValues(), 2u);
    ASSERT_EQ(input->GetDataAtIndex(2, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 4.0);
    // The value now equals the column's own, yet it keeps the preview mark, so readers can still
    // tell it from a kept row.
    EXPECT_TRUE(v.GetAttributes() & ZDataValue::PreviewFlag);
}

namespace
{
// A measurement with a display range of its own, as a sensor has.
class DisplayRangeMeasurement : public TestMeasurement
{
public:
    using TestMeasurement::TestMeasurement;
    // The range 0 to 6 differs from both the typical range and the data range used in the test
    // below, so an answer taken from the wrong source would not match.
    ZData::DataError::Enum GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const override
    {
        minimum = ZDataValue(0.0);
        maximum = ZDataValue(6.0);
        return ZData::DataError::NoError;
    }
};

// A bundle kind and the input of it that reads the measured column.
struct BundleKind
{
    // Becomes part of the test name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    // A factory rather than a bundle, so that each test gets a fresh one. It must return a bundle
    // in which the input index below already exists.
    std::function<std::unique_ptr<ZDataBundle>()> make;
    unsigned int input;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of BundleKind. It
// makes failures print the name instead of raw bytes.
void PrintTo(const BundleKind& kind, std::ostream* os)
{
    *os << kind.name;
}

class BundleKindTest : public BundleAccessTest, public ::testing::WithParamInterface<BundleKind>
{
};

// The public interface of a kind, as readers see it.
ZData::IDataBundle& Public(ZDataBundle& bundle)
{
    // The reference points into the same object, so it is valid only while the bundle lives. Each
    // kind has to implement the interface for the cast to succeed.
    return *dynamic_cast<ZData::IDataBundle*>(&bundle);
}
} // namespace

TEST_P(BundleKindTest, AnInputAnswersItsTypicalDefaultAndDataRanges)
{
    // Three ranges are told apart: typical 2 to 8 set on the source, default 0 to 6 from the
    // measurement, and data 1 to 7 from the values 4, 1, 7.
    ZDataInput* column = AddFlaggedColumnOf(std::make_unique<DisplayRangeMeasurement>(inputOwner.store),
                                            {ZDataValue(4.0), ZDataValue(1.0), ZDataValue(7.0)});
    column->GetDataSource()->SetMinimumTypicalValue(2.0);
    column->GetDataSource()->SetMaximumTypicalValue(8.0);
    std::unique_ptr<ZDataBundle> concrete = GetParam().make();
    const unsigned int input = GetParam().input;
    concrete->GetInput(input)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(),
                                             false);
    ZData::IDataBundle& bundle = Public(*concrete);

    ZDataValue low;
    ZDataValue high;
    ASSERT_EQ(bundle.GetTypicalDataRangeForInput(input, low, high), DataError::NoError);
    EXPECT_EQ(low.GetValue(), 2.0);
    EXPECT_EQ(high.GetValue(), 8.0);
    ASSERT_EQ(bundle.GetDefaultDataRangeForInput(input, low, high), DataError::NoError);
    EXPECT_EQ(low.GetValue(), 0.0);
    EXPECT_EQ(high.GetValue(), 6.0);
    // The data range is asked for only after the statistics have been recalculated over the
    // connected column.
    bundle.RecalculateStats(input);
    // Starts as true so that the false expected below must have been written by the call.
    bool isEmpty = true;
    ASSERT_EQ(bundle.GetDataRangeForInput(input, low, high, isEmpty), DataError::NoError);
    EXPECT_FALSE(isEmpty);
    EXPECT_EQ(low.GetValue(), 1.0);
    EXPECT_EQ(high.GetValue(), 7.0);

    // A bad index empties both values.
    EXPECT_EQ(bundle.GetTypicalDataRangeForInput(5, low, high), DataError::InputIndexInvalid);
    EXPECT_TRUE(low.IsEmpty());
    EXPECT_TRUE(high.IsEmpty());
    // Fills both values again; otherwise the next check would pass on what the previous failed
    // call had emptied.
    ASSERT_EQ(bundle.GetDefaultDataRangeForInput(input, low, high), DataError::NoError);
    EXPECT_EQ(bundle.GetDataRangeForInput(5, low, high, isEmpty), DataError::InputIndexInvalid);
    EXPECT_TRUE(high.IsEmpty());
}

TEST_P(BundleKindTest, TheClosestValueIsFoundAndInformationOnlyIsKept)
{
    ZDataInput* column = AddColumn({4.0, 1.0, 7.0});
    std::unique_ptr<ZDataBundle> concrete = GetParam().make();
    const unsigned int input = GetParam().input;
    concrete->GetInput(input)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(),
                                             false);
    ZData::IDataBundle& bundle = Public(*concrete);

    ZDataValue value;
    ZStringValue text;
    unsigned int row = 0;
    bool more = true;
    // Row 0 equals the target 4.0 but is not the answer. With true the search goes up to 7.0 in
    // row 2, with false down to 1.0 in row 1.
    ASSERT_EQ(bundle.FindClosestDataValueInInput(input, ZDataValue(4.0), true, value, text, row, more),
              DataError::NoError);
    EXPECT_EQ(row, 2u);
    EXPECT_EQ(value.GetValue(), 7.0);
    ASSERT_EQ(bundle.FindClosestDataValueInInput(input, ZDataValue(4.0), false, value, text, row, more),
              DataError::NoError);
    EXPECT_EQ(row, 1u);

    // The flag must reach the inputs as well as the bundle, and clearing it must undo both.
    bundle.SetInformationOnly(true);
    EXPECT_TRUE(bundle.IsInformationOnly());
    EXPECT_TRUE(concrete->GetInput(input)->IsInfoOnly()) << "the input reads no data";
    bundle.SetInformationOnly(false);
    EXPECT_FALSE(bundle.IsInformationOnly());
    EXPECT_FALSE(concrete->GetInput(input)->IsInfoOnly());
}

// Runs each BundleKindTest once per kind. The XY kind uses input 1, so its second input is covered
// too, and the last argument names each run after its kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BundleKindTest,
    ::testing::Values(BundleKind{"OneInput", [] { return std::make_unique<ZDataBundle1D>(nullptr, nullptr); },
                                 0},
                      BundleKind{"XY", [] { return std::make_unique<ZDataBundle2D>(nullptr, nullptr); }, 1},
                      BundleKind{"NInputs",
                                 []
                                 {
                                     auto bundle = std::make_unique<ZDataBundlenD>(nullptr, nullptr);
                                     // This kind needs its input added by hand, which then gets
                                     // index 0; the other two are used with the inputs they have
                                     // from construction.
                                     bundle->AddDataInput(ZDataToken());
                                     return bundle;
                                 },
                                 0}),
    [](const ::testing::TestParamInfo<BundleKind>& info) { return info.param.name; });
