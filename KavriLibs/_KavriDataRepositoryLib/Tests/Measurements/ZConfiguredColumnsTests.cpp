/*
 * Checks snapshot, configurable and video analysis columns: how their data sets are created,
 * named, numbered and grouped, when their name events are raised, and what survives Save and Open.
 * Snapshot and video columns are mostly built on the stack against the fixture's repository, while
 * the fixture holds one configurable column at a time. Sets that belong to a run can be made only
 * after that run was created in the repository. A refused creation shows as an ID that is still
 * null, so the tests pass in null IDs and look at them afterwards.
 */
#include "DomUtils.h"
#include "DataSourceTestSupport.h"
#include "QStringHelper.h"
#include "RunningRepositoryFixture.h"
#include "VideoTestDoubles.h"
#include "ZConfigurableMeasurement.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataSet.h"
#include "ZSnapshotMeasurement.h"
#include "ZVideoAnalysisMeasurement.h"

#include <QDomDocument>
#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
const auto HistogramType = ZData::MeasurementSnapshotType::Histogram;
const auto FFTType = ZData::MeasurementSnapshotType::FFT;

class ConfiguredColumnsTest : public RunningRepositoryFixture
{
protected:
    void TearDown() override
    {
        // The column was built with the repository pointer, so it is destroyed before the base
        // fixture tears down.
        mConfigurable.reset();
        RunningRepositoryFixture::TearDown();
    }

    // Random IDs keep the columns and sets of a test from colliding, and serve as IDs that nothing
    // else knows.
    ExperimentUID NewID() const { return ExperimentUID(QUuid::createUuid()); }

    // Only the group, the single-set limit and run tracking vary; the rest is a plain numeric
    // column indexed by row. Each call destroys the column before it, so an earlier pointer must
    // not be used again.
    ZConfigurableMeasurement* NewConfigurable(ZData::DataParameter::DataGroup::Enum group, bool single,
                                              bool tracksRuns = false)
    {
        mConfigurable = std::make_unique<ZConfigurableMeasurement>(
            repo, NewID(), ZData::GenericMeasurementType::None, group, ZData::BufferStorageType::Numbers,
            ZData::DataType::Numbers, ZData::IndependentVariableType::RowIndex,
            ZData::IndependentVariableType::RowIndex, single, tracksRuns, ZData::RunTrackingMode::Default,
            true);
        return mConfigurable.get();
    }

    std::unique_ptr<ZConfigurableMeasurement> mConfigurable;
};

// Qualifier events of a column.
class QualifierEventCount : public ZEventHandlerHost
{
public:
    // Counts only what is raised after it is attached, so the tests create it once the column has
    // its starting names. Being declared after the column, it is also destroyed before it.
    explicit QualifierEventCount(ZData::IDataSource& s)
    {
        s.QualifierNameChanged.AddDelegate(MakeDelegate(this, &QualifierEventCount::On));
        s.NameChanged.AddDelegate(MakeDelegate(this, &QualifierEventCount::OnName));
    }
    void On(ZData::IDataSource&) { ++qualifier; }
    // Keeps the new names in order, so a test can see what was announced as well as whether
    // anything was.
    void OnName(ZData::IDataSource&, ZData::ZNameChangedEventArgs& a) { names << a.GetNewName(); }
    int qualifier = 0;
    QStringList names;
};

} // namespace

TEST_F(ConfiguredColumnsTest, SnapshotSetsLandInTheGroupOfTheirKind)
{
    struct Case
    {
        ZData::MeasurementSnapshotType::Enum type;
        ZData::DataParameter::DataGroup::Enum group;
    } cases[] = {{HistogramType, ZData::DataParameter::DataGroup::HistogramSnapshot},
                 {FFTType, ZData::DataParameter::DataGroup::FFTSnapshot},
                 {ZData::MeasurementSnapshotType::None, ZData::DataParameter::DataGroup::NoGroup}};
    // Histogram and FFT snapshots have groups of their own; a snapshot without a kind puts its
    // sets in NoGroup.
    for (const Case& c : cases)
    {
        ZSnapshotMeasurement snapshot(repo, NewID(), ZData::GenericMeasurementType::None,
                                      ZData::NullDataSourceID, c.type);
        ExperimentUID drawn;
        // The null ID is replaced by the ID of the new set, through which the set is then found.
        snapshot.CreateDataSet("Snap", drawn, 4);
        ASSERT_FALSE(drawn.IsNull());
        ZDataSet* set = snapshot.GetDataSet(drawn);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->GetDataGroup(), c.group) << c.type;
        EXPECT_EQ(set->GetDataGroupNumber(), 4u);
        EXPECT_EQ(set->GetName(), "Snap");
        EXPECT_NE(snapshot.GetDataEdit(drawn), nullptr);
        // An ID the column does not know gives null, not some other set's editor.
        EXPECT_EQ(snapshot.GetDataEdit(NewID()), nullptr);

        ExperimentUID given = NewID();
        const ExperimentUID asGiven = given;
        // An ID that is already filled in is left as the caller gave it.
        snapshot.CreateDataSet("Other", given, 5);
        EXPECT_EQ(given, asGiven);
    }
}

