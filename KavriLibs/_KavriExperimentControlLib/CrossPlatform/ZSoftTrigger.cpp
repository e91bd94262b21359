/*
 * Decides in software when a trigger fires and keeps a frame control in step with the condition's
 * settings. Construction copies the manager's settings through the setters, which pass them on to
 * the frame control and to a replaceable test object. Values then come in through Test, and
 * Trigger reports the event and either rearms or disarms. The presence of the test object is the
 * armed state: without one, an active trigger passes nothing.
 */
#include "ZSoftTrigger.h"
#include "IExperimentControl.h"
#include "IExperimentSettings.h"
#include "NoTest.h"
#include "TriggerActiveSensor.h"
#include "ZDataIdentifiers.h"
#include "ZFrameControl.h"
#include "ZTriggerManager.h"
#include <atomic>

using ExperimentControls::Error;

namespace
{
unsigned long long NextSoftTriggerSerial()
{
    static std::atomic<unsigned long long> serial{0};
    // Counts before returning, so the first trigger gets 1 and the next 2. The atomic counter
    // keeps numbers distinct across threads.
    return ++serial;
}

// Behaviours with a test of their own; the others keep the test there is.
bool HasOwnTest(ZData::TriggerMode::Enum behavior)
{
    switch (behavior)
    {
    case ZData::TriggerMode::None:
    case ZData::TriggerMode::PositiveEdge:
    case ZData::TriggerMode::NegativeEdge:
    case ZData::TriggerMode::IsAbove:
    case ZData::TriggerMode::IsBelow:
        return true;
    // Immediate lands here, so selecting it leaves the present test in place, or leaves none if
    // the trigger is disarmed.
    default:
        return false;
    }
}
} // namespace

ZSoftTrigger::ZSoftTrigger(ExperimentControls::ZTriggerManager* manager, ZFrameControl* frameControl)
    : ZTrigger(ZData::NullDataSourceID), mFrameControl(frameControl),
      mTest(std::make_unique<NoTest>(ZDataValue(0.0))), mManager(manager), mSerial(NextSoftTriggerSerial())
{
    if (mManager == nullptr)
        return;
    Clone(*mManager);
    // Connected only after the settings are copied, so the manager is not yet subscribed while
    // Clone runs.
    Triggered.AddDelegate(MakeDelegate(mManager, &ExperimentControls::ZTriggerManager::OnTriggered));
}

ZSoftTrigger::~ZSoftTrigger()
{
    // The frame control's adapter would otherwise keep asking a deleted condition.
    if (mFrameControl != nullptr && mFrameControl->GetTriggerCondition() == this)
        mFrameControl->ClearTrigger();
}

void ZSoftTrigger::Clone(const ZCondition& other)
{
    // The base copy fills this object's fields. The setters that follow repeat the values because
    // only they reach the frame control and the test.
    ZCondition::Clone(other);
    SetOneShot(other.GetOneShot());
    SetValueThreshold(other.GetValueThreshold());
    SetDataLength(other.GetDataLength());
    SetFrameMode(other.GetFrameMode());
    SetSwitchingDataSource(mSwitchingDataSource, 1);
    // AddGatedDataSource in this class links the bundle without changing mGatedDataSources, so the
    // list can be walked during the calls.
    for (ZData::IDataBundle* bundle : mGatedDataSources)
        AddGatedDataSource(bundle);
    // Comes after the threshold because a new test takes its level from mThreshold. An inactive
    // source condition is stored as Immediate.
    SetBehavior(GetActive() ? GetBehavior() : ZData::TriggerMode::Immediate);
    mParticipatingSensors = other.GetParticipatingSensors();
}

Error::Enum ZSoftTrigger::SetFrameMode(ZData::FrameMode::Enum mode)
{
    ZCondition::SetFrameMode(mode);
    if (mFrameControl != nullptr)
        mFrameControl->SetFrameMode(mode);
    return Error::Ok;
}

