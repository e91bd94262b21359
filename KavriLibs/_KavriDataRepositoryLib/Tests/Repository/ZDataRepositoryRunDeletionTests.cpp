/*
 * Exercises deleting, recovering and offsetting run data in a running repository, with fake
 * sensors supplying the samples. The fixture swaps the wall clock for a field, so a test can move
 * time by assignment, and records a run by starting, delivering and stopping in that order. The
 * tests then check that two views of a run agree: the data sets held by the measurement columns
 * and the run entry in the parameter manager. The positioning test also loads a small sensor
 * catalogue into the datasheet singleton, which teardown frees.
 */
#include "DatasheetManager.h"
#include "IDataMeasurement.h"
#include "RunningRepositoryFixture.h"
#include "ZClockTimerBase.h"
#include "ZDataParameterManager.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZDataTimer.h"
#include "ZSensorMeasurement.h"
#include "ZUserEnteredDataMeasurement.h"

#include <QDomDocument>
#include <gtest/gtest.h>

using namespace KavriTest;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
// Notes, for each removal or recovery a measurement announces, whether the other column's run-2 set
// was already handled at that moment.
class RunDeletionEventLog : public ZEventHandlerHost
{
public:
    void Watch(ZDataMeasurement& measurement, ZDataMeasurement& other)
    {
        // Set before the delegates are bound, because both handlers dereference it without a null
        // check.
        mOther = &other;
        auto* events = measurement.GetDataMeasurementInterface();
        events->DataSetRemoved.AddDelegate(MakeDelegate(this, &RunDeletionEventLog::OnRemoved));
        events->DataSetRecovered.AddDelegate(MakeDelegate(this, &RunDeletionEventLog::OnRecovered));
    }
    void OnRemoved(ZData::IDataMeasurement&, ZData::ZDataSetDeletedEventArgs&)
    {
        // The comparison is a bool, which arg() prints as 1 or 0: a removal announced after the
        // other column lost its run-2 set logs "removed, other done 1".
        log << QStringLiteral("removed, other done %1").arg(mOther->GetDataSet(RunGroup::Run, 2) == nullptr);
    }
    void OnRecovered(ZData::IDataMeasurement&, ZData::ZDataSetUndeletedEventArgs&)
    {
        // Recovery is finished when the set is back, so the test is the reverse of the one for
        // removal.
        log << QStringLiteral("recovered, other done %1")
                   .arg(mOther->GetDataSet(RunGroup::Run, 2) != nullptr);
    }

    QStringList log;

private:
    ZDataMeasurement* mOther = nullptr;
};

class RunDeletionTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        // The lambda reads the field on each call, so assigning `now` moves the clock without
        // installing it again.
        ZClockTimerBase::SetWallClock([this]() { return now; });
    }
    void TearDown() override
    {
        // The repository stops first, while the clock function and the fake sensors still exist.
        // The clock is reset next, because its lambda points into this fixture object.
        ZData::StopRepository();
        ZClockTimerBase::SetWallClock(nullptr);
        DatasheetManager::FreeInstance();
        RunningRepositoryFixture::TearDown();
    }

    // Samples go to `hardware` alone, so a test must bind it first, and `quiet` stays without
    // data.
    void Record(unsigned int run, std::vector<ZPointEx<double>> points)
    {
        repo->StartCollectingRunData(RunGroup::Run, run, QStringLiteral("Run"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        hardware.Deliver(points);
        repo->StopCollectingRunData();
    }

    long long now = 1000;
    // Outlive the store, which unbinds its sensor measurements when it stops.
    FakeSensor sensor;
    FakeMeasurement hardware;
    FakeSensor quietSensor;
    FakeMeasurement quiet;
};
} // namespace

TEST_F(RunDeletionTest, DeletedRunComesBackWholeAndEventsFollowAllColumns)
{
    // Pairs a sensor column with a user-entered one, which gets a set for the run although no
    // samples are delivered to it.
    ZSensorMeasurement* measurement = BindSensorMeasurement(hardware, sensor);
    const ZDataToken notesToken =
        repo->AddUserEnteredData(QStringLiteral("Notes"), ZData::DataType::Numbers, true);
    auto* notes = dynamic_cast<ZDataMeasurement*>(Source(notesToken));
    ASSERT_NE(notes, nullptr);
    Record(1, {{0.0, 1.0}});
    Record(2, {{0.0, 5.0}, {0.1, 6.0}});
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    // Fetched while the run exists: recovery below takes this ID, not the run number.
    const ExperimentUID run2 = parameters->GetUniqueRunGroupID(2);
    ASSERT_NE(measurement->GetDataSet(run2), nullptr);
    ASSERT_NE(notes->GetDataSet(run2), nullptr);
    RunDeletionEventLog events;
    // Attached after recording, so the log covers just the deletion and the recovery.
    events.Watch(*measurement, *notes);

    repo->DeleteDataRun(RunGroup::Run, 2, true, ZData::DeleteRunReason::RunDiscarded);
    EXPECT_FALSE(parameters->RunParameterSetExists(2u));
    EXPECT_EQ(measurement->GetDataSet(run2), nullptr);
    EXPECT_EQ(notes->GetDataSet(run2), nullptr);
    // Run 1 is the control: deleting its neighbour must leave it in place.
    EXPECT_NE(measurement->GetDataSet(RunGroup::Run, 1), nullptr);
    EXPECT_FALSE(repo->DoesRunDataSetExist(RunGroup::Run, 2));

    repo->RecoverDataRun(run2);
    EXPECT_TRUE(parameters->RunParameterSetExists(2u));
    ASSERT_NE(measurement->GetDataSet(run2), nullptr);
    // Run 2 was recorded with two points, so a size of 2 shows that the samples came back and not
    // merely an empty set.
    EXPECT_EQ(measurement->GetDataSet(run2)->GetDataSize(), 2u);
    EXPECT_NE(notes->GetDataSet(run2), nullptr);
    EXPECT_TRUE(repo->DoesRunDataExistInAnySet(RunGroup::Run, 2));
    // Both entries end in 1, so the sensor column speaks up only after the notes column is handled
    // too. Raising the event while still walking the columns could log 0 here.
    EXPECT_EQ(events.log, QStringList({"removed, other done 1", "recovered, other done 1"}));
}

