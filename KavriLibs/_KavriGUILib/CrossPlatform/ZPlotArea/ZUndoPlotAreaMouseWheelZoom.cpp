/*
 * Zooms the axes of a plot area around the mouse position and records the zoom for undo. The work
 * is done in the constructor, through one UndoLinearAxisChange per render set's dependent axis and
 * one for the horizontal axis; undo and redo replay these. Successive steps on the same axes merge
 * into the first, which keeps its original undo state and takes over the latest redo state.
 */
#include "ZUndoPlotAreaMouseWheelZoom.h"

#include "UndoLinearAxisChange.h"
#include "ZPlotArea.h"
#include "ZRenderSet.h"

#include <cmath>

namespace
{
constexpr double kWheelStepFactor = 1.1;
constexpr int kWheelStepDelta = 120;
} // namespace

double ZUndoPlotAreaMouseWheelZoom::FactorForDelta(int delta)
{
    if (delta == kWheelStepDelta)
        return kWheelStepFactor;
    if (delta == -kWheelStepDelta)
        return 1.0 / kWheelStepFactor;
    return std::pow(kWheelStepFactor, static_cast<double>(delta) / kWheelStepDelta);
}

ZUndoPlotAreaMouseWheelZoom::ZUndoPlotAreaMouseWheelZoom(ZPlotArea& plotArea, bool zoomDependent,
                                                         bool zoomHorizontal, double factor, QPointF position)
    : mZoomDependent(zoomDependent), mZoomHorizontal(zoomHorizontal), mFactor(factor), mPosition(position),
      mPlotArea(plotArea)
{
    setText(plotArea.GetMouseWheelZoomText());
    // From here on the position is relative to the data area's top-left corner, as the zoom calls
    // below use it.
    mPosition -= plotArea.GetDataArea()->geometry().topLeft();

    if (mZoomDependent && !plotArea.GetRenderSets().isEmpty())
    {
        for (ZRenderSet* renderSet : plotArea.GetRenderSets())
        {
            mDependentChanges.append(new UndoLinearAxisChange(renderSet->GetDependentAxis(), false, true));
            mZoomedAxes.append(renderSet->GetDependentAxis());
        }
        // Three passes in a fixed order: each axis is zoomed, then they are synchronized once, and
        // only then are the redo states taken, so that these include the synchronized scales.
        for (UndoLinearAxisChange* change : mDependentChanges)
            change->ZoomToSpecifiedPoint(mFactor, static_cast<int>(mPosition.y()), false);
        mDependentChanges.first()->SynchronizeAxes();
        for (UndoLinearAxisChange* change : mDependentChanges)
            change->UpdateRedo();
    }
    if (mZoomHorizontal && plotArea.GetHorizontalAxis() != nullptr)
    {
        mHorizontalChange = std::make_unique<UndoLinearAxisChange>(plotArea.GetHorizontalAxis(), false, true);
        mZoomedAxes.prepend(plotArea.GetHorizontalAxis());
        mHorizontalChange->ZoomToSpecifiedPoint(mFactor, static_cast<int>(mPosition.x()), false);
        mHorizontalChange->UpdateRedo();
    }
}

ZUndoPlotAreaMouseWheelZoom::~ZUndoPlotAreaMouseWheelZoom()
{
    qDeleteAll(mDependentChanges);
}

void ZUndoPlotAreaMouseWheelZoom::undo()
{
    if (mZoomHorizontal && mHorizontalChange)
        mHorizontalChange->undo();
    if (mZoomDependent)
    {
        for (UndoLinearAxisChange* change : mDependentChanges)
            change->undo();
    }
    mUndone = true;
}

void ZUndoPlotAreaMouseWheelZoom::redo()
{
    // QUndoStack calls redo() when a command is pushed, but the constructor has already zoomed;
    // without this test the first push would replay the zoom.
    if (!mUndone)
        return;
    if (mZoomHorizontal && mHorizontalChange)
        mHorizontalChange->redo();
    if (mZoomDependent)
    {
        for (UndoLinearAxisChange* change : mDependentChanges)
            change->redo();
    }
}

bool ZUndoPlotAreaMouseWheelZoom::mergeWith(const QUndoCommand* other)
{
    // Steps on another plot keep their own undo.
    const auto* step = dynamic_cast<const ZUndoPlotAreaMouseWheelZoom*>(other);
    if (step == nullptr || &step->mPlotArea != &mPlotArea)
        return false;
    // This step's undo restores only the axes it recorded: a step that zoomed another set of axes
    // (Shift or Control changed) keeps its own undo.
    if (step->mZoomedAxes != mZoomedAxes)
        return false;
    // The merged step has already zoomed the axes, so refreshing the redo states from them covers
    // both steps.
    if (mZoomHorizontal && mHorizontalChange)
        mHorizontalChange->UpdateRedo();
    if (mZoomDependent)
    {
        for (UndoLinearAxisChange* change : mDependentChanges)
            change->UpdateRedo();
    }
    return true;
}
