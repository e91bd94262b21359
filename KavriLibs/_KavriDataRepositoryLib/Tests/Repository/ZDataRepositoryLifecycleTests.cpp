/*
 * Exercises how the data store starts, resets and stops, and what happens then to its sources,
 * event subscribers, overflow reports and bundles. The fixture starts the store before a test and
 * keeps a bare pointer to it, so a test that stops and restarts the store must fetch that pointer
 * again. Overflow reports and the deletion of a released bundle arrive through the event loop, so
 * those tests first check that nothing has happened yet, then pump events until it has. The
 * closing test leaves the store out and uses data sets whose caches fail on purpose, with an owner
 * that counts the reports.
 */
#include "DataSetTestSupport.h"
#include "DataSourceTestSupport.h"
#include "EventPump.h"
#include "IDataTimer.h"
#include "StartedRepository.h"
#include "StorageTestFolder.h"
#include "VorlanManagerTestDouble.h"
#include "ZDataBundle.h"
#include "ZDataIdentifiers.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZDataTimer.h"
#include "ZIndexMeasurement.h"
#include "ZTimeMeasurement.h"
#include "ZWavelengthMeasurement.h"

#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;
using ZData::DataError;

namespace
{
// Counts the store's error reports and their codes.
class ErrorLog : public ZEventHandlerHost
{
public:
    explicit ErrorLog(ZData::IRepository& r)
    {
        r.RepositoryError.AddDelegate(MakeDelegate(this, &ErrorLog::OnError));
    }
    void OnError(ZData::IRepository&, ZData::RepositoryErrorEventArgs& args) { codes << args.GetErrorCode(); }

    // Codes are kept in order of arrival, so the list shows both how many reports came and which
    // they were.
    QList<int> codes;
};

// Subscribes one handler to each of the store's nine events.
class AllEventsSubscriber : public ZEventHandlerHost
{
public:
    // Started and stopped share one handler because both pass DataCollectionEventArgs; the other
    // events have their own argument types. The handlers stay empty since the test reads only the
    // delegate counts.
    explicit AllEventsSubscriber(ZData::IRepository& r)
    {
        r.DataSourceAdded.AddDelegate(MakeDelegate(this, &AllEventsSubscriber::OnSource));
        r.DataSourceDeleted.AddDelegate(MakeDelegate(this, &AllEventsSubscriber::OnDeleted));
        r.DataSourceUndeleted.AddDelegate(MakeDelegate(this, &AllEventsSubscriber::OnUndeleted));
        r.DataCollectionStarted.AddDelegate(MakeDelegate(this, &AllEventsSubscriber::OnCollection));
        r.DataCollectionStopped.AddDelegate(MakeDelegate(this, &AllEventsSubscriber::OnCollection));
        r.ManualSamplingTargetsChanged.AddDelegate(MakeDelegate(this, &AllEventsSubscriber::OnTargets));
        r.RepositoryError.AddDelegate(MakeDelegate(this, &AllEventsSubscriber::OnError));
        r.DataSourceReplaced.AddDelegate(MakeDelegate(this, &AllEventsSubscriber::OnReplaced));
        r.DataSourceGenericTypeUnitChanged.AddDelegate(MakeDelegate(this, &AllEventsSubscriber::OnTypeUnit));
    }
    void OnSource(ZData::IRepository&, ZData::ZDataSourceEventArgs&) {}
    void OnDeleted(ZData::IRepository&, ZData::ZDataSourceDeletedEventArgs&) {}
    void OnUndeleted(ZData::IRepository&, ZData::ZDataSourceUndeletedEventArgs&) {}
    void OnCollection(ZData::IRepository&, ZData::DataCollectionEventArgs&) {}
    void OnTargets(ZData::IRepository&, const ZData::ManualSamplingTargetsChangedEventArgs&) {}
    void OnError(ZData::IRepository&, ZData::RepositoryErrorEventArgs&) {}
    void OnReplaced(ZData::IRepository&, ZData::ZDataSourceReplacedEventArgs&) {}
    void OnTypeUnit(ZData::IRepository&, ZData::ZDataSourceGenericTypeUnitChangedArgs&) {}
};

// Reports its own destruction through a flag outside the object, because a deleted bundle can no
// longer be asked.
class TrackedBundle : public ZDataBundle
{
public:
    // The destructor writes through this pointer, so the flag must outlive the bundle. The tests
    // keep flags as locals and therefore make sure the bundle is gone before they return.
    TrackedBundle(ZData::IDataStore* store, bool* destroyed)
        : ZDataBundle(store, nullptr), mDestroyed(destroyed)
    {
    }
    ~TrackedBundle() override { *mDestroyed = true; }

private:
    bool* mDestroyed;
};

class RepositoryLifecycleTest : public StorageTestFolder
{
protected:
    void SetUp() override
    {
        // The base sets up first and the store starts second; TearDown goes the other way round,
        // so the store runs only between the base's setup and cleanup.
        StorageTestFolder::SetUp();
        ZData::StartRepository();
        repo = StartedRepository();
    }
    void TearDown() override
    {
        ZData::StopRepository();
        StorageTestFolder::TearDown();
    }

