#pragma once
#include <QThread>

class VantixDriver;

// The sample thread of a digital-sensor interface driver.
class VantixThread : public QThread
{
public:
    explicit VantixThread(VantixDriver* driver) : mDriver(driver) {}

protected:
    void run() override;

private:
    VantixDriver* mDriver;
};
