#pragma once
#include <QThread>

class StandardBLEInterface;

// Paces a heart-rate interface's sampling: its run is the interface's own sample loop.
class BleIfaceSampleThread : public QThread
{
public:
    explicit BleIfaceSampleThread(StandardBLEInterface& owner) : mOwner(owner) {}

protected:
    void run() override;

private:
    StandardBLEInterface& mOwner;
};
