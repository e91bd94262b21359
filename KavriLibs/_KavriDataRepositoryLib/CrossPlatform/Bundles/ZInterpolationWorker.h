#pragma once
#include "InterpolationParameters.h"
#include "InterpolationThreadCompletionArgs.h"
#include "ZThreadCompletionCallback.h"

#include <QVector>
#include <memory>
#include <mutex>

// Scans two columns of a bundle on the interpolation thread for every place where the search column
// passes the requested value. A newer request stops the scan at its next block.
class ZInterpolationWorker
{
public:
    typedef ZThreadCompletionCallback<InterpolationThreadCompletionArgs> CompletionCallback;

    ZInterpolationWorker() = default;
    ZInterpolationWorker(const ZInterpolationWorker&) = delete;
    ZInterpolationWorker& operator=(const ZInterpolationWorker&) = delete;

    // Takes ownership; null removes it, so that a late answer is dropped.
    void SetCompletionCallback(CompletionCallback* callback);
    void Cancel();
    void Reset();
    // Worker thread.
    void StartProcessing(InterpolationParameters request);

private:
    bool IsCancelled();
    void Answer(InterpolationThreadCompletionArgs& args);

    std::mutex mCallbackMutex;
    std::unique_ptr<CompletionCallback> mCallback;
    std::mutex mStateMutex;
    bool mCancel = false;
    QVector<ZDataValue> mValues;
};
