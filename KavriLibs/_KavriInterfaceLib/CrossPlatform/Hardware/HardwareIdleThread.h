#pragma once
#include <QThread>
#include <atomic>

class KavriHardware;

// The polling thread of the thread-driven mode.
class HardwareIdleThread : public QThread
{
public:
    explicit HardwareIdleThread(KavriHardware& hardware) : mHardware(hardware) {}
    std::atomic<bool> mStop{false};

protected:
    void run() override;

private:
    KavriHardware& mHardware;
};
