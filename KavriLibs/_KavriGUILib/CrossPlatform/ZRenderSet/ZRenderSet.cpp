/*
 * Keeps the renderers and primary data tokens drawn against one dependent axis and links them to a
 * plot area. Renderers report to the set as their owner: the creation callback puts them in the
 * current list, deletion of their data parks them in the removed list, recovery brings them back,
 * and destruction takes them out of every list. Most other callbacks are passed on to the plot
 * area with this set named as the source. The set can exist without a plot area, so each use of it
 * is preceded by a null check.
 */
#include "ZRenderSet.h"

#include "IDataBundle2D.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IPlotAreaOwner.h"
#include "IRenderSetOwner.h"
#include "IRepository.h"
#include "ZDataArea.h"
#include "ZLinearAxis.h"
#include "ZRenderSetAggregator.h"
#include "ZTwoDimensionDataRender.h"
#include "ZTwoDimensionDataRenderAggregator.h"
#include "ZTwoDimensionDataRendererInputDefinition.h"

// Raised in the constructor and not lowered in the destructor, so identifiers start at 1 and are
// not reused when a set goes away.
int ZRenderSet::sCountOfRenderSets = 0;

ZRenderSet::ZRenderSet(IRenderSetPlotArea* plotArea, ZRenderSetAggregator* aggregator)
    : mIndependentMeasurementToken(ZDataToken::EMPTY_TOKEN), mPlotArea(plotArea),
      mRenderSetAggregator(aggregator), mInstanceIdentifier(++sCountOfRenderSets)
{
    // The renderer aggregator is made here or not at all: SetRenderSetAggregator moves an existing
    // one but creates none.
    if (aggregator != nullptr)
        mRendererAggregator = std::make_unique<ZTwoDimensionDataRenderAggregator>(aggregator, this);
}

ZRenderSet::~ZRenderSet()
{
    while (!mSubscribedMeasurements.isEmpty())
    {
        ZData::IDataMeasurement* first = mSubscribedMeasurements.first();
        RemoveMeasurementEvents(first);
        // Removes the entry itself so that the loop ends whatever RemoveMeasurementEvents does to
        // the list.
        mSubscribedMeasurements.removeAll(first);
    }
    // Renderers were given a pointer to the aggregator when created, so they are deleted before
    // it.
    DeleteAllRenderers();
    mRendererAggregator.reset();
    // The plot area owns axes that outlive their render sets.
    if (!mDependentAxis.isNull())
        mDependentAxis->SetILinearAxisOwner(nullptr);
}

// Null just detaches the set and leaves tokens, renderers and aggregator as they are. A real plot
// area takes over in order: aggregator, removals reported to the former plot area, additions
// reported to the new one, then the renderers.
void ZRenderSet::SetPlotArea(IRenderSetPlotArea* plotArea)
{
    if (plotArea == nullptr)
    {
        mPlotArea = nullptr;
        return;
    }
    SetRenderSetAggregator(plotArea->GetRenderSetAggregator());
    // Giving the current plot area again reports no removals, though the additions below are still
    // announced.
    if (mPlotArea != nullptr && mPlotArea != plotArea)
    {
        for (const ZDataToken& token : mPrimaryDataSourceTokens)
            mPlotArea->RenderSetPrimaryDataSourceRemoved(*this, token);
    }
    IRenderSetPlotArea* previous = mPlotArea;
    mPlotArea = plotArea;
    for (const ZDataToken& token : mPrimaryDataSourceTokens)
        mPlotArea->RenderSetPrimaryDataSourceAdded(*this, token);
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        renderer->SetPlotArea(plotArea);
        renderer->SetControllingIndependentAxis(plotArea->GetHorizontalAxis());
        // Input 0 is connected to the plot area's independent measurement on first attachment or
        // when the same plot area is set again. A move between two different plot areas leaves the
        // bundle's input alone, so the renderers keep the measurement they were reading.
        if ((previous == nullptr || previous == plotArea) && renderer->GetDataBundle() != nullptr)
            renderer->GetDataBundle()->ConnectInputToData(0, plotArea->GetIndependentAxisMeasurement());
        if (renderer->GetShowRenderer())
            renderer->SetShowRenderer(true);
    }
    AdjustRendererGeometry();
}

