/*
 * Shows, hides and locks renderers by data set or by measurement, and lends the render set's
 * renderers and data source tokens to another owner and takes them back. Show and lock requests
 * first gather undo records, creating renderers that do not exist yet, and then pass the batch to
 * PushOrRun, which pushes or runs it. Renderers are found by comparing tokens through the
 * repository and by data set name. Lending stores the shown and active state in the renderer
 * itself, so a list has to be taken before it is returned for that state to mean anything.
 */
#include "ZRenderSet.h"

#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IRenderSetOwner.h"
#include "IRepository.h"
#include "ISingleValueDataSource.h"
#include "ZLinearAxis.h"
#include "IRenderSetPlotArea.h"
#include "ZRedoUndoBasicPropertyChange.h"
#include "ZRedoUndoRendererVisibilityChange.h"
#include "ZRenderSetRedoUndoAddOrRemoveRenderer.h"
#include "ZTwoDimensionDataRender.h"
#include "ZTwoDimensionDataRenderAggregator.h"
#include "ZUndoStack.h"

#include <memory>

using Property = ZDataRenderBasicProperties::AvailableProperties;

namespace
{
// The scale-value restoration record lets undo of a show or lock put the axes back.
const char* const ScaleValueRestorationText = "Scale Value Restoration";

// Compares the sources only, so two data sets of one measurement match. Without a repository
// nothing matches.
bool SameSource(const ZDataToken& a, const ZDataToken& b)
{
    ZData::IRepository* repository = ZData::Repository();
    return repository != nullptr && repository->CompareTokens(a, b, ZData::MatchCriteria::MatchSource);
}
} // namespace

// Takes over the records in list order. When pushing, the unique_ptr hands ownership to the stack;
// otherwise the change is applied once and the record deleted, which leaves nothing to undo.
void ZRenderSet::PushOrRun(QList<QUndoCommand*>& records, bool push)
{
    for (QUndoCommand* record : records)
    {
        if (push)
            ZUndoStack::Instance()->Push(std::unique_ptr<QUndoCommand>(record));
        else
        {
            record->redo();
            delete record;
        }
    }
    // The pointers now belong to the stack or are deleted, so the caller must not find them in its
    // list.
    records.clear();
}

// Does nothing unless there is a plot area with a non-zero auto scaling behavior and an aggregator
// to ask.
void ZRenderSet::RequestNewDataRanges()
{
    if (mPlotArea != nullptr &&
        mPlotArea->GetBehaviorControl().GetAutoScalingBehaviorWhenNewDataSetAdded() != 0 &&
        mRendererAggregator != nullptr)
        mRendererAggregator->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::NewDataArrived);
}

// The placeholder name stands when there is no repository or the lookup fails, so renderers
// without a known name compare equal to each other by name.
QString ZRenderSet::GetDataSetNameOfRenderer(ZTwoDimensionDataRender& renderer)
{
    QString name = QStringLiteral("Unknown Specific Data Set");
    ZData::IRepository* repository = ZData::Repository();
    QString known;
    if (repository != nullptr &&
        repository->GetDataSetName(known, renderer.GetDataTokenForDisplayedDataSource()))
        name = known;
    return name;
}

// Source and name must both match. The loop does not stop at a hit, so the last matching renderer
// wins; null means there is none.
ZTwoDimensionDataRender* ZRenderSet::GetAssociatedRenderer(const ZDataToken& token,
                                                           ZAvailableDataSetListItem item)
{
    ZTwoDimensionDataRender* found = nullptr;
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        if (SameSource(token, renderer->GetDataTokenForDisplayedDataSource()) &&
            GetDataSetNameOfRenderer(*renderer) == item.GetDataSetName())
            found = renderer;
    }
    return found;
}

