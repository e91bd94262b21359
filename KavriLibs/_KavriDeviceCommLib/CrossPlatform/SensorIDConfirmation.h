#pragma once
#include <functional>

// A digital port's sensor ID is taken only once the same value has come several times in a row: a
// sensor being plugged in answers noise for a moment.
class SensorIDConfirmation
{
public:
    static constexpr int kRunNeeded = 4;
    static constexpr int kMaxReads = 10;
    static constexpr int kMaxFailures = 4;
    static constexpr int kWaitAfterGoodReadMs = 50;
    static constexpr int kWaitAfterFailureMs = 100;
    static constexpr int kWaitAfterThirdFailureMs = 1000;

    // One read of the ID; false for a failed or short answer.
    using ReadID = std::function<bool(int& id)>;
    using Sleep = std::function<void(int ms)>;

    // The confirmed ID, or 0.
    static int Confirm(const ReadID& read, const Sleep& sleep);
};
