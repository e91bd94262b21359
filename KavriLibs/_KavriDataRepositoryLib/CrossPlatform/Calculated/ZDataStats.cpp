/*
 * Turns the events of one column and its bundle into requests to a worker, and the worker's lists
 * into the current statistics and the column's completion event. A restart passes through
 * CalculateStatistics, which hands over the inputs, sets aside the old list and calls RunWorker; a
 * continue goes straight to RunWorker and keeps the totals. Results arrive as a posted callback
 * or, in a thread without a message queue, as the list RunInline returns, and both routes meet in
 * DoStatsComplete. The inputs must be set before the first request, and the worker must be gone
 * before the columns it reads are.
 */
#include "ZDataStats.h"
#include "DomUtils.h"
#include "IDataBundle.h"
#include "IDataInfo.h"
#include "IDataRead.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZDataStatsCalculation.h"
#include "ZInputAdapterChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionUpdatedEventArgs.h"
#include "ZThreadCompletionCallback.h"
#include "_ThreadWithMessageQueueQT.h"
#include "_DoubleLimits.h"
#include <QDomElement>
#include <QMutexLocker>
#include <QVector>
#include <cmath>
#include <limits>

using ZData::DataValueChangeAction;

namespace
{
// Flag and value attribute of each saved statistic, in order.
const char* const kStatAttributes[ZDataStats::kSavedCount][2] = {
    {"StatMinValid", "StatMin"},       {"StatMaxValid", "StatMax"},     {"StatMeanValid", "StatMean"},
    {"StatStdDevValid", "StatStdDev"}, {"StatCountValid", "StatCount"}, {"StatModeValid", "StatMode"},
    {"StatAreaValid", "StatArea"}};
constexpr unsigned int kPercentOfCompleteResult = 100;

// The length of the list and its starting values come from a default ZStatisticsInfo, so position
// checks elsewhere compare against that layout.
QList<ZPhysicalQuantity> FreshStatistics()
{
    return ZStatisticsInfo().statistics;
}

// Replaces the whole quantity at `position`, which must already exist in the list; nothing is
// appended.
void SetStatistic(QList<ZPhysicalQuantity>& list, int position, double value, bool valid)
{
    ZPhysicalQuantity quantity(value, ZData::UnitType::Unitless);
    quantity.SetValid(valid);
    list[position] = quantity;
}

// The size is tested before any position is read, so an empty or short list answers false.
bool MinimumAndMaximumValid(const QList<ZPhysicalQuantity>& list)
{
    return list.size() > ZStatisticsInfo::Maximum && list[ZStatisticsInfo::Minimum].IsValid() &&
           list[ZStatisticsInfo::Maximum].IsValid();
}
} // namespace

// Members are initialised in the order of their declaration: mCurrent stands before mLastComplete
// in the class, so the copy is taken from a filled list.
ZDataStats::ZDataStats(unsigned int pollMs)
    : mCurrent(FreshStatistics()), mLastComplete(mCurrent), mPollMs(pollMs)
{
}

// The events go first, since a handler that ran after the worker was deleted could build a new one
// through Restart.
ZDataStats::~ZDataStats()
{
    DisconnectAllEvents();
    StopStatisticsThread();
}

// Stores the pointers without owning them. The worker learns of them only at the next restart,
// when CalculateStatistics hands them on; this call starts no calculation.
void ZDataStats::SetInputs(ZData::IDataRead* dependent, unsigned int inputIndex,
                           ZData::IDataRead* independent)
{
    mDependent = dependent;
    mInputIndex = inputIndex;
    mIndependent = independent;
    if (dependent == nullptr)
        return;
    dependent->DataValuesChanged.AddDelegate(MakeDelegate(this, &ZDataStats::OnDataValuesHaveChanged));
    dependent->FrameBegin.AddDelegate(MakeDelegate(this, &ZDataStats::OnBeginFrame));
    dependent->FrameEnd.AddDelegate(MakeDelegate(this, &ZDataStats::OnEndFrame));
}