void ZRenderSet::ChangeVisibilityForAssociatedRenderers(ZDataToken& token, bool show, bool pushUndo)
{
    // Loops over a copy because showing or pushing happens inside the loop, and a change to
    // mCurrentRenderers must not disturb the iteration.
    for (ZTwoDimensionDataRender* renderer : QList<ZTwoDimensionDataRender*>(mCurrentRenderers))
    {
        // Renderers already in the wanted state are skipped, which avoids undo entries that change
        // nothing.
        if (renderer->GetShowRenderer() == show ||
            !TokensMatch(token, renderer->GetDataTokenForDisplayedDataSource()))
            continue;
        if (pushUndo)
            ZUndoStack::Instance()->Push(
                std::make_unique<ZRedoUndoBasicPropertyChange>(*renderer, Property::ShowRenderer, show));
        else
            renderer->SetShowRenderer(show);
    }
}

void ZRenderSet::UserRequestedChangeVisibilityOfMatchingRenderers(ZDataToken token, bool show, bool pushUndo)
{
    QList<QUndoCommand*> records;
    // Records are only collected here and take effect after the loop, so the live list can be
    // walked without a copy. A locked renderer keeps its visibility whatever show says.
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        if (renderer->GetShowRenderer() && !renderer->GetLockRenderer() &&
            TokensMatch(token, renderer->GetDataTokenForDisplayedDataSource()))
            records.append(new ZRedoUndoRendererVisibilityChange(*renderer, show));
    }
    PushOrRun(records, pushUndo);
}

// Applies only to a measurement that is not a single value source. Visibility is set directly on
// the renderer, with no undo record made here.
void ZRenderSet::ShowMostRecentAvailableDataSet(ZDataToken& token)
{
    ZData::IDataSource* source = SourceOf(token);
    auto* measurement = dynamic_cast<ZData::IDataMeasurement*>(source);
    if (measurement == nullptr || dynamic_cast<ZData::ISingleValueDataSource*>(source) != nullptr)
        return;
    // Hiding comes before the list is fetched, so when no data set passes the filter the method
    // ends with nothing shown in its place.
    ChangeVisibilityForAssociatedRenderers(*measurement, false);
    QList<ZData::IDataInfo*> sets;
    GetFilteredDataSetListForSpecifiedDataToken(token, nullptr, sets);
    if (sets.isEmpty())
        return;
    // The last entry is taken as the latest, so this relies on the filtered list running from
    // oldest to newest.
    ZDataToken latest = sets.last()->GetDataToken();
    if (ZTwoDimensionDataRender* renderer = GetAssociatedRenderer(latest))
    {
        renderer->SetShowRenderer(true);
        return;
    }
    // A renderer can only be created for a token that names both a source and a data set.
    if (latest.GetDataSourceID().IsNull() || latest.GetDataSetID() == ZData::NullSetID)
        return;
    if (ZTwoDimensionDataRender* renderer = CreateAndInsertRendererForNewDataSet(latest, false))
        renderer->SetShowRenderer(true);
}

namespace
{
// The renderer of each shown measurement for the item's data set, made when it does not exist yet.
template <typename Found, typename Made>
void ForItemInEveryMeasurement(ZRenderSet& renderSet, const QList<ZDataToken>& tokens,
                               const ZAvailableDataSetListItem& item, Found found, Made made)
{
    // Calls found for a renderer that already exists and made for one created here, so a caller
    // can record the two cases differently. With two tokens, one having a renderer and one not,
    // each callback runs once, provided the creation succeeds.
    ZData::IRepository* repository = ZData::Repository();
    for (const ZDataToken& token : tokens)
    {
        if (ZTwoDimensionDataRender* renderer = renderSet.GetAssociatedRenderer(token, item))
        {
            found(*renderer);
            continue;
        }
        if (repository == nullptr)
            continue;
        // The data set is requested in the dependent axis's unit, or with no unit when there is no
        // such axis.
        ZLinearAxis* axis = renderSet.GetDependentAxis();
        const ZDataToken set =
            repository->GetDataToken(token.GetDataSourceID(), item.GetDataSetName(),
                                     axis != nullptr ? axis->GetAxisUnitOfMeasure() : ZData::UnitType::None);
        // This measurement has no data set of that name, so it is passed over and the other tokens
        // are still handled.
        if (set.GetDataSourceID().IsNull() || set.GetDataSetID() == ZData::NullSetID)
            continue;
        if (ZTwoDimensionDataRender* renderer = renderSet.CreateAndInsertRendererForNewDataSet(set, false))
            made(*renderer);
    }
}
} // namespace

