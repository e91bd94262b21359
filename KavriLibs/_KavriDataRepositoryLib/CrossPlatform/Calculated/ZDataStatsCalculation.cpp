/*
 * Adds up a column's statistics in passes over its rows, in blocks, and keeps the running totals
 * so that a continued pass reads only what was appended. The owner stores inputs and a mode, then
 * calls RunStatFunction, which wakes or starts the thread, or RunInline, which runs one pass in
 * the caller. Each pass copies the inputs, plans which values it needs, folds each block into a
 * copy of the totals and stores that copy only when the block is finished. mLock guards inputs and
 * totals, mWorkMutex the worker's sleep, and mHandshakeMutex the owner's wait for a pass to end.
 */
#include "ZDataStatsCalculation.h"
#include "IDataBundle.h"
#include "IDataInfo.h"
#include "IDataRead.h"
#include "IDataSource.h"
#include "ZStatisticsInfo.h"
#include "_DoubleLimits.h"

#include <QDeadlineTimer>
#include <QReadLocker>
#include <QWriteLocker>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A column size of this value makes CalculateStats end the worker.
constexpr unsigned int kNoSize = 0xFFFFFFFFu;
constexpr unsigned int kCompletePercent = 100;

ZPhysicalQuantity Quantity(double value, bool valid)
{
    ZPhysicalQuantity quantity(value, ZData::UnitType::Unitless);
    quantity.SetValid(valid);
    return quantity;
}

// A real number that is not NaN and carries no mark of an unusable value; text is not a number here.
bool IsUsable(const ZDataValue& value)
{
    return value.IsReal() && value.IsValidNumber();
}

// Keeps in `compensation` the digits that rounding drops from `sum`; the true total is the two
// added together. From 1e16, adding 1 leaves the sum at 1e16 and puts 1 into the compensation;
// adding -1e16 then gives 0 and 1, which together are the right answer.
void AddCompensated(double& sum, double& compensation, double value)
{
    const double total = sum + value;
    // The lost part is recovered by subtracting the larger operand from the total first, hence the
    // comparison of magnitudes.
    compensation += std::fabs(sum) >= std::fabs(value) ? (sum - total) + value : (value - total) + sum;
    sum = total;
}

// The signed area between the segment from (x0, y0) to (x1, y1) and zero. A segment that crosses zero
// adds its two triangles with their signs; zero itself counts as not negative.
double SegmentArea(double y1, double y0, double x1, double x0)
{
    const double dx = x1 - x0;
    // Without a change of sign this is the trapezoid: heights 2 and 4 over a width of 3 give 9.
    if ((y0 < 0.0) == (y1 < 0.0))
        return dx * (y1 + y0) / 2.0;
    if (dx == 0.0)
        return 0.0;
    // The signs differ here and dx is not zero, so the slope cannot be zero and the division below
    // is defined.
    const double slope = (y1 - y0) / dx;
    const double crossing = x0 - y0 / slope;
    const double first = std::fabs(y0 / 2.0 * (crossing - x0));
    const double second = std::fabs(y1 / 2.0 * (crossing - x1));
    // From (0, -1) to (4, 3) the slope is 1 and the crossing lies at 1. The triangles are 0.5
    // below and 4.5 above, and the result is 4.
    return y0 < 0.0 ? second - first : first - second;
}

bool IsIndexOrTimeType(ZData::DataSourceType::Enum type)
{
    return type == ZData::DataSourceType::TimeMeasurement || type == ZData::DataSourceType::Index;
}
} // namespace

unsigned int ZDataStatsCalculation::CountedMask(bool usePreview)
{
    // Real, with no mark of an unusable value, not excluded and, unless preview values count, no preview.
    return ZDataValue::StateMask | ZDataValue::InvalidFlagsMask | ZDataValue::ExcludedFlag |
           (usePreview ? 0u : ZDataValue::PreviewFlag);
}

