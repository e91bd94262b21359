/*
 * Connects callers and a bundle's change event to a worker thread that does the searching. A
 * request makes or restarts the worker, hands it the current bundle and then the position; the
 * result comes back through the completion callback and leaves as NearestPointFound. Methods reach
 * the worker through the virtual GetWorker, so a subclass can supply its own. The bundle is not
 * owned and must outlive both its use by the worker and the subscription to its changes.
 */
#include "ZNearestDataPoint.h"
#include "IDataBundle2D.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZFindNearestPointEventArgs.h"

ZNearestDataPoint::~ZNearestDataPoint()
{
    // Unsubscribes first, so that no data change reaches a finder whose worker is going away. The
    // bundle listened to must still exist here.
    if (mHeardBundle != nullptr)
        mHeardBundle->BundleDataChanged.RemoveDelegate(
            MakeDelegate(this, &ZNearestDataPoint::OnBundleDataChanged));
    // Uses mWorker directly, since a subclass's GetWorker is out of reach in this destructor; it
    // is null when an overridden StartThread made another worker.
    if (mWorker)
        ReleaseWorker(*mWorker);
    mWorker.reset();
}

void ZNearestDataPoint::ReleaseWorker(ZNearestDataPointThread& worker)
{
    // Clearing the callback first waits for a report in progress and drops later ones. Stop then
    // asks the loop to end, and wait returns once the thread no longer runs.
    worker.SetCompletionCallback(nullptr);
    worker.Stop();
    worker.wait();
}

void ZNearestDataPoint::SetBlockPause(ZNearestDataPointThread::BlockPause pause)
{
    // Kept here as well, so that a worker made later gets the same pause from StartWorker.
    mPause = std::move(pause);
    if (ZNearestDataPointThread* worker = GetWorker())
        worker->SetBlockPause(mPause);
}

void ZNearestDataPoint::StartFindNearestDataPoint(double x, double y, double xWeight, double yWeight,
                                                  bool flag)
{
    ZNearestDataPointThread* worker = GetWorker();
    if (worker == nullptr)
        StartThread();
    else if (worker->GetStop())
    {
        // Stopped: its loop ends soon, then it runs again for this request.
        worker->wait();
        // The flag may be cleared only after the wait: earlier, the old loop could miss the stop,
        // go on, and never let wait return. It must be cleared before start, or run would leave at
        // once.
        worker->SetStop(false);
        worker->start(QThread::InheritPriority);
    }
    // The bundle goes before the position, so the search this request triggers already reads the
    // new bundle.
    SendBundleDataToThread();
    GetWorker()->DoFindNearestDataPoint(x, y, xWeight, yWeight, flag);
}

void ZNearestDataPoint::StartThread()
{
    mWorker = std::make_unique<ZNearestDataPointThread>();
    mWorker->SetCompletionCallback(new ZNearestDataPointThread::CompletionCallback(
        this, &ZNearestDataPoint::OnNearestDataPointFound, false));
    StartWorker(*mWorker);
}

void ZNearestDataPoint::StartWorker(ZNearestDataPointThread& worker)
{
    worker.SetBlockPause(mPause);
    worker.start(QThread::InheritPriority);
}

// SetBundle only stores the pointer; the worker learns of it here, with the next request. The
// change handler moves only when the bundle differs, so three requests on one bundle still leave a
// single subscription.
void ZNearestDataPoint::SendBundleDataToThread()
{
    ZNearestDataPointThread* worker = GetWorker();
    if (worker == nullptr)
        return;
    worker->SetBundle(mBundle);
    if (mBundle == mHeardBundle)
        return;
    const auto handler = MakeDelegate(this, &ZNearestDataPoint::OnBundleDataChanged);
    if (mHeardBundle != nullptr)
        mHeardBundle->BundleDataChanged.RemoveDelegate(handler);
    mHeardBundle = mBundle;
    if (mHeardBundle != nullptr)
        mHeardBundle->BundleDataChanged.AddDelegate(handler);
}

void ZNearestDataPoint::StopFindNearestDatapoint()
{
    if (ZNearestDataPointThread* worker = GetWorker())
        worker->StopNearestDataPointThread();
}

void ZNearestDataPoint::OnBundleDataChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs& args)
{
    ZNearestDataPointThread* worker = GetWorker();
    // Other kinds of change leave a running search alone.
    const ZData::DataValueChangeAction::Enum change = args.GetChange();
    if (worker != nullptr && (change == ZData::DataValueChangeAction::Deleted ||
                              change == ZData::DataValueChangeAction::FrameComplete))
        worker->SetDataChanged(true);
}

void ZNearestDataPoint::OnNearestDataPointFound(NearestDataPointFoundArgs args)
{
    DoNearestDataPointFound(args.index, args.x, args.y, args.spare1, args.spare2, args.found,
                            args.requestFlag, args.hasSmallerX, args.hasLargerX);
}

void ZNearestDataPoint::DoNearestDataPointFound(int index, double x, double y, double spare1, double spare2,
                                                bool found, bool flag, bool hasSmallerX, bool hasLargerX)
{
    NearestDataPointFoundArgs result;
    result.index = index;
    result.x = x;
    result.y = y;
    result.spare1 = spare1;
    result.spare2 = spare2;
    result.found = found;
    result.requestFlag = flag;
    result.hasSmallerX = hasSmallerX;
    result.hasLargerX = hasLargerX;
    ZData::ZFindNearestPointEventArgs args = MakeFoundArgs(result);
    RaiseNearestPointFound(args);
}

ZData::ZFindNearestPointEventArgs ZNearestDataPoint::MakeFoundArgs(const NearestDataPointFoundArgs& result)
{
    ZData::ZFindNearestPointEventArgs args;
    args.index = unsigned(result.index);
    args.x = result.x;
    args.y = result.y;
    args.found = result.found;
    args.requestFlag = result.requestFlag;
    args.foundX = result.x;
    args.foundY = result.y;
    args.spare1 = result.spare1;
    args.spare2 = result.spare2;
    args.hasSmallerX = result.hasSmallerX;
    args.hasLargerX = result.hasLargerX;
    return args;
}

// The sender is whichever bundle is set when the result arrives; with none set, the result is
// dropped.
void ZNearestDataPoint::RaiseNearestPointFound(ZData::ZFindNearestPointEventArgs& args)
{
    if (mBundle != nullptr && NearestPointFound.HasDelegates())
        NearestPointFound.Raise(*mBundle, args);
}