void ZRenderSet::UserRequestedShowSelectedDataSet(ZAvailableDataSetListItem item, bool show, bool pushUndo)
{
    ZUndoStack* stack = ZUndoStack::Instance();
    if (!show)
    {
        // Pushes happen within this loop, hence the copy of the list.
        for (ZTwoDimensionDataRender* renderer : QList<ZTwoDimensionDataRender*>(mCurrentRenderers))
        {
            if (GetDataSetNameOfRenderer(*renderer) != item.GetDataSetName() || !renderer->GetShowRenderer())
                continue;
            if (!renderer->GetLockRenderer())
            {
                stack->Push(std::make_unique<ZRedoUndoRendererVisibilityChange>(*renderer, false));
                continue;
            }
            // Unlock and hide are grouped so that one undo reverts both. Unlocking goes first, so
            // the renderer is not left hidden while still locked.
            stack->BeginMacro(renderer->GetUndoRedoName(Property::ShowRenderer));
            stack->Push(
                std::make_unique<ZRedoUndoBasicPropertyChange>(*renderer, Property::LockRenderer, false));
            stack->Push(std::make_unique<ZRedoUndoRendererVisibilityChange>(*renderer, false));
            stack->EndMacro();
        }
        return;
    }
    QList<QUndoCommand*> records;
    // An existing renderer gets a plain property change, a newly made one a visibility change
    // record.
    ForItemInEveryMeasurement(
        *this, mPrimaryDataSourceTokens, item,
        [&records](ZTwoDimensionDataRender& renderer)
        { records.append(new ZRedoUndoBasicPropertyChange(renderer, Property::ShowRenderer, true)); },
        [&records](ZTwoDimensionDataRender& renderer)
        { records.append(new ZRedoUndoRendererVisibilityChange(renderer, true)); });
    // In this mode the chosen data set replaces the others unless they are locked. With A shown, B
    // shown and locked, and C selected, A gets a hide record, B stays and C is shown.
    if (mPlotArea != nullptr && mPlotArea->GetBehaviorControl().GetBehaviorWhenNewDataSetAdded() ==
                                    IPlotAreaBehaviorControl::ShowLatestDataSetOnly)
    {
        for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
        {
            if (renderer->GetShowRenderer() && !renderer->GetLockRenderer() &&
                GetDataSetNameOfRenderer(*renderer) != item.GetDataSetName())
                records.append(new ZRedoUndoRendererVisibilityChange(*renderer, false));
        }
    }
    PushOrRun(records, pushUndo);
    // Goes on the stack after the visibility records, so undo, which works backwards, reaches it
    // first.
    stack->Push(std::make_unique<ZRenderSetRedoUndoAddOrRemoveRenderer>(
        *this, ZDataToken::EMPTY_TOKEN, QString::fromLatin1(ScaleValueRestorationText)));
    RequestNewDataRanges();
}

