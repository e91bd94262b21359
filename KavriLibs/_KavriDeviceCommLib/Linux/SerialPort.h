#pragma once
#include "ISerialPort.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <termios.h>

// A serial device of the device folder on termios, with an optional receive thread that hands every
// chunk of input to a listener.
class SerialPort : public QThread, public ISerialPort
{
public:
    static constexpr int kRecvChunkSize = 100;
    static constexpr int kRecvTimeoutMs = 100;
    static constexpr unsigned long kStopWaitMs = 2000;

    SerialPort();
    ~SerialPort() override;

    using ISerialPort::OpenPort;
    // Opens only a port that the port list holds.
    bool OpenPort(const QString& name) override;
    bool OpenPort() override;
    bool IsPortOpen() const override;
    bool SetParams(int baud, Parity parity, int dataBits, int stopBits) override;
    void ClosePort() override;
    QString GetPortName() const override;
    QString GetHardwareID() const override;
    void PurgeInput() override;
    bool ReadData(void* buffer, int length, int* count, int timeoutMs) override;
    // Bytes the line holds for the next read; 0 when closed.
    int BytesAvailable() const;
    bool WriteData(const void* data, int length) override;
    bool StartRecvThread(ISerialPortEvents* listener) override;
    bool StopRecvThread() override;

    // The raw line setting SetParams applies; false for a speed termios does not name.
    static bool MakeLineSettings(int baud, Parity parity, int dataBits, int stopBits, termios& settings);

    static void GetAvailablePortNames(QStringList& names);
    // The port of the BLE dongle's USB adapter, or empty.
    static QString GetBluegigaSerialPortName();

protected:
    void run() override;
    // Opens the device of a listed port; shared with the Bluetooth port.
    bool OpenListedPort(const QString& name);

private:
    ISerialPortEvents* mListener = nullptr;
    mutable QMutex mMutex;
    QString mHardwareID;
    QString mPortName;
    int mFd = -1;
    std::atomic<bool> mStop{false};
    int mLastError = 0;
};
