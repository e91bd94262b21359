/*
 * Checks how the repository registers data sources: adding and refusing them, finding them by
 * kind, removing them for undo or for good, recovering, replacing and counting them, and deciding
 * when a channel name or symbol suffix is shown. Test sources are created on the heap and handed
 * to the store, so a raw pointer kept by a test is usable only until the store frees the source.
 * Proof of freeing comes from flags in the test body that the destructors set. Events and calls
 * are collected as lines of text in the order they arrive, and a test compares the whole list at
 * once.
 */
#include "DataSourceTestSupport.h"
#include "RunningRepositoryFixture.h"
#include "ZDataConstants.h"
#include "ZDataRepository.h"
#include "ZDataTimer.h"
#include "ZExperimentalConstant.h"
#include "ZSensorMeasurement.h"
#include "ZTimeMeasurement.h"

#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;

namespace
{
const auto RemovedDependant = ZRelatedDataSourceType::RemovedDependant;
const auto RecoveredDependant = ZRelatedDataSourceType::RecoveredDependant;

// A source that reports its destruction.
class TrackedSource : public TestDataSource
{
public:
    // The type is left to the test because the store decides by it: a calculation may be removed,
    // a clock timer may not, and an undefined type is refused on adding. Without a flag the source
    // behaves the same but its end goes unnoticed.
    TrackedSource(ZData::IDataStore* store, ZData::DataSourceType::Enum type, const QString& name,
                  bool* destroyed = nullptr)
        : TestDataSource(store, type), mDestroyed(destroyed)
    {
        SetLongName(name);
    }
    // The flags are locals of the test body, which ends before the fixture is torn down. A source
    // that was given a flag therefore has to be freed within its test.
    ~TrackedSource() override
    {
        if (mDestroyed != nullptr)
            *mDestroyed = true;
    }

private:
    bool* mDestroyed;
};

// A data measurement that reports its destruction.
class RegistryTrackedMeasurement : public TestMeasurement
{
public:
    // The caller chooses the identifier, so that a test can make it clash with a source that is
    // already live.
    RegistryTrackedMeasurement(ZData::IDataStore* store, const ExperimentUID& id, bool& destroyed)
        : TestMeasurement(store, id), mDestroyed(destroyed)
    {
    }
    ~RegistryTrackedMeasurement() override { mDestroyed = true; }

private:
    bool& mDestroyed;
};

// A removable data measurement that records the stop calls the store makes on it.
class StopSpyMeasurement : public TestMeasurement
{
public:
    using TestMeasurement::TestMeasurement;
    // The time is reduced to "max" or "other", which keeps the expected text free of the numeric
    // limit. The base class still gets the call, so the measurement really stops.
    void StopCollectingData(double stopTime) override
    {
        calls
            << QStringLiteral("StopCollectingData %1").arg(stopTime == ZData::MaxTimeValue ? "max" : "other");
        TestMeasurement::StopCollectingData(stopTime);
    }
    // The remote and replay stops are recorded but not passed on. They are here so that an
    // unexpected call shows up as an extra entry in the list.
    void StopCollectinRemoteData() override { calls << "StopCollectinRemoteData"; }
    void StopDataReplay() override { calls << "StopDataReplay"; }

    QStringList calls;
};

// Records the store's registry events and a source's own deletion events, in order.
class RegistryEventLog : public RepositorySourceLog
{
public:
    // Replacement is the only store event added here. The "Added", "Deleted" and "Undeleted" lines
    // that the tests expect come from the base class, which is attached to the same store.
    explicit RegistryEventLog(ZData::IRepository& r) : RepositorySourceLog(r)
    {
        r.DataSourceReplaced.AddDelegate(MakeDelegate(this, &RegistryEventLog::OnReplaced));
    }
    // These events belong to the source and not to the store, so each source has to be followed
    // separately, before the removal whose events are wanted.
    void Follow(ZData::IDataSource& s)
    {
        s.SourceDeleted.AddDelegate(MakeDelegate(this, &RegistryEventLog::OnSourceDeleted));
        s.SourceUndeleted.AddDelegate(MakeDelegate(this, &RegistryEventLog::OnSourceUndeleted));
    }

