/*
 * Swaps the measurement on the dependent axis by exchanging whole sets of renderers and tokens
 * between the render set and this record. Redo takes the old content out and puts the new content
 * in, which is built on the first run and returned from the record on later runs. Undo does the
 * reverse and also puts back the independent measurement and the scale states. The plot area is
 * told last in both directions.
 */
#include "ZRedoUndoRenderSetDependentMeasurementChange.h"

#include "IDataBundle2D.h"
#include "IRepository.h"
#include "IRenderSetPlotArea.h"
#include "ZRenderSet.h"
#include "ZTwoDimensionDataRender.h"

ZRedoUndoRenderSetDependentMeasurementChange::ZRedoUndoRenderSetDependentMeasurementChange(
    ZRenderSet& renderSet, const ZDataToken& newToken, const ZDataToken& oldToken, QString newMeasurementName,
    bool reAdd)
    : ZRedoUndoRenderSetMeasurementChange(renderSet, newToken, ZDataToken::EMPTY_TOKEN,
                                          std::move(newMeasurementName)),
      mReAdd(reAdd)
{
    mNewDependentToken = newToken;
    mOldDependentToken = oldToken;
    setText(ComposeText(renderSet.GetChangeDependentAxisText(),
                        renderSet.GetChangeDependentAxisShowingDataSetsText(), mDependentAxisName));
}

void ZRedoUndoRenderSetDependentMeasurementChange::redo()
{
    TakeFromRenderSet(mOldRenderers, mOldRemovedRenderers, mOldPrimaryTokens);
    mHoldsOld = true;
    bool firstTime = true;
    // Any held new content means an undo has run before; with all three lists empty this counts as
    // the first run, and the renderers have to be made.
    if (!mNewPrimaryTokens.isEmpty() || !mNewRenderers.isEmpty() || !mNewRemovedRenderers.isEmpty())
    {
        ReturnToRenderSet(mNewRenderers, mNewRemovedRenderers, mNewPrimaryTokens);
        mHoldsNew = false;
        firstTime = false;
    }
    // Entered on every redo when the plot had no independent measurement at construction, because
    // undo puts that empty token back each time.
    if (mOldIndependentToken.GetDataSourceID().IsNull())
    {
        if (ZData::IDataBundle2D* bundle = mRenderSet->CreateBundleForRenderer())
        {
            // A scratch bundle tells which independent measurement the new one naturally goes with.
            bundle->DisableBundleStatistics(true);
            bundle->ConnectInputToData(1, mNewToken);
            bundle->ConnectToNaturalIndependent();
            mFoundIndependentToken = bundle->GetGeneralDataTokenForInput(0);
            if (ZData::IRepository* repository = ZData::Repository())
                repository->ReleaseBundleInterface(bundle);
        }
        SetIndependentMeasurement(mFoundIndependentToken);
    }
    mRenderSet->AddPrimaryDataSourceToken(mNewToken, firstTime, mSelectionGiven, mSelection, true, false);
    if (!firstTime)
        mStatesAfter.Apply(*mRenderSet);
    else if (mReAdd)
    {
        ZData::IRepository* repository = ZData::Repository();
        // Loops over a copy, since the owner callbacks of this record can edit mOldRenderers
        // meanwhile.
        for (ZTwoDimensionDataRender* renderer : QList<ZTwoDimensionDataRender*>(mOldRenderers))
        {
            ZDataToken displayed = renderer->GetDataTokenForDisplayedDataSource();
            // Data from the former primary source is what gets replaced, so it is left out. If the
            // old renderers drew A and B and A was primary, B alone is added again.
            if (repository != nullptr &&
                !repository->CompareTokens(displayed, mPrimaryToken, ZData::MatchCriteria::MatchSource))
                mRenderSet->UserRequestedAddDependentAxisData(displayed);
        }
    }
    if (IRenderSetPlotArea* plotArea = mRenderSet->GetRenderSetPlotArea())
        plotArea->RenderSetHasChangeDependentAxisMeasurement(*mRenderSet, mNewToken);
}

void ZRedoUndoRenderSetDependentMeasurementChange::undo()
{
    // Must come before the new renderers leave, as the next redo applies these states to them.
    mStatesAfter.Capture(*mRenderSet);
    TakeFromRenderSet(mNewRenderers, mNewRemovedRenderers, mNewPrimaryTokens);
    mHoldsNew = true;
    SetIndependentMeasurement(mOldIndependentToken);
    ReturnToRenderSet(mOldRenderers, mOldRemovedRenderers, mOldPrimaryTokens);
    mHoldsOld = false;
    // Scale states go on last, once the tokens and renderers they were captured with are back.
    mStatesBefore.Apply(*mRenderSet);
    if (IRenderSetPlotArea* plotArea = mRenderSet->GetRenderSetPlotArea())
        plotArea->RenderSetHasChangeDependentAxisMeasurement(*mRenderSet, mOldDependentToken);
}
