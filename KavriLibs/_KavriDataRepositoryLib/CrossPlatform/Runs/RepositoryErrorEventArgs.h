#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class RepositoryErrorEventArgs : public ZEventArgs
{
public:
    // The only code in use: a data storage could not grow.
    static const int DataStorageOverflow = 1;

    explicit RepositoryErrorEventArgs(int errorCode) : mErrorCode(errorCode) {}
    int GetErrorCode() const { return mErrorCode; }

private:
    int mErrorCode;
};
} // namespace ZData
