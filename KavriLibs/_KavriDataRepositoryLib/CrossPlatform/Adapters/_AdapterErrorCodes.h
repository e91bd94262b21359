#pragma once

#include "ZDataError.h"

// The codes an adapter answers a call with, named once for every adapter of the folder.
constexpr unsigned int kNoConnection = ZData::DataError::NoDataConnection;
constexpr unsigned int kInvalidOperation = ZData::DataError::InvalidOperation;
