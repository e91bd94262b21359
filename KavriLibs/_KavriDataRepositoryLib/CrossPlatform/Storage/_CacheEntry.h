#pragma once

#include "ZStoredRecord.h"

// Bytes of one number in a cache's file.
constexpr unsigned int kEntry = ZStoredRecord::Size;
