/*
 * Declares an output that answers queries from stored fields and forwards changes to the interface
 * given by SetInterface. An entry in mParameters is what makes a parameter supported, and
 * LimitVoltages keeps mVoltage, mOffset and mVoltageLimit consistent with each other. Without an
 * interface the waveform, voltage and sweep setters still store their value but answer false. The
 * object owns neither its hardware manager nor its interface.
 */
#pragma once
#include "IOutput.h"
#include <QVector>
#include <map>

class ISensorHardware;
class QDomElement;

// One output channel of an interface: a signal generator or a switched power output built from the
// catalogue's Output element. It holds the values the user set and has its interface send them while
// it is enabled.
class KavriOutput : public Vorlan::IOutput
{
public:
    // The two integers every parameter record carries.
    static constexpr int kParameterFirstInt = -3;
    static constexpr int kParameterSecondInt = 5;
    // Start values of a newly built output. Open replaces them and has its own fallbacks for
    // missing attributes.
    static constexpr double kDefaultFrequency = 1000.0;
    static constexpr double kDefaultSweepInitialFrequency = 10.0;
    static constexpr double kDefaultSweepFinalFrequency = 100.0;
    static constexpr double kDefaultSweepDuration = 5.0;
    // The voltage an output starts at when its amplitude range allows it.
    static constexpr double kPreferredStartVoltage = 1.0;
    // Chosen by the constructor when the catalogue lists a CurrentLimit parameter.
    static constexpr int kCurrentLimitTypeWithLimit = 2;

    // Range of one parameter as the catalogue gives it. A record of zeros still marks its
    // parameter as supported, since only its presence in the map is tested.
    struct ParameterRecord
    {
        double minimum = 0.0;
        double maximum = 0.0;
        double step = 0.0;
        int first = kParameterFirstInt;
        int second = kParameterSecondInt;
    };

    // hardware is the manager whose events the output raises; null for an output outside any manager.
    KavriOutput(ISensorHardware* hardware, Vorlan::OutputDeviceType::Enum deviceType);
    ~KavriOutput() override = default;
    // A copy would carry the same EUID as its source, so two outputs would share one identity.
    KavriOutput(const KavriOutput&) = delete;
    KavriOutput& operator=(const KavriOutput&) = delete;

    ExperimentUID GetEUID() override { return mEUID; }
    Vorlan::OutputDeviceType::Enum GetOutputDeviceType() const override { return mDeviceType; }
    QString GetOutputName() override { return mName; }
    bool IsStandardOutputType() override { return mStandardType; }
    // After SetOutputEnabled this is the state the interface accepted or, while there is no
    // interface, the last request.
    bool GetOutputEnabled() override { return mEnabled; }
    Vorlan::OutputEnabledType::Enum GetOutputEnabledType() override { return mEnabledType; }
    // The amplitude of a wave, or the signed level when the waveform is DC.
    double GetOutputVoltage() override { return mVoltage; }
    bool GetOutputWaveformsSupported(QVector<Vorlan::OutputWaveType::Enum>& waveforms, int&) const override;
    bool GetOutputParameterSupported(Vorlan::OutputParameter::Enum parameter) const override;
    bool GetOutputParameterInfo(Vorlan::OutputParameter::Enum parameter, double& minimum, double& maximum,
                                int& first, int& second) const override;
    bool GetOutputParameterValue(Vorlan::OutputParameter::Enum parameter, double& value) const override;
    // Answers 0 places for any parameter without looking it up.
    bool GetOutputParameterPlaceValue(Vorlan::OutputParameter::Enum, int& place) const override
    {
        place = 0;
        return true;
    }
    // Gives one answer for all parameters, supported or not; the catalogue ranges play no part in
    // it.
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
    bool SetOutputWaveform(Vorlan::OutputWaveType::Enum waveform) override;
    bool SetOutputFrequency(double frequency) override;
    bool SetOutputScale(double scale) override;
    bool SetOutputPhase(double phase) override;
    bool SetOutputVoltage(double voltage) override;
    bool SetOutputVoltageOffset(double offset) override;
    bool SetOutputVoltageLimit(double limit) override;
    bool SetOutputCurrentLimitType(Vorlan::OutputCurrentLimitType::Enum type) override;
    bool SetOutputSweepType(Vorlan::OutputSweepType::Enum type) override;
    bool SetOutputSweepInitialFrequency(double frequency) override;
    bool SetOutputSweepFinalFrequency(double frequency) override;
    bool SetOutputSweepStepFrequency(double frequency) override;
    bool SetOutputSweepDuration(double duration) override;
    void SetUserFlag(bool flag) override { mUserFlag = flag; }
    bool GetUserFlag() override { return mUserFlag; }

