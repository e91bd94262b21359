#include "ZDataBundle.h"

// Without an interpolation controller there is nothing to cancel or release.

void ZDataBundle::CancelInterpolationForInput(ZDataInput*) {}

void ZDataBundle::ReleaseInterpolationController()
{
    mInterpolationController = nullptr;
}
