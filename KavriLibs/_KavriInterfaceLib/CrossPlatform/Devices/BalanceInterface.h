#pragma once
#include "IKavriBLEDriverEvents.h"
#include "KavriInterface.h"

#include <QString>

#include <atomic>
#include <memory>

class BalanceDriver;
class SerialPort;

// A balance as a one-sensor interface, on a serial port or over Bluetooth LE: its driver's thread
// weighs once per sample period and each data poll hands the masses (grams) to the balance sensor.
class BalanceInterface : public KavriInterface, private IKavriBLEDriverEvents
{
public:
    static constexpr int kType = 18;
    static constexpr int kBalanceSensorID = 3002;
    static constexpr int kMaxOneValueBytes = 64;
    // The driver's schedule counts whole seconds; zero would weigh without pause.
    static constexpr int kShortestPeriodSeconds = 1;
    static constexpr double kPeriodRounding = 0.001;
    // The text every Bluetooth balance's advertised name holds.
    static const char* const kBleNameText;

    static constexpr int kDisconnectedError = 1;
    static constexpr int kReadError = 2;

    explicit BalanceInterface(IInterfaceHardware* hardware);
    ~BalanceInterface() override;

    // Empty: the interface goes away. Else a port the system lists, or a Bluetooth balance of that
    // name; once one has been connected, only the balance at its address.
    bool ConnectToHardware(const QString& name) override;
    bool IsConnectedToHardware() override;
    bool KeepDisconnectedInterface() override { return false; }
    QString GetSerialPortName() override;
    void PollForConnections() override;
    void PollForData() override;
    bool PreStartSampling() override;
    bool StartSampling(int startCode) override;
    bool StopSampling() override;
    double ReadOneValue(KavriMeasurement* measurement) override;
    double ValidateSamplePeriod(KavriSensor* sensor, double period, bool triggered) override;
    bool GetPossibleSensors(int channel, NameValuePairVector& sensors) override;
    bool Save(QDomElement& element) override;
    ISerialPort* GetSerialDriver() override;
    // Releasing always succeeds; a new port is refused until the peer answers as a balance.
    bool SetSerialDriver(ISerialPort* port) override;

    // The Bluetooth balance's peer address this interface keeps to; empty before the first.
    QString GetPeerAddress() const { return mPeerAddress; }

    // The period in whole seconds the driver weighs at.
    static int WholeSeconds(double period);

protected:
    // Whether the peer behind a newly connected driver answers a weighing.
    virtual bool ProbeBalance(BalanceDriver& driver);

private:
    // The driver calls these on its own threads: they only note the error for the next poll.
    void OnRecvBatteryInfo(int, int, bool, bool, bool) override {}
    void OnRecvSensorID(int, int) override {}
    void OnSyncDone() override {}
    void OnInterfaceConnected() override {}
    void OnInterfaceDisconnected(int code) override;
    void OnInterfaceRemoved() override {}
    void OnAccessoryDetected(bool) override {}
    void OnError(int, int) override;
    void OnError(int) override;

    void ReleaseDriver();
    bool ConnectSerial(const QString& name);
    bool ConnectBluetooth(const QString& name);
    bool Attach(std::unique_ptr<BalanceDriver> driver, const QString& name);
    void RaisePendingError();
    KavriSensor* BalanceSensor();

    std::unique_ptr<BalanceDriver> mDriver;
    // A port opened by name here; one the manager hands over stays the manager's.
    std::unique_ptr<SerialPort> mOwnPort;
    QString mPeerAddress;
    std::atomic<int> mPendingError{0};
};