    // Needs no interface. False means that the catalogue gave no element for this type.
    bool BuildFromDatasheet(Vorlan::OutputDeviceType::Enum deviceType);
    // Has to run after a change of waveform, voltage, offset or limit, and before the value is
    // sent.
    void LimitVoltages();
    // Goes through the setter, so an enabled output gets the zero on the device as well.
    void ResetToZeroForAuto() { SetOutputVoltage(0.0); }
    // Only stores the pointer: no setting is sent and no event is raised. After a null, Send
    // answers false.
    void SetInterface(Vorlan::IInterface* iface) { mInterface = iface; }
    Vorlan::IInterface* GetInterface() const { return mInterface; }
    Vorlan::OutputWaveType::Enum GetOutputWaveform() const { return mWaveform; }
    double GetOutputScale() const { return mScale; }
    Vorlan::OutputCurrentLimitType::Enum GetOutputCurrentLimitType() const { return mCurrentLimitType; }
    Vorlan::OutputSweepType::Enum GetOutputSweepType() const { return mSweepType; }
    double GetOutputVoltageOffset() const { return mOffset; }
    double GetOutputVoltageLimit() const { return mVoltageLimit; }
    double GetOutputFrequency() const { return mFrequency; }
    double GetOutputSweepInitialFrequency() const { return mSweepInitialFrequency; }
    double GetOutputSweepFinalFrequency() const { return mSweepFinalFrequency; }
    double GetOutputSweepStepFrequency() const { return mSweepStepFrequency; }
    double GetOutputSweepDuration() const { return mSweepDuration; }
    // Expects a constructed output, whose catalogue ranges bound the loaded voltages. The answer
    // is true even when attributes are missing.
    bool Open(QDomElement& element);
    // Writes attributes only, into an element the caller supplies.
    bool Save(QDomElement& element);

private:
    using InterfaceSend = bool (Vorlan::IInterface::*)(KavriOutput*);
    // The common answer of a setter once the value is stored.
    bool Send(InterfaceSend send);
    // Brings a value read from a document into the catalogue range of the parameter, when it has one.
    double ClampToParameter(Vorlan::OutputParameter::Enum parameter, double value) const;

    // Not owned: the manager outlives the outputs of its interfaces.
    ISensorHardware* mHardware;
    // Not owned, and null until SetInterface is called, so each call through it is preceded by a
    // null check.
    Vorlan::IInterface* mInterface = nullptr;
    QString mName;
    ExperimentUID mEUID;
    Vorlan::OutputDeviceType::Enum mDeviceType;
    // In the order of the catalogue's Waveforms attribute. The constructor looks here for Sine.
    QVector<Vorlan::OutputWaveType::Enum> mWaveformsSupported;
    // Filled by BuildFromDatasheet; the setters and Open only read it.
    std::map<Vorlan::OutputParameter::Enum, ParameterRecord> mParameters;
    bool mUserFlag = false;
    bool mStandardType = false;
    bool mEnabled = false;
    // The chosen mode, kept apart from mEnabled because in Automatic the output may be on or off.
    // Open and Save leave it alone.
    Vorlan::OutputEnabledType::Enum mEnabledType = Vorlan::OutputEnabledType::Off;
    // Stays None after construction if the catalogue does not offer Sine.
    Vorlan::OutputWaveType::Enum mWaveform = Vorlan::OutputWaveType::None;
    double mFrequency = kDefaultFrequency;
    double mPhase = 0.0;
    double mScale = 0.0;
    double mVoltage = 0.0;
    // Ignored for DC. For other waveforms it is the first value to shrink when the peak passes the
    // limit.
    double mOffset = 0.0;
    // A magnitude that bounds both signs of the output.
    double mVoltageLimit = 0.0;
    Vorlan::OutputCurrentLimitType::Enum mCurrentLimitType{};
    Vorlan::OutputSweepType::Enum mSweepType{};
    double mSweepInitialFrequency = kDefaultSweepInitialFrequency;
    double mSweepFinalFrequency = kDefaultSweepFinalFrequency;
    double mSweepStepFrequency = 0.0;
    double mSweepDuration = kDefaultSweepDuration;
};
