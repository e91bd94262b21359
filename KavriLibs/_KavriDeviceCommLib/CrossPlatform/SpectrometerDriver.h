#pragma once
#include "SpectrometerStatus.h"

#include <QMutex>
#include <QString>
#include <QVector>

class UsbDriver;

// Driver of the USB spectrometers: the outside models take one-byte commands on a bulk endpoint, the
// maker's own takes the same command numbers as vendor requests, on a cable or over the wireless
// link. Spectra are converted to percent of the detector's full scale. Every exchange (a command and
// its answer) holds the mutex, so a sampling thread and the GUI thread can share the driver.
class SpectrometerDriver
{
public:
    static constexpr int kMakerProductID = 32;

    static constexpr int kInitializeCommand = 0x01;
    static constexpr int kIntegrationTimeCommand = 0x02;
    static constexpr int kLampCommand = 0x03;
    static constexpr int kInfoCommand = 0x05;
    static constexpr int kSerialNumberCommand = 0x08;
    static constexpr int kSpectrumCommand = 0x09;
    static constexpr int kAdcGainRequest = 32;
    static constexpr int kAdcOffsetRequest = 33;
    static constexpr int kLampIntensityRequest = 34;
    static constexpr int kStatusCommand = 0xFE;

    static constexpr int kInfoLength = 20;
    static constexpr int kInfoTextStart = 2;
    static constexpr int kInfoTextLength = 16;
    static constexpr int kInfoBlockIndex = 0xA500;
    static constexpr int kSerialNumberLength = 64;
    static constexpr int kStatusLength = 16;
    static constexpr int kHighSpeedFirstBlock = 2048;
    static constexpr int kPacketPixels = 64;
    static constexpr int kNoEndpoint = 0;

    // How a model's raw words become percent of full scale.
    enum class Conversion
    {
        SplitBytePackets,  // packets of 64 low bytes then 64 high bytes, / 40.96
        OffsetFourteenBit, // ((raw + 8,192) AND 0x3FFF) / 163.83
        MakerTwelveBit,    // raw / 40.95
        SixteenBit         // raw / 327.67
    };

    struct Model
    {
        const char* name;
        int productID;
        int commandOut;
        int commandIn;
        int spectrumIn;
        int secondSpectrumIn;
        int pixels;
        double minWavelength; // nm; 0 to 0 without a default range
        double maxWavelength;
        bool millisecondCommands; // integration time in milliseconds, two bytes; short status
        Conversion conversion;
    };

    // The model table, in row order; null past its end.
    static const Model* ModelAt(int row);
    static const Model* FindModel(int productID);

    SpectrometerDriver() = default;
    SpectrometerDriver(const SpectrometerDriver&) = delete;
    SpectrometerDriver& operator=(const SpectrometerDriver&) = delete;

    // Binds the device (true for null, which unbinds): the model from the product number, then the
    // status and the initialisation. A device that cannot be bound leaves the driver unbound.
    bool SetUsbDriver(UsbDriver* driver);

    bool Initialize();
    bool SetIntegrationTime(int microseconds);
    bool SetLampState(int lamp, bool on);
    bool GetInfo(int slot, QString& text);
    QString GetSerialNumber();
    bool ReadSpectrum(QVector<double>& values);
    bool SetAdcGain(int gain);
    bool SetAdcOffset(int offset);
    bool SetLampIntensity(int lamp, int intensity);
    bool GetInfo(void* buffer, int length, int* actual);
    bool GetStatus(SpectrometerStatus& status);

    QString GetModelName() const;
    int GetPixelCount() const;
    void GetDefaultRange(double& minWavelength, double& maxWavelength) const;

private:
    // The command bytes on the command endpoint, or the vendor request named by their first byte.
    bool CommandOut(const QByteArray& bytes, int value, int index);
    bool CommandIn(const QByteArray& bytes, int value, int index, char* buffer, int length, int* actual);
    bool GetStatusLocked(SpectrometerStatus& status);
    bool InitializeLocked();
    void Convert(const QByteArray& raw, int count, QVector<double>& values) const;

    UsbDriver* mDevice = nullptr;
    mutable QMutex mMutex;
    const Model* mModel = nullptr;
    bool mHighSpeed = false;
    bool mVendorRequests = false;
    bool mWireless = false;
};
