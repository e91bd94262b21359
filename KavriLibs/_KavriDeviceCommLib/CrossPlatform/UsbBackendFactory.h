#pragma once
#include "BackendFactory.h"
#include "IUsbBackend.h"

// The bus back ends of the USB manager and the arrival watcher.
using UsbBackendFactory = BackendFactory<IUsbBackend>;
template <> std::unique_ptr<IUsbBackend> UsbBackendFactory::CreatePlatformBackend();
