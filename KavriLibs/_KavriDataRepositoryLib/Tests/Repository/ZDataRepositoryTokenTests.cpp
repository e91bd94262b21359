/*
 * Checks how a running repository builds, compares and resolves data tokens, and how it tracks
 * bundles and proxy measurements from creation to release. The token tests plug fake measurements,
 * record one-sample runs and derive tokens from the resulting sets; comparison rules sit in a
 * table, so a new rule is one more row. Bundles are followed through two stages: a release takes
 * the bundle out of the lookup at once, while its deletion event arrives later and needs the event
 * loop to be pumped. A separate test covers the sensor catalogue.
 */
#include "EventPump.h"
#include "GpsCatalogueTestSupport.h"
#include "IBundleDetail.h"
#include "IDataBundle.h"
#include "IIndependentMeasurement.h"
#include "RunningRepositoryFixture.h"
#include "ZDataBundle.h"
#include "ZDataBundle1D.h"
#include "ZDataConstants.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataSet.h"
#include "ZSensorMeasurement.h"

#include <gtest/gtest.h>

using namespace KavriTest;
using Criteria = ZData::MatchCriteria;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
class RepositoryTokenTest : public RunningRepositoryFixture
{
protected:
    // Records one sample of run `run` on each plugged measurement.
    void RecordRun(unsigned int run, const QString& name)
    {
        repo->StartCollectingRunData(RunGroup::Run, run, name, ZData::RecordingMode::Continuous, 0.0, false,
                                     ZData::MaxTimeValue);
        // Both pointers are dereferenced, so a test must plug `first` and `second` before it
        // records.
        for (FakeMeasurement* m : {first, second})
            m->Deliver({{0.0, 1.0}});
        repo->StopCollectingRunData();
    }
    // Finds the column's set by run number, then asks the repository for a token with that set's
    // ID. Neither the cast nor the set is checked, so the run must already be recorded on this
    // measurement.
    ZDataToken RunToken(FakeMeasurement* m, unsigned int run) const
    {
        const auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(m));
        return repo->GetDataToken(m->GetEUID(), measurement->GetDataSet(RunGroup::Run, run)->GetDataSetID());
    }
    // Each call asks for a new proxy and hands back just its token, so two calls of one type give
    // two sources to compare. A refused type becomes an empty token.
    ZDataToken ProxyToken(ZData::IndependentMeasurementType::Enum type)
    {
        ZData::IIndependentMeasurement* proxy = repo->AddProxyIndependentMeasurement(type, nullptr);
        return proxy == nullptr ? ZDataToken() : proxy->GetDataToken();
    }

    // Null until a test plugs them; tests that record no runs leave them so.
    FakeMeasurement* first = nullptr;
    FakeMeasurement* second = nullptr;
};

