#pragma once
#include "IBgApiHandler.h"
#include "ZBLEScanner.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>

class BLEDDevice;
class ISerialPort;

// The scanner and host of the BLE dongle, which speaks its command protocol on a serial port.
// Commands go strictly one at a time, each waiting for its response; a receive thread reads the
// port and answers waiting commands, an event thread runs the events (so that an event's handler
// may itself send commands), and an active-scan thread asks heart-rate straps for their names.
class BLEDScanner : public ZBLEScanner, private IBgApiHandler
{
public:
    static constexpr int kBaudRate = 115200;
    static constexpr int kResponseWaitMs = 5000;
    static constexpr unsigned long kThreadStopWaitMs = 5000;
    static constexpr int kPortOpenWaitMs = 2000;
    static constexpr unsigned long kActiveScanStopWaitMs = 1000;
    static constexpr int kActiveScanSeconds = 5;
    static constexpr int kActiveScanStepMs = 1000;
    static constexpr int kScanInterval = 75; // units of 0.625 ms
    static constexpr int kScanWindow = 50;
    static constexpr int kAdvertisingInterval = 50;
    static constexpr int kAllAdvertisingChannels = 7;
    static constexpr int kSyncAdvertDigits = 10;
    static constexpr int kSyncAdvertMs = 200;
    static constexpr int kReceiveBufferSize = 288;
    // Disconnection reasons after which the device stays listed.
    static constexpr int kReasonLocalHost = 0x0216;
    static constexpr int kReasonFailedToEstablish = 0x023E;

    static BLEDScanner* GetInstance();
    static void FreeInstance();

    BLEDScanner();
    ~BLEDScanner() override;

    bool StartScan() override;
    bool StopScan() override;
    bool DoSyncAdvert(const QString& name) override;

    // `address` least significant byte first.
    std::shared_ptr<BLEDDevice> FindBLEDevice(const QByteArray& address) const;
    std::shared_ptr<BLEDDevice> FindBLEDevice(int connection) const;

    // Writes one command and waits for its response; false without an open port or when no response
    // came in time.
    bool SendCommand(const QByteArray& packet);

    // Queues an event for the event thread: a procedure completion goes ahead of the others, but not
    // ahead of its own connection's discovery results.
    static void QueueEvent(std::deque<QByteArray>& queue, const QByteArray& packet);

private:
    enum PortState : int
    {
        PortPending,
        PortOpen,
        PortClosed
    };
    enum ReadResult : int
    {
        ReadDone,
        ReadStopped,
        ReadFailed
    };

    void RecvThreadProc(const QString& portName);
    void EventThreadProc();
    void ActiveScanThreadProc();
    ReadResult ReadExactly(unsigned char* buffer, int length);
    void SetPortState(PortState state);
    void ReleaseResponseWaiter();
    void FailPort();
    void StopThreads();
    void WakeEventThread();
    void StopActiveScan();

    void OnSystemBoot() override;
    void OnScanResponse(const ScanResponse& event) override;
    void OnConnectionStatus(const ConnectionStatus& event) override;
    void OnDisconnected(const Disconnected& event) override;
    void OnGroupFound(const GroupFound& event) override;
    void OnInformationFound(const InformationFound& event) override;
    void OnProcedureCompleted(const ProcedureCompleted& event) override;
    void OnAttributeValue(const AttributeValue& event) override;
    void OnReadByHandleResult(const AttributeResult& response) override;
    void OnAttributeWriteResult(const AttributeResult& response) override;

    QMutex mCommandMutex;
    std::unique_ptr<ISerialPort> mPort;
    QString mPortName;
    std::atomic<bool> mStop{false};

    QMutex mResponseMutex;
    QWaitCondition mResponseWait;
    bool mAwaitingResponse = false;
    std::unique_ptr<QThread> mRecvThread;
    unsigned char mReceiveBuffer[kReceiveBufferSize] = {};

    QMutex mPortStateMutex;
    QWaitCondition mPortStateChanged;
    PortState mPortState = PortPending;

    QMutex mEventMutex;
    QWaitCondition mEventWait;
    std::deque<QByteArray> mEventQueue;
    std::unique_ptr<QThread> mEventThread;

    QMutex mActiveScanMutex;
    QWaitCondition mActiveScanWake;
    std::atomic<int> mActiveScanCount{0};
    std::shared_ptr<QThread> mActiveScanThread;
    std::atomic<bool> mHeartRateSeen{false};
};
