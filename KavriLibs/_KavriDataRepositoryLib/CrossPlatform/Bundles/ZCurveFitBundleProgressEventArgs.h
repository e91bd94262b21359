#pragma once
#include "ZDataEnums.h"
#include "ZEventArgs.h"

namespace ZData
{
// The end of one fit: its result code and the number of model evaluations it took.
class ZCurveFitBundleProgressEventArgs : public ZEventArgs
{
public:
    ZCurveFitBundleProgressEventArgs(CurveFit::Error error, unsigned int progress)
        : mError(error), mProgress(progress)
    {
    }
    CurveFit::Error GetError() const { return mError; }
    unsigned int GetProgress() const { return mProgress; }

private:
    CurveFit::Error mError;
    unsigned int mProgress;
};
} // namespace ZData
