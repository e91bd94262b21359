#include "ZPlotArea.h"

#include "ZRedoUndoPlotAreaCurveFitUpdate.h"
#include "ZRenderSet.h"
#include "ZUndoRedoBehaviorWhenNewDataSetAdded.h"
#include "ZUndoStack.h"

void ZPlotArea::OpenMacroOnEveryRenderSet(const QString& text, QUndoCommand* record,
                                          const std::function<void(ZRenderSet&)>& call)
{
    ZUndoStack* stack = ZUndoStack::Instance();
    stack->BeginMacro(text);
    if (record != nullptr)
        stack->Push(record);
    for (ZRenderSet* renderSet : mRenderSets)
    {
        if (renderSet != nullptr)
            call(*renderSet);
    }
    stack->EndMacro();
}

void ZPlotArea::UserRequestedChangeVisibilityOfMatchingRenderers(ZAvailableDataSetListItem item, bool show)
{
    QString text;
    if (item.GetKind() == ZAvailableDataSetListItem::RunOfData)
        text = show ? GetShowRunText() : GetHideRunText();
    else if (item.GetKind() == ZAvailableDataSetListItem::UserEnteredDataSet)
        text = show ? GetShowUserEnteredDataSetText() : GetHideUserEnteredDataSetText();
    else
        text = show ? GetShowDataStreamText() : GetHideDataStreamText();
    OpenMacroOnEveryRenderSet(text.arg(item.GetDataSetName()), nullptr,
                              [&](ZRenderSet& renderSet)
                              { renderSet.UserRequestedShowSelectedDataSet(item, show, true); });
}

void ZPlotArea::UserRequestedChangeLockOfMatchingRenderers(ZAvailableDataSetListItem item, bool lock)
{
    QString text;
    if (item.GetKind() == ZAvailableDataSetListItem::RunOfData)
        text = lock ? GetLockRunText() : GetUnlockRunText();
    else if (item.GetKind() == ZAvailableDataSetListItem::UserEnteredDataSet)
        text = lock ? GetLockUserEnteredDataSetText() : GetUnlockUserEnteredDataSetText();
    else
        text = lock ? GetLockDataStreamText() : GetUnlockDataStreamText();
    OpenMacroOnEveryRenderSet(text.arg(item.GetDataSetName()), nullptr,
                              [&](ZRenderSet& renderSet)
                              { renderSet.UserRequestedLockSelectedDataSet(item, lock, true); });
}

void ZPlotArea::UserRequestedChangeOfOffsetToActiveRenderers(AffectedAxisChoice choice,
                                                             RendererOffSetChange change, double value)
{
    QString text;
    switch (change)
    {
    case RemoveOffset:
        text = GetRemoveOffsetText(choice);
        break;
    case SetOffset:
        text = GetSetOffsetText(choice);
        if (!text.isEmpty())
            text = text.arg(value, 0, 'g', 6);
        break;
    case IncreaseOffset:
        text = GetIncrementOffsetText(choice);
        break;
    case DecreaseOffset:
        text = GetIncrementOffsetShortText(choice);
        break;
    }
    OpenMacroOnEveryRenderSet(
        text, nullptr,
        [&](ZRenderSet& renderSet)
        { renderSet.UserRequestedChangeOfOffsetToActiveRenderers(choice, change, value); });
}

void ZPlotArea::UserRequestedChangeOfCurveFitToActiveRenderers(ZPlotAreaSupportedCurveFits fit, bool add,
                                                               ZCheckListWithStateType list)
{
    const QString text = (add ? GetAddCurveFitText() : GetRemoveCurveFitText()).arg(GetCurveFitName(fit));
    const bool show = list.mEnabled;
    OpenMacroOnEveryRenderSet(text, new ZRedoUndoPlotAreaCurveFitUpdate(this, list),
                              [&](ZRenderSet& renderSet)
                              { renderSet.UserRequestedChangeOfCurveFitToActiveRenderers(fit, add, show); });
}

void ZPlotArea::UserRequestedChangeOfCurveFitVisibilityToActiveRenderers(ZCheckListWithStateType list)
{
    const bool show = list.mEnabled;
    OpenMacroOnEveryRenderSet(show ? GetShowCurveFitsText() : GetHideCurveFitsText(), nullptr,
                              [&](ZRenderSet& renderSet)
                              { renderSet.UserRequestedChangeOfCurveFitVisibilityToActiveRenderers(show); });
}

void ZPlotArea::UndoableSetBehaviorWhenNewDataSetAdded(RendererActionWhenDataSetAdded action)
{
    OpenMacroOnEveryRenderSet(
        QStringLiteral("UndoableSetBehaviorWhenNewDataSetAdded"),
        new ZUndoRedoBehaviorWhenNewDataSetAdded(*this, GetBehaviorWhenNewDataSetAdded(), action),
        [](ZRenderSet&) {});
}

void ZPlotArea::UserRequestedChangeOfSmoothingToActiveRenderers(int points)
{
    for (ZRenderSet* renderSet : mRenderSets)
    {
        if (renderSet != nullptr)
            renderSet->UserRequestedChangeOfSmoothingToActiveRenderers(points);
    }
}

void ZPlotArea::UserRequestedChangeOfShowAreaUnderCurve(bool show)
{
    for (ZRenderSet* renderSet : mRenderSets)
    {
        if (renderSet != nullptr)
            renderSet->UserRequestedChangeOfShowAreaUnderCurve(show);
    }
}
