#pragma once
#include "ISpectrometerSettings.h"
#include "KavriUsbInterface.h"
#include "SpectrometerDriver.h"
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVector>
#include <QWaitCondition>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;
class SpectrometerDataThread;

// The USB spectrometers: one channel with sensor 3001, whose first five measurements are time series
// (one band average per spectrum) and last five whole spectra. The data thread reads and processes
// spectra at the sensor's period; the data poll hands them to the measurements. Dark and reference
// spectra are kept in a calibration file of the document.
class SpectrometerInterface : public KavriUsbInterface, public Vorlan::ISpectrometerSettings
{
public:
    static constexpr int kSensorID = 3001;
    static constexpr int kLampCount = 7;
    static constexpr int kMaxAveraging = 25;
    static constexpr int kTimeSeriesCount = 5;
    static constexpr int kMeasurementCount = 10;
    // Spectra of this many values or fewer are not delivered; pixels below the first are never shown.
    static constexpr int kFewestDeliveredValues = 10;
    static constexpr int kFirstDeliveredPixel = 6;
    static constexpr int kReadErrorCode = 2;
    static constexpr int kDefaultIntegrationTimeUs = 50000;
    static constexpr double kDefaultTimeAcquisitionWavelength = 500.0;
    static constexpr int kDefaultColorTemperature = 3100;
    static constexpr double kKeepAliveIntervalMs = 2000.0;
    static constexpr int kWirelessConnection = 2;
    static constexpr int kUsbConnection = 1;
    // Transmittance is kept from 0.001 (absorbance 3) to 1.
    static constexpr double kLowestTransmittance = 0.001;
    static constexpr double kHighestTransmittance = 1.0;

    // The coefficient block of the maker's spectrometer.
    static constexpr uint32_t kCoefficientSignature = 0x0CA1DA4A;
    static constexpr int kCoefficientBlockSize = 256;
    static constexpr int kCoefficientBlockType = 3;
    static constexpr int kFewestCoefficientBytes = 16;
    static constexpr int kMostCoefficientBytes = 167;
    static constexpr int kCoefficientHeaderSize = 8;

    // The calibration file: signature, count, then reference, dark and wavelengths.
    static constexpr uint32_t kCalibrationSignature = 0x469AC327;
    static constexpr int kFewestCalibrationPixels = 1001;
    static constexpr int kMostCalibrationPixels = 4999;

    // Automatic integration time: the saturation level is read at the longest time, then a bisection.
    static constexpr int kAutoLongestUs = 1000000;
    static constexpr int kAutoShortestUs = 10000;
    static constexpr int kAutoSteps = 10;
    static constexpr double kAutoSaturationMargin = 3.0;
    static constexpr int kMaxValueEdgePixels = 20;

    // Milliseconds of a monotonic clock; tests inject their own.
    using MsClock = std::function<double()>;

    SpectrometerInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type);
    ~SpectrometerInterface() override;

    bool IsConnectedToHardware() override;
    QString GetSerialNumber() override;
    bool KeepDisconnectedInterface() override { return true; }
    QString GetSerialPortName() override;
    Vorlan::ISpectrometerSettings* GetSpectrometerSettings() override { return this; }
    void PollForConnections() override;
    void PollForData() override;
    bool PreStartSampling() override;
    bool StartSampling(int) override;
    bool StopSampling() override;
    bool Open(QDomElement& element) override;
    bool Save(QDomElement& element) override;
    bool SetUsbDriver(UsbDriver* usb) override;

    virtual bool IsSampling() { return mSampling; }
    bool SetIntegrationTime(int microseconds) override;
    virtual bool SetIntegrationTimeNow(int microseconds);
    bool SetAveraging(int count) override;
    bool SetBoxcarWidth(int halfWidth) override;
    bool SetTimeAcquisitionWavelength(double nanometres) override;
    bool SetTimeAcquisitionBandwidth(double nanometres) override;
    bool SetLampState(int lamp, bool on) override;
    bool SetLampIntensity(int lamp, int value) override;
    bool SetColorTemperature(double kelvin) override;
    bool SetStoredFlag(bool flag) override;
    bool SetAdcGain(int gain) override;
    bool SetAdcOffset(int offset) override;
    int GetIntegrationTime() override;
    int GetAveraging() override;
    int GetBoxcarWidth() override;
    double GetTimeAcquisitionWavelength() override;
    double GetTimeAcquisitionBandwidth() override;
    bool GetLampState(int lamp) override;
    double GetColorTemperature() override;
    bool GetStoredFlag() override;
    int GetAdcGain() override;
    int GetAdcOffset() override;
    bool SaveReference() override;
    bool SaveDark() override;
    bool HasReference() override;
    bool HasDark() override;
    bool ClearCalibration() override;
    bool AutoSetIntegrationTime() override;

    // The data thread's loop; returns once the interface is being destroyed.
    void SampleThread();
    // The largest value over pixels 20 to n - 21 of one spectrum read at the given time; 0 when the
    // time cannot be sent, the read fails or the spectrum is too short.
    double GetMaxSpectrumValue(int microseconds);
    void SetRunClock(MsClock clock);

    // Smooths values w to n - w - 1 with the mean of the 2w + 1 values around each; the edges stay.
    static void Boxcar(QVector<double>& values, int halfWidth);
    // Mean of v[c - h] .. v[c + h]; 0 when the band does not lie inside the vector.
    static double BandAverage(const QVector<double>& values, int centre, int halfWidth);
    // Corrected intensity over (reference - dark), dividing by 1 where they are equal, kept in range.
    static double Transmittance(double corrected, double reference, double dark);