// Moves the renderer aggregator to another parent. It leaves its former parents before the new
// owner is recorded, and null leaves it without any.
void ZRenderSet::SetRenderSetAggregator(ZRenderSetAggregator* aggregator)
{
    if (mRendererAggregator != nullptr)
    {
        // Read before SetOwner overwrites it; this owner can differ from mRenderSetAggregator, and
        // then the aggregator has to be taken out of both.
        ITwoDimensionDataRenderAggregatorOwner* recorded = mRendererAggregator->GetOwner();
        if (mRenderSetAggregator != nullptr)
            mRenderSetAggregator->RemoveDataRendererAggregator(mRendererAggregator.get());
        if (recorded != nullptr && recorded != mRenderSetAggregator)
            recorded->RemoveDataRendererAggregator(mRendererAggregator.get());
        mRendererAggregator->SetOwner(aggregator);
        if (aggregator != nullptr)
            aggregator->AddDataRendererAggregator(mRendererAggregator.get());
    }
    mRenderSetAggregator = aggregator;
}

void ZRenderSet::SetBaseFont(const QFont& font)
{
    mBaseFont = font;
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
        renderer->SetBaseFont(font);
}

void ZRenderSet::AdjustRendererGeometry()
{
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
        renderer->UpdateGeometry();
}

// Makes a renderer current. Adding one twice has no further effect, and a renderer parked in the
// removed list returns from there, so it is not left in both lists.
void ZRenderSet::AddDataRenderer(ZTwoDimensionDataRender* renderer)
{
    if (renderer == nullptr)
        return;
    if (!mCurrentRenderers.contains(renderer))
    {
        mCurrentRenderers.append(renderer);
        renderer->SetOwner(this);
        renderer->SetCurveFitDisplayOwner(this);
    }
    mRemovedRenderers.removeAll(renderer);
}

// Works in two steps. The first call moves a current renderer to the removed list with its owner
// kept, so that a recovery callback still arrives here; the second call clears the owners and
// forgets it. Both return true, and a third call returns false.
bool ZRenderSet::RemoveDataRenderer(ZTwoDimensionDataRender* renderer)
{
    if (renderer == nullptr)
        return false;
    if (mCurrentRenderers.removeAll(renderer) > 0)
    {
        mRemovedRenderers.append(renderer);
        return true;
    }
    if (mRemovedRenderers.removeAll(renderer) > 0)
    {
        renderer->SetOwner(nullptr);
        renderer->SetCurveFitDisplayOwner(nullptr);
        return true;
    }
    return false;
}

// Queues the renderer instead of freeing it: the object lives on in mDeletedRenderers until
// DeleteAllRenderers runs. False means that the renderer was null or in neither the current nor
// the removed list.
bool ZRenderSet::DeleteDataRenderer(ZTwoDimensionDataRender* renderer)
{
    if (renderer == nullptr)
        return false;
    if (mCurrentRenderers.removeAll(renderer) > 0)
    {
        mDeletedRenderers.append(renderer);
        return true;
    }
    if (mRemovedRenderers.removeAll(renderer) > 0)
    {
        renderer->SetOwner(nullptr);
        renderer->SetCurveFitDisplayOwner(nullptr);
        mDeletedRenderers.append(renderer);
        return true;
    }
    return false;
}

void ZRenderSet::DeleteAllRenderers()
{
    for (QList<ZTwoDimensionDataRender*>* list : {&mCurrentRenderers, &mRemovedRenderers, &mDeletedRenderers})
    {
        while (!list->isEmpty())
        {
            // Taken off the list and stripped of its owners before the delete, so that destruction
            // does not call back into this set while the loop is using the lists.
            ZTwoDimensionDataRender* renderer = list->takeFirst();
            renderer->SetOwner(nullptr);
            renderer->SetCurveFitDisplayOwner(nullptr);
            delete renderer;
        }
    }
}

// The first match in list order wins, and removed renderers are not searched.
ZTwoDimensionDataRender* ZRenderSet::GetAssociatedRenderer(ZDataToken& token)
{
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        if (renderer->IsUsingThisData(token))
            return renderer;
    }
    return nullptr;
}

// Appends to the caller's vector without clearing it, tagging each entry with this set's
// identifier so that entries gathered from several sets can be told apart.
void ZRenderSet::GetCurrentDataRenderers(QVector<ZTwoDimensionDataRendererInputDefinition>& renderers,
                                         bool activeOnly)
{
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        if (activeOnly && !renderer->GetActive())
            continue;
        ZTwoDimensionDataRendererInputDefinition definition;
        definition.SetDataRenderer(renderer);
        definition.SetRenderSetIdentifier(mInstanceIdentifier);
        renderers.append(definition);
    }
}