// Like SetInputs, this only stores and subscribes. A null bundle means no selections are asked
// for, and RestartWhenSelected then does nothing.
void ZDataStats::SetBundle(ZData::IDataBundle* bundle)
{
    mBundle = bundle;
    if (bundle == nullptr)
        return;
    bundle->BundleDeleted.AddDelegate(MakeDelegate(this, &ZDataStats::OnBundleDeleted));
    bundle->SelectionActivated.AddDelegate(MakeDelegate(this, &ZDataStats::OnSelectionActivated));
    bundle->SelectionDeactivated.AddDelegate(MakeDelegate(this, &ZDataStats::OnSelectionDeactivated));
    bundle->SelectionUpdated.AddDelegate(MakeDelegate(this, &ZDataStats::OnSelectionUpdated));
    bundle->SelectionAdded.AddDelegate(MakeDelegate(this, &ZDataStats::OnSelectionAdded));
    bundle->SelectionDeleted.AddDelegate(MakeDelegate(this, &ZDataStats::OnSelectionDeleted));
    bundle->BundleDataChanged.AddDelegate(MakeDelegate(this, &ZDataStats::OnBundleDataChanged));
    bundle->DefaultUnitChanged.AddDelegate(MakeDelegate(this, &ZDataStats::OnUnitChanged));
    bundle->BaseUnitChanged.AddDelegate(MakeDelegate(this, &ZDataStats::OnUnitChanged));
    bundle->InputAdapterChanged.AddDelegate(MakeDelegate(this, &ZDataStats::OnInputAdapterChanged));
}

// The choice is remembered for a worker built later and passed to one that exists. No restart is
// requested here, so rows already added up keep the rule they were counted by until the next one.
void ZDataStats::SetUsePreviewDataForStats(bool use)
{
    mUsePreview = use;
    if (mWorker)
        mWorker->SetUsePreviewData(use);
}

// ---------------------------------------------------------------------------------------------------------
// Requests to the worker

bool ZDataStats::CalculateStatistics(int mode, const QString& name)
{
    // A continue never builds a worker and hands over no inputs: it relies on the totals and
    // inputs the last restart left in the worker.
    if (mode == kContinue)
    {
        if (!mWorker)
            return false;
        // RunStatFunction turns a continue away while the stop flag is set, so the flag is cleared
        // before the request.
        mWorker->ClearStopRecordingStats();
        RunWorker(kContinue);
        return true;
    }
    // Modes other than 0, 1 and 3 are refused. The column test below lets an empty column through
    // when it has data info, and a column without info when it has rows.
    if (mode != 0 && mode != kRestart)
        return false;
    // Without a column there is nothing to read.
    if (mDependent == nullptr || (mDependent->GetDataInfo() == nullptr && mDependent->GetDataSize() == 0))
        return false;
    // Leaves mWorker empty when statistics are switched off, hence the test that follows.
    StartStatisticsThread(name);
    if (!mWorker)
        return false;
    // The worker works from copies of these details, so they are taken afresh at every restart; a
    // changed selection reaches it only this way.
    mWorker->SetInputs(mDependent, mInputIndex, mIndependent);
    mWorker->SetCalculationBundle(mBundle);
    const ZData::IDataInfo* info = mDependent->GetDataInfo();
    mDataGroup2 = info != nullptr && info->GetDataGroup() == ZData::DataParameter::DataGroup::UserEntered;
    mWorker->ClearStopRecordingStats();
    // Before the request: a pass run in this thread reports before it returns.
    BuildStats();
    // Both flags are set before RunWorker, because an inline run raises the completion event
    // inside that call, and a handler that stops the calculation must not have its mFollowing
    // overwritten afterwards.
    mRestartMarker = true;
    mFollowing = true;
    RunWorker(unsigned(mode));
    return true;
}

// Reuses an existing worker, in which case `name` is ignored. Whether passes run inline is decided
// once per worker, by the thread that asks for it first.
void ZDataStats::StartStatisticsThread(const QString& name)
{
    if (!mWorker && !mDisabled)
    {
        mThreadName = name;
        mWorker = std::make_unique<ZDataStatsCalculation>(name, mPollMs);
        mInline = _ThreadWithMessageQueueQT::GetCurrentThread() == nullptr;
        // Only a worker with its own thread needs the callback; inline results come back as a
        // return value.
        if (!mInline)
            mWorker->SetCompletionCallback(new ZThreadCompletionCallback<ZDataStatsCompleteArgs>(
                this, &ZDataStats::OnStatsComplete, false));
        mWorker->BuildStats(mCurrent);
        mWorker->SetUsePreviewData(mUsePreview);
    }
    // A new request overrides an earlier stop; otherwise the first result whose count matched the
    // column's size would end the following again.
    mStopRequested = false;
}