// One comparison covers the state and all unwanted flags, since any of them set makes the masked
// bits differ from StateReal. NaN lies in the number, not the flags, and needs its own test.
// FoldRows repeats this rule for speed, so the two must change together.
bool ZDataStatsCalculation::IsCountedValue(const ZDataValue& y, bool usePreview)
{
    return (y.GetAttributes() & CountedMask(usePreview)) == ZDataValue::StateReal &&
           !std::isnan(y.GetValue());
}

// No thread is started here; the first request does that.
ZDataStatsCalculation::ZDataStatsCalculation(const QString& name, unsigned int pollMs)
    : QThread(nullptr), mThreadName(name), mPollMs(pollMs)
{
    // Names the system thread, which helps when reading a debugger's thread list.
    setObjectName(name.isEmpty() ? QStringLiteral("Statistics") : name);
    ResetTotals(mTotals);
}

// The exit flag is set before the announcement and the wake, so a pass that looks at its flags
// again, or a loop that is woken, finds it. The join comes last, because the thread uses these
// members until it ends.
ZDataStatsCalculation::~ZDataStatsCalculation()
{
    mExit = true;
    AnnounceRequest();
    Wake();
    wait();
}

// Takes ownership of `callback`; null silences the worker. Post holds the same mutex while it
// invokes, so once this returns no result is still going through the old callback.
void ZDataStatsCalculation::SetCompletionCallback(CompletionCallback* callback)
{
    // The old callback goes after the lock is released.
    std::unique_ptr<CompletionCallback> previous;
    std::lock_guard<std::mutex> lock(mCallbackMutex);
    previous = std::move(mCallback);
    mCallback.reset(callback);
}

// Everything is looked up before the lock is taken and then stored in one go, so a pass sees
// either the old set or the new one. A null column leaves the source type undefined.
void ZDataStatsCalculation::SetInputs(ZData::IDataRead* dependent, unsigned int inputIndex,
                                      ZData::IDataRead* independent)
{
    ZData::IDataInfo* info = dependent != nullptr ? dependent->GetDataInfo() : nullptr;
    ZData::IDataSource* source = info != nullptr ? info->GetDataSource() : nullptr;
    const ZData::DataSourceType::Enum type =
        source != nullptr ? source->GetDataSourceType() : ZData::DataSourceType::Undefined;
    const bool independentHasInfo = independent != nullptr && independent->GetDataInfo() != nullptr;
    QWriteLocker lock(&mLock);
    mInputs.dependent = dependent;
    mInputs.independent = independent;
    mInputs.inputIndex = inputIndex;
    mInputs.dependentInfo = info;
    mInputs.independentHasInfo = independentHasInfo;
    mInputs.dependentIsTime = type == ZData::DataSourceType::TimeMeasurement;
    mInputs.dependentIsIndex = type == ZData::DataSourceType::Index;
}

// Copies what passes need to know of the bundle, so they never call it. The copy does not follow
// later changes: the owner must call this again after selections change. A null bundle gives an
// empty list, which reads as no selections.
void ZDataStatsCalculation::SetCalculationBundle(ZData::IDataBundle* bundle)
{
    QVector<BundleInput> inputs;
    if (bundle != nullptr)
    {
        const unsigned int count = bundle->GetNumberOfInputs();
        inputs.resize(int(count));
        for (unsigned int i = 0; i < count; ++i)
        {
            inputs[int(i)].usingSelections = bundle->IsInputUsingSelections(i);
            const ZData::IDataSource* source = bundle->GetDataSourceAccess(i);
            inputs[int(i)].indexOrTime = source != nullptr && IsIndexOrTimeType(source->GetDataSourceType());
        }
    }
    QWriteLocker lock(&mLock);
    mInputs.bundleInputs = inputs;
}

// Replaces only the list; the sums and the rows covered stay as they are.
void ZDataStatsCalculation::BuildStats(const QList<ZPhysicalQuantity>& statistics)
{
    QWriteLocker lock(&mLock);
    mTotals.statistics = statistics;
}

QList<ZPhysicalQuantity> ZDataStatsCalculation::GetStatistics() const
{
    QReadLocker lock(&mLock);
    return mTotals.statistics;
}

