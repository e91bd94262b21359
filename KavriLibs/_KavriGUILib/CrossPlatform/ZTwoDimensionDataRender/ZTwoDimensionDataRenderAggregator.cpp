/*
 * Keeps a pool of renderer entries split between an active and a removed list, and folds their
 * statistics into combined ranges. A request clears the accumulated lists, takes in the figures
 * already at hand and leaves a count of the entries still awaited. Late arrivals, removals and
 * deletions lower that count, and reaching zero leads to the completion check that calls the user.
 * Entries belong to the pool and are deleted by it, while the renderers they point to are not.
 */
#include "ZTwoDimensionDataRenderAggregator.h"

#include "ITwoDimensionDataRenderAggregatorOwner.h"
#include "ITwoDimensionDataRenderAggregatorUser.h"
#include "ZManagedDataRenderer.h"
#include "ZStatisticsInfo.h"
#include "ZTwoDimensionDataRender.h"

namespace
{
// Invalid incoming entries (statistics not known, NaN) never replace anything.
void TakeIfValidLess(ZPhysicalQuantity& stored, const ZPhysicalQuantity& incoming)
{
    if (incoming.IsValid() && (!stored.IsValid() || stored.GetValue() > incoming.GetValue()))
        stored = incoming;
}

// Mirror of TakeIfValidLess: an invalid stored value gives way to the first valid one, after which
// only a larger value replaces it.
void TakeIfValidGreater(ZPhysicalQuantity& stored, const ZPhysicalQuantity& incoming)
{
    if (incoming.IsValid() && (!stored.IsValid() || stored.GetValue() < incoming.GetValue()))
        stored = incoming;
}

// Merges one renderer's list into the running results. Folding (2, 9) and then (5, 12) leaves
// combined at (2, 12), maximums at (5, 12) and minimums at (2, 9).
void Fold(const QList<ZPhysicalQuantity>& incoming, QList<ZPhysicalQuantity>& combined,
          QList<ZPhysicalQuantity>& maximums, QList<ZPhysicalQuantity>& minimums)
{
    if (incoming.isEmpty())
        return;
    // Padding comes first because the indexed writes below need existing slots. The new slots
    // count as invalid, so the first valid value fills them.
    ZTwoDimensionDataRenderAggregator::InitializeStatisticsList(combined, incoming.size());
    ZTwoDimensionDataRenderAggregator::InitializeStatisticsList(maximums, incoming.size());
    ZTwoDimensionDataRenderAggregator::InitializeStatisticsList(minimums, incoming.size());
    TakeIfValidLess(combined[ZStatisticsInfo::Minimum], incoming[ZStatisticsInfo::Minimum]);
    // A one-entry list has no maximum, and combined may then be just as short, so both accesses
    // depend on this check.
    if (incoming.size() > ZStatisticsInfo::Maximum)
        TakeIfValidGreater(combined[ZStatisticsInfo::Maximum], incoming[ZStatisticsInfo::Maximum]);
    for (int i = 0; i < incoming.size(); ++i)
    {
        TakeIfValidGreater(maximums[i], incoming[i]);
        TakeIfValidLess(minimums[i], incoming[i]);
    }
}
} // namespace

ZTwoDimensionDataRenderAggregator::ZTwoDimensionDataRenderAggregator(
    ITwoDimensionDataRenderAggregatorOwner* owner, ZRenderSet* renderSet)
    : mRenderSet(renderSet), mOwner(owner)
{
    // Registration runs after the members are initialised, so a user set by the owner during this
    // call is kept.
    if (mOwner != nullptr)
        mOwner->AddDataRendererAggregator(this);
}

ZTwoDimensionDataRenderAggregator::~ZTwoDimensionDataRenderAggregator()
{
    // Unregisters from the current owner, which SetOwner may have changed since construction
    // without registering anything.
    if (mOwner != nullptr)
        mOwner->RemoveDataRendererAggregator(this);
    // Renderers taken off the plot outlive the pool in their undo records, and a shown renderer may
    // outlive it too: none of them may reach it later.
    for (QList<ZManagedDataRenderer*>* entries : {&mRemoved, &mActive})
    {
        while (!entries->isEmpty())
        {
            ZManagedDataRenderer* entry = entries->takeLast();
            // The renderer is dereferenced here, so one that is destroyed before the pool has to
            // go through DeleteDataRender first.
            entry->GetRenderer()->SetRendererAggregator(nullptr);
            delete entry;
        }
    }
}

int ZTwoDimensionDataRenderAggregator::IndexOf(const QList<ZManagedDataRenderer*>& entries,
                                               const ZTwoDimensionDataRender* renderer)
{
    for (int i = 0; i < entries.size(); ++i)
    {
        if (entries[i]->GetRenderer() == renderer)
            return i;
    }
    return -1;
}

QList<ZTwoDimensionDataRender*> ZTwoDimensionDataRenderAggregator::GetActiveRenderers() const
{
    QList<ZTwoDimensionDataRender*> renderers;
    for (const ZManagedDataRenderer* entry : mActive)
        renderers.append(entry->GetRenderer());
    return renderers;
}

QList<ZTwoDimensionDataRender*> ZTwoDimensionDataRenderAggregator::GetRemovedRenderers() const
{
    QList<ZTwoDimensionDataRender*> renderers;
    for (const ZManagedDataRenderer* entry : mRemoved)
        renderers.append(entry->GetRenderer());
    return renderers;
}