TEST_F(ConfiguredColumnsTest, SnapshotAttributesRoundTripAndTheKindDecidesTheGroup)
{
    ZSnapshotMeasurement snapshot(repo, NewID(), ZData::GenericMeasurementType::None, NewID(), FFTType);
    const ExperimentUID natural = NewID();
    // Setting the source also makes the natural variable type OtherDataSource, as the reopened
    // column shows below.
    snapshot.SetNaturalIndependentDataSourceID(natural);
    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    snapshot.Save(e);
    const QStringList order = DomUtils::AttributeOrder(e);
    const QStringList six = {"UserBuffStorageType",
                             "MeasurementIndVarType",
                             "NaturalIndependentVarType",
                             "NaturalIndependentDataSourceID",
                             "BaseSourceID",
                             "MeasurementSnapshotType"};
    // Counting from the end checks the order of these six alone, whatever attributes are written
    // before them.
    EXPECT_EQ(order.mid(order.size() - 6), six);

    ZSnapshotMeasurement opened{repo};
    opened.Open(e);
    EXPECT_EQ(opened.GetMeasurementSnapshotType(), FFTType);
    EXPECT_EQ(opened.GetBaseSourceID(), snapshot.GetBaseSourceID());
    EXPECT_EQ(opened.GetIndependentVariableType(), ZData::IndependentVariableType::RowIndex);
    ExperimentUID source;
    EXPECT_EQ(opened.GetNaturalIndependentVariableType(source),
              ZData::IndependentVariableType::OtherDataSource);
    EXPECT_EQ(source, natural);
    EXPECT_EQ(opened.GetDataGroup(), ZData::DataParameter::DataGroup::FFTSnapshot);

    // Without the kind attribute a column opens as a histogram, and its group follows: the FFT
    // group of the saved column is not kept.
    e.removeAttribute("MeasurementSnapshotType");
    ZSnapshotMeasurement untyped{repo};
    untyped.Open(e);
    EXPECT_EQ(untyped.GetMeasurementSnapshotType(), HistogramType);
    EXPECT_EQ(untyped.GetDataGroup(), ZData::DataParameter::DataGroup::HistogramSnapshot);

    snapshot.SetNaturalIndependentDataType(ZData::IndependentVariableType::RowIndex);
    // The variable still holds the earlier source ID, so finding it null proves that the call
    // clears it for a row index.
    EXPECT_EQ(snapshot.GetNaturalIndependentVariableType(source), ZData::IndependentVariableType::RowIndex);
    EXPECT_TRUE(source.IsNull());
}

TEST_F(ConfiguredColumnsTest, ASnapshotFollowsOnlyTheShowFlagsOfItsBase)
{
    // The base is added through the repository because the snapshot is given only its ID and has
    // to find it there.
    auto* base = dynamic_cast<ZVideoAnalysisMeasurement*>(
        Source(repo->AddVideoAnalysisMeasurement(ZData::GenericMeasurementType::None, "Tracked", "Ball",
                                                 ZData::IndependentVariableType::Time, nullptr, nullptr)));
    ASSERT_NE(base, nullptr);
    ZSnapshotMeasurement snapshot(repo, NewID(), ZData::GenericMeasurementType::None, base->GetDataSourceID(),
                                  HistogramType);
    // The snapshot takes the qualifier and its show flag from the base when it is built.
    EXPECT_EQ(snapshot.GetDataSourceNameQualifier(), "Ball");
    EXPECT_TRUE(snapshot.GetShowDataSourceNameQualifier());
    QualifierEventCount events(snapshot);

    // The text alone changes while the base keeps showing it.
    base->SetDataSourceNameQualifier("Cart");
    // The text is not followed: the snapshot still says "Ball" after the base became "Cart", and
    // no event is raised.
    EXPECT_EQ(snapshot.GetDataSourceNameQualifier(), "Ball");
    EXPECT_EQ(events.qualifier, 0);
    // A new long name on the base must not be passed on as a name change of the snapshot either.
    base->SetLongName("Renamed");
    EXPECT_TRUE(events.names.isEmpty());
}

