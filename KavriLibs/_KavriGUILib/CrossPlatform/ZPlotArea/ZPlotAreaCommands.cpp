/*
 * Turns user commands on the traces into calls on the render sets of the plot area. Most commands
 * first choose a display text, then go through one helper that opens a macro on the shared undo
 * stack, pushes an optional record of the plot area's own change and calls each render set in list
 * order. What the render sets push during those calls therefore falls inside the same macro. The
 * smoothing and area-under-curve commands need no text or record and call the render sets
 * directly.
 */
#include "ZPlotArea.h"

#include "ZRedoUndoPlotAreaCurveFitUpdate.h"
#include "ZRenderSet.h"
#include "ZUndoRedoBehaviorWhenNewDataSetAdded.h"
#include "ZUndoStack.h"

#include <memory>

// The stack takes ownership of record, so it must come from new and the caller must not keep it;
// null means the plot area has nothing of its own to record. The call runs before this method
// returns, which is why callers can capture their parameters by reference.
void ZPlotArea::OpenMacroOnEveryRenderSet(const QString& text, QUndoCommand* record,
                                          const std::function<void(ZRenderSet&)>& call)
{
    ZUndoStack* stack = ZUndoStack::Instance();
    stack->BeginMacro(text);
    // Pushed ahead of the render sets' calls, so the plot area's own change comes first in the
    // macro.
    if (record != nullptr)
        stack->Push(std::unique_ptr<QUndoCommand>(record));
    for (ZRenderSet* renderSet : mRenderSets)
    {
        if (renderSet != nullptr)
            call(*renderSet);
    }
    stack->EndMacro();
}

namespace
{
// The text for the kind of data set the item offers, its name in place of %1.
QString TextForKind(const ZAvailableDataSetListItem& item, const QString& run, const QString& userEntered,
                    const QString& stream)
{
    const unsigned int kind = item.GetKind();
    // Any kind other than the first two gets the stream text.
    const QString& text = kind == ZAvailableDataSetListItem::RunOfData            ? run
                          : kind == ZAvailableDataSetListItem::UserEnteredDataSet ? userEntered
                                                                                  : stream;
    return text.arg(item.GetDataSetName());
}
} // namespace

void ZPlotArea::UserRequestedChangeVisibilityOfMatchingRenderers(ZAvailableDataSetListItem item, bool show)
{
    const QString text =
        show ? TextForKind(item, GetShowRunText(), GetShowUserEnteredDataSetText(), GetShowDataStreamText())
             : TextForKind(item, GetHideRunText(), GetHideUserEnteredDataSetText(), GetHideDataStreamText());
    OpenMacroOnEveryRenderSet(text, nullptr,
                              [&](ZRenderSet& renderSet)
                              { renderSet.UserRequestedShowSelectedDataSet(item, show, true); });
}

void ZPlotArea::UserRequestedChangeLockOfMatchingRenderers(ZAvailableDataSetListItem item, bool lock)
{
    const QString text =
        lock ? TextForKind(item, GetLockRunText(), GetLockUserEnteredDataSetText(), GetLockDataStreamText())
             : TextForKind(item, GetUnlockRunText(), GetUnlockUserEnteredDataSetText(),
                           GetUnlockDataStreamText());
    OpenMacroOnEveryRenderSet(text, nullptr,
                              [&](ZRenderSet& renderSet)
                              { renderSet.UserRequestedLockSelectedDataSet(item, lock, true); });
}

void ZPlotArea::UserRequestedChangeOfOffsetToActiveRenderers(AffectedAxisChoice choice,
                                                             RendererOffSetChange change, double value)
{
    // Stays empty for a change outside the four cases; the macro is still opened and the render
    // sets are still called.
    QString text;
    switch (change)
    {
    case RemoveOffset:
        text = GetRemoveOffsetText(choice);
        break;
    case SetOffset:
        text = GetSetOffsetText(choice);
        // An empty text has no place marker, and QString::arg would warn about that. The value is
        // written with six significant digits: 2.5 gives "2.5", 1234567 gives "1.23457e+06".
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
    // The record carries the check list for the plot area, while the render sets get only the fit,
    // the direction and the list's enabled flag.
    OpenMacroOnEveryRenderSet(text, new ZRedoUndoPlotAreaCurveFitUpdate(this, list),
                              [&](ZRenderSet& renderSet)
                              { renderSet.UserRequestedChangeOfCurveFitToActiveRenderers(fit, add, show); });
}

void ZPlotArea::UserRequestedChangeOfCurveFitVisibilityToActiveRenderers(ZCheckListWithStateType list)
{
    // Only the enabled flag of the list counts here: it picks the text and is what the render sets
    // receive.
    const bool show = list.mEnabled;
    OpenMacroOnEveryRenderSet(show ? GetShowCurveFitsText() : GetHideCurveFitsText(), nullptr,
                              [&](ZRenderSet& renderSet)
                              { renderSet.UserRequestedChangeOfCurveFitVisibilityToActiveRenderers(show); });
}

void ZPlotArea::UndoableSetBehaviorWhenNewDataSetAdded(RendererActionWhenDataSetAdded action)
{
    // The behaviour in force is read before the record is pushed, so the record holds both old and
    // new values. The render sets have nothing to do, hence the empty call.
    OpenMacroOnEveryRenderSet(
        QStringLiteral("UndoableSetBehaviorWhenNewDataSetAdded"),
        new ZUndoRedoBehaviorWhenNewDataSetAdded(*this, GetBehaviorWhenNewDataSetAdded(), action),
        [](ZRenderSet&) {});
}

void ZPlotArea::UserRequestedChangeOfSmoothingToActiveRenderers(int points)
{
    for (ZRenderSet* renderSet : mRenderSets)
    {
        // Null entries are skipped, as in the macro helper.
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