unsigned int ZDataStatsCalculation::GetRowsCovered() const
{
    QReadLocker lock(&mLock);
    return mTotals.rowsCovered;
}

// A pass works on this copy throughout, so inputs set while it runs take effect with the next
// pass.
ZDataStatsCalculation::Inputs ZDataStatsCalculation::ReadInputs() const
{
    QReadLocker lock(&mLock);
    return mInputs;
}

ZDataStatsCalculation::Totals ZDataStatsCalculation::ReadTotals() const
{
    QReadLocker lock(&mLock);
    return mTotals;
}

void ZDataStatsCalculation::StoreTotals(const Totals& totals)
{
    QWriteLocker lock(&mLock);
    mTotals = totals;
}

// The bound is tested unsigned, so an index that was never set, 0xFFFFFFFF, simply answers false.
bool ZDataStatsCalculation::IsUsingSelections(const Inputs& inputs, unsigned int input) const
{
    return input < unsigned(inputs.bundleInputs.size()) && inputs.bundleInputs[int(input)].usingSelections;
}

bool ZDataStatsCalculation::IsInputIndexOrTime(const Inputs& inputs, unsigned int input) const
{
    return input < unsigned(inputs.bundleInputs.size()) && inputs.bundleInputs[int(input)].indexOrTime;
}

// ---------------------------------------------------------------------------------------------------------
// Owner requests

void ZDataStatsCalculation::Wake()
{
    QMutexLocker lock(&mWorkMutex);
    mWorkCondition.wakeAll();
}

void ZDataStatsCalculation::WakeOrStart()
{
    if (isRunning())
        Wake();
    else
        start(QThread::InheritPriority);
}

// Waits for the running pass for at most two and a half poll intervals, 500 ms at a poll of 200.
// The pass may therefore still be running on return; a caller that needs certainty uses
// SetStopRecordingStats.
void ZDataStatsCalculation::AwaitPassEnd()
{
    QMutexLocker lock(&mHandshakeMutex);
    if (!mPassRunning)
        return;
    Wake();
    QDeadlineTimer deadline(mPollMs * 5 / 2);
    while (mPassRunning && !deadline.hasExpired())
        mPassDone.wait(&mHandshakeMutex, deadline);
}

void ZDataStatsCalculation::RunStatFunction()
{
    switch (mMode)
    {
    case 0:
    case kRestart:
        // A restart that has not been taken up yet already covers this one, so the worker is only
        // woken.
        if (mResetPending)
        {
            WakeOrStart();
            return;
        }
        if (mStopRecording)
            return;
        // Set before the wake, so that a worker about to idle sees it.
        mResetPending = true;
        AnnounceRequest();
        WakeOrStart();
        AwaitPassEnd();
        return;
    case kContinue:
        if (mStopRecording)
            return;
        // The request is set before mIdle is cleared and the worker woken, and unlike a restart it
        // does not wait for the pass in progress.
        mContinueRequested = true;
        AnnounceRequest();
        mIdle = false;
        WakeOrStart();
        return;
    default:
        return;
    }
}

// Setting the flag blocks until the pass has ended, so this must not be called from within a pass,
// which would wait for itself. Clearing it returns at once and starts nothing.
void ZDataStatsCalculation::SetStopRecordingStats(bool stop)
{
    mStopRecording = stop;
    AnnounceRequest();
    if (!stop)
        return;
    // The caller may free what the worker reads once this returns, so the wait has no bound: a pass
    // checks the flag before every read and every row, and never waits for the owner.
    QMutexLocker lock(&mHandshakeMutex);
    if (!mPassRunning)
        return;
    Wake();
    while (mPassRunning)
        mPassDone.wait(&mHandshakeMutex);
}

