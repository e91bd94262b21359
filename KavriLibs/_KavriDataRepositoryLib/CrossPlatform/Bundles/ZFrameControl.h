#pragma once
#include "ExperimentUID.h"
#include "ZDataEnums.h"
#include "ZEvent.h"
#include "ZEventHandlerHost.h"
#include "ZTimer.h"

#include <QList>
#include <map>

class IBundleDetail;
class SoftTriggerAdapter;
class ZDataInput;
class ZFrameAdapter;
class ZTimerElapsedEventArgs;

namespace Conditions
{
class ICondition;
class ZConditionTriggeredEventArgs;
} // namespace Conditions

namespace ZData
{
class IDataBundle;
class IDataRead;
class IDataStore;
} // namespace ZData

// Shows triggered data as frames: a soft trigger watches one input of one bundle, and each time its
// condition fires every linked bundle shows the window around the trigger value. When every frame is
// complete the trigger is armed again and FrameComplete is raised, on the next turn of the event loop.
// GUI thread only.
class ZFrameControl : public ZEventHandlerHost
{
public:
    static constexpr double kDefaultPreTrigger = 0.0;
    static constexpr double kDefaultPostTrigger = 10.0;
    static constexpr unsigned int kNoInput = 0xFFFFFFFFu;

    ZEvent<ZFrameControl&> FrameComplete;

    // store is the repository whose live bundles the control links; null links none.
    explicit ZFrameControl(ZData::IDataStore* store);
    ~ZFrameControl() override;
    ZFrameControl(const ZFrameControl&) = delete;
    ZFrameControl& operator=(const ZFrameControl&) = delete;

    void AddLinkedBundle(ZData::IDataBundle* bundle);
    void AddLinkedBundle(IBundleDetail* bundle);
    void RemoveLinkedBundle(ZData::IDataBundle* bundle);
    void RemoveLinkedBundle(IBundleDetail* bundle);
    void RemoveAllLinkedBundles();

    // Remembered while inactive and installed by SetActive(true).
    void SetTrigger(ZData::IDataBundle* bundle, unsigned int input, Conditions::ICondition& condition);
    SoftTriggerAdapter* SetTrigger(ZDataInput* input, Conditions::ICondition& condition);
    void ClearTrigger();
    void ClearTrigger(ZDataInput* input);

    // Switching off forgets the installed trigger.
    void SetActive(bool active);
    void SetFrameMode(ZData::FrameMode::Enum mode);
    void SetFrameSize(double preTrigger, double postTrigger);

    void AddBundleFrameAdapters(IBundleDetail* bundle);
    void RemoveBundleFrameAdapters(IBundleDetail* bundle);
    void AddAllBundleFrameAdapters();
    void RemoveAllBundleFrameAdapters();
    void UpdateFrameAdapters();

    bool IsActive() const { return mActive; }
    ZData::FrameMode::Enum GetFrameMode() const { return mFrameMode; }
    double GetPreTrigger() const { return mPreTrigger; }
    double GetPostTrigger() const { return mPostTrigger; }
    SoftTriggerAdapter* GetSoftTriggerAdapter() const { return mSoftTrigger; }
    const QList<ZFrameAdapter*>& GetFrameAdapters() const { return mFrameAdapters; }
    const ExperimentUID& GetTriggerBundleID() const { return mTriggerBundleID; }
    unsigned int GetTriggerInput() const { return mTriggerInput; }
    Conditions::ICondition* GetTriggerCondition() const { return mTriggerCondition; }
    bool IsLinked(const ExperimentUID& bundleID) const { return mLinkedBundles.count(bundleID) != 0; }

    void OnTriggered(Conditions::ICondition& condition, Conditions::ZConditionTriggeredEventArgs& args);
    void OnFrameEnd(ZData::IDataRead& data);
    void OnFrameAdapterDeleted(ZFrameAdapter& adapter);
    void OnSoftTriggerAdapterDeleted(SoftTriggerAdapter& adapter);
    void OnBundleDeleted(IBundleDetail& bundle);
    void OnFrameCompletionTimerElapsed(ZTimer& timer, ZTimerElapsedEventArgs& args);

private:
    IBundleDetail* DetailOf(ZData::IDataBundle* bundle) const;
    void ResetTriggerFields();
    void Unsubscribe(ZFrameAdapter& adapter);

    // Not owned: the repository outlives the run's frame controls.
    ZData::IDataStore* mStore;
    bool mActive = true;
    SoftTriggerAdapter* mSoftTrigger = nullptr;
    std::map<ExperimentUID, IBundleDetail*> mLinkedBundles;
    QList<ZFrameAdapter*> mFrameAdapters;
    ExperimentUID mTriggerBundleID;
    unsigned int mTriggerInput = kNoInput;
    Conditions::ICondition* mTriggerCondition = nullptr;
    double mPreTrigger = kDefaultPreTrigger;
    double mPostTrigger = kDefaultPostTrigger;
    ZData::FrameMode::Enum mFrameMode = ZData::FrameMode::Off;
    ZTimer mCompletionTimer{TimerRepeat::SingleShot};
};