TEST_F(RepositoryTokenTest, CompareTokens)
{
    first = Plug(QStringLiteral("Position"), PositionType);
    second = Plug(QStringLiteral("Force"), ForceType);
    RecordRun(1, QStringLiteral("Walk"));
    RecordRun(2, QStringLiteral("Run"));
    const ZDataToken empty;
    const ZDataToken sensor = RunToken(first, 1);
    const ZDataToken time = ProxyToken(ZData::IndependentMeasurementType::Time);
    const ZDataToken otherTime = ProxyToken(ZData::IndependentMeasurementType::Time);
    const ZDataToken dateTime = ProxyToken(ZData::IndependentMeasurementType::DateTime);
    ZDataToken runless = sensor;
    // Keeps the source but names a random set that has no run parameters, so it fails to match by
    // run even against itself.
    runless.SetDataSetID(ExperimentUID(QUuid::createUuid()));
    ZDataToken inches = sensor;
    // Differs from `sensor` in the unit alone, which isolates the unit criterion.
    inches.SetUnitType(ZData::UnitType::Seconds);

    // Emptiness outranks the criteria: two empty tokens match under the mask 1 + 2 + 16 + 32 + 64
    // = 115 as well as under 0, while one empty token fails even under 0. The other rows mostly
    // test one bit. Runs 1 and 2 of one sensor, for example, agree in generic type but not in run
    // number, whereas two sensors recorded in run 1 share both the run number and the data set.
    const struct
    {
        const char* name;
        ZDataToken a;
        ZDataToken b;
        // Plain unsigned because some rows combine bits; the loop casts it back to the enum for
        // the call.
        unsigned int criteria;
        bool match;
    } cases[] = {
        {"two empty tokens, no criteria", empty, empty, 0, true},
        {"two empty tokens, every criterion", empty, empty, 1 | 2 | 16 | 32 | 64, true},
        {"one empty token", sensor, empty, 0, false},
        {"the other empty token", empty, sensor, 16, false},
        {"sensor against the wild card", sensor, repo->GetWildCardDataToken(), Criteria::MatchSource, true},
        {"wild card against a sensor", repo->GetWildCardDataToken(), sensor, Criteria::MatchSource, true},
        {"two sensors", sensor, RunToken(second, 1), Criteria::MatchSource, false},
        {"time proxies of two bundles", time, otherTime, Criteria::MatchSource, true},
        {"time proxy and the master time", time, repo->GetTimeDataToken(), Criteria::MatchSource, true},
        {"time and date-time", time, dateTime, Criteria::MatchSource, false},
        {"time and a sensor", time, sensor, Criteria::MatchSource, false},
        {"other generic type", sensor, RunToken(second, 1), Criteria::MatchGenericType, false},
        {"same generic type, other run", sensor, RunToken(first, 2), Criteria::MatchGenericType, true},
        {"same run number, other source", sensor, RunToken(second, 1), Criteria::MatchRun, true},
        {"other run number", sensor, RunToken(first, 2), Criteria::MatchRun, false},
        {"set without run parameters", runless, runless, Criteria::MatchRun, false},
        {"same data set", sensor, RunToken(second, 1), Criteria::MatchDataSet, true},
        {"data set decides over run", sensor, RunToken(first, 2), Criteria::MatchDataSet | Criteria::MatchRun,
         false},
        {"other unit", sensor, inches, Criteria::MatchUnit, false},
        {"unit ignored without its bit", sensor, inches, Criteria::MatchSource | Criteria::MatchDataSet,
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repo->CompareTokens(c.a, c.b, static_cast<Criteria::Enum>(c.criteria)), c.match) << c.name;
}

TEST_F(RepositoryTokenTest, TokensOfSourcesSetsAndNames)
{
    first = Plug(QStringLiteral("Position"), PositionType);
    second = Plug(QStringLiteral("Force"), ForceType);
    RecordRun(1, QStringLiteral("Walk"));
    // Taken from the run parameters and not from a column, yet the lookups below accept it as the
    // set ID of `first`.
    const ExperimentUID runSet = ZDataParameterManager::Instance()->GetUniqueRunGroupID(1);
    const ExperimentUID unknownSet(QUuid::createUuid());

    // The current-source placeholder stays in the token unresolved, but the set is still checked:
    // an unknown one is replaced by NullSetID.
    const ZDataToken current = repo->GetDataToken(ZData::UseCurrentSourceID, runSet);
    EXPECT_EQ(current.GetDataSourceID(), ZData::UseCurrentSourceID);
    EXPECT_EQ(current.GetDataSetID(), runSet);
    EXPECT_EQ(repo->GetDataToken(ZData::UseCurrentSourceID, unknownSet).GetDataSetID(), ZData::NullSetID);

    const ZDataToken notes =
        repo->AddUserEnteredData(QStringLiteral("Notes"), ZData::DataType::Numbers, true);
    // The exception among the sources tried here: the placeholder above and the sensor column
    // below both swap an unknown set for NullSetID.
    EXPECT_EQ(repo->GetDataToken(notes.GetDataSourceID(), unknownSet).GetDataSetID(), unknownSet)
        << "a user-entered column's token names the asked set even without it";

    const ZDataToken run = repo->GetDataToken(first->GetEUID(), runSet, ZData::UnitType::Seconds);
    EXPECT_EQ(run.GetDataSetID(), runSet);
    EXPECT_EQ(run.GetUnitType(), ZData::UnitType::Seconds);
    EXPECT_EQ(repo->GetDataToken(first->GetEUID(), unknownSet).GetDataSetID(), ZData::NullSetID);
    // An unknown source costs the whole token, even though the set ID passed along is valid.
    EXPECT_EQ(repo->GetDataToken(ExperimentUID(QUuid::createUuid()), runSet), ZDataToken());
    EXPECT_NE(repo->GetDataFromToken(run), nullptr);
    // A token whose set fell back to NullSetID leads to no data, so callers must expect null.
    EXPECT_EQ(repo->GetDataFromToken(repo->GetDataToken(first->GetEUID(), unknownSet)), nullptr);

    // The starting values differ from the expected Run and 1, so a call that wrote nothing would
    // be noticed.
    RunGroup::Enum group = RunGroup::Undefined;
    unsigned int number = 0;
    repo->GetDataGroupAndNumber(run, group, number);
    EXPECT_EQ(group, RunGroup::Run);
    EXPECT_EQ(number, 1u);
    // An empty token still writes both outputs: Run and 1 left by the previous call become NoGroup
    // and 0xFFFFFFFF, so stale values cannot pass for a result.
    repo->GetDataGroupAndNumber(ZDataToken(), group, number);
    EXPECT_EQ(group, RunGroup::NoGroup);
    EXPECT_EQ(number, 0xFFFFFFFFu);
    EXPECT_EQ(repo->GetDataSetIDFromDataGroupID(first->GetEUID(), RunGroup::Run, 1), runSet);
    // Run 2 was not recorded, so there is no set to name.
    EXPECT_EQ(repo->GetDataSetIDFromDataGroupID(first->GetEUID(), RunGroup::Run, 2), ZData::NullSetID);

    QString name;
    EXPECT_TRUE(repo->GetDataSetName(name, run));
    EXPECT_EQ(name, QStringLiteral("Walk"));
    // `name` still holds "Walk" at this point; a failed lookup must clear it as well as return
    // false.
    EXPECT_FALSE(repo->GetDataSetName(name, repo->GetDataToken(first->GetEUID(), unknownSet)));
    EXPECT_TRUE(name.isEmpty());
}

// Observes a bundle's deletion through its detail interface.
class RepositoryBundleDeletionWatch : public ZEventHandlerHost
{
public:
    explicit RepositoryBundleDeletionWatch(IBundleDetail& detail)
    {
        detail.BundleDeleted.AddDelegate(MakeDelegate(this, &RepositoryBundleDeletionWatch::OnDeleted));
    }
    void OnDeleted(IBundleDetail&) { ++deletions; }
    // A counter and not a flag, so that a second deletion event would show up.
    int deletions = 0;
};

TEST_F(RepositoryTokenTest, FactoriesMakeEachKindAndAReleasedBundleGoesOnce)
{
    using Factory = ZData::IDataBundle* (ZDataRepository::*)(ZData::IDataBundleOwner*);
    // Pointers to member functions let one loop drive the six factories, which share the signature
    // given by the alias.
    const struct
    {
        Factory make;
        ZData::BundleType::Enum type;
    } kinds[] = {
        {&ZDataRepository::CreateDataBundle1D, ZData::BundleType::OneD},
        {&ZDataRepository::CreateDataBundle2D, ZData::BundleType::TwoD},
        {&ZDataRepository::CreateDataBundlenD, ZData::BundleType::nD},
        {&ZDataRepository::CreateDataBundleFFT, ZData::BundleType::FFT},
        {&ZDataRepository::CreateDataBundleHistogram, ZData::BundleType::Histogram},
        {&ZDataRepository::CreateDataBundleCurveFit, ZData::BundleType::CurveFit},
    };
    for (const auto& kind : kinds)
    {
        const int before = repo->GetLiveBundleCount();
        ZData::IDataBundle* bundle = (repo->*kind.make)(nullptr);
        // A derived kind makes its source bundle through the same factories.
        EXPECT_GT(repo->GetLiveBundleCount(), before);
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->GetBundleType(), kind.type);
        // The two interfaces must lead to each other and report the same ID, since the repository
        // is given one and looks up the other.
        IBundleDetail* detail = repo->GetIBundleDetailInterface(bundle);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->GetDataBundle(), bundle);
        EXPECT_EQ(detail->GetBundleID(), bundle->GetBundleID());
    }
    // The six bundles from the loop have not been released, so at least six are live. The exact
    // number depends on the source bundles that derived kinds bring along, hence a lower bound.
    const int live = repo->GetLiveBundleCount();
    EXPECT_GE(live, 6);

    ZData::IDataBundle* bundle = repo->CreateDataBundle2D(nullptr);
    // Must be attached before the release, because afterwards the lookup for this bundle returns
    // null.
    RepositoryBundleDeletionWatch watch(*repo->GetIBundleDetailInterface(bundle));
    repo->ReleaseBundleInterface(bundle);
    // The repeated release must do nothing: the count returns to `live`, not to one below it, and
    // one deletion event follows.
    repo->ReleaseBundleInterface(bundle);
    EXPECT_EQ(repo->GetLiveBundleCount(), live);
    EXPECT_EQ(repo->GetIBundleDetailInterface(bundle), nullptr);
    EXPECT_EQ(watch.deletions, 0) << "deleted on the next tick";
    // The deletion waits for the event loop, so the count stays at 0 until events are pumped.
    EXPECT_TRUE(PumpUntil([&] { return watch.deletions == 1; }, 500));
    // The object has been deleted by now, so the pointer is no more than a value that matches no
    // live bundle. Neither this release nor the one with null may change the count or raise
    // another event.
    repo->ReleaseBundleInterface(bundle);
    repo->ReleaseBundleInterface(nullptr);
    PumpFor(10);
    EXPECT_EQ(watch.deletions, 1);
    EXPECT_EQ(repo->GetLiveBundleCount(), live);
}