// Runs a single pass in the calling thread and returns what it would have posted. Handlers are
// therefore called only after the pass has ended and may make new requests. The list is empty when
// the request is refused or a column that is not live has no new rows.
std::vector<ZDataStatsCompleteArgs> ZDataStatsCalculation::RunInline()
{
    std::vector<ZDataStatsCompleteArgs> results;
    if (mStopRecording || (mMode != 0 && mMode != kRestart && mMode != kContinue))
        return results;
    // No thread loop is there to take up a pending reset, so it is done directly.
    if (mMode != kContinue)
        ResetStats();
    // Sends Post to the local list; the pointer is cleared before that list leaves this function.
    mInlineResults = &results;
    CalculateStats();
    mInlineResults = nullptr;
    return results;
}

// ---------------------------------------------------------------------------------------------------------
// The thread

void ZDataStatsCalculation::run()
{
    // Each turn runs a pass and then takes one branch: reset, sleep, go round at once for a
    // continue, pause for the poll interval, or decide to idle. After a restart of a finished
    // column, one turn resets, the next covers all rows and sets mIdle, and a third finds nothing
    // new and sleeps.
    while (!mExit)
    {
        bool hasDependent = false;
        {
            QReadLocker lock(&mLock);
            hasDependent = mInputs.dependent != nullptr;
        }
        if (hasDependent)
            CalculateStats();
        // The exchange takes the request exactly once; one that arrives later is seen on the next
        // turn. Resetting here, between passes, means no pass has its totals cleared by a restart
        // halfway.
        if (mResetPending.exchange(false))
        {
            ResetStats();
        }
        else if (mIdle)
        {
            QMutexLocker lock(&mWorkMutex);
            // A request that came after the decision to idle must still end the wait.
            if (mIdle && !mResetPending && !mContinueRequested && !mExit)
            {
                mWaitingForWork = true;
                // A wake without a request does no harm: the next turn finds no new rows and comes
                // back here, since mIdle is still set.
                mWorkCondition.wait(&mWorkMutex);
                mWaitingForWork = false;
            }
        }
        else if (mContinueRequested.exchange(false))
        {
        }
        else if (ContinueCalculatingStats())
        {
            // Timed on the work condition, so that requests and the destructor cut the pause short.
            QMutexLocker lock(&mWorkMutex);
            if (!mResetPending && !mContinueRequested && !mExit)
                mWorkCondition.wait(&mWorkMutex, mPollMs);
        }
        else
        {
            mContinueRequested = false;
            // The sleep itself comes on the next turn, after one more pass, which also picks up
            // rows appended before it reads the size.
            mIdle = true;
        }
    }
}

// True asks for another pass after the poll interval: when the last one did not finish, for
// example after a failed read, or when the column is still being recorded or updated.
bool ZDataStatsCalculation::ContinueCalculatingStats()
{
    if (mStopRecording)
        return false;
    if (!mLastPassComplete)
        return true;
    // The data set is read as a pass reads, so that a stop waits for it.
    if (!BeginReading())
        return false;
    bool live = false;
    {
        QReadLocker lock(&mLock);
        const ZData::IDataInfo* info = mInputs.dependentInfo;
        live = mInputs.dependent != nullptr && info != nullptr &&
               (info->IsCollectingData() || info->IsUpdatingData());
    }
    EndPass();
    return live;
}

// Claims the right to read the column, which must be given back with EndPass. The stop flag is
// tested only after the claim, the same order as in CalculateStats, so a stop either sees the
// claim and waits or is seen here.
bool ZDataStatsCalculation::BeginReading()
{
    if (mPassRunning.exchange(true))
        return false;
    if (!mStopRecording)
        return true;
    EndPass();
    return false;
}

// Apart from the constructor, callers hold mLock for writing when they pass mTotals.
void ZDataStatsCalculation::ResetTotals(Totals& totals)
{
    // A new list rather than writes into the old one, which a result posted to the owner may share.
    QList<ZPhysicalQuantity> fresh = ZStatisticsInfo().statistics;
    if (totals.statistics.size() == ZStatisticsInfo::StatisticCount)
    {
        // The reserved value and the rows covered keep their numbers.
        for (int i = ZStatisticsInfo::Area + 1; i < ZStatisticsInfo::StatisticCount; ++i)
            fresh[i] = Quantity(totals.statistics.at(i).GetValue(), false);
    }
    totals.statistics = fresh;
    totals.sum = 0.0;
    totals.sumCompensation = 0.0;
    totals.squares = 0.0;
    totals.area = 0.0;
    totals.areaCompensation = 0.0;
    totals.rowsCovered = 0;
    totals.count = 0;
    // Forgetting the previous point keeps the first row of the new run from being joined to the
    // last row of the old one.
    totals.previousX = ZDataValue();
    totals.previousY = ZDataValue();
}

