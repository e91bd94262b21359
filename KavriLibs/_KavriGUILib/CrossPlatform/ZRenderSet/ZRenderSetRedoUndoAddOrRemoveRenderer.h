#pragma once
#include "ZDataToken.h"
#include "ZRenderSetRecordRendererOwner.h"
#include "ZRenderSetRecordSupport.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

class ZRenderSet;
class ZTwoDimensionDataRender;

// Data added to or removed from a render set. Undone, it puts the axes back where they were when it was
// made. The renderers it takes away it holds, owns and deletes when it goes still holding them.
class ZRenderSetRedoUndoAddOrRemoveRenderer : public QUndoCommand, public ZRenderSetRecordRendererOwner
{
public:
    ZRenderSetRedoUndoAddOrRemoveRenderer(ZRenderSet& renderSet, const ZDataToken& token,
                                          QString measurementName);
    ~ZRenderSetRedoUndoAddOrRemoveRenderer() override;

    void undo() override;
    void redo() override {}

    void TwoDimensionDataRenderDataSetDeleted(ZTwoDimensionDataRender& renderer) override;
    void TwoDimensionDataRenderDataSetRecovered(ZTwoDimensionDataRender& renderer) override;
    void TwoDimensionDataRenderBeingDestroyed(ZTwoDimensionDataRender& renderer, ZDataToken&) override;

    bool HoldsRenderers() const { return mHoldsRenderers; }
    const QList<ZTwoDimensionDataRender*>& GetHeldRenderers() const { return mHeldRenderers; }
    const QList<ZTwoDimensionDataRender*>& GetHeldRemovedRenderers() const { return mHeldRemovedRenderers; }

protected:
    void TakeRenderers();
    void ReturnRenderers();

    ZRenderSet* mRenderSet;
    ZDataToken mToken;
    bool mHoldsRenderers = false;
    QList<ZTwoDimensionDataRender*> mHeldRenderers;
    QList<ZTwoDimensionDataRender*> mHeldRemovedRenderers;
    QString mMeasurementName;
    ZRenderSetRecordSupport::ScaleStates mStatesBefore;
};