private:
    double RunClockMs() const;
    void WakeDataThread();
    // Fills mWavelengths from the model's coefficients and finds the valid pixels; false leaves them.
    bool BuildWavelengthTable();
    bool ReadCoefficientBlock(QVector<double>& coefficients);
    bool ReadInformationCoefficients(QVector<double>& coefficients);
    // The pixel of mTimeAcquisitionWavelength inside the valid pixels; false when it lies outside.
    bool LocateTimeAcquisitionPixel();
    void ComputeBandHalfWidth();
    // mBlackbody from mColorTemperature and the wavelength table.
    void BuildBlackbody();
    // SetAveraging's work: the count limited to 1..25, a fresh ring and a restarted mean.
    void RestartAveraging(int count);
    // The steps after a read: smoothing, averaging, correction, time series. Under mSpectrumLock.
    void ProcessSpectrum(QVector<double>& spectrum, double periodS);
    double SensorPeriodS();
    KavriSensor* ChannelSensor() const;
    void DeliverTimeSeries(KavriSensor* sensor);
    void DeliverSpectra(KavriSensor* sensor);

    SpectrometerDriver mDriver;
    std::unique_ptr<SpectrometerDataThread> mDataThread;
    QMutex mQueueLock;
    std::atomic<double> mRunStartMs{0.0};
    MsClock mClock;
    QMutex mSpectrumLock;
    QWaitCondition mWake;
    QMutex mThreadLock;
    std::atomic<bool> mExit{false};
    QString mSerialNumber;
    std::atomic<bool> mSampling{false};
    std::atomic<bool> mReadError{false};
    std::atomic<bool> mNewData{false};
    std::atomic<int32_t> mNextDueMs{0};
    std::atomic<int32_t> mSampleCount{0};
    QString mCalibrationFileName;
    double mLastKeepAlive = 0.0;
    std::atomic<int32_t> mIntegrationTime{kDefaultIntegrationTimeUs};
    double mTimeAcquisitionWavelength = kDefaultTimeAcquisitionWavelength;
    int32_t mTimeAcquisitionPixel = 0;
    double mTimeAcquisitionBandwidth = 0.0;
    int32_t mBandHalfWidth = 0;
    int32_t mAveraging = 1;
    int32_t mBoxcarWidth = 0;
    std::array<bool, kLampCount> mLampState{};
    std::array<int32_t, kLampCount> mLampIntensity{};
    bool mStoredFlag = false;
    int32_t mColorTemperature = kDefaultColorTemperature;
    int32_t mAdcGain = 1;
    int32_t mAdcOffset = 0;
    std::atomic<bool> mIntegrationTimeChanged{false};
    int32_t mSpectraRead = 0;
    int32_t mFirstValidPixel = 0;
    int32_t mLastValidPixel = 0;
    QVector<QVector<double>> mSpectrumRing;
    QVector<double> mSpectrumSum;
    QVector<double> mIntensity;
    QVector<double> mCorrected;
    QVector<double> mTransmittance;
    QVector<double> mAbsorbance;
    QVector<double> mRelative;
    QVector<double> mWavelengths;
    QVector<double> mBlackbody;
    QVector<double> mDark;
    QVector<double> mReference;
    std::array<QVector<double>, kTimeSeriesCount> mTimeSeries;

    // The calibration file below the staging folder; both give false for a missing or bad file.
    bool WriteCalibrationFile(const QString& relativePath);
    bool ReadCalibrationFile(const QString& relativePath);

    // Settings, calibration files and the document element.
public:
    // Planck's spectral exitance at x micrometres, W / (m^2 um): first / (x^5 (exp(second / (x T)) - 1)),
    // and its peak near peakFactor * T^5.
    static constexpr double kPlanckFirst = 37405.0;
    static constexpr double kPlanckSecond = 14388.0;
    static constexpr double kPlanckPeakFactor = 1.288e-15;
    static constexpr double kNanometresPerMicrometre = 1000.0;
    static constexpr int kCalibrationHeaderSize = 8;
    static constexpr int kCalibrationSpectra = 3;
    static constexpr int kCalibrationSerialDigits = 8;

    // The blackbody curve at a wavelength, normalised so that its peak lies near 1.
    static double BlackbodyAt(double nanometres, int kelvin);

    // The file's bytes: signature, count, reference, dark and wavelengths, little-endian; empty unless
    // all three have the reference's length.
    static QByteArray CalibrationBytes(const QVector<double>& reference, const QVector<double>& dark,
                                       const QVector<double>& wavelengths);
    // Reads reference and dark; false, leaving both as they were, for a wrong signature, a count
    // outside 1,001 to 4,999 or a file shorter than that count needs.
    static bool ReadCalibration(QIODevice& file, QVector<double>& reference, QVector<double>& dark);
    // A document's name is taken only in the form the interface makes: data/SpecCal_<hex>_<n>.tmp.
    static bool IsCalibrationFileName(const QString& relativePath);

private:
    // A new name in the staging "data" folder that no file there holds yet.
    static QString FreshCalibrationFileName(uint32_t serial);
    // The absolute path of a checked relative name; empty when it is not one or the folder is a link.
    static QString CalibrationFilePath(const QString& relativePath);
    // Sends a pending integration time before a read outside the data thread. Under mSpectrumLock.
    bool SendPendingIntegrationTime();
    bool ReadCalibrationSpectrum(QVector<double>& target);

    // This object's number in the file names, given at its first save.
    uint32_t mCalibrationSerial = 0;
};
