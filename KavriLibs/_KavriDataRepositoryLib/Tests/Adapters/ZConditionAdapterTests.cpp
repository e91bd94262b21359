#include "AdapterTestSupport.h"
#include "ConditionTesterAdapter.h"
#include "ICondition.h"
#include "SoftTriggerAdapter.h"
#include "VectorColumnTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KavriTest;
using ExperimentControls::Error;

namespace
{
// Satisfied by values at or above a threshold; records the times it is fired at.
class ThresholdCondition : public Conditions::ICondition, public ZEventHandlerHost
{
public:
    explicit ThresholdCondition(double threshold) : mThreshold(threshold)
    {
        Triggered.AddDelegate(MakeDelegate(this, &ThresholdCondition::OnTriggered));
    }
    ~ThresholdCondition() override { DisconnectAllEvents(); }

    void Save(QDomElement&) override {}
    void Open(QDomElement&) override {}
    bool CheckIntegrity() const override { return true; }
    Error::Enum BeginTriggerUpdate() override { return Error::Ignored; }
    Error::Enum EndTriggerUpdate() override { return Error::Ignored; }
    bool GetActive() const override { return active; }
    Error::Enum SetActive(bool value) override
    {
        active = value;
        return Error::Ok;
    }
    Error::Enum SetOneShot(bool) override { return Error::Ok; }
    bool GetOneShot() const override { return false; }
    Error::Enum SetFrameMode(ZData::FrameMode::Enum) override { return Error::Ok; }
    ZData::FrameMode::Enum GetFrameMode() const override { return ZData::FrameMode::Enum(0); }
    ZPhysicalQuantity GetValueThreshold() const override
    {
        return ZPhysicalQuantity(mThreshold, ZData::UnitType::Enum(0));
    }
    Error::Enum SetValueThreshold(const ZPhysicalQuantity& q) override
    {
        mThreshold = q.GetValue();
        return Error::Ok;
    }
    ZPhysicalQuantity GetValueOffset() const override { return ZPhysicalQuantity(); }
    Error::Enum SetValueOffset(const ZPhysicalQuantity&) override { return Error::Ok; }
    ZData::TriggerMode::Enum GetBehavior() const override { return ZData::TriggerMode::Enum(4); }
    Error::Enum SetBehavior(ZData::TriggerMode::Enum) override { return Error::Ok; }
    ExperimentUID GetDataSource() override { return ExperimentUID(); }
    Error::Enum SetDataSource(const ExperimentUID&) override { return Error::Ok; }
    Error::Enum AddGatedDataSource(ZData::IDataBundle*) override { return Error::Ok; }
    Error::Enum RemoveGatedDataSource(ZData::IDataBundle*) override { return Error::Ok; }
    Error::Enum SetSwitchingDataSource(ZData::IDataBundle*, unsigned int) override { return Error::Ok; }
    QList<ZData::IDataBundle*> GetDataSources() override { return {}; }
    Error::Enum GetSwitchingDataSource(ZData::IDataBundle*& bundle, unsigned int& input) override
    {
        bundle = nullptr;
        input = 1;
        return Error::Ok;
    }
    Error::Enum SetSamplingRate(const SamplingRate&) override { return Error::Ok; }
    SamplingRate GetSamplingRate() const override { return SamplingRate(); }
    bool Test(const ZDataValue& value) override { return value.GetValue() >= mThreshold; }
    bool GetKeepPreTriggeredData() const override { return false; }
    Error::Enum SetKeepPreTriggeredData(bool) override { return Error::Ok; }
    Error::Enum SetDataLength(const Conditions::ConditionBuffers&) override { return Error::Ok; }
    Conditions::ConditionBuffers GetDataLength() const override { return {}; }
    void Trigger(double time) override
    {
        Conditions::ZConditionTriggeredEventArgs args(time);
        Triggered.Raise(*this, args);
    }
    QString toJSON() const override { return QString(); }

    void OnTriggered(Conditions::ICondition&, Conditions::ZConditionTriggeredEventArgs& args)
    {
        times.push_back(args.Time.GetValue());
    }

    bool active = true;
    std::vector<double> times;

private:
    double mThreshold;
};

// A time column: 0.5 s rows whose values are their times.
void FillClock(VectorColumn& column, unsigned int rows)
{
    column.Fill(rows, 0.0, 0.5, [](double t) { return t; });
}
} // namespace

TEST(ConditionTesterTest, FiresOnceAtTheFirstValueThatPasses)
{
    ThresholdCondition condition(3.0);
    VectorColumn column;
    FillClock(column, 12);
    column.ys[6].SetFlag(ZDataValue::ExcludedFlag);
    auto* tester = new ConditionTesterAdapter(condition);
    TestTerminal terminal;
    terminal.AddUpstreamAdapter(tester);
    tester->AddUpstreamAdapter(&column);

    column.Announce(0, 11, ZData::DataValueChangeAction::Deleted);
    EXPECT_TRUE(condition.times.empty());
    condition.active = false;
    column.Announce(0, 11);
    EXPECT_TRUE(condition.times.empty());
    condition.active = true;
    column.Announce(0, 11);
    EXPECT_EQ(condition.times, std::vector<double>({3.5}));
    EXPECT_TRUE(terminal.copies.empty());
    tester->RemoveAdapter();
    delete tester;
}

TEST(SoftTriggerTest, PassesNothingUntilItTriggers)
{
    ThresholdCondition condition(3.0);
    VectorColumn column;
    FillClock(column, 12);
    auto* trigger = new SoftTriggerAdapter(condition);
    TestTerminal terminal;
    terminal.AddUpstreamAdapter(trigger);
    trigger->AddUpstreamAdapter(&column);

    column.Announce(0, 11);
    EXPECT_TRUE(terminal.copies.empty());
    EXPECT_TRUE(condition.times.empty());

    trigger->Arm(true);
    column.Announce(0, 11);
    EXPECT_EQ(condition.times, std::vector<double>({3.0}));
    EXPECT_FALSE(trigger->IsArmed());
    EXPECT_EQ(terminal.copies.size(), 1u);
    column.Announce(0, 11);
    EXPECT_EQ(terminal.copies.size(), 2u);
    EXPECT_EQ(condition.times.size(), 1u);

    condition.SetValueThreshold(ZPhysicalQuantity(5.0, ZData::UnitType::Enum(0)));
    trigger->Arm(true);
    column.Announce(8, 11);
    EXPECT_EQ(condition.times, std::vector<double>({3.0, 5.0}));

    struct DeletionCount : ZEventHandlerHost
    {
        void On(SoftTriggerAdapter& a)
        {
            ++count;
            seen = &a;
        }
        int count = 0;
        SoftTriggerAdapter* seen = nullptr;
    } deletions;
    trigger->SoftTriggerAdapterDeleted.AddDelegate(MakeDelegate(&deletions, &DeletionCount::On));
    trigger->RemoveAdapter();
    SoftTriggerAdapter* address = trigger;
    delete trigger;
    EXPECT_EQ(deletions.count, 1);
    EXPECT_EQ(deletions.seen, address);
}