    // Leaves the run going. The test ends it with a stop or a Reset, or leaves that to TearDown;
    // only the run number varies between calls.
    void StartRun(unsigned int run)
    {
        repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, run, QStringLiteral("R"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
    }

    // Not owned. It goes stale when the store is stopped, so a restart inside a test must be
    // followed by another StartedRepository call.
    ZDataRepository* repo = nullptr;
};

QList<ZData::DataSourceType::Enum> TypesOf(const QList<ZDataSource*>& sources)
{
    QList<ZData::DataSourceType::Enum> types;
    for (ZDataSource* s : sources)
        types << s->GetDataSourceType();
    return types;
}
} // namespace

TEST_F(RepositoryLifecycleTest, StartsWithTheFiveBuiltInSourcesInOrder)
{
    const QList<ZDataSource*>& sources = repo->GetDataSourceList();
    ASSERT_EQ(sources.size(), 5);
    // Two entries share the type TimeMeasurement, so the types alone cannot tell them apart. The
    // pointer comparisons and the IsDateTime checks below fix which one comes first.
    EXPECT_EQ(TypesOf(sources), (QList<ZData::DataSourceType::Enum>{ZData::DataSourceType::Wavelength,
                                                                    ZData::DataSourceType::Index,
                                                                    ZData::DataSourceType::TimeMeasurement,
                                                                    ZData::DataSourceType::TimeMeasurement,
                                                                    ZData::DataSourceType::DataTimer}));
    EXPECT_EQ(sources[0], static_cast<ZDataSource*>(repo->GetMasterWavelengthMeasurement()));
    EXPECT_EQ(sources[1], static_cast<ZDataSource*>(repo->GetMasterIndexMeasurement()));
    EXPECT_EQ(sources[2], static_cast<ZDataSource*>(repo->GetMasterTimeMeasurement()));
    EXPECT_EQ(sources[3], static_cast<ZDataSource*>(repo->GetMasterDateTimeMeasurement()));
    EXPECT_EQ(sources[4], static_cast<ZDataSource*>(repo->GetDataTimerMeasurement()));
    // These two identifiers are fixed constants, so they stay the same from one store to the next.
    EXPECT_EQ(sources[0]->GetDataSourceID(), ZData::MasterWavelengthMeasurementID);
    EXPECT_EQ(sources[1]->GetDataSourceID(), ZData::MasterIndexSourceID);
    EXPECT_FALSE(repo->GetMasterTimeMeasurement()->IsDateTime());
    EXPECT_TRUE(repo->GetMasterDateTimeMeasurement()->IsDateTime());
    for (ZDataSource* s : sources)
        EXPECT_EQ(s->GetMeasurementReferenceCount(), 1) << s->GetDataSourceType();
    EXPECT_TRUE(sources[0]->IsInternal());
    EXPECT_FALSE(sources[0]->IsVisible());
    EXPECT_TRUE(repo->GetMasterIndexMeasurement()->IsMaster());
    // The three others draw fresh identifiers.
    EXPECT_NE(sources[2]->GetDataSourceID(), sources[3]->GetDataSourceID());
    EXPECT_NE(sources[3]->GetDataSourceID(), sources[4]->GetDataSourceID());

    // One object serves as data source, timer and replay control. The casts turn it into the
    // interface each getter returns, so that like pointers are compared.
    EXPECT_EQ(repo->GetDataTimer(), static_cast<ZData::IDataTimer*>(repo->GetDataTimerMeasurement()));
    EXPECT_EQ(repo->GetDataReplayControl(),
              static_cast<ZData::IDataReplayControl*>(repo->GetDataTimerMeasurement()));
    EXPECT_EQ(repo->GetClockDefaultName(), QStringLiteral("!Clock"));
    EXPECT_EQ(repo->GetUnitFormatForDefaultUnits(), ZData::UnitFormat::NotSet);
}

TEST_F(RepositoryLifecycleTest, SecondStartChangesNothing)
{
    // A copy, not a reference: a reference to the store's own list would later be compared with
    // itself. The list holds pointers, so equality means the same objects are still there, not
    // merely equal ones.
    const QList<ZDataSource*> before = repo->GetDataSourceList();
    ZData::StartRepository();
    EXPECT_EQ(StartedRepository(), repo);
    EXPECT_EQ(repo->GetDataSourceList(), before);
}

TEST_F(RepositoryLifecycleTest, ResetRebuildsTheStoreAndDropsOnlyTheFirstFiveEventsSubscribers)
{
    auto* extra = new TestMeasurement(repo);
    repo->_AddDataSource(extra);
    // Taken by value before the Reset, so that it can be compared with the identifier of the
    // master time found afterwards.
    const ExperimentUID oldTime = repo->GetMasterTimeMeasurement()->GetDataSourceID();
    // The extra source, the running collection and the changed unit format each give Reset
    // something to undo, which the checks after it look for.
    StartRun(1);
    repo->SetUnitFormatForDefaultUnits(static_cast<ZData::UnitFormat::Enum>(1));
    AllEventsSubscriber subscriber(*repo);

    repo->Reset();

    EXPECT_FALSE(repo->IsCollectingData());
    EXPECT_FALSE(repo->IsBusy());
    EXPECT_EQ(repo->GetUnitFormatForDefaultUnits(), ZData::UnitFormat::NotSet);
    EXPECT_EQ(repo->GetDataSourceList().size(), 5);
    EXPECT_NE(repo->GetMasterTimeMeasurement()->GetDataSourceID(), oldTime);
    EXPECT_EQ(repo->GetRunParameterSetID(), ZData::NullUniqueGroupID);
    EXPECT_EQ(repo->GetCollectionKind(), ZDataRepository::NoCollection);

    // Whoever listens to these five events has to subscribe again after a Reset.
    EXPECT_EQ(repo->DataSourceAdded.GetDelegateCount(), 0);
    EXPECT_EQ(repo->DataSourceDeleted.GetDelegateCount(), 0);
    EXPECT_EQ(repo->DataSourceUndeleted.GetDelegateCount(), 0);
    EXPECT_EQ(repo->DataCollectionStarted.GetDelegateCount(), 0);
    EXPECT_EQ(repo->DataCollectionStopped.GetDelegateCount(), 0);
    // The remaining four keep their one subscriber across the Reset.
    EXPECT_EQ(repo->ManualSamplingTargetsChanged.GetDelegateCount(), 1);
    EXPECT_EQ(repo->RepositoryError.GetDelegateCount(), 1);
    EXPECT_EQ(repo->DataSourceReplaced.GetDelegateCount(), 1);
    EXPECT_EQ(repo->DataSourceGenericTypeUnitChanged.GetDelegateCount(), 1);
}

TEST_F(RepositoryLifecycleTest, StorageOverflowIsReportedOnceAfterTheEventLoopTurnsAndAgainNextCollection)
{
    ErrorLog errors(*repo);
    auto* measurement = new TestMeasurement(repo);
    repo->_AddDataSource(measurement);
    IDataSetContainer& container = *measurement;

    StartRun(1);
    // Both calls come before the event loop turns and merge into one report: the list is empty
    // right after them and holds one code once events have been pumped.
    container._NotifyStorageOverflow();
    container._NotifyStorageOverflow();
    EXPECT_TRUE(errors.codes.isEmpty()) << "never from inside the storage's append";
    EXPECT_TRUE(PumpUntil([&] { return !errors.codes.isEmpty(); }, 2000));
    EXPECT_EQ(errors.codes, QList<int>{ZData::RepositoryErrorEventArgs::DataStorageOverflow});
    // The report has already gone out, yet a further overflow in the same collection adds nothing.
    // An absence cannot be waited for, so the test pumps for a fixed time and checks that the
    // count is still 1.
    container._NotifyStorageOverflow();
    PumpFor(20);
    EXPECT_EQ(errors.codes.size(), 1);

    // Ending the run and starting another arms the report again, so the next overflow brings the
    // count from 1 to 2.
    repo->StopCollectingRunData();
    StartRun(2);
    container._NotifyStorageOverflow();
    EXPECT_TRUE(PumpUntil([&] { return errors.codes.size() == 2; }, 500));
}

TEST_F(RepositoryLifecycleTest, ReleasedBundleIsDeletedOnTheNextTickNotAtOnce)
{
    bool destroyed = false;
    auto* bundle = new TrackedBundle(repo, &destroyed);
    repo->AddLiveBundle(bundle);
    // Release marks the bundle but leaves it alive until the event loop runs, which is why
    // HasBeenReleased can still be read on the next lines.
    repo->ReleaseBundle(bundle);
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(bundle->HasBeenReleased());
    EXPECT_TRUE(PumpUntil([&] { return destroyed; }, 500));

    bool destroyedOnReset = false;
    auto* second = new TrackedBundle(repo, &destroyedOnReset);
    repo->AddLiveBundle(second);
    repo->ReleaseBundle(second);
    // Reset does not leave a released bundle waiting for the event loop: the flag is set when it
    // returns, with no pumping in between.
    repo->Reset();
    EXPECT_TRUE(destroyedOnReset);
}

TEST_F(RepositoryLifecycleTest, LiveBundlesAreMarkedTornDownBeforeTheSourcesGo)
{
    bool destroyed = false;
    auto* bundle = new TrackedBundle(repo, &destroyed);
    repo->AddLiveBundle(bundle);
    // The bundle has not been released, so its holder still has the pointer. Reset therefore only
    // marks it, and the later release goes through the same delayed deletion as usual.
    repo->Reset();
    EXPECT_TRUE(bundle->IsTornDown());
    EXPECT_FALSE(destroyed) << "a live bundle outlasts Reset until it is released";
    repo->ReleaseBundle(bundle);
    EXPECT_TRUE(PumpUntil([&] { return destroyed; }, 500));
}

TEST_F(RepositoryLifecycleTest, ShutdownLeavesAStoppedHardwareManagerAlone)
{
    auto hardware = std::make_unique<VorlanManagerTestDouble>();
    // The fixture started the store before the manager double existed. Restarting it now lets the
    // store subscribe to the double's events.
    ZData::StopRepository();
    ZData::StartRepository();
    repo = StartedRepository();
    // Without a live subscription the rest would prove nothing, as the store would have nothing to
    // detach from.
    EXPECT_GT(hardware->MeasurementAdded.GetDelegateCount(), 0);
    hardware.reset();
    // The manager and its events are gone; stopping must not touch them.
    ZData::StopRepository();
    // Starting again shows that the stop finished its work, and gives TearDown a running store to
    // stop.
    ZData::StartRepository();
    repo = StartedRepository();
    EXPECT_EQ(repo->GetDataSourceList().size(), 5);
}

// Failed storage writes and copies reach the owner, which hands them to the store.
class DataSetStorageFailureTest : public DataSetFixture
{
};

TEST_F(DataSetStorageFailureTest, FailedCopyAndDeleteAreReportedAsOverflow)
{
    // A null clone stands for a copy that failed.
    class UncopyableCache : public ZDataCache
    {
    public:
        UncopyableCache() : ZDataCache(false) { Initialize(0); }
        IDataStorage* Clone() override { return nullptr; }
    };
    // Returns an error without removing anything, as a failed file operation would.
    class UndeletableCache : public ZDataCache
    {
    public:
        UndeletableCache() : ZDataCache(false) { Initialize(0); }
        Result DeleteDataRange(ZDataIndex, ZDataIndex) override { return DataError::FileSystemError; }
    };

    // This set is given no owner, so the report counted below has to come from the copy's side.
    ZDataSet source(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::Run, false,
                    ZData::IndependentVariableType::Time, NewCache(), new UncopyableCache(), nullptr);
    Fill(source, {0.0, 1.0});
    auto copy = MakeTimeSet();
    copy->CopyDataSet(source, ExperimentUID::createUuid(), false, false, false);
    EXPECT_EQ(owner.overflowReports, 1);

    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::Run, false,
                 ZData::IndependentVariableType::Time, NewCache(), new UndeletableCache(), &owner);
    Fill(set, {0.0, 1.0, 2.0});
    ExperimentUID transaction;
    // The failure travels two ways: the caller gets the error code as the return value, and the
    // owner gets a report. The count runs on from the copy above, from 1 to 2.
    EXPECT_EQ(set.DeleteDataRangeAtIndex(transaction, 0, 1, false), unsigned(DataError::FileSystemError));
    EXPECT_EQ(owner.overflowReports, 2);
}