// The mode is stored first, because both RunStatFunction and RunInline choose what to do by it.
void ZDataStats::RunWorker(unsigned int mode)
{
    mWorker->SetMode(mode);
    if (!mInline)
    {
        mWorker->RunStatFunction();
        return;
    }
    // A handler that asks for another run makes the rest of these results stale.
    const unsigned int run = ++mInlineRun;
    // The returned list belongs to this loop, so it outlives a worker that a handler deletes. If
    // run 5 delivers its first result and a handler restarts, the nested call becomes run 6 and
    // delivers its own results; back here 5 no longer matches and the rest of run 5 is dropped.
    for (const ZDataStatsCompleteArgs& result : mWorker->RunInline())
    {
        if (run != mInlineRun || !mWorker)
            return;
        DoStatsComplete(result.GetStatistics(), result.IsComplete(), result.GetPercentComplete());
    }
}

// Asks again under the name the worker was built with. A refusal, such as a missing column, is
// ignored.
void ZDataStats::Restart()
{
    CalculateStatistics(kRestart, mThreadName);
}

// The request is noted before the early return, so that even without a worker to stop, a later
// result that covers the column can end the following in DoStatsComplete.
void ZDataStats::StopCalculatingStatistics()
{
    mStopRequested = true;
    if (mDependent == nullptr || !mWorker || mWorker->IsExiting())
        return;
    {
        QMutexLocker lock(&mStopMutex);
        // Returns only when no pass is reading, so this thread may block for as long as a running
        // pass needs to notice the flag.
        mWorker->SetStopRecordingStats(true);
    }
    mFollowing = false;
}

// The callback is removed first: the worker posts under the same mutex, so after this call no
// further result can be posted to this object. Deleting the worker then waits for its thread to
// end.
void ZDataStats::StopStatisticsThread()
{
    if (!mWorker)
        return;
    mWorker->SetCompletionCallback(nullptr);
    mWorker.reset();
}

// Switching statistics back on builds nothing by itself; the next restart does.
void ZDataStats::DoNotCalculateStats(bool off)
{
    mDisabled = off;
    if (off)
        StopStatisticsThread();
}

// ---------------------------------------------------------------------------------------------------------
// Results

void ZDataStats::BuildStats()
{
    // The worker marks FurtherValue valid only when a pass has covered every row, so a list from a
    // half-finished pass never replaces mLastComplete.
    if (!mCurrent.isEmpty() && mCurrent.size() > ZStatisticsInfo::FurtherValue &&
        mCurrent[ZStatisticsInfo::FurtherValue].IsValid())
        mLastComplete = mCurrent;
    mCurrent = FreshStatistics();
    mComplete = false;
    mPercentComplete = 0;
}

void ZDataStats::OnStatsComplete(ZDataStatsCompleteArgs args)
{
    DoStatsComplete(args.GetStatistics(), args.IsComplete(), args.GetPercentComplete());
}

// Both result routes end here. The members are updated before the event is raised, so a handler
// that asks this object for its statistics gets the new ones.
void ZDataStats::DoStatsComplete(const QList<ZPhysicalQuantity>& statistics, bool complete,
                                 unsigned int percent)
{
    mCurrent = statistics;
    mComplete = complete;
    mPercentComplete = percent;
    // After the bundle is deleted there is no column to raise the event on; the result is only
    // stored.
    if (mDependent == nullptr)
        return;
    ZData::ZDataStatsEventArgs args;
    args.info.complete = complete;
    args.info.progress = int(percent);
    args.info.statistics = statistics;
    args.info.hasSelections = mBundle != nullptr && mBundle->GetNumberOfSelections(mInputIndex) != 0;
    const bool countValid =
        statistics.size() > ZStatisticsInfo::Count && statistics[ZStatisticsInfo::Count].IsValid();
    const double count = countValid ? statistics[ZStatisticsInfo::Count].GetValue() : 0.0;
    // Held in a local because a handler of the first event can clear mDependent; the last test
    // below looks at the member again for the same reason.
    ZData::IDataRead* dependent = mDependent;
    if (args.info.hasSelections || MinimumAndMaximumValid(statistics))
        dependent->StatsCalculationComplete.Raise(*dependent, args);
    // An emptied column must be announced even when the test above holds its result back. The flag
    // is cleared before the raise, so a result delivered from within a handler does not announce
    // it again.
    if (mEmptied)
    {
        mEmptied = false;
        dependent->StatsCalculationComplete.Raise(*dependent, args);
    }
    // After a stop request, following ends once the count equals the column's size. The count
    // covers counted values, not rows: 500 rows of which 20 are excluded give 480, and mFollowing
    // stays as it is.
    if (mStopRequested && countValid && mDependent != nullptr && count == mDependent->GetDataSize())
        mFollowing = false;
}

bool ZDataStats::IsWorkerWaiting() const
{
    return mWorker && mWorker->IsWaitingForWork();
}

bool ZDataStats::IsLive() const
{
    const ZData::IDataInfo* info = mDependent != nullptr ? mDependent->GetDataInfo() : nullptr;
    return info != nullptr && (info->IsCollectingData() || info->IsUpdatingData());
}

