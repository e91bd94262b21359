#pragma once
#include "IOutput.h"

class KavriInterface;
class QDomElement;

// An output channel of an interface, with what the interfaces and the hardware manager ask of it: its
// identity, name, enabled state and the element it writes into the document.
class KavriOutput : public Vorlan::IOutput
{
public:
    explicit KavriOutput(Vorlan::OutputDeviceType::Enum deviceType);
    ~KavriOutput() override = default;

    ExperimentUID GetEUID() override { return mEUID; }
    Vorlan::OutputDeviceType::Enum GetOutputDeviceType() const override { return mDeviceType; }
    QString GetOutputName() override { return mName; }
    bool IsStandardOutputType() override;
    bool GetOutputEnabled() override { return mEnabled; }
    Vorlan::OutputEnabledType::Enum GetOutputEnabledType() override { return mEnabledType; }
    double GetOutputVoltage() override { return mVoltage; }
    bool GetOutputWaveformsSupported(QVector<Vorlan::OutputWaveType::Enum>&, int&) const override
    {
        return true;
    }
    bool GetOutputParameterSupported(Vorlan::OutputParameter::Enum) const override { return false; }
    bool GetOutputParameterInfo(Vorlan::OutputParameter::Enum, double&, double&, int&, int&) const override
    {
        return false;
    }
    bool GetOutputParameterValue(Vorlan::OutputParameter::Enum, double& value) const override
    {
        value = 1.0;
        return false;
    }
    bool GetOutputParameterPlaceValue(Vorlan::OutputParameter::Enum, int& place) const override
    {
        place = 0;
        return true;
    }
    bool GetOutputParameterDefaults(Vorlan::OutputParameter::Enum, double& value, int& place) const override
    {
        value = 1.0;
        place = 0;
        return true;
    }
    bool GetOutputStatusValue(Vorlan::OutputStatus::Enum status, double& value) const override;
    bool SetOutputName(const QString& name) override;
    bool SetOutputEnabled(bool enabled) override;
    bool SetOutputEnabledType(Vorlan::OutputEnabledType::Enum type) override;
    bool SetOutputWaveform(Vorlan::OutputWaveType::Enum) override { return mInterface != nullptr; }
    bool SetOutputFrequency(double) override { return mInterface != nullptr; }
    bool SetOutputScale(double) override { return mInterface != nullptr; }
    bool SetOutputPhase(double) override { return mInterface != nullptr; }
    bool SetOutputVoltage(double voltage) override;
    bool SetOutputVoltageOffset(double) override { return mInterface != nullptr; }
    bool SetOutputVoltageLimit(double) override { return mInterface != nullptr; }
    bool SetOutputCurrentLimitType(Vorlan::OutputCurrentLimitType::Enum) override
    {
        return mInterface != nullptr;
    }
    bool SetOutputSweepType(Vorlan::OutputSweepType::Enum) override { return mInterface != nullptr; }
    bool SetOutputSweepInitialFrequency(double) override { return mInterface != nullptr; }
    bool SetOutputSweepFinalFrequency(double) override { return mInterface != nullptr; }
    bool SetOutputSweepStepFrequency(double) override { return mInterface != nullptr; }
    bool SetOutputSweepDuration(double) override { return mInterface != nullptr; }
    void SetUserFlag(bool flag) override { mUserFlag = flag; }
    bool GetUserFlag() override { return mUserFlag; }

    void SetInterface(KavriInterface* iface) { mInterface = iface; }
    KavriInterface* GetInterface() const { return mInterface; }
    void ResetToZeroForAuto() { SetOutputVoltage(0.0); }
    bool Open(QDomElement& element);
    bool Save(QDomElement& element);

private:
    KavriInterface* mInterface = nullptr;
    QString mName;
    ExperimentUID mEUID;
    Vorlan::OutputDeviceType::Enum mDeviceType;
    bool mUserFlag = false;
    bool mEnabled = false;
    Vorlan::OutputEnabledType::Enum mEnabledType = Vorlan::OutputEnabledType::Off;
    double mVoltage = 0.0;
};