// Unlocking touches only shown renderers of the data set and creates none. Locking goes through
// all primary measurements and may create renderers, but unlike showing it leaves other data sets
// alone even in latest-only mode.
void ZRenderSet::UserRequestedLockSelectedDataSet(ZAvailableDataSetListItem item, bool lock, bool pushUndo)
{
    ZUndoStack* stack = ZUndoStack::Instance();
    if (!lock)
    {
        for (ZTwoDimensionDataRender* renderer : QList<ZTwoDimensionDataRender*>(mCurrentRenderers))
        {
            if (GetDataSetNameOfRenderer(*renderer) == item.GetDataSetName() && renderer->GetShowRenderer())
                stack->Push(
                    std::make_unique<ZRedoUndoBasicPropertyChange>(*renderer, Property::LockRenderer, false));
        }
        return;
    }
    QList<QUndoCommand*> records;
    // Existing and new renderers need the same record, so one lambda serves as both callbacks.
    const auto lockIt = [&records](ZTwoDimensionDataRender& renderer)
    { records.append(new ZRedoUndoBasicPropertyChange(renderer, Property::LockRenderer, true)); };
    ForItemInEveryMeasurement(*this, mPrimaryDataSourceTokens, item, lockIt, lockIt);
    PushOrRun(records, pushUndo);
    stack->Push(std::make_unique<ZRenderSetRedoUndoAddOrRemoveRenderer>(
        *this, ZDataToken::EMPTY_TOKEN, QString::fromLatin1(ScaleValueRestorationText)));
    RequestNewDataRanges();
}

void ZRenderSet::GiveAway(ZTwoDimensionDataRender& renderer, ITwoDimensionDataRendererOwner* owner,
                          bool deactivate)
{
    // Both states must be stored before the calls below change them; stored later, they would read
    // false and TakeBack would leave the renderer hidden.
    renderer.SetRememberedShowRenderer(renderer.GetShowRenderer());
    renderer.SetRememberedActive(renderer.GetActive());
    renderer.SetHeldElsewhere(true);
    renderer.SetShowRenderer(false);
    if (deactivate)
        renderer.SetActive(false);
    renderer.SetOwner(owner);
    // The curve fit display gets no owner while the renderer is lent out; the new owner receives
    // only the renderer.
    renderer.SetCurveFitDisplayOwner(nullptr);
}

// Undoes GiveAway. Ownership is put back first, so the renderer already belongs to this render set
// when it is shown again.
void ZRenderSet::TakeBack(ZTwoDimensionDataRender& renderer, bool restoreShown)
{
    renderer.SetOwner(this);
    renderer.SetCurveFitDisplayOwner(this);
    renderer.SetHeldElsewhere(false);
    // The active state is restored only along with the shown state: a renderer remembered as
    // active but hidden returns here and stays hidden.
    if (!restoreShown || !renderer.GetRememberedShowRenderer())
        return;
    renderer.SetShowRenderer(true);
    if (renderer.GetRememberedActive())
        renderer.SetActive(true);
}

QList<ZTwoDimensionDataRender*>
ZRenderSet::TakeOwnershipOfSpecificRenderers(ZDataToken token, ITwoDimensionDataRendererOwner* owner)
{
    QList<ZTwoDimensionDataRender*> taken;
    // The copy is needed because matching renderers are removed from mCurrentRenderers inside the
    // loop.
    for (ZTwoDimensionDataRender* renderer : QList<ZTwoDimensionDataRender*>(mCurrentRenderers))
    {
        if (!TokensMatch(token, renderer->GetDataTokenForDisplayedDataSource()))
            continue;
        // Passing false hides the renderer but leaves its active state alone, unlike the handover
        // of the whole list.
        GiveAway(*renderer, owner, false);
        mCurrentRenderers.removeAll(renderer);
        taken.append(renderer);
    }
    return taken;
}

void ZRenderSet::ReturnOwnershipOfSpecificRenderers(QList<ZTwoDimensionDataRender*> renderers)
{
    ReturnOwnershipOfTwoDimensionDataRenderList(renderers);
    // Asked after the renderers are back in the list and shown again, so that the ranges can take
    // them into account.
    RequestNewDataRanges();
}