// Also appends without clearing; the curve fit records fill their fixed renderer lists through
// this call.
void ZRenderSet::GetActiveDataRenderers(QList<ZTwoDimensionDataRender*>& renderers)
{
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        if (renderer->GetActive())
            renderers.append(renderer);
    }
}

void ZRenderSet::GetDisplayedDataSourceTokens(QVector<ZDataToken>& tokens)
{
    for (const ZDataToken& token : mPrimaryDataSourceTokens)
        tokens.append(token);
}

int ZRenderSet::GetNumberOfShownRenderers() const
{
    int shown = 0;
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        if (renderer->GetShowRenderer())
            ++shown;
    }
    return shown;
}

// Returns a bundle the caller must either hand to a renderer or release through the repository.
// The result is null without a repository or when the factory's bundle is not two-dimensional.
ZData::IDataBundle2D* ZRenderSet::CreateBundleForRenderer()
{
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr)
        return nullptr;
    // The factory answers the general bundle type: this is the one place that narrows it.
    ZData::IDataBundle* made = repository->CreateDataBundle2D(this);
    auto* bundle = dynamic_cast<ZData::IDataBundle2D*>(made);
    if (bundle == nullptr)
    {
        repository->ReleaseBundleInterface(made);
        return nullptr;
    }
    // The selection scope comes from the plot area's owner; lacking either of them, the bundle
    // keeps the scope it was made with.
    if (mPlotArea != nullptr && mPlotArea->GetOwner() != nullptr)
        bundle->SetSelectionScope(mPlotArea->GetOwner()->GetSelectionScope());
    bundle->SetUsePreviewData(true);
    bundle->SetPreviewWindowSize(PreviewWindowSize);
    return bundle;
}

ZTwoDimensionDataRender* ZRenderSet::CreateDataRenderer(QGraphicsWidget* parent, ZData::IDataBundle2D* bundle,
                                                        ZLinearAxis* xAxis, ZLinearAxis* yAxis,
                                                        IRenderSetPlotArea* plotArea, bool keepDefaults,
                                                        bool flag)
{
    auto* renderer = new ZTwoDimensionDataRender(parent, bundle, this, this, xAxis, yAxis, plotArea,
                                                 mRendererAggregator.get(), false, flag);
    // From here on the bundle is read, so it may not be null unless keepDefaults is set.
    if (keepDefaults)
        return renderer;
    // Measured points take the look shared by the plot area, or stay as constructed when there is
    // none.
    if (bundle->IsDiscreteData())
    {
        if (plotArea != nullptr)
            renderer->CopyBasicProperties(plotArea->GetRendererProperties());
        return renderer;
    }
    // A continuous curve (a model) reads best as a plain thicker line.
    renderer->SetShowDataPoints(false);
    renderer->SetShowDataSymbol(false);
    renderer->SetLineStyle(ContinuousLineStyle);
    renderer->SetLineThicknessSetting(ContinuousLineThickness);
    return renderer;
}

// Builds the bundle, connects its data and creates the renderer. The renderer is not put in the
// current list here: TwoDimensionDataRenderBeingCreated does that, and only while tracking is on.
ZTwoDimensionDataRender* ZRenderSet::CreateAndInsertRendererForNewDataSet(ZDataToken token, bool flag)
{
    ZData::IDataBundle2D* bundle = CreateBundleForRenderer();
    if (bundle == nullptr)
        return nullptr;
    // Without a plot area the bundle would have no owner: release it rather than keep it.
    if (mPlotArea == nullptr)
    {
        if (ZData::IRepository* repository = ZData::Repository())
            repository->ReleaseBundleInterface(bundle);
        return nullptr;
    }
    bundle->LockInputDataSetTracking(0);
    bundle->LockInputDataSetTracking(1);
    // The token is this method's own copy, so the axis unit set on it does not reach the caller.
    // The data then shows in the unit of the axis it is drawn against, and the plot area's owner
    // below receives the token with that unit.
    if (!mDependentAxis.isNull())
        token.SetCompatibleUnitOfMeasure(mDependentAxis->GetAxisUnitOfMeasure());
    // Input 1 carries the dependent data and input 0 the independent measurement, the same
    // numbering the dependent change record uses on its scratch bundle.
    bundle->ConnectInputToData(1, token);
    bundle->ConnectInputToData(0, mPlotArea->GetIndependentAxisMeasurement());
    ZTwoDimensionDataRender* renderer =
        CreateDataRenderer(mPlotArea->GetDataArea(), bundle, mPlotArea->GetHorizontalAxis(),
                           mDependentAxis.data(), mPlotArea, false, flag);
    // A renderer frees its bundle; without one, nobody else would.
    if (renderer == nullptr)
    {
        if (ZData::IRepository* repository = ZData::Repository())
            repository->ReleaseBundleInterface(bundle);
    }
    if (mPlotArea->GetOwner() != nullptr)
        mPlotArea->GetOwner()->PlotAreaRendererCreatedForNewDataSet(mPlotArea->GetPlotArea(), token, flag);
    if (renderer != nullptr)
        renderer->UpdateGeometry();
    return renderer;
}

