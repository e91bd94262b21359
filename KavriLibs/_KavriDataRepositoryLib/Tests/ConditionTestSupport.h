/*
 * Supplies a trigger condition whose answer depends on nothing but a threshold. Test compares a
 * value and fires nothing; Trigger raises the Triggered event without comparing anything, and the
 * object hears its own event and notes the time. The active flag and the threshold can be changed,
 * while the other setters report success and drop their argument, so the matching getters keep
 * their fixed answers.
 */
#pragma once
#include "ICondition.h"
#include "ZEventHandlerHost.h"
#include <vector>

namespace KavriTest
{
// Satisfied by values at or above a threshold; records the times it is fired at.
class ThresholdCondition : public Conditions::ICondition, public ZEventHandlerHost
{
public:
    explicit ThresholdCondition(double threshold) : mThreshold(threshold)
    {
        // Listening to its own event also records firings that are raised on Triggered directly,
        // without going through Trigger.
        Triggered.AddDelegate(MakeDelegate(this, &ThresholdCondition::OnTriggered));
    }
    // Members are destroyed before base classes, so the delegate has to go first, while times
    // still exists for OnTriggered to write to.
    ~ThresholdCondition() override { DisconnectAllEvents(); }

    void Save(QDomElement&) override {}
    void Open(QDomElement&) override {}
    bool CheckIntegrity() const override { return true; }
    ExperimentControls::Error::Enum BeginTriggerUpdate() override
    {
        return ExperimentControls::Error::Ignored;
    }
    ExperimentControls::Error::Enum EndTriggerUpdate() override { return ExperimentControls::Error::Ignored; }
    // Neither Test nor Trigger looks at this flag, so an inactive condition still answers and
    // fires. Code that should respect it has to ask.
    bool GetActive() const override { return active; }
    ExperimentControls::Error::Enum SetActive(bool value) override
    {
        active = value;
        return ExperimentControls::Error::Ok;
    }
    ExperimentControls::Error::Enum SetOneShot(bool) override { return ExperimentControls::Error::Ok; }
    bool GetOneShot() const override { return false; }
    ExperimentControls::Error::Enum SetFrameMode(ZData::FrameMode::Enum) override
    {
        return ExperimentControls::Error::Ok;
    }
    ZData::FrameMode::Enum GetFrameMode() const override { return ZData::FrameMode::Enum(0); }
    ZPhysicalQuantity GetValueThreshold() const override
    {
        return ZPhysicalQuantity(mThreshold, ZData::UnitType::Enum(0));
    }
    ExperimentControls::Error::Enum SetValueThreshold(const ZPhysicalQuantity& q) override
    {
        // Only the number is kept. The unit is dropped without conversion, and GetValueThreshold
        // reports its fixed unit whatever was passed in.
        mThreshold = q.GetValue();
        return ExperimentControls::Error::Ok;
    }
    ZPhysicalQuantity GetValueOffset() const override { return ZPhysicalQuantity(); }
    ExperimentControls::Error::Enum SetValueOffset(const ZPhysicalQuantity&) override
    {
        return ExperimentControls::Error::Ok;
    }
    ZData::TriggerMode::Enum GetBehavior() const override { return ZData::TriggerMode::Enum(4); }
    ExperimentControls::Error::Enum SetBehavior(ZData::TriggerMode::Enum) override
    {
        return ExperimentControls::Error::Ok;
    }
    ExperimentUID GetDataSource() override { return ExperimentUID(); }
    ExperimentControls::Error::Enum SetDataSource(const ExperimentUID&) override
    {
        return ExperimentControls::Error::Ok;
    }
    ExperimentControls::Error::Enum AddGatedDataSource(ZData::IDataBundle*) override
    {
        return ExperimentControls::Error::Ok;
    }
    ExperimentControls::Error::Enum RemoveGatedDataSource(ZData::IDataBundle*) override
    {
        return ExperimentControls::Error::Ok;
    }
    ExperimentControls::Error::Enum SetSwitchingDataSource(ZData::IDataBundle*, unsigned int) override
    {
        return ExperimentControls::Error::Ok;
    }
    // Stays empty even after AddGatedDataSource has reported success.
    QList<ZData::IDataBundle*> GetDataSources() override { return {}; }
    ExperimentControls::Error::Enum GetSwitchingDataSource(ZData::IDataBundle*& bundle,
                                                           unsigned int& input) override
    {
        // The call succeeds with a null bundle, so a caller has to check the pointer and not just
        // the error code.
        bundle = nullptr;
        input = 1;
        return ExperimentControls::Error::Ok;
    }
    ExperimentControls::Error::Enum SetSamplingRate(const SamplingRate&) override
    {
        return ExperimentControls::Error::Ok;
    }
    SamplingRate GetSamplingRate() const override { return SamplingRate(); }
    // With a threshold of 5, the value 5 passes and 4.9 does not. A value that is not a number
    // fails, because the comparison is false.
    bool Test(const ZDataValue& value) override { return value.GetValue() >= mThreshold; }
    bool GetKeepPreTriggeredData() const override { return false; }
    ExperimentControls::Error::Enum SetKeepPreTriggeredData(bool) override
    {
        return ExperimentControls::Error::Ok;
    }
    ExperimentControls::Error::Enum SetDataLength(const Conditions::ConditionBuffers&) override
    {
        return ExperimentControls::Error::Ok;
    }
    Conditions::ConditionBuffers GetDataLength() const override { return {}; }
    void Trigger(double time) override
    {
        Conditions::ZConditionTriggeredEventArgs args(time);
        Triggered.Raise(*this, args);
    }
    QString toJSON() const override { return QString(); }

    void OnTriggered(Conditions::ICondition&, Conditions::ZConditionTriggeredEventArgs& args)
    {
        // Times are kept in firing order, repeats included, so the size of the list is the number
        // of firings.
        times.push_back(args.Time.GetValue());
    }

    bool active = true;
    std::vector<double> times;

private:
    double mThreshold;
};
} // namespace KavriTest
