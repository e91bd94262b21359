/*
 * Carries the aligning interval in seconds, set once at construction and read-only afterwards.
 */
#pragma once
#include "ZEventArgs.h"

class ZAlignmentResetEventArgs : public ZEventArgs
{
public:
    explicit ZAlignmentResetEventArgs(double intervalSeconds) : mInterval(intervalSeconds) {}
    double GetAligningInterval() const { return mInterval; }

private:
    double mInterval;
};