TEST_F(ConfiguredColumnsTest, ASingleSetConfigurableColumnAddsNothingTheSecondTime)
{
    ZConfigurableMeasurement* m = NewConfigurable(ZData::DataParameter::DataGroup::UserEntered, true);
    ExperimentUID first;
    m->CreateDataSet(first);
    ExperimentUID second;
    m->CreateDataSet(second, "Set %1", 2);
    // The single set already exists, so the second call adds nothing and leaves the ID null.
    EXPECT_TRUE(second.IsNull());
    ExperimentUID prediction;
    // Predictions fall under the same limit, so the count stays at one.
    m->CreatePredictionDataSet(prediction, "P", 1, ZData::IndependentVariableType::RowIndex);
    EXPECT_EQ(m->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 1u);
    EXPECT_FALSE(m->IsLiveDataSource());
}

TEST_F(ConfiguredColumnsTest, ConfigurableSetNamesTakeTheirNumber)
{
    ZConfigurableMeasurement* m = NewConfigurable(ZData::DataParameter::DataGroup::UserEntered, false);
    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {{"Set %1", "Set 7"}, {"Plain", "Plain"}, {"", ""}};
    // All three sets go into one column with the same number 7, so a group number need not be
    // unique. "Set %1" becomes "Set 7"; a name without a placeholder stays as it is, and an empty
    // one gets no default.
    for (const Case& c : cases)
    {
        ExperimentUID id;
        m->CreateDataSet(id, c.name, 7);
        ZDataSet* set = m->GetDataSet(id);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->GetName(), QString(c.expected));
        EXPECT_EQ(set->GetDataGroupNumber(), 7u);
        EXPECT_NE(m->GetDataEdit(id), nullptr);
    }
}

TEST_F(ConfiguredColumnsTest, ConfigurableRunSetsNeedAFreeRunGroupAndParameters)
{
    repo->CreateRun(ZData::DataParameter::DataGroup::Run, 1, "Run 1");
    // The parameter manager's ID for run 1 is what the new set has to carry in the end.
    const ExperimentUID runID = ZDataParameterManager::Instance()->GetUniqueRunGroupID(1);
    ExperimentUID id;

    // Run 1 exists, but a column in the user-entered group gets no run set.
    NewConfigurable(ZData::DataParameter::DataGroup::UserEntered, false)->CreateDataSet(id, 1);
    EXPECT_TRUE(id.IsNull());
    // The group is right this time, but a column that tracks runs itself refuses the call as well.
    NewConfigurable(ZData::DataParameter::DataGroup::Run, false, true)->CreateDataSet(id, 1);
    EXPECT_TRUE(id.IsNull());
    ZConfigurableMeasurement* m = NewConfigurable(ZData::DataParameter::DataGroup::Run, false);
    // Run 2 was never created, so there is nothing to attach a set to.
    m->CreateDataSet(id, 2);
    EXPECT_TRUE(id.IsNull());
    m->CreateDataSet(id, 1);
    // The set takes the ID of the run group, not a fresh one, which ties it to the run.
    EXPECT_EQ(id, runID);
    EXPECT_EQ(m->GetDataSet(id)->GetDataGroupNumber(), 1u);
}

TEST_F(ConfiguredColumnsTest, AReopenedConfigurableColumnStillStoresValues)
{
    ZConfigurableMeasurement* m = NewConfigurable(ZData::DataParameter::DataGroup::UserEntered, false);
    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    m->Save(e);
    ZConfigurableMeasurement opened{repo};
    opened.Open(e);
    // The column was built with Numbers storage, but this is not restored on opening. The append
    // below shows that such a column still takes numbers.
    EXPECT_EQ(opened.GetBufferStorageType(), ZData::BufferStorageType::Undefined);
    EXPECT_EQ(opened.GetDataGroup(), ZData::DataParameter::DataGroup::UserEntered);
    EXPECT_TRUE(opened.IsToBeSaved());

    ExperimentUID id;
    opened.CreateDataSet(id);
    ZData::IDataEdit* edit = opened.GetDataEdit(id);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->AppendDataValue(ZDataValue(0.0), ZDataValue(4.5)), ZData::DataError::NoError);
    ZDataValue value;
    // Of the two values appended, the second is the one stored in this column, so 4.5 is read back
    // at index 0.
    opened.GetData(id)->GetDataAtIndex(0, value);
    EXPECT_DOUBLE_EQ(value.GetValue(), 4.5);
}