QList<ZTwoDimensionDataRender*>
ZRenderSet::TakeOwnershipOfTwoDimensionDataRenderList(ITwoDimensionDataRendererOwner* owner)
{
    QList<ZTwoDimensionDataRender*> taken;
    // Swapping empties the member at once, so the render set no longer lists these renderers while
    // they are being hidden.
    taken.swap(mCurrentRenderers);
    for (ZTwoDimensionDataRender* renderer : taken)
        GiveAway(*renderer, owner, true);
    return taken;
}

QList<ZTwoDimensionDataRender*>
ZRenderSet::TakeOwnershipOfTwoDimensionDataRemovedRenderList(ITwoDimensionDataRendererOwner* owner)
{
    QList<ZTwoDimensionDataRender*> taken;
    taken.swap(mRemovedRenderers);
    // Removed renderers change owner without their shown and active state being stored, which is
    // why their return does not restore it.
    for (ZTwoDimensionDataRender* renderer : taken)
    {
        renderer->SetOwner(owner);
        renderer->SetHeldElsewhere(true);
    }
    return taken;
}

// Renderers the render set still had are kept: replacing them would leave them with no one to free them.
void ZRenderSet::ReturnOwnershipOfTwoDimensionDataRenderList(QList<ZTwoDimensionDataRender*> renderers)
{
    for (ZTwoDimensionDataRender* renderer : renderers)
    {
        // Guards against listing a renderer twice. Returned ones go after those kept: with X still
        // here and A and B returned, the order becomes X, A, B.
        if (!mCurrentRenderers.contains(renderer))
            mCurrentRenderers.append(renderer);
        TakeBack(*renderer, true);
    }
}

void ZRenderSet::ReturnOwnershipOfTwoDimensionDataRemovedRenderList(QList<ZTwoDimensionDataRender*> renderers)
{
    for (ZTwoDimensionDataRender* renderer : renderers)
    {
        if (!mRemovedRenderers.contains(renderer))
            mRemovedRenderers.append(renderer);
        // False because the remembered state was not set when this list was taken, and a removed
        // renderer should not reappear.
        TakeBack(*renderer, false);
    }
}

QList<ZDataToken> ZRenderSet::TakeOwnershipOfPrimaryDataSourceTokensList()
{
    // The copy has to be made first, since the next call empties the member.
    const QList<ZDataToken> tokens = mPrimaryDataSourceTokens;
    RemoveAllPrimaryDataSourceTokens();
    return tokens;
}

void ZRenderSet::RemoveAllPrimaryDataSourceTokens()
{
    // Each token leaves the list before its data and events are removed, so code called from here
    // no longer finds it there. Testing for empty instead of counting keeps the loop valid if that
    // code changes the list.
    while (!mPrimaryDataSourceTokens.isEmpty())
    {
        const ZDataToken token = mPrimaryDataSourceTokens.takeFirst();
        RemoveDependentAxisData(token);
        RemoveMeasurementEvents(dynamic_cast<ZData::IDataMeasurement*>(SourceOf(token)));
        if (mPlotArea != nullptr)
            mPlotArea->RenderSetPrimaryDataSourceRemoved(*this, token);
    }
    // The axis is cleared once, after the last token has gone.
    if (!mDependentAxis.isNull())
        mDependentAxis->ChangeAxisMeasurement(ZDataToken::EMPTY_TOKEN);
}

// Replaces the current tokens instead of merging as the renderer lists do. The first token decides
// the axis measurement, and an empty list clears it.
void ZRenderSet::ReturnOwnershipOfPrimaryDataSourceTokensList(QList<ZDataToken> tokens)
{
    mPrimaryDataSourceTokens = tokens;
    if (!mDependentAxis.isNull())
        mDependentAxis->ChangeAxisMeasurement(tokens.isEmpty() ? ZDataToken::EMPTY_TOKEN : tokens.first());
    // Takes no list of its own, so mPrimaryDataSourceTokens must be set before this call. It
    // restores the measurement events dropped when the tokens were taken.
    AddMeasurementEventsForPrimaryDataSourceTokens();
}
