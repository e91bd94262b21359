/*
 * Shared base of the records that change a measurement: it captures the state before the change,
 * moves renderers and tokens between render set and record, and frees what it still holds at the
 * end. While renderers are held, the record is their owner and receives their callbacks, so its
 * lists follow data sets being deleted or recovered just as the render set's own lists would. The
 * hold flags are set by the derived class and tell the destructor which lists to delete.
 */
#include "ZRedoUndoRenderSetMeasurementChange.h"

#include "IRenderSetOwner.h"
#include "IRenderSetPlotArea.h"
#include "ZRenderSet.h"
#include "ZTwoDimensionDataRender.h"

ZRedoUndoRenderSetMeasurementChange::ZRedoUndoRenderSetMeasurementChange(
    ZRenderSet& renderSet, const ZDataToken& newToken, const ZDataToken& oldIndependentToken,
    QString newMeasurementName)
    : mRenderSet(&renderSet), mNewToken(newToken), mNewMeasurementName(std::move(newMeasurementName)),
      mPrimaryToken(renderSet.GetPrimaryDataSourceToken()), mNewDependentToken(ZDataToken::EMPTY_TOKEN),
      mOldDependentToken(ZDataToken::EMPTY_TOKEN), mOldIndependentToken(oldIndependentToken),
      mFoundIndependentToken(ZDataToken::EMPTY_TOKEN), mDependentAxisName(renderSet.GetDependentAxisName())
{
    IRenderSetPlotArea* plotArea = renderSet.GetRenderSetPlotArea();
    // Without a plot area the token stays empty, which the dependent change reads as a plot with
    // no independent measurement.
    if (mOldIndependentToken == ZDataToken::EMPTY_TOKEN)
        mOldIndependentToken =
            plotArea != nullptr ? plotArea->GetIndependentAxisMeasurement() : ZDataToken::EMPTY_TOKEN;
    mIndependentAxisName = plotArea != nullptr ? plotArea->GetIndependentAxisMeasurementName()
                                               : renderSet.GetPlotAreaNotAvailableText();
    // Has to happen at construction, before the first redo touches the axis.
    mStatesBefore.Capture(renderSet);
    if (plotArea != nullptr)
        mSelectionGiven = plotArea->GetAvailableDataSetSelection(renderSet, mSelection);
}

ZRedoUndoRenderSetMeasurementChange::~ZRedoUndoRenderSetMeasurementChange()
{
    // A list that is not flagged as held belongs to the render set and must not be deleted here.
    if (mHoldsOld)
    {
        ZRenderSetRecordSupport::DeleteRenderers(mOldRenderers);
        ZRenderSetRecordSupport::DeleteRenderers(mOldRemovedRenderers);
    }
    if (mHoldsNew)
    {
        ZRenderSetRecordSupport::DeleteRenderers(mNewRenderers);
        ZRenderSetRecordSupport::DeleteRenderers(mNewRemovedRenderers);
    }
}

QString ZRedoUndoRenderSetMeasurementChange::ComposeText(const QString& shortText, const QString& longText,
                                                         const QString& axisName) const
{
    QList<ZTwoDimensionDataRender*> active;
    mRenderSet->GetActiveDataRenderers(active);
    if (active.isEmpty())
        return shortText.arg(axisName, mNewMeasurementName);
    // The arguments are chained because the count has to go in as a number for %L2 to format it by
    // locale: 1200 reads 1,200 in an English one. The variant taking several arguments at once
    // accepts strings only.
    return longText.arg(axisName).arg(active.size()).arg(mNewMeasurementName);
}

void ZRedoUndoRenderSetMeasurementChange::TakeFromRenderSet(QList<ZTwoDimensionDataRender*>& renderers,
                                                            QList<ZTwoDimensionDataRender*>& removed,
                                                            QList<ZDataToken>& tokens)
{
    renderers = mRenderSet->TakeOwnershipOfTwoDimensionDataRenderList(this);
    removed = mRenderSet->TakeOwnershipOfTwoDimensionDataRemovedRenderList(this);
    tokens = mRenderSet->TakeOwnershipOfPrimaryDataSourceTokensList();
}

void ZRedoUndoRenderSetMeasurementChange::ReturnToRenderSet(QList<ZTwoDimensionDataRender*>& renderers,
                                                            QList<ZTwoDimensionDataRender*>& removed,
                                                            QList<ZDataToken>& tokens)
{
    mRenderSet->ReturnOwnershipOfPrimaryDataSourceTokensList(tokens);
    mRenderSet->ReturnOwnershipOfTwoDimensionDataRenderList(renderers);
    mRenderSet->ReturnOwnershipOfTwoDimensionDataRemovedRenderList(removed);
    // Clearing drops the pointers the render set now owns. It also matters to the dependent
    // change, whose redo tells a first run by these lists being empty.
    renderers.clear();
    removed.clear();
    tokens.clear();
}

void ZRedoUndoRenderSetMeasurementChange::SetIndependentMeasurement(const ZDataToken& token)
{
    if (IRenderSetPlotArea* plotArea = mRenderSet->GetRenderSetPlotArea())
        plotArea->SetIndependentAxisMeasurement(token);
    mRenderSet->SetIndependentAxisMeasurement(token, true);
}

namespace
{
// Moves the renderer from one list of a pair to the other; false when it was not in the first.
bool MoveBetween(ZTwoDimensionDataRender* renderer, QList<ZTwoDimensionDataRender*>& from,
                 QList<ZTwoDimensionDataRender*>& to)
{
    // Nothing is appended unless the renderer was found, so callers can try one pair of lists
    // after another.
    if (from.removeAll(renderer) == 0)
        return false;
    to.append(renderer);
    return true;
}

void Release(ZTwoDimensionDataRender& renderer)
{
    renderer.SetOwner(nullptr);
    renderer.SetCurveFitDisplayOwner(nullptr);
}
} // namespace

// Deletion works in two steps, as in ZRenderSet::RemoveDataRenderer. A held renderer first moves
// to the removed list of its own pair and can still be recovered; a second deletion drops it from
// there and clears its owners, after which this record no longer deletes it.
void ZRedoUndoRenderSetMeasurementChange::TwoDimensionDataRenderDataSetDeleted(
    ZTwoDimensionDataRender& renderer)
{
    if (MoveBetween(&renderer, mOldRenderers, mOldRemovedRenderers) ||
        MoveBetween(&renderer, mNewRenderers, mNewRemovedRenderers))
        return;
    if (mOldRemovedRenderers.removeAll(&renderer) > 0 || mNewRemovedRenderers.removeAll(&renderer) > 0)
        Release(renderer);
}

// Reverses the first deletion step; a renderer found in neither removed list is ignored.
void ZRedoUndoRenderSetMeasurementChange::TwoDimensionDataRenderDataSetRecovered(
    ZTwoDimensionDataRender& renderer)
{
    if (!MoveBetween(&renderer, mOldRemovedRenderers, mOldRenderers))
        MoveBetween(&renderer, mNewRemovedRenderers, mNewRenderers);
}

void ZRedoUndoRenderSetMeasurementChange::TwoDimensionDataRenderBeingDestroyed(
    ZTwoDimensionDataRender& renderer, ZDataToken&)
{
    Release(renderer);
    // All four lists are purged, or the destructor could delete the renderer a second time.
    for (QList<ZTwoDimensionDataRender*>* list :
         {&mOldRenderers, &mOldRemovedRenderers, &mNewRenderers, &mNewRemovedRenderers})
        list->removeAll(&renderer);
}
