#pragma once
#include "ConditionTester.h"
#include "IDataBundleOwner.h"
#include "ZTrigger.h"
#include <memory>

class ZFrameControl;
namespace ExperimentControls
{
class ZTriggerManager;
}

// The trigger decided in software on data already in the repository: it frames the linked bundles
// through the frame control, whose soft-trigger adapter asks Test for each new value and calls Trigger at
// the first success. The manager hears of it through Triggered. GUI thread only.
class ZSoftTrigger : public ZTrigger, public ZData::IDataBundleOwner
{
public:
    // Takes every setting of the manager; neither pointer is owned and the frame control may be null.
    ZSoftTrigger(ExperimentControls::ZTriggerManager* manager, ZFrameControl* frameControl);
    ~ZSoftTrigger() override;

    bool CheckIntegrity() const override { return true; }
    ExperimentControls::Error::Enum SetFrameMode(ZData::FrameMode::Enum mode) override;
    ExperimentControls::Error::Enum SetValueThreshold(const ZPhysicalQuantity& threshold) override;
    // Builds the test the behaviour uses; behaviours without one keep the current test.
    ExperimentControls::Error::Enum SetBehavior(ZData::TriggerMode::Enum behavior) override;
    // The bundle setters only link bundles to the frame control; the condition's own fields stay.
    ExperimentControls::Error::Enum AddGatedDataSource(ZData::IDataBundle* bundle) override;
    ExperimentControls::Error::Enum RemoveGatedDataSource(ZData::IDataBundle* bundle) override;
    ExperimentControls::Error::Enum SetSwitchingDataSource(ZData::IDataBundle* bundle,
                                                           unsigned int input) override;
    // Stores the rate the participating sensors accept.
    ExperimentControls::Error::Enum SetSamplingRate(const SamplingRate& rate) override;
    // An inactive trigger passes every value; a disarmed active one passes none.
    bool Test(const ZDataValue& value) override;
    ExperimentControls::Error::Enum SetDataLength(const Conditions::ConditionBuffers& buffers) override;
    // Raises Triggered, rearms the test and disarms a one-shot trigger.
    void Trigger(double time) override;
    void Clone(const ZCondition& other) override;

    virtual void StartTesting();
    // Disarms the trigger: the test is deleted.
    virtual void StopTesting();

    // Names the trigger by a serial number unique in the process.
    QString GetBundleOwnerDescription() override;
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }

    ZFrameControl* GetFrameControl() const { return mFrameControl; }
    const ConditionTester* GetTest() const { return mTest.get(); }
    unsigned long long GetSerial() const { return mSerial; }

private:
    ZFrameControl* mFrameControl = nullptr;
    std::unique_ptr<ConditionTester> mTest;
    ExperimentControls::ZTriggerManager* mManager = nullptr;
    unsigned long long mSerial = 0;
};
