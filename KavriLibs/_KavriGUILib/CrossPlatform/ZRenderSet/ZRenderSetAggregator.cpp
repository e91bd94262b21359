/*
 * Merges the answers of several renderer pools into one result. A pool calls its
 * ZManagedRenderSet, which stores the answer, lowers its own waiting flag and passes itself on to
 * the aggregator. The aggregator folds the stored values into running ranges, extremes or a best
 * nearest point, and reports when the waiting flags of all records are down. The flag has to fall
 * before the aggregator is called, or the answering record would hold back its own report.
 */
#include "ZRenderSetAggregator.h"

#include "ZRenderSet.h"
#include "ZTwoDimensionDataRenderAggregator.h"

#include <cmath>

namespace
{
// A NaN counts as unset too: no comparison would ever replace it.
bool IsUnset(const ZPhysicalQuantity& entry)
{
    return entry.IsEmpty() || std::isnan(entry.GetValue());
}

double IncomingValue(const ZPhysicalQuantity& entry)
{
    return entry.GetRealOrNaN();
}

// An incoming NaN cannot displace a real entry, because comparing with it is false; it can only
// land in an entry that is unset, which then still counts as unset. An entry of 4 becomes 2 when 2
// comes in, but stays 4 for 6 or NaN. The stored value is rebuilt as Unitless, so the incoming
// unit is not carried over.
void TakeIfLess(ZPhysicalQuantity& entry, const ZPhysicalQuantity& incoming)
{
    const double value = IncomingValue(incoming);
    if (IsUnset(entry) || entry.GetValue() > value)
        entry = ZPhysicalQuantity(value, ZData::UnitType::Unitless);
}

void TakeIfGreater(ZPhysicalQuantity& entry, const ZPhysicalQuantity& incoming)
{
    const double value = IncomingValue(incoming);
    if (IsUnset(entry) || entry.GetValue() < value)
        entry = ZPhysicalQuantity(value, ZData::UnitType::Unitless);
}

// Folds one answer into the running lists. The range reads entry 0 as a minimum and entry 1 as a
// maximum, while the other two lists track both extremes of every entry. Answers [2, 9] and [-1,
// 5] give the range [-1, 9], maximums [2, 9] and minimums [-1, 5].
void Merge(const QList<ZPhysicalQuantity>& incoming, QList<ZPhysicalQuantity>& range,
           QList<ZPhysicalQuantity>& maximums, QList<ZPhysicalQuantity>& minimums)
{
    ZRenderSetAggregator::InitializeStatisticsList(range, incoming.size());
    ZRenderSetAggregator::InitializeStatisticsList(maximums, incoming.size());
    ZRenderSetAggregator::InitializeStatisticsList(minimums, incoming.size());
    if (incoming.isEmpty())
        return;
    if (range.size() >= 2 && incoming.size() >= 2)
    {
        TakeIfLess(range[0], incoming[0]);
        TakeIfGreater(range[1], incoming[1]);
    }
    // The lists keep the size of the first non-empty answer, so a longer later answer is cut off
    // at their end instead of indexing past it.
    for (int i = 0; i < incoming.size() && i < maximums.size() && i < minimums.size(); ++i)
    {
        TakeIfGreater(maximums[i], incoming[i]);
        TakeIfLess(minimums[i], incoming[i]);
    }
}
} // namespace

void ZRenderSetAggregator::ZManagedRenderSet::ZTwoDimensionDataRenderAggregatorFindNearestPointCompleted(
    ZTwoDimensionDataRender* renderer, ZData::ZFindNearestPointEventArgs args, int rank)
{
    mNearestRenderer = renderer;
    mNearestArgs = args;
    mNearestRank = rank;
    mWaitingForNearestPoint = false;
    if (mAggregator != nullptr)
        mAggregator->NearestPointAnswered(this);
}

void ZRenderSetAggregator::ZManagedRenderSet::ZTwoDimensionDataRenderAggregatorStatisticsCompleted(
    QList<ZPhysicalQuantity>& first, QList<ZPhysicalQuantity>& second, Rationale rationale)
{
    mFirstStatistics = first;
    mSecondStatistics = second;
    mWaitingForStatistics = false;
    // Statistics for newly arrived data concern this pool's render set alone: they go straight to
    // it and are neither merged into the totals nor counted as an expected answer.
    if (rationale == IRenderSetAggregatorOwner::NewDataArrived)
    {
        if (mPool != nullptr && mPool->GetRenderSet() != nullptr)
            mPool->GetRenderSet()->ScaleToFitNewDataStatisticsAvailable(mFirstStatistics, mSecondStatistics);
        return;
    }
    if (mAggregator != nullptr)
        mAggregator->StatisticsCompleted(this, rationale);
}

