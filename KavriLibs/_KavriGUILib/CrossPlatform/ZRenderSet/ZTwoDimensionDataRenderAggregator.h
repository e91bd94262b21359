#pragma once
#include <QList>

class ITwoDimensionDataRenderAggregatorOwner;
class ITwoDimensionDataRenderAggregatorUser;
class ZRenderSet;
class ZTwoDimensionDataRender;

// The renderer pool of one render set: the renderers shown on the plot, and those taken off it that an
// undo may bring back. It keeps only the membership; statistics are not gathered through it.
class ZTwoDimensionDataRenderAggregator
{
public:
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

    const QList<ZTwoDimensionDataRender*>& GetActiveRenderers() const { return mActiveRenderers; }
    const QList<ZTwoDimensionDataRender*>& GetRemovedRenderers() const { return mRemovedRenderers; }

private:
    ZRenderSet* mRenderSet;
    ITwoDimensionDataRenderAggregatorOwner* mOwner;
    ITwoDimensionDataRenderAggregatorUser* mUser = nullptr;
    QList<ZTwoDimensionDataRender*> mActiveRenderers;
    QList<ZTwoDimensionDataRender*> mRemovedRenderers;
};
