#pragma once

#include "ZStorageCacheBase.h"

// Bytes of one number in a cache's file.
constexpr unsigned int kEntry = ZStorageCacheBase::kNumberEntrySize;