// While a followed live column is recalculated, an invalid FurtherValue shows that the current
// list is partial. A caller asking at 40 percent then receives the previous full list, marked
// complete at 100, instead of figures that cover only the first rows.
void ZDataStats::ReportStatistics(ZStatisticsInfo& info) const
{
    if (mFollowing && IsLive() && mCurrent.size() > ZStatisticsInfo::FurtherValue &&
        !mCurrent[ZStatisticsInfo::FurtherValue].IsValid())
    {
        info.statistics = mLastComplete;
        info.complete = true;
        info.progress = int(kPercentOfCompleteResult);
        return;
    }
    info.statistics = mCurrent;
    info.complete = mComplete;
    info.progress = int(mPercentComplete);
}

// Scans the column in the calling thread and writes only the minimum and maximum of mCurrent; the
// other statistics and the worker's totals stay untouched.
void ZDataStats::CalculateMinAndMaxInline()
{
    if (mDependent == nullptr)
        return;
    unsigned int count = mDependent->GetDataSize();
    QVector<ZDataValue> values;
    // The bounds start reversed so that the first counted value replaces both: 7 makes both 7, and
    // a following 3 lowers only the minimum.
    double low = kLargest;
    double high = -kLargest;
    bool found = false;
    if (mDependent->GetDataRangeAtIndex(0, count, values) == ZData::DataError::NoError)
    {
        for (const ZDataValue& value : values)
        {
            // The worker's rules: a minimum or maximum needs a value that would be counted.
            if (!ZDataStatsCalculation::IsCountedValue(value, mUsePreview))
                continue;
            found = true;
            const double number = value.GetValue();
            if (low > number)
                low = number;
            if (number > high)
                high = number;
        }
    }
    // When the read fails or no value counts, the starting bounds are stored but marked invalid,
    // so `found` is what readers must go by.
    SetStatistic(mCurrent, ZStatisticsInfo::Minimum, low, found);
    SetStatistic(mCurrent, ZStatisticsInfo::Maximum, high, found);
}

void ZDataStats::CalculateStatsInline(QList<ZPhysicalQuantity>& statistics)
{
    CalculateMinAndMaxInline();
    statistics = mCurrent;
}

// ---------------------------------------------------------------------------------------------------------
// The column's events

void ZDataStats::OnDataValuesHaveChanged(ZData::IDataRead&, ZData::ZDataChangedEventArgs& args)
{
    // Decides between ignoring, restarting and continuing. Only an append leaves the rows already
    // added up as they were, so the other changes, apart from a preview attribute, start over.
    switch (args.ChangeAction)
    {
    case DataValueChangeAction::Attribute_Preview:
        return;
    case DataValueChangeAction::Deleted:
        if (mDependent == nullptr)
            return;
        if (mDependent->GetDataSize() == 0)
        {
            mEmptied = true;
            BuildStats();
            // DoStatsComplete assigns mCurrent and its handlers may replace it again, so it is
            // given a separate copy.
            const QList<ZPhysicalQuantity> fresh = mCurrent;
            DoStatsComplete(fresh, true, kPercentOfCompleteResult);
        }
        Restart();
        return;
    case DataValueChangeAction::Appended:
        // The worker polls a live column itself; a restart still needs one continue to wake it, a
        // user-entered column every time. Passes run here are not polled at all.
        if (!mRestartMarker && !mDataGroup2 && !(mInline && mFollowing))
            return;
        // With a threaded worker on a polled column, the first append after a restart comes this
        // far and clears the marker; the second returns above and is left to polling.
        CalculateStatistics(kContinue, mThreadName);
        mRestartMarker = false;
        return;
    default:
        Restart();
        return;
    }
}

void ZDataStats::OnBeginFrame(ZData::IDataRead&) {}

// Reports at the end of a frame without waiting for the worker. The result is marked complete,
// though only its minimum and maximum are newly computed.
void ZDataStats::OnEndFrame(ZData::IDataRead&)
{
    CalculateMinAndMaxInline();
    const QList<ZPhysicalQuantity> current = mCurrent;
    DoStatsComplete(current, true, kPercentOfCompleteResult);
}

// ---------------------------------------------------------------------------------------------------------
// The bundle's events

void ZDataStats::OnBundleDeleted(ZData::IDataBundle&, ZData::ZDataBundleDeletedEventArgs&)
{
    StopStatisticsThread();
    mBundle = nullptr;
    mIndependent = nullptr;
    mDependent = nullptr;
}