void ZDataStatsCalculation::ResetStats()
{
    {
        QWriteLocker lock(&mLock);
        ResetTotals(mTotals);
    }
    // The next pass starts at the first row and reads the size anew, so a continue still pending
    // is covered by it.
    mContinueRequested = false;
    // Lets the next pass report even if the column has no rows: CalculateStats sends a final
    // result only while this is false.
    mLastPassComplete = false;
    mStopRecording = false;
    mIdle = false;
}

// The flag is cleared before the mutex is taken. An owner tests it under that mutex, so it either
// sees the cleared flag or is already waiting when the wake comes.
void ZDataStatsCalculation::EndPass()
{
    mPassRunning = false;
    QMutexLocker lock(&mHandshakeMutex);
    mPassDone.wakeAll();
}

// True is also passed for passes that were interrupted or had nothing new, which leaves it to
// ContinueCalculatingStats to decide by whether the column is live.
void ZDataStatsCalculation::EndPass(bool lastPassComplete)
{
    mLastPassComplete = lastPassComplete;
    EndPass();
}

void ZDataStatsCalculation::Post(const QList<ZPhysicalQuantity>& statistics, bool complete,
                                 unsigned int percent)
{
    if (mInlineResults != nullptr)
    {
        mInlineResults->emplace_back(statistics, complete, percent);
        return;
    }
    // Held through the call, so the owner cannot replace and delete the callback while it is in
    // use. Without a callback the result is dropped.
    std::lock_guard<std::mutex> lock(mCallbackMutex);
    if (mCallback)
        mCallback->Invoke(ZDataStatsCompleteArgs(statistics, complete, percent));
}

// Reads the list under mLock, so the caller must have released that lock.
void ZDataStatsCalculation::StatsComplete(bool complete, unsigned int percent)
{
    mLastPassComplete = complete;
    Post(GetStatistics(), complete, percent);
}

// Decides from the inputs how many rows the pass covers, whether the other column is read, and
// what it is read for: exclusion, selection or area. The dependent column must not be null.
ZDataStatsCalculation::Pass ZDataStatsCalculation::PlanPass(const Inputs& in) const
{
    Pass pass;
    pass.live = in.dependentInfo != nullptr &&
                (in.dependentInfo->IsCollectingData() || in.dependentInfo->IsUpdatingData());
    pass.usePreview = mUsePreview;
    pass.usesSelections = IsUsingSelections(in, in.inputIndex);
    pass.rows = in.dependent->GetDataSize();
    if (in.independent == nullptr || !in.independentHasInfo)
        return pass;
    pass.readX = true;
    // For a time column the selections of input 1 replace its own, while an index column below
    // combines both. In either case a row excluded in the other column is left out.
    if (in.dependentIsTime)
    {
        pass.usesSelections = IsUsingSelections(in, 1);
        pass.useX = pass.usesSelections;
        pass.xExclusion = true;
    }
    else if (in.dependentIsIndex)
    {
        const bool xSelections = IsUsingSelections(in, 1);
        pass.usesSelections = pass.usesSelections || xSelections;
        pass.useX = xSelections;
        pass.xExclusion = true;
    }
    else
    {
        // Only rows that both columns have can be paired: 100 values against 80 give 80 rows.
        pass.rows = std::min(pass.rows, in.independent->GetDataSize());
        const unsigned int other = in.inputIndex != 0 ? 0 : 1;
        if (!IsInputIndexOrTime(in, other))
            pass.usesSelections = pass.usesSelections || IsUsingSelections(in, other);
        pass.useX = true;
    }
    return pass;
}