    void OnReplaced(ZData::IRepository&, ZData::ZDataSourceReplacedEventArgs& a)
    {
        log << QStringLiteral("Replaced %1").arg(a.GetFlag());
    }
    void OnSourceDeleted(ZData::IDataSource& s, ZData::ZDataSourceDeletedEventArgs& a)
    {
        // The flag prints as 1 for a removal that can be undone and as 0 for a final one, giving
        // for example "SourceDeleted Calc 1".
        log << QStringLiteral("SourceDeleted %1 %2").arg(s.GetLongName()).arg(a.IsRecoverable());
    }
    void OnSourceUndeleted(ZData::IDataSource& s, ZData::ZDataSourceUndeletedEventArgs&)
    {
        log << "SourceUndeleted " + s.GetLongName();
    }
};

class RegistryTest : public RunningRepositoryFixture
{
protected:
    // A source added to the store, which owns it from then on.
    TrackedSource* Add(ZData::DataSourceType::Enum type, const QString& name, bool* destroyed = nullptr)
    {
        // The returned pointer only observes. A source that the store refuses is freed at once, so
        // this helper is for types the store accepts and for identifiers not yet in use.
        auto* source = new TrackedSource(repo, type, name, destroyed);
        repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(source));
        return source;
    }

    // A hardware measurement on a sensor of its own, announced to the store.
    FakeMeasurement* Plug(const QString& name, const QString& channel,
                          ZData::GenericMeasurementType::Enum type,
                          const QString& symbol = QStringLiteral("F"))
    {
        // Symbol and channel are set before the measurement is announced, so that the store finds
        // them complete. Measurements made without a symbol argument all share "F".
        FakeMeasurement* m = NewMeasurement(name, type);
        m->symbol = symbol;
        m->channelID = channel;
        PlugIn(m);
        return m;
    }

    // The column as users of the store's interface see it.
    ZData::IDataSource* Column(FakeMeasurement* hardware) { return repo->GetDataSource(hardware->GetEUID()); }
};
} // namespace

TEST_F(RegistryTest, UndoableRemovalKeepsTheSourceUntilRecoveredOrRemovedForGood)
{
    // The log is attached before the source is added, otherwise the first expected line, "Added
    // Calc", would be missing.
    RegistryEventLog events(*repo);
    bool destroyed = false;
    TrackedSource* calc = Add(ZData::DataSourceType::Calculation, "Calc", &destroyed);
    const ExperimentUID id = calc->GetDataSourceID();
    events.Follow(*calc);
    ASSERT_EQ(repo->GetDataSource(id), calc);

    // An undoable removal moves the same object from the live sources to the deleted ones: the
    // normal lookup gives null while the deleted lookup gives the old pointer.
    EXPECT_TRUE(repo->RemoveDataSource(id, true));
    EXPECT_EQ(repo->GetDataSource(id), nullptr);
    EXPECT_EQ(repo->GetDeletedDataSource(id), calc);
    EXPECT_FALSE(destroyed);

    EXPECT_TRUE(repo->RecoverDataSource(id));
    EXPECT_EQ(repo->GetDataSource(id), calc);
    EXPECT_EQ(repo->GetDeletedDataSource(id), nullptr);
    // A second recovery finds nothing among the deleted sources and reports false, leaving the
    // live source alone.
    EXPECT_FALSE(repo->RecoverDataSource(id));

    EXPECT_TRUE(repo->RemoveDataSource(id, true));
    // Final removal also works on a source that is already among the deleted ones. It frees the
    // object, so from here on only the saved identifier may be used and not the pointer.
    EXPECT_TRUE(repo->RemoveDataSource(id, false));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(repo->GetDeletedDataSource(id), nullptr);
    EXPECT_FALSE(repo->RecoverDataSource(id));
    EXPECT_FALSE(repo->RemoveDataSource(id, false));

    // For each undoable removal and for the recovery the store's event comes before the source's
    // own. The final removal adds only "Deleted Calc 0", because the source had already announced
    // its deletion.
    EXPECT_EQ(events.log, QStringList({"Added Calc", "Deleted Calc 1", "SourceDeleted Calc 1",
                                       "Undeleted Calc", "SourceUndeleted Calc", "Deleted Calc 1",
                                       "SourceDeleted Calc 1", "Deleted Calc 0"}));
}

