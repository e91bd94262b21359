#pragma once
#include "ExperimentControlTypes.h"
#include "ZTimer.h"
#include "ZTrigger.h"
#include <QSet>
#include <map>
#include <memory>

class ZFrameControl;
class ZTimerElapsedEventArgs;
namespace Vorlan
{
class IVorlan;
}
namespace Conditions
{
class ZSensorSamplingRateEventArgs;
}
class ZSoftTrigger;
class ZTriggerInTheBox;

namespace ExperimentControls
{
class IExperimentControl;
class ZRunEventArgs;

// The user-facing trigger. It tests no data itself: depending on the experiment state, the triggers of
// its settings set and the kind of its switching source it builds a software trigger on a per-run frame
// control or takes the one hardware trigger shared by all managers, and forwards every setting to it.
// It stops the activity after a one-shot trigger has fired. GUI thread only.
class ZTriggerManager : public ZTrigger
{
public:
    // Kinds of a data source as GetDataSourceType answers them.
    static constexpr int kNoImplementation = 0;
    static constexpr int kSoftwareSource = 1;
    static constexpr int kHardwareSource = 2;

    explicit ZTriggerManager(TriggerBehavior::Enum behavior);
    ~ZTriggerManager() override;

    // Settings, negotiated with the other triggers of the settings set before they are taken.
    Error::Enum BeginTriggerUpdate() override;
    Error::Enum EndTriggerUpdate() override;
    Error::Enum SetActive(bool active) override;
    Error::Enum SetOneShot(bool oneShot) override;
    Error::Enum SetFrameMode(ZData::FrameMode::Enum mode) override;
    Error::Enum SetValueThreshold(const ZPhysicalQuantity& threshold) override;
    ZPhysicalQuantity GetValueOffset() const override;
    Error::Enum SetValueOffset(const ZPhysicalQuantity& offset) override;
    Error::Enum SetBehavior(ZData::TriggerMode::Enum behavior) override;
    Error::Enum SetDataSource(const ExperimentUID& source) override;
    Error::Enum AddGatedDataSource(ZData::IDataBundle* bundle) override;
    Error::Enum RemoveGatedDataSource(ZData::IDataBundle* bundle) override;
    Error::Enum SetSwitchingDataSource(ZData::IDataBundle* bundle, unsigned int input) override;
    Error::Enum SetSamplingRate(const SamplingRate& rate) override;
    Error::Enum SetKeepPreTriggeredData(bool keep) override;
    Error::Enum SetDataLength(const Conditions::ConditionBuffers& buffers) override;
    void Trigger(double time) override;
    virtual QString GetTypeName() const { return QStringLiteral("ZTriggerManager"); }

    // The registry.
    static void ApplyTriggers(unsigned int run);
    static void ResetTriggers();
    // Deletes every live manager; recycled ones stay for restoring.
    static void ReleaseTriggers();
    static bool ReleaseTrigger(Conditions::ICondition* condition, bool recycle);
    static Error::Enum RestoreTrigger(Conditions::ICondition* condition);
    static QSet<ZTriggerManager*> GetTriggers(unsigned int settingsID);
    static const QSet<ZTriggerManager*>& GetLiveTriggers() { return mObjects; }
    static const QSet<ZTriggerManager*>& GetRecycledTriggers() { return mRecycledObjects; }
    static int GetDataSourceType(ZData::IDataBundle* bundle);
    // The shared hardware trigger and the number of managers that took it.
    static ZTriggerInTheBox* GetHardTrigger() { return mHardTrigger; }
    static int GetHardTriggerRefCount() { return mHardTriggerRefCount; }

    QSet<ZTriggerManager*> GetScopeTriggers() const;
    void Reset();
    void ImplementTrigger();

    TriggerBehavior::Enum GetTriggerBehavior() const { return mTriggerBehavior; }
    unsigned int GetSettingsID() const { return mSettingsID; }
    unsigned int GetRunNumber() const { return mRunNumber; }
    bool IsReleased() const { return mReleased; }
    bool IsUpdateInProgress() const { return mUpdateInProgress; }
    bool UsesHardTrigger() const { return mUsesHardTrigger; }
    ZSoftTrigger* GetSoftTrigger() const { return mSoftTrigger.get(); }
    // The frame control of a run, null when the manager keeps none for it.
    ZFrameControl* GetFrameControl(unsigned int run) const;

    // Handlers.
    void OnRunCreated(IExperimentControl& control, const ZRunEventArgs& args);
    void OnRunDeleted(IExperimentControl& control, const ZRunEventArgs& args);
    void OnCurrentRunChanged(IExperimentControl& control, const ZRunEventArgs& args);
    void OnBurstStoppped(Vorlan::IVorlan& hardware, int burst);
    void OnTriggered(Conditions::ICondition& condition, Conditions::ZConditionTriggeredEventArgs& args);
    void OnFrameComplete(ZFrameControl& frameControl);
    void OnDelayedStopTimerElapsed(ZTimer& timer, ZTimerElapsedEventArgs& args);
    void OnSamplingRateChanging(IExperimentControl& control, Conditions::ZSensorSamplingRateEventArgs& args);
    void OnSamplingRateChanged(IExperimentControl& control, Conditions::ZSensorSamplingRateEventArgs& args);

private:
    // Lowers a re-entrancy count when it goes out of scope.
    struct CountGuard
    {
        int& count;
        ~CountGuard() { --count; }
    };

    ZCondition* GetImplementation();
    ZFrameControl* EnsureFrameControl(unsigned int run);
    // Takes the run's frame control out of the map and deletes it, switched off first when asked.
    void DropFrameControl(unsigned int run, bool switchOff);
    int MonitoringKind(ZData::IDataBundle* bundle, unsigned int input);
    void DeleteSoftTrigger();
    void TakeHardTrigger();
    void LeaveHardTrigger();
    static void DeleteHardTrigger();
    void SetBundlesFrameMode(ZData::FrameMode::Enum mode);
    void StartDelayedStop();

    bool NegotiateActivity();
    bool NegotiateFrameMode();
    bool NegotiateBehavior();
    bool NegotiateDataLength(const Conditions::ConditionBuffers& buffers);
    bool NegotiateSamplingRate(const SamplingRate& rate);
    Error::Enum InternalSetSamplingRate(const SamplingRate& rate);
    void AdjustSampleRates();
    // False while another settings set collects: a setting is then stored but goes no further.
    bool PassesCollectingCheck() const;

    bool mUpdateInProgress = false;
    bool mReleased = false;
    TriggerBehavior::Enum mTriggerBehavior;
    std::unique_ptr<ZSoftTrigger> mSoftTrigger;
    unsigned int mRunNumber = 0;
    std::map<unsigned int, std::unique_ptr<ZFrameControl>> mFrameControls;
    unsigned int mSettingsID = 0;
    int mImplementCount = 0;
    int mSamplingRateCount = 0;
    int mApplyCount = 0;
    ZTimer mDelayedStopTimer{TimerRepeat::SingleShot};
    // Set while this manager counts among the hardware trigger's users.
    bool mUsesHardTrigger = false;

    static QSet<ZTriggerManager*> mObjects;
    static QSet<ZTriggerManager*> mRecycledObjects;
    // Owned by the class; deleted when its last user leaves or on reset.
    static ZTriggerInTheBox* mHardTrigger;
    // The manager the hardware trigger was built for; it keeps a pointer to it.
    static ZTriggerManager* mHardTriggerBuilder;
    static int mHardTriggerRefCount;
};
} // namespace ExperimentControls
