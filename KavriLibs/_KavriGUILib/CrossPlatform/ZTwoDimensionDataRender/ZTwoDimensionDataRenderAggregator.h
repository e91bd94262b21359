#pragma once
#include "IRenderSetAggregatorOwner.h"
#include "ZPhysicalQuantity.h"

#include <QList>

class ITwoDimensionDataRenderAggregatorOwner;
class ITwoDimensionDataRenderAggregatorUser;
class ZManagedDataRenderer;
class ZRenderSet;
class ZTwoDimensionDataRender;

// The renderer pool of one render set: an entry for every renderer shown on the plot, and the entries of
// those taken off it that an undo may bring back. On request it gathers the statistics of its shown
// renderers and hands their combined ranges to its user.
class ZTwoDimensionDataRenderAggregator
{
public:
    using Rationale = IRenderSetAggregatorOwner::RequestDataRangeRationale;

    ZTwoDimensionDataRenderAggregator(ITwoDimensionDataRenderAggregatorOwner* owner, ZRenderSet* renderSet);
    virtual ~ZTwoDimensionDataRenderAggregator();
    ZTwoDimensionDataRenderAggregator(const ZTwoDimensionDataRenderAggregator&) = delete;
    ZTwoDimensionDataRenderAggregator& operator=(const ZTwoDimensionDataRenderAggregator&) = delete;

    ZRenderSet* GetRenderSet() const { return mRenderSet; }
    ITwoDimensionDataRenderAggregatorOwner* GetOwner() const { return mOwner; }
    void SetOwner(ITwoDimensionDataRenderAggregatorOwner* owner) { mOwner = owner; }
    // Where the pool's answers go: set by the owner when the pool registers.
    ITwoDimensionDataRenderAggregatorUser* GetUser() const { return mUser; }
    void SetUser(ITwoDimensionDataRenderAggregatorUser* user) { mUser = user; }

    // A renderer without a bundle, or one already shown, is left alone; a removed one moves back.
    void AddDataRender(ZTwoDimensionDataRender* renderer);
    void RemoveDataRender(ZTwoDimensionDataRender* renderer);
    // Forgets the renderer in both lists; the renderer itself is not deleted.
    void DeleteDataRender(ZTwoDimensionDataRender* renderer);

    QList<ZTwoDimensionDataRender*> GetActiveRenderers() const;
    QList<ZTwoDimensionDataRender*> GetRemovedRenderers() const;
    const QList<ZManagedDataRenderer*>& GetActiveEntries() const { return mActive; }
    const QList<ZManagedDataRenderer*>& GetRemovedEntries() const { return mRemoved; }

    // Gathers the statistics of the shown renderers; the user hears once every one of them is in.
    void RequestDataUnitMinimumsAndMaximums(Rationale rationale);
    void ClearCummulativeStatistics();
    // Pads with empty entries up to `count`; never shortens.
    static void InitializeStatisticsList(QList<ZPhysicalQuantity>& list, int count);
    void UpdateCummulativeStatisticsList(QList<ZPhysicalQuantity>& independent,
                                         QList<ZPhysicalQuantity>& dependent);
    // An entry whose statistics arrived late.
    void ZManagedDataRendererStatisticsCompleted(QList<ZPhysicalQuantity>& independent,
                                                 QList<ZPhysicalQuantity>& dependent);
    void CheckForStatisticsCompletion();

    Rationale GetRationale() const { return mRationale; }
    int GetPendingCount() const { return mPendingCount; }
    // Entry 0 the least minimum, entry 1 the greatest maximum.
    const QList<ZPhysicalQuantity>& GetIndependentStatistics() const { return mIndependent; }
    const QList<ZPhysicalQuantity>& GetDependentStatistics() const { return mDependent; }
    const QList<ZPhysicalQuantity>& GetIndependentMaximums() const { return mIndependentMaximums; }
    const QList<ZPhysicalQuantity>& GetIndependentMinimums() const { return mIndependentMinimums; }
    const QList<ZPhysicalQuantity>& GetDependentMaximums() const { return mDependentMaximums; }
    const QList<ZPhysicalQuantity>& GetDependentMinimums() const { return mDependentMinimums; }

private:
    static int IndexOf(const QList<ZManagedDataRenderer*>& entries, const ZTwoDimensionDataRender* renderer);
    void CountDownPending();

    ZRenderSet* mRenderSet;
    ITwoDimensionDataRenderAggregatorOwner* mOwner;
    ITwoDimensionDataRenderAggregatorUser* mUser = nullptr;
    Rationale mRationale = IRenderSetAggregatorOwner::AutoScaleRequest;
    QList<ZManagedDataRenderer*> mActive;
    QList<ZManagedDataRenderer*> mRemoved;
    int mPendingCount = 0;
    QList<ZPhysicalQuantity> mIndependent;
    QList<ZPhysicalQuantity> mDependent;
    QList<ZPhysicalQuantity> mIndependentMaximums;
    QList<ZPhysicalQuantity> mIndependentMinimums;
    QList<ZPhysicalQuantity> mDependentMaximums;
    QList<ZPhysicalQuantity> mDependentMinimums;
};
