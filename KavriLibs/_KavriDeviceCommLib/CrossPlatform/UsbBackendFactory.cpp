/*
 * Creates the USB back end from an installed factory, or from the platform's own when none is
 * installed.
 */
#include "UsbBackendFactory.h"

#include <QMutex>
#include <QMutexLocker>

namespace
{
QMutex sFactoryMutex;
UsbBackendFactory::Factory& InstalledFactory()
{
    static UsbBackendFactory::Factory factory;
    return factory;
}
} // namespace

std::unique_ptr<IUsbBackend> UsbBackendFactory::Create()
{
    Factory factory;
    {
        QMutexLocker lock(&sFactoryMutex);
        // Copied so that the factory runs without the lock and may itself call Install.
        factory = InstalledFactory();
    }
    return factory ? factory() : CreatePlatformBackend();
}

void UsbBackendFactory::Install(Factory factory)
{
    QMutexLocker lock(&sFactoryMutex);
    InstalledFactory() = std::move(factory);
}