TEST_F(RegistryTest, OnlySourcesTheUserMadeMayBeRemoved)
{
    FakeMeasurement* hardware = Plug("Force", "CH1", ForceType);
    // The two constants differ, apart from their identifiers, only in the last constructor
    // argument, so the different answers to removal depend on that flag and not on the kind of
    // source.
    auto* systemConstant = new ZExperimentalConstant(repo, ExperimentUID(QUuid::createUuid()), false);
    repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(systemConstant));
    auto* userConstant = new ZExperimentalConstant(repo, ExperimentUID(QUuid::createUuid()), true);
    repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(userConstant));
    TrackedSource* clock = Add(ZData::DataSourceType::ClockTimer, "Clock");

    const struct
    {
        const char* what;
        ExperimentUID id;
    } refused[] = {
        {"sensor measurement", hardware->GetEUID()},
        {"master time", repo->GetMasterTimeMeasurement()->GetDataSourceID()},
        {"data timer", repo->GetDataTimerMeasurement()->GetDataSourceID()},
        {"system constant", systemConstant->GetDataSourceID()},
        {"clock timer", clock->GetDataSourceID()},
    };
    // Both forms of removal must be refused, and the source must still be found afterwards. The
    // text in each row names the failing case.
    for (const auto& c : refused)
    {
        EXPECT_FALSE(repo->RemoveDataSource(c.id, true)) << c.what;
        EXPECT_FALSE(repo->RemoveDataSource(c.id, false)) << c.what;
        EXPECT_NE(repo->GetDataSource(c.id), nullptr) << c.what;
    }
    EXPECT_TRUE(repo->RemoveDataSource(userConstant->GetDataSourceID(), true));
    EXPECT_FALSE(repo->RemoveDataSource(ExperimentUID(QUuid::createUuid()), false));
}

TEST_F(RegistryTest, DependantsAreRemovedAndRecoveredWithTheirSource)
{
    TrackedSource* calc = Add(ZData::DataSourceType::Calculation, "Calc");
    TrackedSource* dependant = Add(ZData::DataSourceType::ModelRange, "Dependant");
    // Removal and recovery are linked separately. The first relationship carries the removal over
    // to the dependant, the second is for the way back; the pair further down has only the first,
    // as nothing is recovered there.
    calc->AddDataSourceRelationship(ZDataRelationshipType::RemovedTogether, RemovedDependant,
                                    dependant->GetDataSourceID());
    calc->AddDataSourceRelationship(ZDataRelationshipType::RemovedTogether, RecoveredDependant,
                                    dependant->GetDataSourceID());

    ASSERT_TRUE(repo->RemoveDataSource(calc->GetDataSourceID(), true));
    // The dependant shares the manner of the removal: it waits among the deleted sources and is
    // not freed.
    EXPECT_EQ(repo->GetDeletedDataSource(dependant->GetDataSourceID()), dependant);

    ASSERT_TRUE(repo->RecoverDataSource(calc->GetDataSourceID()));
    EXPECT_EQ(repo->GetDataSource(dependant->GetDataSourceID()), dependant);

    bool dependantDestroyed = false;
    TrackedSource* other = Add(ZData::DataSourceType::Calculation, "Other");
    TrackedSource* second = Add(ZData::DataSourceType::Calculation, "Second", &dependantDestroyed);
    other->AddDataSourceRelationship(ZDataRelationshipType::RemovedTogether, RemovedDependant,
                                     second->GetDataSourceID());
    // A final removal is passed on as final, so the dependant is destroyed together with its
    // source.
    ASSERT_TRUE(repo->RemoveDataSource(other->GetDataSourceID(), false));
    EXPECT_TRUE(dependantDestroyed);
}

