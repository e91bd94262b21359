#pragma once
#include <QThread>

class SpectrometerInterface;

// Runs the interface's sample loop from construction to destruction of the interface.
class SpectrometerDataThread : public QThread
{
public:
    explicit SpectrometerDataThread(SpectrometerInterface* owner) : mInterface(owner) {}

protected:
    void run() override;

private:
    SpectrometerInterface* mInterface;
};