// Folds one block into `fold` and collects its counted values at the front of mCounted. False
// means the pass was stopped, and `fold` is then unchanged. kAlone removes the code for the other
// column, selections and area; it may be used only when the pass needs none of them, and otherwise
// each row of mXs up to `length` must be there.
template <bool kAlone> bool ZDataStatsCalculation::FoldRows(const Pass& pass, int length, BlockFold& fold)
{
    // Locals, so that the running values stay in registers.
    double minimum = fold.minimum;
    double maximum = fold.maximum;
    unsigned int count = 0;
    bool areaValid = fold.areaValid;
    double area = fold.area;
    double areaCompensation = fold.areaCompensation;
    ZDataValue previousX = fold.previousX;
    ZDataValue previousY = fold.previousY;
    const ZDataValue* ys = mYs.constData();
    const ZDataValue* xs = pass.readX ? mXs.constData() : nullptr;
    double* counted = mCounted.data();
    // As IsCountedValue, with the mask taken once.
    const unsigned int mask = CountedMask(pass.usePreview);
    // The owner's requests are taken up before every row: a changed request count is one load.
    unsigned int requests = mRequests.load(std::memory_order_acquire);
    if (IsStopped(pass))
        return false;
    for (int i = 0; i < length; ++i)
    {
        if (mRequests.load(std::memory_order_relaxed) != requests)
        {
            requests = mRequests.load(std::memory_order_acquire);
            if (IsStopped(pass))
                return false;
        }
        const ZDataValue& y = ys[i];
        const double value = y.GetValue();
        bool counts = (y.GetAttributes() & mask) == ZDataValue::StateReal && !std::isnan(value);
        if constexpr (!kAlone)
        {
            if (pass.xExclusion)
                counts = counts && !xs[i].HasFlag(ZDataValue::ExcludedFlag);
            // A row is selected through its own value or, when x is used, through the x beside it.
            if (pass.usesSelections)
                counts = counts && (y.HasFlag(ZDataValue::SelectedFlag) ||
                                    (pass.useX && xs[i].HasFlag(ZDataValue::SelectedFlag)));
        }
        if (!counts)
            continue;

        counted[count++] = value;
        minimum = value < minimum ? value : minimum;
        maximum = value > maximum ? value : maximum;
        if constexpr (!kAlone)
        {
            if (pass.useX)
            {
                const ZDataValue& x = xs[i];
                // With selections, a segment needs its previous point selected as well. Without
                // them the first counted row already makes the area valid, at 0.
                if (!pass.usesSelections || previousY.HasFlag(ZDataValue::SelectedFlag) ||
                    previousX.HasFlag(ZDataValue::SelectedFlag))
                {
                    // A counted row with an unusable x adds no segment but still becomes the
                    // previous point, so the segment after it is dropped too. A row that does not
                    // count never gets here, and its neighbours are joined directly.
                    if (IsUsable(previousY) && IsUsable(previousX) && IsUsable(x))
                        AddCompensated(
                            area, areaCompensation,
                            SegmentArea(value, previousY.GetValue(), x.GetValue(), previousX.GetValue()));
                    areaValid = true;
                }
                previousX = x;
                previousY = y;
            }
        }
    }
    fold.minimum = minimum;
    fold.maximum = maximum;
    fold.count = count;
    fold.areaValid = areaValid;
    fold.area = area;
    fold.areaCompensation = areaCompensation;
    fold.previousX = previousX;
    fold.previousY = previousY;
    return true;
}

// When the column is not live, a continue also ends the pass: its row limit was fixed before the
// new rows came, and the next pass resumes from the last stored block.
bool ZDataStatsCalculation::IsStopped(const Pass& pass) const
{
    return IsInterrupted() || (!pass.live && mContinueRequested);
}

