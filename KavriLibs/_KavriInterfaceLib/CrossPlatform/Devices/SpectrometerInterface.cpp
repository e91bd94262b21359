#include "SpectrometerInterface.h"
#include "SpectrometerDataThread.h"

SpectrometerInterface::SpectrometerInterface(ZData::InterfaceType::Enum type) : KavriUsbInterface(type)
{
    mDataThread = std::make_unique<SpectrometerDataThread>(this);
    mDataThread->start(QThread::InheritPriority);
}

SpectrometerInterface::~SpectrometerInterface()
{
    mExit = true;
    WakeDataThread();
    mDataThread->wait();
    mDataThread.reset();
}

void SpectrometerInterface::WakeDataThread()
{
    QMutexLocker locker(&mThreadLock);
    mWake.wakeOne();
}

void SpectrometerInterface::SampleThread()
{
    QMutexLocker locker(&mThreadLock);
    while (!mExit)
        mWake.wait(&mThreadLock);
}

bool SpectrometerInterface::IsConnectedToHardware()
{
    return GetUsbDriver() != nullptr;
}

QString SpectrometerInterface::GetSerialNumber()
{
    return mSerialNumber;
}

QString SpectrometerInterface::GetSerialPortName()
{
    return KavriInterface::GetSerialPortName();
}

void SpectrometerInterface::PollForConnections() {}

void SpectrometerInterface::PollForData() {}

bool SpectrometerInterface::PreStartSampling()
{
    return !mSampling;
}

bool SpectrometerInterface::StartSampling(int)
{
    return false;
}

bool SpectrometerInterface::StopSampling()
{
    mSampling = false;
    WakeDataThread();
    return KavriInterface::StopSampling();
}

bool SpectrometerInterface::SetUsbDriver(UsbDriver* usb)
{
    return KavriUsbInterface::SetUsbDriver(usb);
}

double SpectrometerInterface::GetMaxSpectrumValue(int)
{
    return 0.0;
}

void SpectrometerInterface::SetRunClock(MsClock clock)
{
    mClock = std::move(clock);
}
