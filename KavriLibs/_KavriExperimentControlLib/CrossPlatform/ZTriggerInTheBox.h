#pragma once
#include "ZTrigger.h"
#include "ZUnitConverter.h"

namespace ExperimentControls
{
class ZTriggerManager;
}
namespace Vorlan
{
class IFrameMode;
}

// The trigger the interface hardware decides: each setting is mirrored into the hardware manager's frame
// mode. Built while experiment control monitors; deleting it leaves the hardware untriggered with no
// source. GUI thread only.
class ZTriggerInTheBox : public ZTrigger
{
public:
    // Takes every setting of the manager, which is not owned.
    explicit ZTriggerInTheBox(ExperimentControls::ZTriggerManager* manager);
    ~ZTriggerInTheBox() override;

    // Stops sampling while a group of settings changes.
    ExperimentControls::Error::Enum BeginTriggerUpdate() override;
    // Starts sampling, whether or not it ran before.
    ExperimentControls::Error::Enum EndTriggerUpdate() override;
    // An inactive trigger leaves the hardware in "Immediate".
    ExperimentControls::Error::Enum SetActive(bool active) override;
    ExperimentControls::Error::Enum SetOneShot(bool oneShot) override;
    // Only the bundles take the mode; GetFrameMode keeps the cloned one.
    ExperimentControls::Error::Enum SetFrameMode(ZData::FrameMode::Enum mode) override;
    // The hardware gets the level in the source measurement's default unit.
    ExperimentControls::Error::Enum SetValueThreshold(const ZPhysicalQuantity& threshold) override;
    ExperimentControls::Error::Enum SetBehavior(ZData::TriggerMode::Enum behavior) override;
    ExperimentControls::Error::Enum AddGatedDataSource(ZData::IDataBundle* bundle) override;
    ExperimentControls::Error::Enum SetSwitchingDataSource(ZData::IDataBundle* bundle,
                                                           unsigned int input) override;
    // Stores the rate asked for, whatever the participating sensors accept.
    ExperimentControls::Error::Enum SetSamplingRate(const SamplingRate& rate) override;
    SamplingRate GetSamplingRate() const override { return mSamplingRate; }
    // The hardware gets the lengths in seconds; the condition's own lengths stay.
    ExperimentControls::Error::Enum SetDataLength(const Conditions::ConditionBuffers& buffers) override;
    void Clone(const ZCondition& other) override;

private:
    static Vorlan::IFrameMode* FrameMode();

    ExperimentControls::ZTriggerManager* mManager = nullptr;
    ZUnitConverter mUnitConverter;
};