// Adds one block to `work`, the caller's private copy. If the pass is stopped the copy is left
// without the block's figures, and the result tells an interruption from a continue that overtook
// the pass.
ZDataStatsCalculation::BlockEnd ZDataStatsCalculation::FoldBlock(const Pass& pass, int length, Totals& work)
{
    QList<ZPhysicalQuantity>& list = work.statistics;
    BlockFold fold;
    fold.minimum = list[ZStatisticsInfo::Minimum].GetValue();
    fold.maximum = list[ZStatisticsInfo::Maximum].GetValue();
    fold.areaValid = list[ZStatisticsInfo::Area].IsValid();
    fold.area = work.area;
    fold.areaCompensation = work.areaCompensation;
    fold.previousX = work.previousX;
    fold.previousY = work.previousY;
    mCounted.resize(size_t(length));
    const bool alone = !pass.readX && !pass.usesSelections;
    if (!(alone ? FoldRows<true>(pass, length, fold) : FoldRows<false>(pass, length, fold)))
        return IsInterrupted() ? BlockEnd::Interrupted : BlockEnd::Superseded;
    const unsigned int blockCount = fold.count;
    // A counted value leaves a minimum and a maximum no further out than itself.
    const bool minimumValid = list[ZStatisticsInfo::Minimum].IsValid() || blockCount != 0;
    const bool maximumValid = list[ZStatisticsInfo::Maximum].IsValid() || blockCount != 0;

    // Welford's update a block at a time: the block's squared deviations from its own mean, joined to the
    // running ones through the difference of the two means, so that nothing cancels far from zero.
    if (blockCount != 0)
    {
        const double blockSum = SumOfCounted(int(blockCount), [](double value) { return value; });
        const double blockMean = blockSum / blockCount;
        const double blockSquares = SumOfCounted(int(blockCount),
                                                 [blockMean](double value)
                                                 {
                                                     const double deviation = value - blockMean;
                                                     return deviation * deviation;
                                                 });
        // A double, so that the product of the two counts below is not formed in integers, where
        // it could overflow.
        const double before = work.count;
        // The running mean must be taken before the block's sum is added. The first block has no
        // earlier mean, and a delta of 0 leaves only its own squares.
        const double delta = work.count != 0 ? blockMean - (work.sum + work.sumCompensation) / before : 0.0;
        const double after = before + blockCount;
        // With 1, 2, 3 behind it (mean 2, squares 2) and a block of 5, 7 (mean 6, squares 2),
        // delta is 4 and the join adds 16 * (3 * 2 / 5) = 19.2. The total, 23.2, is what the five
        // values give around their common mean of 3.6.
        work.squares += blockSquares + delta * delta * (before * blockCount / after);
        AddCompensated(work.sum, work.sumCompensation, blockSum);
        work.count += blockCount;
    }
    work.area = fold.area;
    work.areaCompensation = fold.areaCompensation;
    work.previousX = fold.previousX;
    work.previousY = fold.previousY;

    const double n = work.count;
    list[ZStatisticsInfo::Minimum] = Quantity(fold.minimum, minimumValid);
    list[ZStatisticsInfo::Maximum] = Quantity(fold.maximum, maximumValid);
    if (work.count != 0)
        list[ZStatisticsInfo::Mean] = Quantity((work.sum + work.sumCompensation) / n, true);
    // Divides by n - 1, so a single value has no deviation and the entry is marked invalid.
    list[ZStatisticsInfo::StandardDeviation] =
        work.count > 1 ? Quantity(std::sqrt(work.squares / (n - 1.0)), true) : Quantity(0.0, false);
    // Valid even at 0, so a block in which nothing counted still reports a count.
    list[ZStatisticsInfo::Count] = Quantity(n, true);
    list[ZStatisticsInfo::Area] = Quantity(fold.area + fold.areaCompensation, fold.areaValid);
    for (int i = 0; i <= ZStatisticsInfo::Area; ++i)
        list[i].SetValid(list[i].IsValid());
    return BlockEnd::Done;
}

