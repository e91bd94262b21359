#pragma once
#include <QString>

// The generator waveform number of the waveform command; its meaning is the device's.
enum QuartoWaveType : int
{
};

// Transport of the older interface, larger model, which takes 6-byte command blocks (CDBs): byte 0
// the command, the rest its parameters.
class QuartoDriver
{
public:
    static constexpr int kCdbSize = 6;
    static constexpr int kCommandStart = 2;
    static constexpr int kCommandStop = 5;
    static constexpr int kCommandReadData = 8;
    static constexpr int kCommandFlushFirst = 10;
    static constexpr int kFlushFirstParameter = 0x80;
    static constexpr int kCommandFrequency = 13;
    static constexpr int kCommandACAmplitude = 14;
    static constexpr int kCommandWaveform = 15;
    static constexpr int kCommandOutputOff = 16;
    static constexpr int kCommandDCVoltage = 17;
    static constexpr int kCommandInquiry = 0x12;
    static constexpr int kInquiryTimeoutMs = 500;
    static constexpr double kOutputFullScaleVolts = 5.0;
    static constexpr int kACAmplitudeFullScale = 4095;
    static constexpr int kDCVoltageFullScale = 32767;

    virtual ~QuartoDriver() = default;
    virtual bool SendQuartonRequest(const unsigned char* cdb, bool out, void* data, int length, int* actual,
                                    int timeoutMs) = 0;
    virtual bool GetSampleData(void* buffer, long length, long* count) = 0;
    virtual bool Connect() = 0;

    bool Inquiry(QString& vendor, QString& product, QString& revision);
    bool SetOutputFrequency(double hertz);
    bool SetOutputACAmplitude(double volts);
    bool SetOutputWaveform(QuartoWaveType wave);
    bool SetOutputOff();
    bool SetOutputDCVoltage(double volts);

private:
    bool SendCommand(const unsigned char (&cdb)[kCdbSize]);
};
