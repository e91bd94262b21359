/*
 * Walks two columns side by side, one searched and one giving values, and collects the value
 * wherever the searched column meets or crosses the requested number. StartProcessing clears the
 * state left by the last run, rejects unusable requests, scans block by block and sends its
 * outcome through Answer. Cancel may come from another thread: the flag and the stored values
 * share mStateMutex, while mCallbackMutex guards the callback. A cancelled scan ends without an
 * answer.
 */
#include "ZInterpolationWorker.h"
#include "ZDataInput.h"
#include "ZInterpolationHelper.h"

#include <algorithm>

void ZInterpolationWorker::SetCompletionCallback(CompletionCallback* callback)
{
    // Declared outside the locked block, so the previous callback is destroyed only after the
    // mutex is free again.
    std::unique_ptr<CompletionCallback> old;
    {
        std::lock_guard<std::mutex> lock(mCallbackMutex);
        old = std::move(mCallback);
        mCallback.reset(callback);
    }
}

void ZInterpolationWorker::Cancel()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    mCancel = true;
}

void ZInterpolationWorker::Reset()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    mValues.clear();
    mCancel = false;
}

bool ZInterpolationWorker::IsCancelled()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mCancel;
}

void ZInterpolationWorker::Answer(InterpolationThreadCompletionArgs& args)
{
    // The lock is held during Invoke, so SetCompletionCallback waits for a running call and the
    // callback cannot be destroyed under it. Code run directly by Invoke must not set the
    // callback, because the mutex is not recursive.
    std::lock_guard<std::mutex> lock(mCallbackMutex);
    if (mCallback)
        mCallback->Invoke(args);
}

void ZInterpolationWorker::StartProcessing(InterpolationParameters request)
{
    // Clears a cancel meant for the previous run; a Cancel that arrives before this point does not
    // affect the new request.
    Reset();
    InterpolationThreadCompletionArgs args;
    args.Value = request.Value;
    args.Method = request.Method;
    if (!ZInterpolationHelper::IsValidRequest(request.Method, request.Value))
    {
        args.Result = ZData::DataError::InvalidValue;
        Answer(args);
        return;
    }
    ZDataInput* search = request.SearchInput;
    ZDataInput* valueInput = request.ValueInput;
    if (search == nullptr || valueInput == nullptr || !search->IsConnectedToData() ||
        !valueInput->IsConnectedToData())
    {
        args.Result = ZData::DataError::NoDataConnection;
        Answer(args);
        return;
    }

    if (search->GetDataSize() == 0 || valueInput->GetDataSize() == 0)
    {
        Answer(args);
        return;
    }

    const double target = request.Value.GetValue();
    const double eps = ZInterpolationHelper::sEpsilon;
    QVector<ZDataValue> found;
    bool haveP = false;
    ZDataValue ps, pv;
    unsigned int row = 0;
    for (bool first = true;; first = false)
    {
        // The sizes are read again for each block, so rows appended during the scan are included
        // and a shrunken column ends it.
        const unsigned int common = std::min(search->GetDataSize(), valueInput->GetDataSize());
        if (row >= common)
            break;
        // The first block is scanned even after a cancel; later blocks test the flag before
        // reading.
        if (!first && IsCancelled())
            return;
        unsigned int count = std::min(ZInterpolationHelper::sBlockSize, common - row);
        unsigned int valueCount = count;
        QVector<ZDataValue> searched, values;
        unsigned int code = search->GetDataRangeAtIndex(row, count, searched);
        if (code == ZData::DataError::NoError)
            code = valueInput->GetDataRangeAtIndex(row, valueCount, values);
        if (code != ZData::DataError::NoError)
        {
            args.Result = code;
            Answer(args);
            return;
        }
        // The two reads may return different numbers of rows. Only complete pairs are used and row
        // advances by n, so the surplus of the longer read is fetched again with the next block.
        const int n = std::min(searched.size(), values.size());
        if (n == 0)
            break;
        for (int i = 0; i < n; ++i)
        {
            const ZDataValue& qs = searched.at(i);
            const ZDataValue& qv = values.at(i);
            if (!ZInterpolationHelper::IsUsable(qs) || !ZInterpolationHelper::IsUsable(qv))
                continue;
            const double s = qs.GetValue();
            if (s < target - eps)
                args.Below = 1;
            else if (s > target + eps)
                args.Above = 1;
            if (haveP)
            {
                // An exact hit counts when its point is the earlier of a pair, so it is found
                // once. For target 5 and points 4, 5, 6, the pair 4-5 adds nothing because 5 is
                // not below 5 - eps, and the pair 5-6 adds the value at 5. Points 4 and 6 alone
                // give one interpolated value.
                const double p = ps.GetValue();
                if (ZDataValueOps::Approx(p, target))
                    found.append(pv);
                else if (std::min(p, s) + eps < target && target < std::max(p, s) - eps)
                    found.append(
                        ZInterpolationHelper::Interpolate(request.Method, request.Value, ps, qs, pv, qv));
            }
            // Kept across blocks and over skipped rows, so a crossing between the last row of one
            // block and the first of the next is found, as is one that spans an unusable row.
            ps = qs;
            pv = qv;
            haveP = true;
        }
        row += unsigned(n);
    }
    // The last usable point has no successor to pair with.
    if (haveP && ZDataValueOps::Approx(ps.GetValue(), target))
        found.append(pv);

    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mValues = found;
    }
    args.Result = found.isEmpty() ? ZData::DataError::ValueNotFound : ZData::DataError::NoError;
    args.Values = found;
    Answer(args);
}