namespace
{
// Counts how often the store asks it for the interface its owner holds.
class RepositoryCountingBundle : public ZDataBundle1D
{
public:
    explicit RepositoryCountingBundle(ZData::IDataStore* store) : ZDataBundle1D(store, nullptr) {}
    // Counts the call and then defers to the base class, so the bundle behaves as before and just
    // reveals that it was asked.
    ZData::IDataBundle* GetDataBundle() override
    {
        ++asked;
        return ZDataBundle1D::GetDataBundle();
    }
    int asked = 0;
};
} // namespace

// A calculation holds a bundle per run and lets each go by the interface it holds: finding one among
// thousands asks none of the others.
TEST_F(RepositoryTokenTest, ABundleIsFoundByItsInterfaceWithoutAskingTheOthers)
{
    // Among the others wherever their identifiers sort them.
    std::vector<RepositoryCountingBundle*> counting;
    for (int i = 0; i < 4; ++i)
    {
        // The test does not delete these itself: they join the live bundles here and leave through
        // ReleaseBundleInterface at the end.
        counting.push_back(new RepositoryCountingBundle(repo));
        repo->AddLiveBundle(counting.back());
    }
    // Adds up the counters afresh on each call, so two readings can be compared.
    const auto asked = [&]
    {
        int sum = 0;
        for (const RepositoryCountingBundle* bundle : counting)
            sum += bundle->asked;
        return sum;
    };
    // Joining may itself ask a bundle for its interface, so the reading taken here, not zero, is
    // the baseline.
    const int askedToJoin = asked();
    std::vector<ZData::IDataBundle*> others;
    for (int i = 0; i < 200; ++i)
        others.push_back(repo->CreateDataBundle1D(nullptr));
    for (ZData::IDataBundle* bundle : others)
        EXPECT_EQ(repo->GetIBundleDetailInterface(bundle)->GetBundleID(), bundle->GetBundleID());
    for (ZData::IDataBundle* bundle : others)
        repo->ReleaseBundleInterface(bundle);
    // In between came 200 creations, 200 lookups and 200 releases. A search that asked the live
    // bundles one by one would have reached some of the four counting ones and raised the sum.
    EXPECT_EQ(asked(), askedToJoin);
    // Shows that the counting bundles were registered all along, since otherwise the unchanged sum
    // would prove nothing.
    for (RepositoryCountingBundle* bundle : counting)
    {
        EXPECT_EQ(repo->GetIBundleDetailInterface(bundle), bundle);
        repo->ReleaseBundleInterface(bundle);
        EXPECT_EQ(repo->GetIBundleDetailInterface(bundle), nullptr);
    }
}