namespace
{
void RememberAndHide(ZTwoDimensionDataRender& renderer, bool updateGeometry, bool hide)
{
    if (updateGeometry)
        renderer.UpdateGeometry();
    // The flags have to be stored before hiding, or the hidden state would be what is remembered.
    // For the same reason a second hide in a row stores false, and ShowGuiElements then passes the
    // renderer over.
    renderer.SetRememberedShowRenderer(renderer.GetShowRenderer());
    renderer.SetRememberedActive(renderer.GetActive());
    if (hide)
        renderer.SetShowRenderer(false);
}
} // namespace

// Showing does not make anything visible here: it refreshes geometry and the remembered flags,
// while ShowGuiElements does the showing.
void ZRenderSet::ChangeVisibilityForAllRenderers(bool show)
{
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
        RememberAndHide(*renderer, mPlotArea != nullptr && show, !show);
}

void ZRenderSet::ChangeVisibilityForUnlockedRenderers(bool show)
{
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        bool keep = false;
        // The lock counts only when hiding. A locked renderer whose input 1 has no data info is
        // not kept and gets hidden with the others.
        if (!show && renderer->GetLockRenderer() && renderer->GetDataBundle() != nullptr)
        {
            // A locked run stays; a locked prediction gives way to the new one.
            ZData::IDataInfo* set = renderer->GetDataBundle()->GetInputDataInfo(1);
            keep = set != nullptr && set->GetDataGroup() != ZData::DataParameter::DataGroup::Prediction;
        }
        RememberAndHide(*renderer, mPlotArea != nullptr && show, !show && !keep);
    }
}

// Shows or hides the renderers drawing the given measurement, leaving out locked ones and those
// already in the wanted state. Measurements are compared by address after a repository lookup, so
// without a repository no current renderer changes.
void ZRenderSet::ChangeVisibilityForAssociatedRenderers(ZData::IDataMeasurement& measurement, bool show)
{
    ZData::IRepository* repository = ZData::Repository();
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        if (repository == nullptr || renderer->GetShowRenderer() == show || renderer->GetLockRenderer())
            continue;
        const ZDataToken displayed = renderer->GetDataTokenForDisplayedDataSource();
        if (repository->GetDataMeasurement(displayed.GetDataSourceID()) == &measurement)
            renderer->SetShowRenderer(show);
    }
    // Removed renderers are hidden whichever way show is set, as their data sets are gone.
    for (ZTwoDimensionDataRender* renderer : mRemovedRenderers)
        renderer->SetShowRenderer(false);
}

// The flag lives in the plot area's shared renderer properties, where GetShowCurveFits reads it
// back; the list plays no part.
void ZRenderSet::SetDataRenderersCurveFitVisibility(QList<ZTwoDimensionDataRender*>&, bool show)
{
    if (mPlotArea != nullptr)
        mPlotArea->GetRendererProperties().SetShowCurveFits(show);
}

void ZRenderSet::SetDependentAxis(ZLinearAxis* axis)
{
    // A replaced axis is deleted here, so callers must not keep using it. The comparison lets the
    // same axis be set again without destroying it, and null deletes the old axis and leaves the
    // set with none.
    if (!mDependentAxis.isNull() && mDependentAxis.data() != axis)
        delete mDependentAxis.data();
    mDependentAxis = axis;
    if (axis != nullptr)
        axis->SetILinearAxisOwner(this);
}

ZLinearAxis* ZRenderSet::GetDependentAxis() const
{
    return mDependentAxis.data();
}

ZLinearAxis* ZRenderSet::GetIndependentAxis() const
{
    return mPlotArea != nullptr ? mPlotArea->GetHorizontalAxis() : nullptr;
}

