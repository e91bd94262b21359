#pragma once
#include "ZThreadCompletionArgs.h"

// The progress value of a finished fit, handed to the owner's thread.
class ZCurveFitUpdateCallbackArgs : public ZThreadCompletionArgs
{
public:
    unsigned int progress = 0;
};
