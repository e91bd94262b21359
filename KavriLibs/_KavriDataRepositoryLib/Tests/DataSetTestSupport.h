/*
 * Builds data sets for tests and reads them back as plain vectors, with no real measurement behind
 * them. DataSetFixture makes the sets and gives them its fake container as owner; Fill appends
 * values directly, while Deliver sends points through a stream provider's event as a live source
 * would. FakeReplayControl announces replay times, and ChangeRecorder keeps the change events a
 * set raises, so a test can check both the data and what was said about it.
 */
#pragma once
#include "IDataReplayControl.h"
#include "IDataSetContainer.h"
#include "IDataStreamProvider.h"
#include "StorageTestFolder.h"
#include "ZDataCache.h"
#include "ZDataSet.h"

#include <QVector>
#include <memory>
#include <vector>

namespace KavriTest
{
// The owning measurement as far as a data set sees it.
class FakeDataSetContainer : public IDataSetContainer
{
public:
    ZDataToken GetDataToken() override
    {
        // Built on each call, so a test that changes sourceID sees the new identifier in the next
        // token.
        return ZDataToken(sourceID, ExperimentUID(), ZData::DataSourceType::Enum(1000),
                          ZData::UnitType::Enum(0));
    }
    ExperimentUID GetDataSourceID() override { return sourceID; }
    double GetRegularInterval() override { return regularInterval; }
    bool IsStartValueOnInterval(const ExperimentUID&) override { return true; }
    bool IsSampled() override { return true; }
    double GetSampleRate(const ExperimentUID&) override { return 20.0; }
    ZNumberFormatter GetNumberFormatter() override { return ZNumberFormatter(); }
    ZData::GenericMeasurementType::Enum GetGenericMeasurementType() override { return genericType; }
    ZData::IDataSource* GetDataSource() override { return nullptr; }
    // Counted instead of acted on, so a test can check that a report came and how often.
    void _NotifyStorageOverflow() override { ++overflowReports; }
    bool IsPreviewRecording() override { return previewRecording; }
    bool _IsSwitchingFromPreStartMode() override { return switchingFromPreStart; }
    void _NotifyReceivedStopTime() override { ++stopTimeReports; }
    bool HasPreferredColor() override { return false; }
    unsigned int GetPreferredColor() override { return 0; }
    ZData::IDataStore* GetDataStore() const override { return store; }

    ExperimentUID sourceID =
        ExperimentUID::FromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    // Not owned: a test that sets a store has to keep it alive as long as the container may hand
    // it out.
    ZData::IDataStore* store = nullptr;
    // Matches the fixed rate of 20, since 1 / 20 = 0.05. Changing this field does not change what
    // GetSampleRate returns.
    double regularInterval = 0.05;
    ZData::GenericMeasurementType::Enum genericType = ZData::GenericMeasurementType::None;
    bool previewRecording = false;
    bool switchingFromPreStart = false;
    int overflowReports = 0;
    int stopTimeReports = 0;
};

// A replay control that stays in replay; MoveTo announces a new replay time.
class FakeReplayControl : public ZData::IDataReplayControl
{
public:
    void Play() override {}
    void Pause() override {}
    bool IsReplaying() const override { return true; }
    bool IsPlaying() const override { return false; }
    // Ignored, like the other playback commands; the time changes through MoveTo or by setting the
    // field.
    void GotoTime(double) override {}
    double GetCurrentReplayTime() const override { return time; }
    double GetStartTimeValue() const override { return 0.0; }
    void StepForward() override {}
    void StepBackward() override {}
    void GotoBeginningOfData() override {}
    void GotoEndOfData() override {}
    // Leaves both values as the caller passed them.
    void GetReplayTimeSpan(ZDataValue&, ZDataValue&) const override {}
    ZData::IDataTimeSyncAndControl* GetReplayTimeSync() const override { return nullptr; }
    void SetReplaySpeed(int) override {}
    int GetReplaySpeed() const override { return 0; }
    void GetReplaySpeedRange(int&, int&) const override {}
    void SetReplayRepeat(bool) override {}
    bool GetReplayRepeat() const override { return false; }
    void Mute(bool) override {}
    bool GetIsMuted() const override { return false; }
    void SetVolume(double) override {}
    double GetVolume() const override { return 0.0; }
    bool GetHasVideoData() const override { return false; }

    void MoveTo(double t)
    {
        // Stored before the event, so a handler that calls GetCurrentReplayTime gets the same time
        // as the event carries.
        time = t;
        ZData::ZDataReplayTimeUpdatedEventArgs args{ZDataValue(t)};
        ReplayTimeUpdated.Raise(*this, args);
    }