// Visibility goes first, which stores the remembered flags, and then the plot area is told that
// each token left. The tokens stay in this set, ready for ShowGuiElements to announce again.
void ZRenderSet::HideGuiElements()
{
    if (mPlotArea != nullptr)
    {
        ChangeVisibilityForAllRenderers(false);
        for (const ZDataToken& token : mPrimaryDataSourceTokens)
            mPlotArea->RenderSetPrimaryDataSourceRemoved(*this, token);
    }
    // While tracking is off, newly created renderers are not added and deleted data sets do not
    // move renderers between the lists.
    mRendererTracking = false;
}

void ZRenderSet::ShowGuiElements()
{
    if (mPlotArea != nullptr)
    {
        for (const ZDataToken& token : mPrimaryDataSourceTokens)
            mPlotArea->RenderSetPrimaryDataSourceAdded(*this, token);
        for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
        {
            // Restores what was remembered at hiding time, so a renderer the user had hidden
            // earlier stays hidden. One remembered as shown but inactive is shown without being
            // activated.
            if (!renderer->GetRememberedShowRenderer())
                continue;
            renderer->SetShowRenderer(true);
            if (renderer->GetRememberedActive())
                renderer->SetActive(true);
        }
    }
    mRendererTracking = true;
}

// The first token in the list counts as primary; the measurement change records read it at
// construction to know what is being replaced.
ZDataToken ZRenderSet::GetPrimaryDataSourceToken() const
{
    return mPrimaryDataSourceTokens.isEmpty() ? ZDataToken::EMPTY_TOKEN : mPrimaryDataSourceTokens.first();
}

int ZRenderSet::GetAxisRearrangementMode() const
{
    return mPlotArea != nullptr ? mPlotArea->GetAxisRearrangementMode() : 0;
}

bool ZRenderSet::IsThisAxisMoveable(const ZLinearAxis& axis) const
{
    return mPlotArea != nullptr && mPlotArea->IsThisAxisMoveable(axis);
}

int ZRenderSet::GetPreferredAxisNamingConvention() const
{
    // The token count decides: none or one gives 2, two or more give 0.
    return mPrimaryDataSourceTokens.size() < 2 ? 2 : 0;
}

void ZRenderSet::GetDisplayedData(QSet<ExperimentUID>& sources) const
{
    for (const ZDataToken& token : mPrimaryDataSourceTokens)
        sources.insert(token.GetDataSourceID());
}

bool ZRenderSet::GetShouldRespondToDataChanges() const
{
    // A set without a plot area does not respond to data changes.
    return mPlotArea != nullptr && mPlotArea->GetBehaviorControl().GetRespondToDataChanges();
}

// This callback is how a new renderer enters the current list and gets this set as its owner. With
// tracking off it is neither listed nor reported to the plot area.
void ZRenderSet::TwoDimensionDataRenderBeingCreated(ZTwoDimensionDataRender& renderer)
{
    if (!mRendererTracking)
        return;
    AddDataRenderer(&renderer);
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetRendererBeingCreated(*this, &renderer);
}

// Parks the renderer, or drops it when it was parked already, before looking for a replacement.
// The plot area hears of the deletion last.
void ZRenderSet::TwoDimensionDataRenderDataSetDeleted(ZTwoDimensionDataRender& renderer)
{
    if (mRendererTracking)
        RemoveDataRenderer(&renderer);
    // Tests the remembered flag rather than the present visibility. When just the latest data set
    // is to be shown, losing a shown one brings up the most recent that is still available.
    if (renderer.GetRememberedShowRenderer() && mPlotArea != nullptr &&
        mPlotArea->GetBehaviorControl().GetBehaviorWhenNewDataSetAdded() ==
            IPlotAreaBehaviorControl::ShowLatestDataSetOnly)
    {
        ZDataToken displayed = renderer.GetDataTokenForDisplayedDataSource();
        ShowMostRecentAvailableDataSet(displayed);
    }
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetRendererDataSetDeleted(*this, &renderer, true);
}

// In the mode that shows just the latest data set, matching renderers are hidden first, while the
// recovered one has yet to be put back in the current list. The general token widens the match
// from the single data set to its measurement.
void ZRenderSet::TwoDimensionDataRenderDataSetRecovered(ZTwoDimensionDataRender& renderer)
{
    if (renderer.GetRememberedShowRenderer() && mPlotArea != nullptr &&
        mPlotArea->GetBehaviorControl().GetBehaviorWhenNewDataSetAdded() ==
            IPlotAreaBehaviorControl::ShowLatestDataSetOnly)
        UserRequestedChangeVisibilityOfMatchingRenderers(
            renderer.GetDataTokenForDisplayedDataSource().ToGeneralToken(), false, false);
    AddDataRenderer(&renderer);
}

