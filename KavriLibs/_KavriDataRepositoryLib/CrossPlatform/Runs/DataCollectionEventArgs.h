/*
 * Carries the details of one collection change to the listeners of an event. Everything is set in
 * the constructor and can only be read afterwards, so one listener cannot alter what the next one
 * sees. The run set's ID is held as a copy and does not depend on the sender's object.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZDataEnums.h"
#include "ZEventArgs.h"

namespace ZData
{
// A start, resume, keep or stop of a collection; resumed is true only for a resumed run.
class DataCollectionEventArgs : public ZEventArgs
{
public:
    DataCollectionEventArgs(RecordingMode::Enum mode, RecordingMode::Enum previousMode, double countdownTime,
                            bool useCountdown, const ExperimentUID& runSetID, bool resumed)
        : mMode(mode), mPreviousMode(previousMode), mCountdownTime(countdownTime),
          mUseCountdown(useCountdown), mRunSetID(runSetID), mResumed(resumed)
    {
    }
    RecordingMode::Enum GetRecordingMode() const { return mMode; }
    RecordingMode::Enum GetPreviousRecordingMode() const { return mPreviousMode; }
    // Set independently of the countdown flag, so check GetUseCountdown before relying on it.
    double GetCountdownTime() const { return mCountdownTime; }
    bool GetUseCountdown() const { return mUseCountdown; }
    // The reference is valid only as long as these arguments live.
    const ExperimentUID& GetRunSetID() const { return mRunSetID; }
    bool IsResumed() const { return mResumed; }

private:
    RecordingMode::Enum mMode;
    RecordingMode::Enum mPreviousMode;
    double mCountdownTime;
    bool mUseCountdown;
    ExperimentUID mRunSetID;
    bool mResumed;
};
} // namespace ZData