TEST_F(RegistryTest, AddingIgnoresNullForeignKindsAndASecondLiveSourceWithOneID)
{
    RegistryEventLog events(*repo);
    // A running store already holds sources of its own, such as the master time and the data
    // timer. Sizes are therefore compared with this starting count.
    const int builtIn = repo->GetDataSourceList().size();
    TrackedSource* first = Add(ZData::DataSourceType::Calculation, "First");

    bool twinDestroyed = false;
    auto twin =
        std::make_unique<TrackedSource>(repo, ZData::DataSourceType::Calculation, "Twin", &twinDestroyed);
    // A new source has its own identifier, so the clash with the live source has to be made by
    // hand.
    twin->SetDataSourceID(first->GetDataSourceID());
    // The raw pointer form leaves a refused source with the caller. The twin is still held by its
    // smart pointer and can be offered again below.
    EXPECT_FALSE(repo->_AddDataSource(twin.get()));
    EXPECT_FALSE(twinDestroyed);
    // Handed over, a refused source is freed rather than lost.
    EXPECT_FALSE(repo->AddDataSource(std::move(twin)));
    EXPECT_TRUE(twinDestroyed);
    bool foreignDestroyed = false;
    EXPECT_FALSE(repo->AddDataSource(std::make_unique<TrackedSource>(repo, ZData::DataSourceType::Undefined,
                                                                     "Foreign", &foreignDestroyed)));
    EXPECT_TRUE(foreignDestroyed);
    EXPECT_FALSE(repo->AddDataSource(nullptr));

    EXPECT_EQ(repo->GetDataSourceList().size(), builtIn + 1);
    EXPECT_EQ(repo->GetDataSource(first->GetDataSourceID()), first);
    // None of the refusals may raise an event, so the log holds just the one successful addition.
    EXPECT_EQ(events.log, QStringList({"Added First"}));
    EXPECT_EQ(repo->AddNewDataMeasurement("Nothing", nullptr), ZDataToken());

    // A measurement handed over for good is deleted when refused, and the live one stays.
    bool refusedDestroyed = false;
    const ZDataToken token = repo->AddNewDataMeasurement(
        "Copy",
        std::make_unique<RegistryTrackedMeasurement>(repo, first->GetDataSourceID(), refusedDestroyed));
    EXPECT_TRUE(refusedDestroyed);
    // The token carries the identifier shared with the live source, so it does not tell the caller
    // that the new measurement was refused.
    EXPECT_EQ(token.GetDataSourceID(), first->GetDataSourceID());
    EXPECT_EQ(repo->GetDataSource(first->GetDataSourceID()), first);
    EXPECT_EQ(repo->GetDataSourceList().size(), builtIn + 1);
}

TEST_F(RegistryTest, LookupsAnswerOnlyTheirKind)
{
    FakeMeasurement* hardware = Plug("Force", "CH1", ForceType);
    TrackedSource* calc = Add(ZData::DataSourceType::Calculation, "Calc");
    const ExperimentUID sensorID = hardware->GetEUID();

    // One sensor measurement answers three lookups, from the specific kind to the general one,
    // while lookups for unrelated kinds give null.
    EXPECT_NE(repo->GetSensorMeasurement(sensorID), nullptr);
    EXPECT_NE(repo->GetDataMeasurement(sensorID), nullptr);
    EXPECT_NE(repo->GetActualDataMeasurement(sensorID), nullptr);
    EXPECT_EQ(repo->GetVideoDataSource(sensorID), nullptr);
    EXPECT_EQ(repo->GetSingleValueDataSource(sensorID), nullptr);
    // The identifier is known here but belongs to a calculation. A lookup of the wrong kind must
    // give null instead of a pointer of the wrong type.
    EXPECT_EQ(repo->GetSensorMeasurement(calc->GetDataSourceID()), nullptr);
    EXPECT_EQ(repo->GetVideoAnalysisMeasurement(calc->GetDataSourceID()), nullptr);
    // Going through the interface pointer must lead to the same object as the direct lookup by
    // identifier.
    EXPECT_EQ(repo->GetActualDataSource(Column(hardware)), repo->GetActualDataMeasurement(sensorID));
    EXPECT_EQ(repo->GetActualSingleValueSource(calc), nullptr);
    EXPECT_EQ(repo->GetActualDataSource(nullptr), nullptr);
}