Error::Enum ZSoftTrigger::SetSwitchingDataSource(ZData::IDataBundle* bundle, unsigned int input)
{
    // A null bundle leaves the present trigger of the frame control in place.
    if (bundle == nullptr)
        return Error::Ignored;
    if (mFrameControl == nullptr)
        return Error::Ok;
    mFrameControl->AddLinkedBundle(bundle);
    mFrameControl->SetTrigger(bundle, input, *this);
    return Error::Ok;
}

Error::Enum ZSoftTrigger::AddGatedDataSource(ZData::IDataBundle* bundle)
{
    if (mFrameControl != nullptr)
        mFrameControl->AddLinkedBundle(bundle);
    return Error::Ok;
}

Error::Enum ZSoftTrigger::RemoveGatedDataSource(ZData::IDataBundle* bundle)
{
    if (mFrameControl != nullptr)
        mFrameControl->RemoveLinkedBundle(bundle);
    return Error::Ok;
}

Error::Enum ZSoftTrigger::SetDataLength(const Conditions::ConditionBuffers& buffers)
{
    ZCondition::SetDataLength(buffers);
    if (mFrameControl != nullptr)
        mFrameControl->SetFrameSize(buffers.PreData.GetRealOrNaN(), buffers.PostData.GetRealOrNaN());
    return Error::Ok;
}

Error::Enum ZSoftTrigger::SetValueThreshold(const ZPhysicalQuantity& threshold)
{
    ZCondition::SetValueThreshold(threshold);
    // The level of the existing test is changed in place. A disarmed trigger only stores the
    // threshold, which SetBehavior uses when it next builds a test.
    if (mTest != nullptr)
        mTest->SetLevel(threshold.GetDataValue());
    return Error::Ok;
}

Error::Enum ZSoftTrigger::SetBehavior(ZData::TriggerMode::Enum behavior)
{
    ZCondition::SetBehavior(behavior);
    // The level is the threshold as stored: no offset, no unit conversion. Passing everything needs none.
    if (HasOwnTest(behavior))
        mTest = ConditionTester::Create(
            behavior, behavior == ZData::TriggerMode::None ? ZDataValue(0.0) : mThreshold.GetDataValue());
    return Error::Ok;
}

Error::Enum ZSoftTrigger::SetSamplingRate(const SamplingRate& rate)
{
    SamplingRate accepted(rate);
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    ExperimentControls::IExperimentSettings* current =
        control != nullptr ? control->GetCurrentSettings() : nullptr;
    if (current != nullptr)
    {
        Vorlan::SensorCollection sensors = mParticipatingSensors;
        // The rate goes in as a local copy that the settings can adjust, and the adjusted value is
        // what gets stored below. Without current settings the requested rate is stored unchanged.
        current->SetSamplingRate(sensors, accepted);
    }
    ZCondition::SetSamplingRate(accepted);
    if (current != nullptr && mManager != nullptr)
        ExperimentControls::MakeTriggerSourceActive(*this, mManager->GetSettingsID(), *control, *current);
    return Error::Ok;
}

bool ZSoftTrigger::Test(const ZDataValue& value)
{
    if (!GetActive())
        return true;
    return mTest != nullptr && mTest->Test(value);
}

void ZSoftTrigger::Trigger(double time)
{
    // Subscribers are told first, while the test still exists. The null check that follows covers
    // a test that was given up in the meantime.
    ZCondition::Trigger(time);
    if (mTest != nullptr)
        mTest->Reset();
    if (GetOneShot())
        StopTesting();
}

// Does not rearm a disarmed trigger; a new test comes from SetBehavior.
void ZSoftTrigger::StartTesting() {}

void ZSoftTrigger::StopTesting()
{
    // Moving the test out makes mTest null before the tester is destroyed at the end of the scope.
    std::unique_ptr<ConditionTester> test = std::move(mTest);
}

QString ZSoftTrigger::GetBundleOwnerDescription()
{
    return QStringLiteral("Soft trigger( #%1 )").arg(mSerial);
}
