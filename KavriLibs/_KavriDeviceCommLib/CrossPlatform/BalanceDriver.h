#pragma once
#include "IBLEDeviceEvents.h"
#include "ISerialPortEvents.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <memory>

class IBLEDevice;
class IKavriBLEDriverEvents;
class ISerialPort;

// Reads a balance that speaks a short text protocol, on a serial port or over Bluetooth LE: a command
// ended by a line end, one answer line. Its own thread polls the balance once per sample period while
// sampling; a reading that does not come or cannot be read is kept as NaN, so there is still one entry
// per period.
class BalanceDriver : public QThread, public ISerialPortEvents, public IBLEDeviceEvents
{
public:
    static constexpr int kLineCapacity = 31;
    static constexpr int kCommandGapMs = 200;
    static constexpr int kReplyWaitMs = 2000;
    static constexpr int kBleConnectTimeoutMs = 10000;
    static constexpr unsigned long kDestroyWaitMs = 2000;

    static constexpr int kFtdiBaud = 2400;
    static constexpr int kFtdiDataBits = 7;
    static constexpr int kFtdiStopBits = 2;
    static constexpr int kPlainBaud = 9600;
    static constexpr int kPlainDataBits = 8;
    static constexpr int kPlainStopBits = 1;
    static const char* const kFtdiHardwareID;

    // Grams per unit.
    static constexpr double kTroyOunce = 31.1034;
    static constexpr double kOunce = 28.3495;
    static constexpr double kPound = 453.5923;
    static constexpr double kPennyweight = 1.55517384;

    BalanceDriver();
    ~BalanceDriver() override;

    void SetSerialPort(ISerialPort* port);
    ISerialPort* GetSerialPort() const { return mPort; }
    QString GetPortName() const;
    // Over Bluetooth LE, only the device of that name at this peer address is taken; empty takes the
    // first of that name.
    void SetPeerAddress(const QString& address);
    bool HasBLEDevice() const { return Device() != nullptr; }
    bool IsSampling() const { return mSampling; }
    void SetEventHandler(IKavriBLEDriverEvents* handler);

    // With a serial port: opens and sets the line. Without one: finds the BLE device of that name.
    // Then starts the polling thread.
    bool Connect(const QString& name);
    bool Disconnect();
    bool StartSampling(int seconds);
    bool StopSampling();
    // Moves the readings (grams, NaN for a missed one) gathered since the last call to the end of `out`.
    void GetSampleData(QVector<double>& out);
    // Stores the reading in grams at `value`, NaN when no usable reading came; false then.
    bool ReadOneSample(void* value, int size);
    bool TakeOneReading(QString& reply);
    bool SendCommand(const QString& command, QString* reply);

    // A reading such as "12.34 g" or "-0.5 oz" in grams; false, leaving `grams`, without a number and
    // a unit.
    static bool ParseValue(const QString& text, double& grams);

    void OnRecvData(const void* data, int length) override;
    void OnRecvError(int code) override;
    void OnRecvData(int characteristicId, const void* data, int length) override;
    void OnError(int characteristicId, int code) override;
    void OnError(int code) override;
    void OnConnected() override {}
    void OnDisconnected(int reason) override;

protected:
    void run() override;

private:
    void CollectLine(const char* data, int length);
    void ProcessRecvString(const QString& line);
    std::shared_ptr<IBLEDevice> Device() const;
    std::shared_ptr<IBLEDevice> TakeDevice();
    void Stop();
    void AddReading(double grams);
    void WakeAll();

    QByteArray mLine;
    std::atomic<bool> mFtdi{true};
    std::atomic<IKavriBLEDriverEvents*> mEventHandler{nullptr};
    mutable QMutex mNameMutex;
    QString mPortName;
    QString mPeerAddress;

    std::atomic<bool> mSampling{false};
    std::atomic<int> mPeriodSeconds{0};
    std::atomic<uint64_t> mNextReadingMs{0};
    QWaitCondition mWake;
    QMutex mWakeMutex;

    QVector<double> mReadings;
    QMutex mReadingsMutex;
    QMutex mCommandMutex;
    std::atomic<bool> mStop{false};
    uint64_t mLastCommandEndMs = 0;
    bool mHasCommanded = false;

    QWaitCondition mReplied;
    QMutex mReplyMutex;
    QString* mReplyTarget = nullptr;
    bool mReplyCame = false;

    mutable QMutex mDeviceMutex;
    std::shared_ptr<IBLEDevice> mDevice;
    std::atomic<ISerialPort*> mPort{nullptr};
};
