/*
 * Declares the abstract contract through which callers configure and watch one output channel
 * without knowing the device behind it. A caller can ask which waveforms and parameters the output
 * supports and what range a parameter has, write through the setters, and read values back through
 * the getters that fill reference arguments. Apart from the destructor the operations are pure
 * virtual, so the class holds no settings itself; its only state is the three public event
 * members.
 */
#pragma once
#include "ExperimentUID.h"
#include "OvercurrentChangedEventArgs.h"
#include "RMSChangedEventArgs.h"
#include "VoltageLimitChangedEventArgs.h"
#include "VorlanTypes.h"
#include "ZEvent.h"
#include <QString>
#include <QVector>

namespace Vorlan
{
// One output channel of an interface, in slot order. A setter stores the value and, while the output
// is enabled, has the interface send it.
class IOutput
{
public:
    // Deleting an implementation through an IOutput pointer relies on this being virtual. It is
    // declared first, so moving it would shift the slots of the operations below.
    virtual ~IOutput() = default;
    virtual ExperimentUID GetEUID() = 0;
    virtual OutputDeviceType::Enum GetOutputDeviceType() const = 0;
    virtual QString GetOutputName() = 0;
    virtual bool IsStandardOutputType() = 0;
    virtual bool GetOutputEnabled() = 0;
    virtual OutputEnabledType::Enum GetOutputEnabledType() = 0;
    virtual double GetOutputVoltage() = 0;
    virtual bool GetOutputWaveformsSupported(QVector<OutputWaveType::Enum>& waveforms, int& count) const = 0;
    virtual bool GetOutputParameterSupported(OutputParameter::Enum parameter) const = 0;
    // Four results come back through references: the two limits as doubles, then two integers. The
    // caller supplies the storage and gets the bool result separately.
    virtual bool GetOutputParameterInfo(OutputParameter::Enum parameter, double& minimum, double& maximum,
                                        int& first, int& second) const = 0;
    virtual bool GetOutputParameterValue(OutputParameter::Enum parameter, double& value) const = 0;
    virtual bool GetOutputParameterPlaceValue(OutputParameter::Enum parameter, int& place) const = 0;
    virtual bool GetOutputParameterDefaults(OutputParameter::Enum parameter, double& value,
                                            int& place) const = 0;
    virtual bool GetOutputStatusValue(OutputStatus::Enum status, double& value) const = 0;
    virtual bool SetOutputName(const QString& name) = 0;
    virtual bool SetOutputEnabled(bool enabled) = 0;
    virtual bool SetOutputEnabledType(OutputEnabledType::Enum type) = 0;
    virtual bool SetOutputWaveform(OutputWaveType::Enum waveform) = 0;
    virtual bool SetOutputFrequency(double frequency) = 0;
    virtual bool SetOutputScale(double scale) = 0;
    virtual bool SetOutputPhase(double phase) = 0;
    virtual bool SetOutputVoltage(double voltage) = 0;
    virtual bool SetOutputVoltageOffset(double offset) = 0;
    virtual bool SetOutputVoltageLimit(double limit) = 0;
    virtual bool SetOutputCurrentLimitType(OutputCurrentLimitType::Enum type) = 0;
    virtual bool SetOutputSweepType(OutputSweepType::Enum type) = 0;
    virtual bool SetOutputSweepInitialFrequency(double frequency) = 0;
    virtual bool SetOutputSweepFinalFrequency(double frequency) = 0;
    virtual bool SetOutputSweepStepFrequency(double frequency) = 0;
    virtual bool SetOutputSweepDuration(double duration) = 0;
    // Unlike the SetOutput operations this one reports no result; read GetUserFlag to confirm the
    // value.
    virtual void SetUserFlag(bool flag) = 0;
    virtual bool GetUserFlag() = 0;

    // Each output object carries its own three events, so a subscriber attaches per output. The
    // sender arrives as the first argument, which lets one handler serve several outputs.
    ZEvent<IOutput&, VoltageLimitChangedEventArgs&> VoltageLimitChanged;
    ZEvent<IOutput&, RMSChangedEventArgs&> RMSChanged;
    ZEvent<IOutput&, OvercurrentChangedEventArgs&> OvercurrentChanged;
};
} // namespace Vorlan
