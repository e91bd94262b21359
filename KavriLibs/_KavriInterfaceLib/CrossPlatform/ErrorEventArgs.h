#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// A device error: 2 read or connection error, 3 overflow.
class ErrorEventArgs : public ZEventArgs
{
public:
    explicit ErrorEventArgs(int errorCode) : mErrorCode(errorCode) {}

    int GetErrorCode() const { return mErrorCode; }

private:
    int mErrorCode;
};
} // namespace Vorlan
