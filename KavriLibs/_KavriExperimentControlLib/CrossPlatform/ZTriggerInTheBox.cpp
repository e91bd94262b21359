/*
 * Programs a trigger's settings into the frame mode of the interface hardware. A typical setter
 * stores the value through the ZCondition base, then looks up the frame mode afresh and either
 * skips the hardware step or reports InvalidCondition when there is none. Clone copies another
 * condition into the base and replays the copied values through these setters, so a new object has
 * its settings sent to the hardware during construction. Sampling is stopped before that replay
 * and started after it.
 */
#include "ZTriggerInTheBox.h"
#include "IExperimentControl.h"
#include "IDataBundle.h"
#include "IExperimentSettings.h"
#include "IFrameMode.h"
#include "IMeasurement.h"
#include "ISensor.h"
#include "IVorlan.h"
#include "TriggerActiveSensor.h"
#include "ZDataIdentifiers.h"
#include "ZExperimentControl.h"
#include "ZTriggerManager.h"

using ExperimentControls::Error;

ZTriggerInTheBox::ZTriggerInTheBox(ExperimentControls::ZTriggerManager* manager)
    : ZTrigger(ZData::NullDataSourceID), mManager(manager)
{
    // Inside a constructor this call runs the Clone of this class, so the hardware is set up
    // before new returns. With a null manager nothing is copied or sent.
    if (mManager != nullptr)
        Clone(*mManager);
}

ZTriggerInTheBox::~ZTriggerInTheBox()
{
    if (Vorlan::IFrameMode* frameMode = FrameMode())
    {
        frameMode->SetMode(ZData::TriggerMode::None);
        frameMode->SetSource(nullptr);
    }
}

Vorlan::IFrameMode* ZTriggerInTheBox::FrameMode()
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    return hardware != nullptr ? hardware->GetFrameMode() : nullptr;
}

void ZTriggerInTheBox::Clone(const ZCondition& other)
{
    // The base copy must come first, because the calls below read this object's own getters and
    // fields and pass those values on to the hardware and the bundles.
    ZCondition::Clone(other);
    BeginTriggerUpdate();
    SetOneShot(GetOneShot());
    SetValueThreshold(GetValueThreshold());
    SetDataLength(GetDataLength());
    SetSwitchingDataSource(mSwitchingDataSource, mSwitchingInput);
    for (ZData::IDataBundle* bundle : mGatedDataSources)
        AddGatedDataSource(bundle);
    SetFrameMode(GetFrameMode());
    // SetBehavior is not part of this sequence: SetActive sends the copied behavior as the
    // hardware mode, or Immediate when the copied condition is inactive.
    SetActive(GetActive());
    mParticipatingSensors = other.GetParticipatingSensors();

    Vorlan::ISensor* sensor = nullptr;
    GetVorlanSensor(mSwitchingDataSource, int(mSwitchingInput), sensor);
    // A rate equal to SamplingRate::Null counts as no rate, and the sensor is then left as it is.
    if (sensor != nullptr &&
        mSamplingRate.toSeconds().GetValue() != SamplingRate::Null.toSeconds().GetValue())
    {
        if (ExperimentControls::ZExperimentControl* control = zExperimentControl())
        {
            // A copy is passed so that mSamplingRate keeps the cloned value whatever the call does
            // with its argument.
            SamplingRate rate(mSamplingRate);
            control->InternalSetSamplingRate(sensor, rate);
        }
    }
    EndTriggerUpdate();
}

Error::Enum ZTriggerInTheBox::BeginTriggerUpdate()
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    if (hardware != nullptr && hardware->IsSampling())
        hardware->StopSampling(false, true);
    return Error::Ok;
}

Error::Enum ZTriggerInTheBox::EndTriggerUpdate()
{
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->StartSampling(true);
    return Error::Ok;
}

Error::Enum ZTriggerInTheBox::SetActive(bool active)
{
    ZCondition::SetActive(active);
    if (Vorlan::IFrameMode* frameMode = FrameMode())
        frameMode->SetMode(active ? GetBehavior() : ZData::TriggerMode::Immediate);
    return Error::Ok;
}

Error::Enum ZTriggerInTheBox::SetBehavior(ZData::TriggerMode::Enum behavior)
{
    ZCondition::SetBehavior(behavior);
    Vorlan::IFrameMode* frameMode = FrameMode();
    // While the trigger is inactive the hardware is given Immediate, and the stored behavior waits
    // until SetActive(true) sends it. InvalidCondition means there was no frame mode or it refused
    // the mode; the condition keeps the new behavior either way.
    const bool accepted =
        frameMode != nullptr && frameMode->SetMode(GetActive() ? behavior : ZData::TriggerMode::Immediate);
    return accepted ? Error::Ok : Error::InvalidCondition;
}

