/*
 * Runs a thread that waits for USB events and raises a change signal when a watched device comes
 * or goes. If hot-plug registration fails, the same loop raises the signal at a fixed period
 * instead. StartUsbDeviceDetector only creates the single instance; RegisterForDeviceNotifications
 * starts its thread.
 */
#include "LinuxUsbDeviceDetector.h"

#include "UsbBackendFactory.h"
#include "UsbDeviceIDs.h"

#include <QDebug>
#include <QElapsedTimer>

LinuxUsbDeviceDetector* LinuxUsbDeviceDetector::sInstance = nullptr;

LinuxUsbDeviceDetector::LinuxUsbDeviceDetector(std::unique_ptr<IUsbBackend> backend)
    : mBackend(std::move(backend))
{
}

LinuxUsbDeviceDetector::~LinuxUsbDeviceDetector()
{
    // The thread uses mBackend, so it must have ended before the members are destroyed.
    StopThread();
}

void LinuxUsbDeviceDetector::StartUsbDeviceDetector(std::unique_ptr<IUsbBackend> backend)
{
    // A second start keeps the running instance, and the back end passed with it is discarded.
    if (sInstance != nullptr)
        return;
    sInstance = new LinuxUsbDeviceDetector(backend ? std::move(backend) : UsbBackendFactory::Create());
}

void LinuxUsbDeviceDetector::StopUsbDeviceDetector()
{
    delete sInstance;
    sInstance = nullptr;
}

void LinuxUsbDeviceDetector::DevicesChangedCallback()
{
    // The hot-plug function gets no argument, so the instance is found through the static pointer.
    if (sInstance != nullptr)
        sInstance->RaiseDevicesChanged();
}

bool LinuxUsbDeviceDetector::RegisterForDeviceNotifications()
{
    if (!isRunning())
    {
        // Cleared before the start, so the thread can run again after StopThread.
        mStop = false;
        start(QThread::InheritPriority);
    }
    return true;
}

void LinuxUsbDeviceDetector::StopThread()
{
    if (!isRunning())
        return;
    // Set before the interrupt, so the woken loop sees it and leaves.
    mStop = true;
    if (mBackend)
        mBackend->InterruptEvents();
    wait();
}

bool LinuxUsbDeviceDetector::RegisterWatchedPairs()
{
    for (const UsbDeviceIDs::Pair& pair : UsbDeviceIDs::WatchedPairs())
    {
        // One failure switches to polling for all pairs; those registered before it stay
        // registered.
        if (!mBackend->RegisterHotplug(pair.vendorID, pair.productID, &DevicesChangedCallback))
            return false;
    }
    return true;
}

void LinuxUsbDeviceDetector::run()
{
    qDebug("LinuxUsbDeviceDetector: Enter Thread");
    if (!mBackend)
    {
        qDebug("LinuxUsbDeviceDetector::No USB back end");
        return;
    }
    // Done once per instance: registering again after a thread restart would report each change
    // twice.
    if (!mRegistrationDone)
    {
        mRegistrationDone = true;
        mHotplug = RegisterWatchedPairs();
        if (!mHotplug)
            qDebug("LinuxUsbDeviceDetector::No hot-plug notifications, looking at the bus every %d ms",
                   kFallbackPeriodMs);
        // Devices plugged in before the start are found by the first poll.
        RaiseDevicesChanged();
    }
    QElapsedTimer sinceRaise;
    sinceRaise.start();
    while (!mStop)
    {
        // The wait is bounded, so mStop is noticed and the fallback period checked even when no
        // event comes.
        mBackend->HandleEvents(kEventWaitMs);
        if (!mHotplug && sinceRaise.elapsed() >= kFallbackPeriodMs)
        {
            RaiseDevicesChanged();
            sinceRaise.restart();
        }
    }
    qDebug("LinuxUsbDeviceDetector: Exit Thread");
}