void ZTwoDimensionDataRenderAggregator::AddDataRender(ZTwoDimensionDataRender* renderer)
{
    if (renderer == nullptr || renderer->GetDataBundle() == nullptr || IndexOf(mActive, renderer) >= 0)
        return;
    const int removed = IndexOf(mRemoved, renderer);
    // Moving the old entry back keeps its state and avoids a second entry for the same renderer.
    // It rejoins at the end of the active list.
    if (removed >= 0)
        mActive.append(mRemoved.takeAt(removed));
    else
        mActive.append(new ZManagedDataRenderer(this, renderer, renderer->GetDataBundle()));
}

void ZTwoDimensionDataRenderAggregator::RemoveDataRender(ZTwoDimensionDataRender* renderer)
{
    const int index = IndexOf(mActive, renderer);
    if (index < 0)
        return;
    ZManagedDataRenderer* entry = mActive.takeAt(index);
    mRemoved.append(entry);
    // A renderer taken off while its statistics are awaited must not hold the request up.
    if (entry->IsWaitingForStatistics())
    {
        // The entry has already left the active list and stopped waiting, so the completion check
        // that the countdown may trigger no longer sees it.
        entry->SetIsCalculatingStatistics(false);
        CountDownPending();
    }
}

void ZTwoDimensionDataRenderAggregator::DeleteDataRender(ZTwoDimensionDataRender* renderer)
{
    bool wasAwaited = false;
    for (QList<ZManagedDataRenderer*>* entries : {&mActive, &mRemoved})
    {
        const int index = IndexOf(*entries, renderer);
        if (index < 0)
            continue;
        ZManagedDataRenderer* entry = entries->takeAt(index);
        // The waiting state has to be read before the entry is deleted. The countdown follows the
        // loop, so the completion check never meets a half-removed renderer.
        wasAwaited = wasAwaited || entry->IsWaitingForStatistics();
        delete entry;
    }
    if (wasAwaited)
        CountDownPending();
}

void ZTwoDimensionDataRenderAggregator::RequestDataUnitMinimumsAndMaximums(Rationale rationale)
{
    mRationale = rationale;
    // Folding only ever widens the ranges, so results left from an earlier request would distort
    // this one.
    ClearCummulativeStatistics();
    // With three active entries, one hidden, one ready and one late, the count goes 3, 2, 1, and
    // the late arrival brings it to 0.
    mPendingCount = mActive.size();
    for (ZManagedDataRenderer* entry : mActive)
    {
        if (!entry->GetRenderer()->GetShowRenderer())
        {
            entry->SetIsCalculatingStatistics(false);
            // Lowered directly instead of through CountDownPending, so no report can go out from
            // here while later entries are still unvisited.
            --mPendingCount;
        }
        else if (entry->SetIsCalculatingStatistics(true))
        {
            UpdateCummulativeStatisticsList(entry->GetIndependentStatistics().statistics,
                                            entry->GetDependentStatistics().statistics);
            --mPendingCount;
        }
    }
    // Covers the case where nothing is left to wait for. An empty pool also reports at once, with
    // empty lists.
    CheckForStatisticsCompletion();
}

void ZTwoDimensionDataRenderAggregator::ClearCummulativeStatistics()
{
    for (QList<ZPhysicalQuantity>* list : {&mIndependent, &mDependent, &mIndependentMaximums,
                                           &mIndependentMinimums, &mDependentMaximums, &mDependentMinimums})
        list->clear();
}

void ZTwoDimensionDataRenderAggregator::InitializeStatisticsList(QList<ZPhysicalQuantity>& list, int count)
{
    while (list.size() < count)
        list.append(ZPhysicalQuantity());
}

void ZTwoDimensionDataRenderAggregator::UpdateCummulativeStatisticsList(QList<ZPhysicalQuantity>& independent,
                                                                        QList<ZPhysicalQuantity>& dependent)
{
    Fold(dependent, mDependent, mDependentMaximums, mDependentMinimums);
    Fold(independent, mIndependent, mIndependentMaximums, mIndependentMinimums);
}

void ZTwoDimensionDataRenderAggregator::ZManagedDataRendererStatisticsCompleted(
    QList<ZPhysicalQuantity>& independent, QList<ZPhysicalQuantity>& dependent)
{
    // Folding comes before the countdown, since the last arrival triggers the report and its
    // figures must be in it.
    UpdateCummulativeStatisticsList(independent, dependent);
    CountDownPending();
}

void ZTwoDimensionDataRenderAggregator::CountDownPending()
{
    // The check runs only on the step from 1 to 0; at zero, further calls do nothing and the count
    // cannot go negative.
    if (mPendingCount > 0 && --mPendingCount == 0)
        CheckForStatisticsCompletion();
}

void ZTwoDimensionDataRenderAggregator::CheckForStatisticsCompletion()
{
    for (const ZManagedDataRenderer* entry : mActive)
    {
        // Judges the entries themselves, not the pending count: a visible one with incomplete
        // statistics holds the report back, an invisible one does not.
        if (!entry->HasCompleteStatistics() && entry->GetRenderer()->isVisible())
            return;
    }
    if (mOwner != nullptr && mUser != nullptr)
        mUser->ZTwoDimensionDataRenderAggregatorStatisticsCompleted(mIndependent, mDependent, mRationale);
}