Error::Enum ZTriggerInTheBox::SetOneShot(bool oneShot)
{
    ZCondition::SetOneShot(oneShot);
    if (Vorlan::IFrameMode* frameMode = FrameMode())
        frameMode->SetOneShot(oneShot);
    return Error::Ok;
}

Error::Enum ZTriggerInTheBox::SetValueThreshold(const ZPhysicalQuantity& threshold)
{
    ZCondition::SetValueThreshold(threshold);
    double level = threshold.GetRealOrNaN();
    Vorlan::IMeasurement* measurement = nullptr;
    GetVorlanMeasurement(mSwitchingDataSource, int(mSwitchingInput), measurement);
    // The level is converted for the source known at this moment: 500 millivolts for a measurement
    // with volts as default unit is sent as 0.5. Without a measurement the number goes out
    // unconverted.
    if (measurement != nullptr)
    {
        mUnitConverter.SetInUnit(threshold.GetUnit());
        mUnitConverter.SetOutUnit(measurement->GetDefaultUnit());
        level = mUnitConverter.ConvertOut(level);
    }
    Vorlan::IFrameMode* frameMode = FrameMode();
    return frameMode != nullptr && frameMode->SetLevel(level) ? Error::Ok : Error::InvalidCondition;
}

Error::Enum ZTriggerInTheBox::SetDataLength(const Conditions::ConditionBuffers& buffers)
{
    Vorlan::IFrameMode* frameMode = FrameMode();
    if (frameMode == nullptr)
        return Error::InvalidCondition;
    // ConvertTo works in place, so copies are converted and the caller's lengths keep their units.
    ZDuration pre(buffers.PreData);
    ZDuration post(buffers.PostData);
    pre.ConvertTo(ZData::UnitType::Seconds);
    post.ConvertTo(ZData::UnitType::Seconds);
    if (frameMode->SetTriggerSize(pre.GetRealOrNaN(), post.GetRealOrNaN()))
        return Error::Ok;
    // When the seconds are refused, the stored numbers are tried without conversion. For 10 ms
    // before and 90 ms after, the first attempt sends 0.01 and 0.09, this one 10 and 90. If it is
    // accepted, the caller still gets InvalidParameterValue, not Ok.
    if (frameMode->SetTriggerSize(buffers.PreData.GetRealOrNaN(), buffers.PostData.GetRealOrNaN()))
        return Error::InvalidParameterValue;
    return Error::InvalidCondition;
}

Error::Enum ZTriggerInTheBox::SetSwitchingDataSource(ZData::IDataBundle* bundle, unsigned int input)
{
    ZCondition::SetSwitchingDataSource(bundle, input);
    Vorlan::IMeasurement* measurement = nullptr;
    // The measurement stays null when the bundle yields none, and SetSource then receives null, so
    // the previous source does not linger in the hardware.
    GetVorlanMeasurement(mSwitchingDataSource, int(mSwitchingInput), measurement);
    if (Vorlan::IFrameMode* frameMode = FrameMode())
        frameMode->SetSource(measurement);
    return Error::Ok;
}

Error::Enum ZTriggerInTheBox::AddGatedDataSource(ZData::IDataBundle* bundle)
{
    ZCondition::AddGatedDataSource(bundle);
    if (bundle == nullptr)
        return Error::Ignored;
    // A bundle added after cloning gets the trigger's stored frame mode here, without waiting for
    // the next SetFrameMode.
    bundle->SetFrameMode(mFrameMode);
    return Error::Ok;
}

Error::Enum ZTriggerInTheBox::SetFrameMode(ZData::FrameMode::Enum mode)
{
    if (mSwitchingDataSource != nullptr)
        mSwitchingDataSource->SetFrameMode(mode);
    for (ZData::IDataBundle* bundle : mGatedDataSources)
        bundle->SetFrameMode(mode);
    return Error::Ok;
}

Error::Enum ZTriggerInTheBox::SetSamplingRate(const SamplingRate& rate)
{
    SamplingRate accepted(rate);
    ZCondition::SetSamplingRate(accepted);
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    ExperimentControls::IExperimentSettings* current =
        control != nullptr ? control->GetCurrentSettings() : nullptr;
    if (current == nullptr)
        return Error::Ok;
    // The list is copied so that the call on the settings cannot alter mParticipatingSensors.
    Vorlan::SensorCollection sensors = mParticipatingSensors;
    current->SetSamplingRate(sensors, accepted);
    // A current settings object was found through control, so control cannot be null here. Only
    // the manager is optional, and without one this step is skipped.
    if (mManager != nullptr)
        ExperimentControls::MakeTriggerSourceActive(*this, mManager->GetSettingsID(), *control, *current);
    return Error::Ok;
}