TEST_F(RegistryTest, ReplacingCopiesThePresentationAndLinksBothSources)
{
    RegistryEventLog events(*repo);
    TrackedSource* oldSource = Add(ZData::DataSourceType::Calculation, "Speed");
    oldSource->SetShortName("Spd");
    oldSource->SetSymbolName("v");
    oldSource->SetShowUnits(false);
    TrackedSource* newSource = Add(ZData::DataSourceType::Calculation, "New");
    // Adding the two sources has already written lines, which are dropped so that the log shows
    // only what replacing does.
    events.log.clear();

    // An unknown replacement changes nothing: no name is copied and no event is raised.
    repo->ReplaceDataSource(oldSource->GetDataSourceID(), ExperimentUID(QUuid::createUuid()), true);
    EXPECT_EQ(newSource->GetLongName(), "New");
    EXPECT_TRUE(events.log.isEmpty());

    repo->ReplaceDataSource(oldSource->GetDataSourceID(), newSource->GetDataSourceID(), true);
    // The new source gives up its own long name "New" for "Speed", and takes over short name,
    // symbol and unit display as well.
    EXPECT_EQ(newSource->GetLongName(), "Speed");
    EXPECT_EQ(newSource->GetShortName(), "Spd");
    EXPECT_EQ(newSource->GetSymbolName(), "v");
    EXPECT_FALSE(newSource->GetShowUnits());
    // The link is kept on both sides, so either source leads to the other.
    EXPECT_EQ(newSource->GetReplacedDataSourceID(), oldSource->GetDataSourceID());
    EXPECT_EQ(oldSource->GetReplacedByDataSourceID(), newSource->GetDataSourceID());
    EXPECT_EQ(events.log, QStringList({"Replaced 1"}));
}

TEST_F(RegistryTest, CountsOnlyLiveVisibleSourcesOfTheType)
{
    // Of the four sources added here only "Shown" counts. The others fail on one condition each:
    // hidden, deleted, or of another type.
    Add(ZData::DataSourceType::Calculation, "Shown");
    Add(ZData::DataSourceType::Calculation, "Hidden")->SetVisible(false);
    repo->RemoveDataSource(Add(ZData::DataSourceType::Calculation, "Deleted")->GetDataSourceID(), true);
    Add(ZData::DataSourceType::ModelRange, "Other kind");

    EXPECT_EQ(repo->GetNumDataSources(ZData::DataSourceType::Calculation), 1);
}

TEST_F(RegistryTest, RemovingAMeasurementDuringARunStopsItsCollection)
{
    auto* spy = new StopSpyMeasurement(repo);
    repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(spy));
    repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, "Run 1",
                                 ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
    ASSERT_TRUE(repo->IsCollectingData());
    // Whatever the start of the run may have recorded is dropped, leaving the calls caused by the
    // removal.
    spy->calls.clear();

    // The removal is undoable on purpose: the spy stays alive among the deleted sources, so its
    // list can still be read on the next line.
    ASSERT_TRUE(repo->RemoveDataSource(spy->GetDataSourceID(), true));
    EXPECT_EQ(spy->calls, QStringList({"StopCollectingData max"}));
    // Removing one measurement does not end the run, which needs its own stop.
    repo->StopCollectingRunData();
}

