#pragma once
#include "IUsbBackend.h"

#include <functional>
#include <memory>

// Makes the bus back ends of the USB manager and the arrival watcher: the platform's own unless a
// test has installed a factory of its own.
class UsbBackendFactory
{
public:
    using Factory = std::function<std::unique_ptr<IUsbBackend>()>;

    static std::unique_ptr<IUsbBackend> Create();
    // An empty factory restores the platform's.
    static void Install(Factory factory);

private:
    static std::unique_ptr<IUsbBackend> CreatePlatformBackend();
};