// Without any selection the statistics cover all rows, and a selection event gives no reason to
// recalculate.
void ZDataStats::RestartWhenSelected()
{
    if (mBundle != nullptr && mBundle->AnyInputHasSelections())
        Restart();
}

void ZDataStats::OnSelectionAdded(ZData::IDataBundle&, ZData::ZSelectionEventArgs&)
{
    RestartWhenSelected();
}

void ZDataStats::OnSelectionActivated(ZData::IDataBundle&, ZData::ZSelectionEventArgs&)
{
    RestartWhenSelected();
}

void ZDataStats::OnSelectionUpdated(ZData::IDataBundle&, ZData::ZSelectionUpdatedEventArgs&)
{
    RestartWhenSelected();
}

// Restarts without asking for selections: once the last one is gone the bundle may report none,
// while the totals still cover only the rows that were selected.
void ZDataStats::OnSelectionDeactivated(ZData::IDataBundle&, ZData::ZSelectionEventArgs&)
{
    Restart();
}

void ZDataStats::OnSelectionDeleted(ZData::IDataBundle&, ZData::ZSelectionEventArgs&)
{
    Restart();
}

// The running totals were added up from values read before the change, so they cannot be
// continued.
void ZDataStats::OnUnitChanged(ZData::IDataBundle&, ZData::ZInputUnitChangedEventArgs&)
{
    Restart();
}

void ZDataStats::OnInputAdapterChanged(ZData::IDataBundle&, ZData::ZInputAdapterChangedEventArgs&)
{
    Restart();
}

// Tests run from the strongest reason to the weakest: selections or rewritten rows restart,
// changes other than appends are then ignored, and an append continues where it can.
void ZDataStats::OnBundleDataChanged(ZData::IDataBundle& bundle, ZData::ZBundleDataChangedEventArgs& args)
{
    const DataValueChangeAction::Enum change = args.GetChange();
    const DataValueChangeAction::Enum inputChange = args.GetValueAction();
    const auto rewrites = [](DataValueChangeAction::Enum action)
    {
        return action == DataValueChangeAction::Inserted || action == DataValueChangeAction::Modified ||
               action == DataValueChangeAction::Deleted;
    };
    if (bundle.AnyInputHasSelections() || rewrites(change) ||
        change == DataValueChangeAction::Attribute_Exclusion || rewrites(inputChange))
    {
        Restart();
        return;
    }
    if (change != DataValueChangeAction::Appended)
        return;
    const int cause = args.GetBundleAction();
    // An append that begins at row 0 leaves no earlier rows to build on.
    if (cause == ZData::BundleDataChangeAction::InputChangedDataConnection || args.GetFirstIndex() == 0)
    {
        Restart();
        return;
    }
    // An imaginary count reads as not-a-number and never compares as reached.
    if (!mCurrent.isEmpty() && mCurrent.size() > ZStatisticsInfo::Count &&
        double(args.GetLastIndex()) >= mCurrent[ZStatisticsInfo::Count].GetRealOrNaN())
    {
        CalculateStatistics(kContinue, mThreadName);
        return;
    }
    // Relies on the order of the enumeration: causes from UnitChanged onwards restart.
    if (cause >= ZData::BundleDataChangeAction::UnitChanged)
        Restart();
}

// ---------------------------------------------------------------------------------------------------------
// Persistence

void ZDataStats::Save(QDomElement& element)
{
    for (int i = 0; i < kSavedCount && i < mCurrent.size(); ++i)
    {
        const ZPhysicalQuantity& quantity = mCurrent[i];
        DomUtils::WriteBool(element, QLatin1String(kStatAttributes[i][0]), quantity.IsValid());
        DomUtils::SetAttribute(element, QLatin1String(kStatAttributes[i][1]),
                               QString::number(quantity.GetRealOrNaN(), 'g', 16));
    }
}

// Fills the saved positions of mCurrent, which the constructor has already sized, and leaves the
// later ones alone. No event is raised and no worker is started.
void ZDataStats::Open(QDomElement& element)
{
    for (int i = 0; i < kSavedCount; ++i)
    {
        bool valid = false;
        DomUtils::ReadBool(element, QLatin1String(kStatAttributes[i][0]), valid);
        bool ok = false;
        // A missing or unreadable number becomes 0.0; whether it counts is up to the flag read
        // beside it.
        double value = element.attribute(QLatin1String(kStatAttributes[i][1])).toDouble(&ok);
        if (!ok)
            value = 0.0;
        SetStatistic(mCurrent, i, value, valid);
    }
    mComplete = true;
    mPercentComplete = kPercentOfCompleteResult;
}