// Runs one pass from the first row not yet covered. Once the pass is marked running, every way out
// goes through EndPass; a return without it would leave an owner in SetStopRecordingStats waiting
// for good.
void ZDataStatsCalculation::CalculateStats()
{
    // Marked running before the flags are read: a stop that finds no pass running finds one that will
    // see its flag and read nothing.
    if (mPassRunning.exchange(true))
        return;
    if (IsInterrupted())
    {
        EndPass(true);
        return;
    }
    const Inputs in = ReadInputs();
    if (in.dependent == nullptr)
    {
        EndPass();
        return;
    }
    // Rows appended before the size is read are covered by this pass.
    mContinueRequested = false;
    const Pass pass = PlanPass(in);
    const unsigned int rows = pass.rows;
    if (rows == kNoSize)
    {
        // Makes the loop in run end after this pass.
        mExit = true;
        EndPass();
        return;
    }

    // With 1000 rows covered and 1200 in the column, this pass reads the last 200. A live column
    // with nothing new skips the loop below and posts nothing if its last pass was complete.
    unsigned int covered = GetRowsCovered();
    if (covered != 0 && covered == rows && !pass.live)
    {
        EndPass(true);
        return;
    }
    unsigned int remaining = rows - covered;
    while (remaining != 0)
    {
        unsigned int block = std::min(remaining, kBlockSize);
        const unsigned int start = covered;
        // Also catches a column that has shrunk: with 100 rows covered and 80 left, the unsigned
        // subtraction above wraps to a huge number and this test ends the pass before anything is
        // read.
        if (rows <= start || IsInterrupted())
        {
            EndPass(true);
            return;
        }
        if (in.dependent->GetDataRangeAtIndex(start, block, mYs) != ZData::DataError::NoError)
        {
            // The rows covered return to zero with what they added up, or the next pass counts them twice.
            {
                QWriteLocker lock(&mLock);
                ResetTotals(mTotals);
            }
            EndPass();
            return;
        }
        if (mYs.isEmpty())
        {
            EndPass();
            return;
        }
        int length = mYs.size();
        if (pass.readX)
        {
            if (in.independent->GetDataRangeAtIndex(start, block, mXs) != ZData::DataError::NoError)
            {
                EndPass();
                return;
            }
            // The columns may return different lengths; only rows present in both are folded, and
            // the next block starts after them.
            length = std::min(length, mXs.size());
        }
        // From here on there is new work to report, and the final result below is sent only while
        // this is false.
        mLastPassComplete = false;

        // The block's work counts only when the block ends.
        Totals work = ReadTotals();
        const BlockEnd end = FoldBlock(pass, length, work);
        if (end != BlockEnd::Done)
        {
            EndPass(end == BlockEnd::Interrupted);
            return;
        }
        work.rowsCovered = start + unsigned(length);
        covered = work.rowsCovered;
        StoreTotals(work);
        // Only a live column reports after each block. The product is formed in 64 bits, because
        // 50 million rows times 100 no longer fits in 32.
        if (pass.live)
            Post(work.statistics, false, unsigned((quint64(covered) * kCompletePercent) / rows));
        // Taking the smaller of the two keeps the unsigned remainder from wrapping below zero.
        remaining -= std::min(remaining, block);
    }

    // If reads came back short, `covered` can end below `rows`. No final result is sent then, and
    // the flag stays false, so ContinueCalculatingStats asks for another pass.
    if (covered == rows && !mLastPassComplete)
    {
        {
            QWriteLocker lock(&mLock);
            // Changed through a copy, since a result posted to the owner may share the list.
            QList<ZPhysicalQuantity> list = mTotals.statistics;
            // Selections that matched no counted value leave nothing to show, so every statistic
            // is marked invalid, the count of 0 included.
            if (pass.usesSelections && mTotals.count == 0)
            {
                for (ZPhysicalQuantity& quantity : list)
                    quantity.SetValid(false);
            }
            // Set last, so it stays valid even then. ZDataStats takes a valid entry here as the
            // sign of a complete list.
            list[ZStatisticsInfo::FurtherValue] = Quantity(mTotals.rowsCovered, true);
            mTotals.statistics = list;
        }
        // Outside the block above, because GetStatistics takes the lock that was held there.
        StatsComplete(true, kCompletePercent);
    }
    EndPass();
}