// --- Channel names ---

TEST_F(RegistryTest, AlikeMeasurementsOnDifferentChannelsShowTheirChannels)
{
    FakeMeasurement* left = Plug("Force", "CH1", ForceType);
    FakeMeasurement* right = Plug("Force", "CH2", ForceType);
    FakeMeasurement* position = Plug("Position", "CH3", PositionType);
    // The two "Force" measurements sit on CH1 and CH2, so the name alone does not tell them apart.
    // "Position" has its name to itself and shows no channel.
    EXPECT_TRUE(Column(left)->GetShowDataSourceNameQualifier());
    EXPECT_TRUE(Column(right)->GetShowDataSourceNameQualifier());
    EXPECT_FALSE(Column(position)->GetShowDataSourceNameQualifier());

    mHardware->RaiseMeasurementRemoved(right, false);
    EXPECT_FALSE(Column(left)->GetShowDataSourceNameQualifier());

    // A namesake of another kind makes the channel worth showing again.
    Add(ZData::DataSourceType::Calculation, "Force");
    // The display is read after a channel name event and not straight after the addition, so the
    // test makes no claim that adding alone refreshes it.
    mHardware->RaiseSensorChannelIDNameChanged(mSensors.front().get());
    EXPECT_TRUE(Column(left)->GetShowDataSourceNameQualifier());
}

TEST_F(RegistryTest, DeletingOrRecoveringANamesakeUpdatesTheChannelDisplay)
{
    FakeMeasurement* force = Plug("Force", "CH1", ForceType);
    TrackedSource* calc = Add(ZData::DataSourceType::Calculation, "Force");
    mHardware->RaiseSensorChannelIDNameChanged(mSensors.front().get());
    ASSERT_TRUE(Column(force)->GetShowDataSourceNameQualifier());

    // No channel event is raised in this part: removal and recovery must refresh the display by
    // themselves.
    repo->RemoveDataSource(calc->GetDataSourceID(), true);
    EXPECT_FALSE(Column(force)->GetShowDataSourceNameQualifier());
    repo->RecoverDataSource(calc->GetDataSourceID());
    EXPECT_TRUE(Column(force)->GetShowDataSourceNameQualifier());

    // With two sensor namesakes left the channel stays shown.
    FakeMeasurement* second = Plug("Force", "CH1", PositionType);
    repo->RemoveDataSource(calc->GetDataSourceID(), true);
    EXPECT_TRUE(Column(force)->GetShowDataSourceNameQualifier());
    EXPECT_TRUE(Column(second)->GetShowDataSourceNameQualifier());
}

TEST_F(RegistryTest, SymbolsShareAChannelSuffixOnlyWhenTheyCollide)
{
    FakeMeasurement* a = Plug("Force A", "CH1", ForceType, "F");
    FakeMeasurement* b = Plug("Force B", "CH2", PositionType, "F");
    FakeMeasurement* c = Plug("Position", "CH3", PositionType, "x");
    FakeMeasurement* d = Plug("Force D", "CH1", ForceType, "F");

    // Reads the flag from the store's measurement, looked up anew by identifier on each call, and
    // not from the fake hardware.
    auto shows = [&](FakeMeasurement* m)
    { return repo->GetActualDataMeasurement(m->GetEUID())->GetShowSymbolQualifierName(); };
    EXPECT_TRUE(shows(a));
    EXPECT_TRUE(shows(b));
    EXPECT_FALSE(shows(c));
    EXPECT_TRUE(shows(d));

    mHardware->RaiseMeasurementRemoved(b, false);
    // Two measurements with the symbol "F" remain, but both are on CH1. A channel suffix would not
    // tell them apart, so it disappears, whereas with CH2 present it was shown on all three.
    EXPECT_FALSE(shows(a));
    EXPECT_FALSE(shows(d));
}
