#pragma once
#include "BackendFactory.h"
#include "IBLEStackBackend.h"

// The back end of the system scanner.
using BLEStackBackendFactory = BackendFactory<IBLEStackBackend>;
template <> std::unique_ptr<IBLEStackBackend> BLEStackBackendFactory::CreatePlatformBackend();