ZRenderSetAggregator::~ZRenderSetAggregator()
{
    // A pool that outlives the aggregator must neither report to its record nor unregister from it.
    for (ZManagedRenderSet* record : mRecords)
    {
        if (ZTwoDimensionDataRenderAggregator* pool = record->GetPool())
        {
            pool->SetUser(nullptr);
            if (pool->GetOwner() == this)
                pool->SetOwner(nullptr);
        }
        delete record;
    }
}

void ZRenderSetAggregator::AddDataRendererAggregator(ZTwoDimensionDataRenderAggregator* pool)
{
    if (pool == nullptr)
        return;
    auto* record = new ZManagedRenderSet(this, pool);
    pool->SetUser(record);
    mRecords.append(record);
}

void ZRenderSetAggregator::RemoveDataRendererAggregator(ZTwoDimensionDataRenderAggregator* pool)
{
    for (int i = 0; i < mRecords.size(); ++i)
    {
        if (mRecords[i]->GetPool() != pool)
            continue;
        // The record leaves the list before it is deleted, so no later completion check can touch
        // a dead pointer. The pool's user is cleared only if it is still this record, which leaves
        // a user set since then in place.
        ZManagedRenderSet* record = mRecords.takeAt(i);
        if (pool->GetUser() == record)
            pool->SetUser(nullptr);
        delete record;
        return;
    }
}

void ZRenderSetAggregator::StatisticsCompleted(ZManagedRenderSet* record, Rationale rationale)
{
    UpdateCummulativeStatisticsList(record->mFirstStatistics, record->mSecondStatistics);
    Q_UNUSED(rationale);
    // The old value is tested: with two answers outstanding the first only lowers the count to 1,
    // and the second finds 1 and runs the check.
    if (mExpectedStatistics-- == 1)
        CheckForStatisticsCompletion();
}

void ZRenderSetAggregator::UpdateCummulativeStatisticsList(QList<ZPhysicalQuantity>& first,
                                                           QList<ZPhysicalQuantity>& second)
{
    Merge(second, mDependentRange, mDependentMaximums, mDependentMinimums);
    Merge(first, mIndependentRange, mIndependentMaximums, mIndependentMinimums);
}

// Fills only an empty list, so values already gathered from earlier pools survive the call that
// comes with each merge. A count of 0 leaves the list empty, to be sized by a later answer.
void ZRenderSetAggregator::InitializeStatisticsList(QList<ZPhysicalQuantity>& list, int count)
{
    if (!list.isEmpty())
        return;
    ZPhysicalQuantity unset;
    unset.SetUnit(ZData::UnitType::Unitless);
    unset.SetAttributes(ZDataValue::StateEmpty);
    while (list.size() < count)
        list.append(unset);
}

void ZRenderSetAggregator::CheckForStatisticsCompletion()
{
    for (const ZManagedRenderSet* record : mRecords)
    {
        if (record->mWaitingForStatistics)
            return;
    }
    if (mReportTarget != nullptr)
        mReportTarget->ZRenderSetAggregatorStatisticsCompleted(this, mIndependentRange, mDependentRange, true,
                                                               mRationale);
}

void ZRenderSetAggregator::NearestPointAnswered(ZManagedRenderSet* record)
{
    // The lower rank wins and a tie keeps the earlier answer: against a best rank of 3, another 3
    // changes nothing and a 2 takes over. Without a best renderer the answer is taken whatever its
    // rank.
    const bool keepBest = mBestRenderer != nullptr && mBestRank <= record->mNearestRank;
    if (!keepBest)
    {
        mBestRank = record->mNearestRank;
        mBestRenderer = record->mNearestRenderer;
        mBestArgs = record->mNearestArgs;
    }
    --mExpectedNearestPoints;
    CheckForFindNearestPointCompletion();
}

void ZRenderSetAggregator::CheckForFindNearestPointCompletion()
{
    for (const ZManagedRenderSet* record : mRecords)
    {
        if (record->mWaitingForNearestPoint)
            return;
    }
    if (mReportTarget != nullptr)
        mReportTarget->ZRenderSetAggregatorFindNearestPointCompleted(this, mBestRenderer, mBestArgs,
                                                                     mBestRank);
}
