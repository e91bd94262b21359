#pragma once
#include "KavriUsbInterface.h"
#include <cstdint>

class KavriOutput;

// The function generator: one output whose settings go to the device as vendor requests without
// data. Its over-current flag and RMS current are read at most once a second.
class DFGInterface : public KavriUsbInterface
{
public:
    static constexpr int kType = 11;
    static constexpr uint32_t kStatusPollIntervalMs = 1000;

    // Vendor requests of the device.
    enum Request : int
    {
        Waveform = 64,
        Disable = 65,
        Frequency = 66,
        Voltage = 67,
        ScaleA = 68,
        ScaleB = 69,
        AbsoluteVoltage = 70,
        VoltageOffset = 71,
        VoltageLimit = 72,
        CurrentLimit = 73,
        SweepType = 74,
        SweepInitialFrequency = 75,
        SweepFinalFrequency = 76,
        SweepStepFrequency = 77,
        SweepDuration = 78,
        OverCurrent = 96,
        RmsCurrent = 97
    };

    explicit DFGInterface(IInterfaceHardware* hardware);

    QVector<Vorlan::IOutput*> Outputs() const override;
    bool KeepDisconnectedInterface() override { return true; }
    bool SetUsbDriver(UsbDriver* driver) override;
    void PollForConnections() override { PollForStatus(); }
    void PollForData() override { PollForStatus(); }
    bool PreStartSampling() override;
    bool StopSampling() override;
    bool GetOutputStatusValue(KavriOutput* output, Vorlan::OutputStatus::Enum status,
                              double& value) const override;
    bool SetOutputEnabled(KavriOutput* output) override;
    bool SetOutputWaveform(KavriOutput* output) override;
    bool SetOutputFrequency(KavriOutput* output) override;
    bool SetOutputScale(KavriOutput* output) override;
    bool SetOutputVoltage(KavriOutput* output) override;
    bool SetOutputVoltageOffset(KavriOutput* output) override;
    bool SetOutputVoltageLimit(KavriOutput* output) override;
    bool SetOutputCurrentLimitType(KavriOutput* output) override;
    bool SetOutputSweepType(KavriOutput* output) override;
    bool SetOutputSweepInitialFrequency(KavriOutput* output) override;
    bool SetOutputSweepFinalFrequency(KavriOutput* output) override;
    bool SetOutputSweepStepFrequency(KavriOutput* output) override;
    bool SetOutputSweepDuration(KavriOutput* output) override;

    bool SendStateToHardware(bool includingEnable);
    bool GetOverCurrent();
    uint32_t GetRmsCurrent();
    void PollForStatus();

    // The device code of an output wave type.
    static int WaveformCode(int waveType);

private:
    KavriOutput* FirstOutput() const;
    // Sends a number as its low 16 bits in the value and its high 16 bits in the index.
    bool Send(int request, int number);
    bool SendScaled(int request, double number, double scale);
    bool ReadWord(int request, uint32_t& value);
    uint32_t NowMs() const;

    uint32_t mLastStatusPoll = 0;
    bool mOverCurrent = false;
    uint32_t mRmsCurrent = 0;
};