TEST_F(ConfiguredColumnsTest, VideoAnalysisRunSetsTakeTheirIntervalAndRun)
{
    ZVideoAnalysisMeasurement m(repo, NewID(), ZData::GenericMeasurementType::None,
                                ZData::IndependentVariableType::Time);
    ExperimentUID id;
    // No run exists yet, so nothing is created. The same call succeeds below once run 1 is there,
    // which shows that the run is looked up at each call.
    m.CreateDataSet(id, 1, 0.04);
    EXPECT_TRUE(id.IsNull());

    repo->CreateRun(ZData::DataParameter::DataGroup::Run, 1, "Run 1");
    repo->CreateRun(ZData::DataParameter::DataGroup::Run, 2, "Run 2");
    m.CreateDataSet(id, 1, 0.04);
    ASSERT_FALSE(id.IsNull());
    // A positive interval such as 0.04 puts the start value on the interval; an interval of 0.0,
    // as for run 2, does not.
    EXPECT_TRUE(m.IsStartValueOnInterval(id));
    EXPECT_NE(m.GetFullReplayDataReadAccess(id), nullptr);
    ExperimentUID stored;
    m.CreateDataSet(stored, 2, 0.0);
    EXPECT_FALSE(m.IsStartValueOnInterval(stored));
    EXPECT_EQ(m.GetDataSet(stored)->GetDataGroupNumber(), 2u);
}

TEST_F(ConfiguredColumnsTest, VideoAnalysisNamesAlwaysCarryTheObject)
{
    ZVideoAnalysisMeasurement m(repo, NewID(), ZData::GenericMeasurementType::None,
                                ZData::IndependentVariableType::Time);
    m.SetLongName("Position");
    QualifierEventCount events(m);
    // The qualifier is already empty, so setting it to empty again is no change and raises no
    // event.
    m.SetDataSourceNameQualifier("");
    EXPECT_EQ(events.qualifier, 0);
    // The name goes through the object name builder even when the qualifier is empty, so the plain
    // long name is not what is expected.
    EXPECT_EQ(m.GetQualifiedLongName(), QStringHelper::BuildVideoAnalysisObjectName("Position", ""));
    m.SetDataSourceNameQualifier("Ball");
    m.SetDataSourceNameQualifier("Ball");
    // Two calls with the same text count as one change.
    EXPECT_EQ(events.qualifier, 1);
    EXPECT_EQ(
        m.GetQualifiedName(ZData::NamingConventionID::LongName, ZData::NamingQualifierMask::NameQualifier),
        QStringHelper::BuildVideoAnalysisObjectName("Position", "Ball"));
}

TEST_F(ConfiguredColumnsTest, AVideoAnalysisColumnOpensWithoutAnUnknownSensor)
{
    ZVideoAnalysisMeasurement m(repo, NewID(), ZData::GenericMeasurementType::None,
                                ZData::IndependentVariableType::Time);
    // This sensor is set on the column directly and never added to the repository, so its ID can
    // be saved but not found again.
    FakeVideoSensor sensor;
    m.SetVideoSensor(&sensor);
    m.SetDataSourceNameQualifier("Ball");
    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    m.Save(e);
    EXPECT_EQ(e.attribute("VideoAnalysisSensorEUID"), sensor.id.ToString());

    ZVideoAnalysisMeasurement opened{repo};
    opened.Open(e);
    // An ID that cannot be resolved leaves the sensor null and does not stop the opening: the
    // qualifier and the time base are still read.
    EXPECT_EQ(opened.GetVideoSensor(), nullptr);
    EXPECT_EQ(opened.GetDataSourceNameQualifier(), "Ball");
    EXPECT_EQ(opened.GetIndependentVariableType(), ZData::IndependentVariableType::Time);
}