// Passed on to the plot area without changing anything here; with no plot area the event is
// dropped.
void ZRenderSet::TwoDimensionDataRenderDataAttributesChanged(ZTwoDimensionDataRender& renderer,
                                                             ZData::DataValueChangeAction::Enum)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetRendererDataAttributesChanged(*this, &renderer);
}

void ZRenderSet::TwoDimensionDataRenderRequestingActivationChange(ZTwoDimensionDataRender& renderer,
                                                                  bool activate, bool control, bool shift)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetRendererRequestingActivationChange(
            *this, renderer.GetDataTokenForDisplayedDataSource(), activate, control, shift);
}

// Reports the change first and then moves the gridlines. This runs for deactivation as well, since
// the active flag is not tested.
void ZRenderSet::TwoDimensionDataRenderActivationChanged(ZTwoDimensionDataRender& renderer, bool active)
{
    if (mPlotArea == nullptr)
        return;
    mPlotArea->RenderSetRendererActivationChanged(*this, renderer.GetDataTokenForDisplayedDataSource(),
                                                  active);
    // The gridlines follow the axis of the data last activated.
    ZLinearAxis* axis = mDependentAxis.data();
    mPlotArea->GetDataArea()->SetControllingVerticalAxis(axis);
    // The data area accepts a missing axis above, but the division settings need a real one.
    if (axis != nullptr)
        mPlotArea->AxisDivisionSettingsHaveChanged(*axis);
}

void ZRenderSet::TwoDimensionDataRenderVisibilityChanged(ZTwoDimensionDataRender&, ZDataToken& displayed,
                                                         bool shown)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetRendererVisibilityChanged(*this, displayed, shown);
}

void ZRenderSet::TwoDimensionDataRenderTypeChanged(ZTwoDimensionDataRender& renderer,
                                                   ZData::DataSourceType::Enum, ZDataToken&,
                                                   ZData::DataSourceType::Enum, ZDataToken&)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetRendererTypeChanged(*this, &renderer);
}

void ZRenderSet::TwoDimensionDataRenderBeingDestroyed(ZTwoDimensionDataRender& renderer, ZDataToken&)
{
    // Whether tracking or not, a renderer that goes away must leave every list, or it would be deleted
    // twice; its scene parent frees one whose data went for good.
    mCurrentRenderers.removeAll(&renderer);
    mRemovedRenderers.removeAll(&renderer);
    mDeletedRenderers.removeAll(&renderer);
}

void ZRenderSet::TwoDimensionDataRenderNameChanged(ZTwoDimensionDataRender& renderer, ZDataToken&)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetRendererNameChanged(*this, &renderer);
}

void ZRenderSet::TwoDimensionDataRenderLockChanged(ZTwoDimensionDataRender&, ZDataToken& displayed,
                                                   bool locked)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetRendererLockChanged(*this, displayed, locked);
}

// Answers false without a plot area, since the setting is stored there and not in this set.
bool ZRenderSet::GetShowCurveFits() const
{
    return mPlotArea != nullptr && mPlotArea->GetRendererProperties().GetShowCurveFits();
}

void ZRenderSet::TwoDimensionDataRendererAppearanceChanged(ZTwoDimensionDataRender& renderer,
                                                           RendererAppearanceElement,
                                                           RendererAppearanceAction)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetRendererAppearanceChanged(*this, &renderer);
}

// This and the following curve fit callbacks hand the event to the plot area together with this
// set, change no state here, and do nothing when no plot area is attached.
void ZRenderSet::CurveFitDisplayItemActivationChanged(ZCurveFitDisplayItem& item, bool active)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetCurveFitDisplayItemActivationChanged(*this, &item, active);
}

void ZRenderSet::CurveFitDisplayItemVisibilityChanged(ZCurveFitDisplayItem& item, bool shown)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetCurveFitDisplayItemVisibilityChanged(*this, &item, shown);
}

void ZRenderSet::CurveFitDisplayItemEnabledChange(ZCurveFitDisplayItem& item, bool enabled)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetCurveFitDisplayItemEnabledChange(*this, &item, enabled);
}

// No list of display items is kept in this callback, so there is nothing to remove before the plot
// area is told.
void ZRenderSet::CurveFitDisplayItemBeingDestroyed(ZCurveFitDisplayItem& item)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetCurveFitDisplayItemBeingDestroyed(*this, &item);
}
