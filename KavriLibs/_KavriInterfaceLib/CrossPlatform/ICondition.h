/*
 * Describes a condition through three groups of members: events that announce changes and firing,
 * setters that answer an error code, and the test and trigger calls. A value goes to Test, which
 * only gives a verdict, while Trigger is what raises Triggered. Data sources come in several
 * kinds: one identified by a UID, gated bundles that are added and removed, and a switching bundle
 * with an input number. Being savable, a condition can also be handled through its ISavable base.
 */
#pragma once
#include "ConditionBuffers.h"
#include "ExperimentControlError.h"
#include "ExperimentUID.h"
#include "ISavable.h"
#include "SamplingRate.h"
#include "ZConditionChangingEventArgs.h"
#include "ZConditionEventArgs.h"
#include "ZConditionTriggeredEventArgs.h"
#include "ZDataEnums.h"
#include "ZDataValue.h"
#include "ZEvent.h"
#include "ZPhysicalQuantity.h"
#include "ZSensorSamplingRateEventArgs.h"
#include "ZTriggerBehaviorEventArgs.h"
#include "ZTriggerBuffersEventArgs.h"
#include "ZTriggerFrameModeEventArgs.h"
#include <QList>
#include <QString>

namespace ZData
{
// A declaration is enough here because bundles appear only as pointers or references to pointers.
class IDataBundle;
}
namespace ExperimentControls
{
class IExperimentControl;
}

namespace Conditions
{
// A test on the values of one data column that fires when a new value passes it: start and stop
// conditions, software and hardware triggers, the trigger manager. The setters answer
// ExperimentControls::Error codes.
class ICondition : public ISavable
{
public:
    // Raised for a change in prospect, while ConditionChanged tells of one already made; the two
    // carry different argument types, so one handler cannot serve both.
    ZEvent<ICondition&, ZConditionChangingEventArgs&> ConditionChanging;
    ZEvent<ICondition&, ZConditionEventArgs&> ConditionChanged;
    ZEvent<ICondition&, ZConditionTriggeredEventArgs&> Triggered;
    // From here on the sender is an experiment control instead of the condition, so a handler for
    // these events has a different signature from one for the three above.
    ZEvent<ExperimentControls::IExperimentControl&, ZSensorSamplingRateEventArgs&> SensorSamplingRateChanging;
    ZEvent<ExperimentControls::IExperimentControl&, ZSensorSamplingRateEventArgs&> SensorSamplingRateChanged;
    ZEvent<ExperimentControls::IExperimentControl&, ZTriggerFrameModeEventArgs&> TriggerFrameModeChanged;
    ZEvent<ExperimentControls::IExperimentControl&, ZTriggerBehaviorEventArgs&> TriggerBehaviorChanged;
    ZEvent<ExperimentControls::IExperimentControl&, ZTriggerBuffersEventArgs&> TriggerBuffersChanged;

    ~ICondition() override = default;

    virtual bool CheckIntegrity() const = 0;
    // Opens a group of setting changes that EndTriggerUpdate closes. Both answer an error code, so
    // a refusal can show at either end.
    virtual ExperimentControls::Error::Enum BeginTriggerUpdate() = 0;
    virtual ExperimentControls::Error::Enum EndTriggerUpdate() = 0;
    virtual bool GetActive() const = 0;
    virtual ExperimentControls::Error::Enum SetActive(bool active) = 0;
    virtual ExperimentControls::Error::Enum SetOneShot(bool oneShot) = 0;
    virtual bool GetOneShot() const = 0;
    virtual ExperimentControls::Error::Enum SetFrameMode(ZData::FrameMode::Enum mode) = 0;
    virtual ZData::FrameMode::Enum GetFrameMode() const = 0;
    virtual ZPhysicalQuantity GetValueThreshold() const = 0;
    virtual ExperimentControls::Error::Enum SetValueThreshold(const ZPhysicalQuantity& threshold) = 0;
    virtual ZPhysicalQuantity GetValueOffset() const = 0;
    virtual ExperimentControls::Error::Enum SetValueOffset(const ZPhysicalQuantity& offset) = 0;
    virtual ZData::TriggerMode::Enum GetBehavior() const = 0;
    virtual ExperimentControls::Error::Enum SetBehavior(ZData::TriggerMode::Enum behavior) = 0;
    // Not const, unlike most of the getters here, so a const condition cannot be asked for its
    // source.
    virtual ExperimentUID GetDataSource() = 0;
    virtual ExperimentControls::Error::Enum SetDataSource(const ExperimentUID& source) = 0;
    virtual ExperimentControls::Error::Enum AddGatedDataSource(ZData::IDataBundle* bundle) = 0;
    virtual ExperimentControls::Error::Enum RemoveGatedDataSource(ZData::IDataBundle* bundle) = 0;
    virtual ExperimentControls::Error::Enum SetSwitchingDataSource(ZData::IDataBundle* bundle,
                                                                   unsigned int input) = 0;
    // The list is the caller's own copy, but its pointers still refer to the bundles themselves.
    virtual QList<ZData::IDataBundle*> GetDataSources() = 0;
    // The return value is the error code, so the bundle and its input come back through the
    // parameters; check the code before using them.
    virtual ExperimentControls::Error::Enum GetSwitchingDataSource(ZData::IDataBundle*& bundle,
                                                                   unsigned int& input) = 0;
    virtual ExperimentControls::Error::Enum SetSamplingRate(const SamplingRate& rate) = 0;
    virtual SamplingRate GetSamplingRate() const = 0;
    // Whether one value satisfies the condition.
    virtual bool Test(const ZDataValue& value) = 0;
    virtual bool GetKeepPreTriggeredData() const = 0;
    virtual ExperimentControls::Error::Enum SetKeepPreTriggeredData(bool keep) = 0;
    // Both buffer settings travel in one object, so a caller changing just one part should start
    // from GetDataLength.
    virtual ExperimentControls::Error::Enum SetDataLength(const ConditionBuffers& buffers) = 0;
    virtual ConditionBuffers GetDataLength() const = 0;
    // Fires the condition at a time: raises Triggered.
    virtual void Trigger(double time) = 0;
    virtual QString toJSON() const = 0;
};
} // namespace Conditions
