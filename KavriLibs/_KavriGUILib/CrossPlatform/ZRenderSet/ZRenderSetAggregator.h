/*
 * Declares the aggregator and the per-pool record through which answers reach it. A pool knows
 * only its record, as its user; the record knows both the pool and the aggregator, and the
 * aggregator alone creates and deletes records. Results are kept as running state that can be read
 * through the getters as well as being sent to the report target.
 */
#pragma once
#include "IRenderSetAggregatorOwner.h"
#include "ITwoDimensionDataRenderAggregatorOwner.h"
#include "ITwoDimensionDataRenderAggregatorUser.h"
#include "ZFindNearestPointEventArgs.h"
#include "ZPhysicalQuantity.h"

#include <QList>

// Combines the statistics and nearest-point answers of a plot area's renderer pools: one record per
// pool, the least minimum and greatest maximum of every statistics entry over all pools, and the best
// nearest point. Reports go to the report target once no record waits any more.
class ZRenderSetAggregator : public ITwoDimensionDataRenderAggregatorOwner
{
public:
    using Rationale = IRenderSetAggregatorOwner::RequestDataRangeRationale;

    // The aggregator's record of one pool; the pool answers to it.
    class ZManagedRenderSet : public ITwoDimensionDataRenderAggregatorUser
    {
    public:
        // Both pointers are borrowed. The constructor does not register the record with the pool;
        // AddDataRendererAggregator does that right after creating it.
        ZManagedRenderSet(ZRenderSetAggregator* aggregator, ZTwoDimensionDataRenderAggregator* pool)
            : mAggregator(aggregator), mPool(pool)
        {
        }

        void ZTwoDimensionDataRenderAggregatorFindNearestPointCompleted(
            ZTwoDimensionDataRender* renderer, ZData::ZFindNearestPointEventArgs args, int rank) override;
        void ZTwoDimensionDataRenderAggregatorStatisticsCompleted(QList<ZPhysicalQuantity>& first,
                                                                  QList<ZPhysicalQuantity>& second,
                                                                  Rationale rationale) override;

        ZTwoDimensionDataRenderAggregator* GetPool() const { return mPool; }
        // Afterwards the record no longer reaches a render set for new data, and the aggregator's
        // destructor has no pool to detach.
        void ForgetPool() { mPool = nullptr; }

        // Both flags start lowered, so a record that was not asked anything does not hold back a
        // report.
        bool mWaitingForNearestPoint = false;
        bool mWaitingForStatistics = false;
        // The first list feeds the independent axis totals, the second the dependent ones.
        QList<ZPhysicalQuantity> mFirstStatistics;
        QList<ZPhysicalQuantity> mSecondStatistics;
        ZTwoDimensionDataRender* mNearestRenderer = nullptr;
        ZData::ZFindNearestPointEventArgs mNearestArgs;
        // Lower is better when the aggregator compares records.
        int mNearestRank = 0;

    private:
        ZRenderSetAggregator* mAggregator;
        ZTwoDimensionDataRenderAggregator* mPool;
    };

    explicit ZRenderSetAggregator(IRenderSetAggregatorOwner* owner) : mOwner(owner) {}
    ~ZRenderSetAggregator() override;
    // A copy would delete the same records a second time, and the pools' users would still point
    // back to the original.
    ZRenderSetAggregator(const ZRenderSetAggregator&) = delete;
    ZRenderSetAggregator& operator=(const ZRenderSetAggregator&) = delete;

    void AddDataRendererAggregator(ZTwoDimensionDataRenderAggregator* pool) override;
    void RemoveDataRendererAggregator(ZTwoDimensionDataRenderAggregator* pool) override;

    IRenderSetAggregatorOwner* GetOwner() const { return mOwner; }
    // The target is separate from the owner given to the constructor. While it is null, answers
    // are still merged but completion is reported to nobody.
    void SetReportTarget(IRenderSetAggregatorOwner* target) { mReportTarget = target; }
    IRenderSetAggregatorOwner* GetReportTarget() const { return mReportTarget; }
    const QList<ZManagedRenderSet*>& GetRecords() const { return mRecords; }

    void StatisticsCompleted(ZManagedRenderSet* record, Rationale rationale);
    void UpdateCummulativeStatisticsList(QList<ZPhysicalQuantity>& first, QList<ZPhysicalQuantity>& second);
    // Static because the merge helper in the source file, which is no member, sizes its lists with
    // it.
    static void InitializeStatisticsList(QList<ZPhysicalQuantity>& list, int count);
    void CheckForStatisticsCompletion();
    void NearestPointAnswered(ZManagedRenderSet* record);
    void CheckForFindNearestPointCompletion();

    // Entry 0 the least minimum, entry 1 the greatest maximum.
    const QList<ZPhysicalQuantity>& GetIndependentRange() const { return mIndependentRange; }
    const QList<ZPhysicalQuantity>& GetDependentRange() const { return mDependentRange; }
    // Unlike the ranges, the maximums and minimums hold one value per statistics entry, in the
    // order in which the pools deliver them.
    const QList<ZPhysicalQuantity>& GetIndependentMaximums() const { return mIndependentMaximums; }
    const QList<ZPhysicalQuantity>& GetIndependentMinimums() const { return mIndependentMinimums; }
    const QList<ZPhysicalQuantity>& GetDependentMaximums() const { return mDependentMaximums; }
    const QList<ZPhysicalQuantity>& GetDependentMinimums() const { return mDependentMinimums; }
    // Null until an answer has brought a renderer; the rank and arguments describe a found point
    // only together with a renderer.
    ZTwoDimensionDataRender* GetBestNearestRenderer() const { return mBestRenderer; }
    int GetBestNearestRank() const { return mBestRank; }
    const ZData::ZFindNearestPointEventArgs& GetBestNearestArgs() const { return mBestArgs; }

private:
    IRenderSetAggregatorOwner* mOwner;
    Rationale mRationale = IRenderSetAggregatorOwner::AutoScaleRequest;
    // Owned: each record is deleted on removal of its pool or in the destructor.
    QList<ZManagedRenderSet*> mRecords;
    int mExpectedStatistics = 0;
    int mExpectedNearestPoints = 0;
    // This list and the five after it are empty until the first merge sizes them, so readers must
    // check the size before taking entry 0 or 1.
    QList<ZPhysicalQuantity> mIndependentRange;
    QList<ZPhysicalQuantity> mDependentRange;
    QList<ZPhysicalQuantity> mIndependentMaximums;
    QList<ZPhysicalQuantity> mIndependentMinimums;
    QList<ZPhysicalQuantity> mDependentMaximums;
    QList<ZPhysicalQuantity> mDependentMinimums;
    int mBestRank = 0;
    ZTwoDimensionDataRender* mBestRenderer = nullptr;
    ZData::ZFindNearestPointEventArgs mBestArgs;
    IRenderSetAggregatorOwner* mReportTarget = nullptr;
};