    double time = 0.0;
};

// Records every change event of a set, from both of its event members.
class ChangeRecorder : public ZEventHandlerHost
{
public:
    explicit ChangeRecorder(ZDataSet& set)
    {
        set.DataValuesChanged.AddDelegate(MakeDelegate(this, &ChangeRecorder::OnOwn));
        // The set's own DataValuesChanged hides the member of the same name in IDataRead, and the
        // cast is what reaches the inherited one.
        static_cast<ZData::IDataRead&>(set).DataValuesChanged.AddDelegate(
            MakeDelegate(this, &ChangeRecorder::OnRead));
    }
    void OnOwn(ZDataSet&, ZData::ZDataChangedEventArgs& args) { own.push_back(args); }
    void OnRead(ZData::IDataRead&, ZData::ZDataChangedEventArgs& args) { read.push_back(args); }

    // Kept apart so that a test can tell which of the two events was raised, and how often.
    std::vector<ZData::ZDataChangedEventArgs> own;
    std::vector<ZData::ZDataChangedEventArgs> read;
};

// A derived fixture with its own SetUp has to call this one first, because it prepares the test
// folder and the environment of ZDataValue.
class DataSetFixture : public StorageTestFolder
{
protected:
    void SetUp() override
    {
        StorageTestFolder::SetUp();
        ZDataValue::InitializeEnvironment();
    }

    static ZDataCache* NewCache()
    {
        auto* cache = new ZDataCache(false);
        cache->Initialize(0);
        return cache;
    }

    std::unique_ptr<ZDataSet> MakeTimeSet(bool withOwner = true, bool readOnly = false)
    {
        // The two NewCache calls give the independent and dependent columns separate caches. With
        // an owner, the set receives the address of a fixture member, so it must not outlive the
        // fixture.
        return std::make_unique<ZDataSet>(
            ExperimentUID::FromString(QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}")), 7u,
            ZData::DataParameter::DataGroup::NoGroup, readOnly, ZData::IndependentVariableType::Time,
            NewCache(), NewCache(), withOwner ? &owner : nullptr);
    }

    // Values t = 0 .. n - 1 with dependents 10 t.
    std::unique_ptr<ZDataSet> MakeFilledSet(int n)
    {
        // For n = 3 the set holds 0, 1, 2 with dependents 0, 10, 20. For n = 0 it stays empty.
        auto set = MakeTimeSet();
        std::vector<double> times;
        for (int i = 0; i < n; ++i)
            times.push_back(i);
        Fill(*set, times);
        return set;
    }

    static std::vector<bool> Excluded(const ZDataSet& set)
    {
        std::vector<bool> out;
        for (unsigned int i = 0; i < set.GetDataSize(); ++i)
        {
            // Declared inside the loop, so no flag is carried over from the row before.
            ZDataValue v;
            set.GetDataAtIndex(i, v);
            out.push_back(v.HasFlag(ZDataValue::ExcludedFlag));
        }
        return out;
    }

    static void Deliver(Vorlan::IDataStreamProvider& provider, std::vector<ZPointEx<double>> points)
    {
        // The event arguments point into this function's own copy of the points, which is gone
        // after the call. A listener that needs them later has to copy them.
        Vorlan::ZNewDataEventArgs args(points.data(), int(points.size()));
        provider.NewData.Raise(provider, args);
    }

    static void Fill(ZDataSet& set, const std::vector<double>& times, double valueScale = 10.0)
    {
        // A failed append leaves only this function, so the test goes on with the rows added so
        // far. ASSERT_EQ also requires the return type to stay void.
        for (double t : times)
            ASSERT_EQ(set._AppendDataValue(ZDataValue(t), ZDataValue(t * valueScale), true), 0u);
    }

    static std::vector<double> Dependents(const ZDataSet& set, bool fullAccess = false)
    {
        std::vector<double> out;
        // The size and the read below have to use the same access, since the two counts may differ
        // and an index from one need not be valid for the other.
        const unsigned int n = fullAccess ? set.GetDataSizeFullAccess() : set.GetDataSize();
        for (unsigned int i = 0; i < n; ++i)
        {
            ZDataValue v;
            // EXPECT_EQ is used because the function returns a value, which ASSERT_EQ does not
            // allow. After a failed read an entry is still added, so positions keep matching the
            // rows.
            EXPECT_EQ(set._GetDataAtIndex(i, v, fullAccess), 0u);
            out.push_back(v.GetValue());
        }
        return out;
    }

    static std::vector<double> Independents(const ZDataSet& set)
    {
        std::vector<double> out;
        // Reads with full access throughout, so the result lines up with Dependents(set, true) and
        // not necessarily with its default.
        for (unsigned int i = 0; i < set.GetDataSizeFullAccess(); ++i)
        {
            ZDataValue v;
            EXPECT_EQ(set.GetIndependentValueAtIndexFullAccess(i, v), 0u);
            out.push_back(v.GetValue());
        }
        return out;
    }

    FakeDataSetContainer owner;
};
} // namespace KavriTest