TEST_F(RepositoryTokenTest, ProxyIndependentMeasurementsJoinAndLeaveTheSources)
{
    // Later counts are relative to this one, whatever sources the fixture already has.
    const int before = SourceCount();
    // Neither value is a kind that can be made, so the call returns null and must leave no
    // half-made source behind.
    for (int type : {0, 5})
    {
        EXPECT_EQ(repo->AddProxyIndependentMeasurement(
                      static_cast<ZData::IndependentMeasurementType::Enum>(type), nullptr),
                  nullptr);
    }
    EXPECT_EQ(SourceCount(), before);

    const struct
    {
        ZData::IndependentMeasurementType::Enum type;
        bool hidden;
    } kinds[] = {
        {ZData::IndependentMeasurementType::Time, false},
        {ZData::IndependentMeasurementType::DateTime, false},
        {ZData::IndependentMeasurementType::Index, true},
        {ZData::IndependentMeasurementType::Wavelength, true},
    };
    for (const auto& kind : kinds)
    {
        ZData::IIndependentMeasurement* proxy = repo->AddProxyIndependentMeasurement(kind.type, nullptr);
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->GetIndependentMeasurementType(), kind.type);
        EXPECT_FALSE(proxy->IsMaster());
        // Visibility is asserted for the hidden kinds alone; the time and date-time rows make no
        // claim about it.
        if (kind.hidden)
        {
            EXPECT_FALSE(Source(proxy->GetDataToken())->IsVisible()) << kind.type;
        }
        EXPECT_EQ(SourceCount(), before + 1);
        repo->ReleaseIndependentMeasurementType(proxy);
        EXPECT_EQ(SourceCount(), before);
        // A second release of the same proxy must find nothing to remove, leaving the count at
        // `before` and not one lower.
        repo->ReleaseIndependentMeasurementType(proxy);
        EXPECT_EQ(SourceCount(), before);
    }
}
// The authored catalogue that the satellite-positioning tests stand on.
TEST(GpsCatalogueTest, ListsItsSensorsInTheSatellitePositioningGroup)
{
    // The list mixes a single ID with a range: "7,9-11" stands for 7, 9, 10 and 11.
    GpsCatalogue catalogue(QStringLiteral("7,9-11"));
    DatasheetManager* catalogueManager = DatasheetManager::instance();
    for (int id : {7, 9, 11})
        EXPECT_TRUE(catalogueManager->IsSensorInGroup(id, GpsSensorGroup)) << id;
    // 8 lies in the gap between the entries and 12 just past the range, so reading the list as 7
    // to 11 or overrunning its end would fail here.
    for (int id : {8, 12})
        EXPECT_FALSE(catalogueManager->IsSensorInGroup(id, GpsSensorGroup)) << id;
}
} // namespace