TEST_F(RunDeletionTest, OnlyAnIdleDeletionRestartsTheDataTimer)
{
    BindSensorMeasurement(hardware, sensor);
    Record(1, {{0.0, 1.0}});
    Record(2, {{0.0, 1.0}});
    // Nothing is being collected, so the deletion moves the time base to the current clock
    // reading, 7000.
    now = 7000;
    repo->DeleteDataRun(RunGroup::Run, 1, true, ZData::DeleteRunReason::RunDiscarded);
    EXPECT_EQ(repo->GetDataTimerMeasurement()->GetTimeBase(), 7000.0);

    repo->StartCollectingRunData(RunGroup::Run, 3, QStringLiteral("Run"), ZData::RecordingMode::Continuous,
                                 0.0, false, ZData::MaxTimeValue);
    // Read once run 3 is collecting. The clock then moves on to 9000, yet deleting run 2 must
    // leave this base as it is until collection stops.
    const double base = repo->GetDataTimerMeasurement()->GetTimeBase();
    now = 9000;
    repo->DeleteDataRun(RunGroup::Run, 2, true, ZData::DeleteRunReason::RunDiscarded);
    EXPECT_EQ(repo->GetDataTimerMeasurement()->GetTimeBase(), base);
    repo->StopCollectingRunData();
}

TEST_F(RunDeletionTest, RunSetsAreNotGroupSetsAndOffsetsNeedALiveMeasurementsSet)
{
    ZSensorMeasurement* measurement = BindSensorMeasurement(hardware, sensor);
    Record(1, {{0.0, 1.0}, {0.1, 2.0}});
    const ExperimentUID run1 = ZDataParameterManager::Instance()->GetUniqueRunGroupID(1);
    // The set is named by its valid ID and still survives, since this call does not remove run
    // sets. The offset cases below rely on it.
    repo->DeleteDataSets(RunGroup::Run, run1, false);
    ASSERT_NE(measurement->GetDataSet(run1), nullptr);

    // A registered source that is no measurement, which tells that case apart from an ID nobody
    // knows.
    const ExperimentUID constant =
        repo->AddExperimentalConstant(QStringLiteral("g"), ZDataValue(9.8), true).GetDataSourceID();
    const ExperimentUID column = measurement->GetDataSourceID();
    const ExperimentUID unknown{QUuid::createUuid()};
    struct OffsetCase
    {
        const char* name;
        ExperimentUID source;
        ExperimentUID set;
    };
    // Each row spoils one ID and keeps the other valid, so a rejection has a single cause.
    const OffsetCase cases[] = {{"unknown source", unknown, run1},
                                {"not a measurement", constant, run1},
                                {"unknown set", column, unknown}};
    for (const OffsetCase& c : cases)
    {
        EXPECT_EQ(repo->OffsetIndependentData(c.source, c.set, 1.0), ZData::DataError::InvalidValue)
            << c.name;
        EXPECT_EQ(repo->OffsetDependentData(c.source, c.set, 1.0), ZData::DataError::InvalidValue) << c.name;
    }
    // The first sample was 1.0, so one shift by 10.0 gives 11.0. Had a rejected call above still
    // applied its 1.0 to this set, the result would be larger.
    ASSERT_EQ(repo->OffsetDependentData(column, run1, 10.0), ZData::DataError::NoError);
    ZDataValue first;
    ASSERT_EQ(measurement->GetDataSet(run1)->_GetDataAtIndex(0, first, false), 0u);
    EXPECT_DOUBLE_EQ(first.GetValue(), 11.0);
}

// Two columns of one positioning sensor: only the second holds data.
TEST_F(RunDeletionTest, GPSDataIsFoundInALaterColumnOfTheSameSensor)
{
    QDomDocument catalogue;
    // Lists sensor ID 7 in the group and leaves out 8, which is what the last check depends on.
    ASSERT_TRUE(catalogue.setContent(QStringLiteral(
        "<Catalogue><SensorGroups><Group ID=\"24\" SensorIDs=\"7\"/></SensorGroups></Catalogue>")));
    DatasheetManager::instance()->SetDocument(catalogue);
    quietSensor.sensorID = 7;
    sensor.sensorID = 7;
    // A separate identity keeps the two columns apart although their sensors share ID 7.
    quiet.euid = ExperimentUID(QUuid::createUuid());
    // The empty column is bound first, so a search that gave up at the first matching sensor would
    // miss the data in the second.
    BindSensorMeasurement(quiet, quietSensor);
    BindSensorMeasurement(hardware, sensor);
    // Matching sensors alone are not enough; there must be data as well.
    EXPECT_FALSE(repo->HasGPSData());

    Record(1, {{0.0, 51.5}});
    EXPECT_TRUE(repo->HasGPSData());

    // The sample is still there, but ID 8 is not in the catalogue, so the answer must follow the
    // sensors' present IDs and not an earlier result.
    sensor.sensorID = 8;
    quietSensor.sensorID = 8;
    EXPECT_FALSE(repo->HasGPSData());
}
