/*
 * Manages which measurements a render set shows on its dependent axis and keeps its renderers in
 * step with their data. Primary tokens, stored in general form, name the measurements; adding one
 * updates the axis, creates renderers for its data sets and subscribes to its events. Those events
 * later add renderers, hide older ones or tear everything down when the source goes. The plot area
 * supplies the policy for new data sets and is told of the changes, but may be null, so calls to
 * it are guarded. A second group of handlers lets renderers pick up a new data set of the
 * independent measurement after the old one was deleted.
 */
#include "ZRenderSet.h"

#include "IDataBundle2D.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IRenderSetOwner.h"
#include "IRepository.h"
#include "ISingleValueDataSource.h"
#include "ISnapshotMeasurement.h"
#include "ZDataIdentifiers.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZDataSetAddedEventArgs.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDataSetUndeletedEventArgs.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceUndeletedEventArgs.h"
#include "ZLinearAxis.h"
#include "IRenderSetPlotArea.h"
#include "ZQuickCalcAdapter.h"
#include "ZRedoUndoBasicPropertyChange.h"
#include "ZTwoDimensionDataRender.h"

using Group = ZData::DataParameter::DataGroup;

namespace
{
// Null when there is no repository or the lookup yields no measurement; the subscribe and
// unsubscribe methods accept that null, so their callers pass the result on unchecked.
ZData::IDataMeasurement* MeasurementOf(const ZDataToken& token)
{
    ZData::IRepository* repository = ZData::Repository();
    return repository != nullptr ? repository->GetDataMeasurement(token.GetDataSourceID()) : nullptr;
}

// Decides which data sets may be offered for plotting. Groups not named here, such as
// CalibrationRun, are left out.
bool IsListedGroup(Group::Enum group, ZData::IDataMeasurement& measurement)
{
    switch (group)
    {
    case Group::Run:
    case Group::UserEntered:
    case Group::ModelOrFinite:
    case Group::Measurement:
    case Group::NotBoundToRun:
    case Group::HistogramSnapshot:
    case Group::Prediction:
        return true;
    case Group::FFTSnapshot:
    {
        // An FFT set is listed only when its measurement is itself an FFT snapshot; the same group
        // under an ordinary measurement is rejected.
        auto* snapshot = dynamic_cast<ZData::ISnapshotMeasurement*>(&measurement);
        return measurement.GetDataSourceType() == ZData::DataSourceType::Snapshot && snapshot != nullptr &&
               snapshot->GetMeasurementSnapshotType() == ZData::MeasurementSnapshotType::FFT;
    }
    default:
        return false;
    }
}

// Works on a copy, so the measurement's own token keeps its data set while the result points at
// the given one.
ZDataToken SetToken(ZData::IDataMeasurement& measurement, const ExperimentUID& setID)
{
    ZDataToken token = measurement.GetDataToken();
    token.SetDataSetID(setID);
    return token;
}
} // namespace

// The arguments are not interchangeable: the first one sets how strict the comparison is. A
// general first token asks only for the same source and so covers all its data sets, while a
// specific one also asks for the same data set. Without a repository nothing matches.
bool ZRenderSet::TokensMatch(const ZDataToken& given, const ZDataToken& other)
{
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr)
        return false;
    const auto criteria = given.IsGeneralToken()
                              ? ZData::MatchCriteria::MatchSource
                              : ZData::MatchCriteria::Enum(ZData::MatchCriteria::MatchSource |
                                                           ZData::MatchCriteria::MatchDataSet);
    return repository->CompareTokens(given, other, criteria);
}

QString ZRenderSet::GetQuickCalcMeasurementName(const ZAdapterToken& adapter) const
{
    return ZQuickCalcAdapter::FormatQuickCalcName(
        ZData::QuickCalcType::Enum(adapter.GetFirstParameter().toInt()),
        GetMeasurementNameFromToken(GetPrimaryDataSourceToken()), false);
}

QString ZRenderSet::GetDependentAxisName() const
{
    ZLinearAxis* axis = mDependentAxis.data();
    if (axis == nullptr || axis->GetMeasurementSelector() == nullptr)
        return GetDependentAxisNotAvailableText();
    return axis->GetMeasurementSelector()->GetText();
}

namespace
{
// Input 0 of a bundle carries the independent values and input 1 the dependent ones. An axis
// without data reads as Unitless.
ZData::UnitType::Enum UnitOfAxisInput(const ZLinearAxis* axis, unsigned int input)
{
    if (axis == nullptr || axis->GetDataBundle() == nullptr)
        return ZData::UnitType::Unitless;
    return axis->GetDataBundle()->GetCurrentUnitForInput(input);
}
} // namespace

ZData::UnitType::Enum ZRenderSet::GetDependentAxisUnitOfMeasureID() const
{
    return UnitOfAxisInput(mDependentAxis.data(), 1);
}

ZData::UnitType::Enum ZRenderSet::GetIndependentAxisUnitOfMeasureID() const
{
    return UnitOfAxisInput(GetIndependentAxis(), 0);
}

// The list holds general tokens, and a specific token would also be compared by data set. To ask
// whether a source is shown at all, pass the general form, as the callers here do.
bool ZRenderSet::IsInPrimaryDataSourceTokens(const ZDataToken& token) const
{
    for (const ZDataToken& primary : mPrimaryDataSourceTokens)
    {
        if (TokensMatch(token, primary))
            return true;
    }
    return false;
}

// Returns true only when the list grew, which the notifying variant uses to stay silent about
// duplicates. Since the general form is stored, two data sets of one measurement make a single
// entry.
bool ZRenderSet::AddPrimaryDataSourceToken(ZDataToken token)
{
    // An axis without a measurement hands over the empty token: it is no measurement to show.
    if (token.GetDataSourceID().IsNull())
        return false;
    const ZDataToken general = token.ToGeneralToken();
    if (mPrimaryDataSourceTokens.contains(general))
        return false;
    mPrimaryDataSourceTokens.append(general);
    return true;
}

void ZRenderSet::AddPrimaryDataSourceTokenAndNotifyPlotArea(ZDataToken token)
{
    // The plot area receives the token as given, including its data set, and not the general form
    // that was stored.
    if (AddPrimaryDataSourceToken(token) && mPlotArea != nullptr)
        mPlotArea->RenderSetPrimaryDataSourceAdded(*this, token);
}

// Removes every matching entry and ends the subscription of its measurement. Renderers are left
// alone; RemoveDependentAxisData deals with those.
bool ZRenderSet::RemovePrimaryDataSourceToken(ZDataToken token)
{
    bool removed = false;
    for (int i = 0; i < mPrimaryDataSourceTokens.size();)
    {
        // The index moves on only past an entry that stays, because takeAt shifts the next entry
        // into the current position.
        if (!TokensMatch(token, mPrimaryDataSourceTokens[i]))
        {
            ++i;
            continue;
        }
        const ZDataToken primary = mPrimaryDataSourceTokens.takeAt(i);
        RemoveMeasurementEvents(MeasurementOf(primary));
        removed = true;
    }
    return removed;
}

void ZRenderSet::RemovePrimaryDataSourceTokenAndNotifyPlotArea(ZDataToken token)
{
    if (RemovePrimaryDataSourceToken(token) && mPlotArea != nullptr)
        mPlotArea->RenderSetPrimaryDataSourceRemoved(*this, token);
    // Runs even if nothing was removed, so the axis always ends up showing the token that is
    // primary now.
    UpdateDataSelectorNameAndConvention();
}

void ZRenderSet::UpdateDataSelectorNameAndConvention()
{
    ZLinearAxis* axis = mDependentAxis.data();
    if (axis == nullptr)
        return;
    ZDataToken token = GetPrimaryDataSourceToken();
    // The axis's present unit is written into the token before the measurement changes, so the
    // unit in use goes along with the change. An axis with no unit yet leaves the token's own
    // setting alone.
    if (axis->GetAxisUnitOfMeasure() != ZData::UnitType::None)
        token.SetCompatibleUnitOfMeasure(axis->GetAxisUnitOfMeasure());
    axis->ChangeAxisMeasurement(token);
    if (ZDataSelectorGraphicsItem* selector = axis->GetMeasurementSelector())
        selector->SetNamingConvention(
            axis->GetShowCustomName() ? ZData::NamingConventionID::CustomName
                                      : ZData::NamingConventionID::Enum(GetPreferredAxisNamingConvention()));
}

void ZRenderSet::AddPrimaryDataSourceToken(ZDataToken token, bool addData, bool flag)
{
    AddPrimaryDataSourceToken(token, addData, false, {}, flag, true);
}

// Handles three cases. A general token that is already primary only refreshes the ranges. A
// specific data set of a primary source is shown, by its existing renderer if there is one. A new
// source goes the whole way: token, axis, renderers, events. The unnamed flag has no effect.
void ZRenderSet::AddPrimaryDataSourceToken(ZDataToken token, bool addData, bool useGivenList,
                                           QVector<ZAvailableDataSetListItem> items, bool, bool pushUndo)
{
    if (token.IsGeneralToken() && IsInPrimaryDataSourceTokens(token))
    {
        RequestNewDataRanges();
        return;
    }
    ZDataToken general = token.ToGeneralToken();
    if (IsInPrimaryDataSourceTokens(general))
    {
        // Hiding has to come before showing: the other way round, the renderer just made visible
        // would be hidden along with the rest of its measurement.
        if (mPlotArea != nullptr && mPlotArea->GetBehaviorControl().GetBehaviorWhenNewDataSetAdded() ==
                                        IPlotAreaBehaviorControl::ShowLatestDataSetOnly)
            ChangeVisibilityForAssociatedRenderers(general, false, pushUndo);
        if (ZTwoDimensionDataRender* renderer = GetAssociatedRenderer(token))
        {
            // Showing goes through a property command, so that with pushUndo set it can be undone
            // like a change made by the user.
            QList<QUndoCommand*> show{new ZRedoUndoBasicPropertyChange(
                *renderer, ZDataRenderBasicProperties::AvailableProperties::ShowRenderer, true)};
            PushOrRun(show, pushUndo);
        }
        else
            CreateAndInsertRendererForNewDataSet(token, true);
        RequestNewDataRanges();
        return;
    }
    AddPrimaryDataSourceTokenAndNotifyPlotArea(token);
    UpdateDataSelectorNameAndConvention();
    if (addData)
    {
        if (useGivenList)
            AddDependentAxisData(token, true, items);
        else
            AddAllOrMostRecentDataSets(token);
    }
    // A single entry means this render set has just received its first measurement, which the plot
    // area treats as a change of the dependent axis and not merely as one more source.
    if (mPrimaryDataSourceTokens.size() == 1 && mPlotArea != nullptr)
        mPlotArea->RenderSetHasChangeDependentAxisMeasurement(*this, token);
    AddMeasurementEvents(MeasurementOf(token));
    RequestNewDataRanges();
}

// Without a given list, the plot area's behavior for new data sets decides between the latest set
// and all of them.
void ZRenderSet::AddAllOrMostRecentDataSets(ZDataToken token)
{
    AddDependentAxisData(token, false, {});
}

void ZRenderSet::AddDependentAxisData(ZDataToken token, bool useGivenList,
                                      QVector<ZAvailableDataSetListItem> items)
{
    AddRenderersForData(token, useGivenList, items);
    RequestNewDataRanges();
}

// Creates the renderers a token calls for. A single-value source gets one renderer, and a token
// naming a data set gets one for just that set. A general token is expanded into the measurement's
// listed sets, from which the given list or the plot area's behavior chooses. Any source that is
// neither a single-value source nor a measurement gets none.
void ZRenderSet::AddRenderersForData(ZDataToken& token, bool useGivenList,
                                     const QVector<ZAvailableDataSetListItem>& items)
{
    ZData::IDataSource* source = SourceOf(token);
    if (dynamic_cast<ZData::ISingleValueDataSource*>(source) != nullptr)
    {
        CreateAndInsertRendererForNewDataSet(token, true);
        return;
    }
    if (dynamic_cast<ZData::IDataMeasurement*>(source) == nullptr)
        return;
    if (token.GetDataSetID() != ZData::NullSetID)
    {
        CreateAndInsertRendererForNewDataSet(token, true);
        return;
    }
    QList<ZData::IDataInfo*> sets;
    GetFilteredDataSetListForSpecifiedDataToken(token, nullptr, sets);
    if (sets.isEmpty())
        return;
    if (useGivenList)
    {
        bool matched = false;
        for (const ZAvailableDataSetListItem& item : items)
        {
            for (ZData::IDataInfo* set : sets)
            {
                // Either the ID or the name is enough, so an item whose ID is unknown here still
                // finds a set of the same name. One item can match several sets if they share that
                // name.
                if (set->GetDataSetID() != item.GetDataSetID() && set->GetName() != item.GetDataSetName())
                    continue;
                CreateAndInsertRendererForNewDataSet(set->GetDataToken(), true);
                matched = true;
            }
        }
        // If no item fits, the choice falls back to the plot area's behavior. The call passes
        // false for the list, so it recurses once at most.
        if (!matched)
            AddRenderersForData(token, false, {});
        return;
    }
    // Without a plot area only the latest set is shown. A behavior other than the two tested below
    // creates no renderer at all.
    const auto behaviour = mPlotArea != nullptr
                               ? mPlotArea->GetBehaviorControl().GetBehaviorWhenNewDataSetAdded()
                               : IPlotAreaBehaviorControl::ShowLatestDataSetOnly;
    // The last entry is taken as the latest set, which relies on the order in which the
    // measurement lists its sets; the filter keeps that order.
    if (behaviour == IPlotAreaBehaviorControl::ShowLatestDataSetOnly)
        CreateAndInsertRendererForNewDataSet(sets.last()->GetDataToken(), true);
    else if (behaviour == IPlotAreaBehaviorControl::ShowAllDataSets)
    {
        for (ZData::IDataInfo* set : sets)
            CreateAndInsertRendererForNewDataSet(set->GetDataToken(), true);
    }
}

// The output list is cleared first, so it comes back empty if the measurement cannot be found. The
// pointers put into it are not owned by the caller, and the bundle argument is ignored.
void ZRenderSet::GetFilteredDataSetListForSpecifiedDataToken(ZDataToken& token, ZData::IDataBundle2D*,
                                                             QList<ZData::IDataInfo*>& sets) const
{
    sets.clear();
    ZData::IDataMeasurement* measurement = MeasurementOf(token);
    if (measurement == nullptr)
        return;
    QList<ZData::IDataInfo*> all;
    measurement->GetDataSetList(all, ZData::DataSetFilter::AllSets);
    for (ZData::IDataInfo* set : all)
    {
        if (IsListedGroup(set->GetDataGroup(), *measurement))
            sets.append(set);
    }
}

// Deletes the renderers whose dependent input matches the token. A general token takes all
// renderers of the source, a specific one only those of that data set. Renderers without a bundle
// stay.
void ZRenderSet::RemoveDependentAxisData(ZDataToken token)
{
    for (int i = 0; i < mCurrentRenderers.size();)
    {
        ZTwoDimensionDataRender* renderer = mCurrentRenderers[i];
        ZData::IDataBundle2D* bundle = renderer->GetDataBundle();
        if (bundle == nullptr || !TokensMatch(token, bundle->GetDataTokenForInput(1)))
        {
            ++i;
            continue;
        }
        // The order matters: the renderer leaves the list first, so code called by the plot area
        // no longer finds it there. The plot area is told while the object still exists, and the
        // owners are detached before the delete so that the dying renderer has nobody to call
        // back.
        mCurrentRenderers.removeAt(i);
        if (mPlotArea != nullptr)
            mPlotArea->RenderSetRendererDataSetDeleted(*this, renderer, true);
        renderer->SetOwner(nullptr);
        renderer->SetCurveFitDisplayOwner(nullptr);
        delete renderer;
    }
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetMeasurementDataDeleted(*this, token, true);
}

// The axis, the renderers and the plot area are all given the same unit, so that drawn values and
// axis labels agree. A renderer added to the list later is not covered by this call.
void ZRenderSet::SetDependentAxisUnitOfMeasure(ZData::UnitType::Enum unit)
{
    if (!mDependentAxis.isNull())
        mDependentAxis->ChangeAxisUnitOfMeasure(unit);
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
        renderer->SetUnitOfMeasure(unit);
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetHasChangedDependentAxisUnitOfMeasure(*this, unit);
}

// Each renderer is reported to the plot area with the token of the source it displays, so one call
// can cause several notifications. New ranges are requested at the end, once renderers and axis
// both use the adapter, because it can change the values being plotted.
void ZRenderSet::SetDependentAxisAdapterToken(const ZAdapterToken& adapter)
{
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        renderer->SetAdapterToken(adapter);
        if (mPlotArea != nullptr)
            mPlotArea->RenderSetHasChangedAxisAdapter(*this, renderer->GetDataTokenForDisplayedDataSource(),
                                                      true, adapter);
    }
    if (!mDependentAxis.isNull())
        mDependentAxis->ChangeAxisAdapter(adapter);
    RequestNewDataRanges();
}

ZData::IDataMeasurement* ZRenderSet::GetIndependentMeasurement() const
{
    // The plot area's choice takes precedence; the render set's own token counts only while there
    // is no plot area.
    const ZDataToken token =
        mPlotArea != nullptr ? mPlotArea->GetIndependentAxisMeasurement() : mIndependentMeasurementToken;
    if (token.GetDataSourceID().IsNull())
        return nullptr;
    return MeasurementOf(token);
}

void ZRenderSet::AddMeasurementEvents(ZData::IDataMeasurement* measurement)
{
    // Subscribed twice, every new data set would get two renderers.
    if (measurement == nullptr || mSubscribedMeasurements.contains(measurement))
        return;
    // The list mirrors the five subscriptions below and is what RemoveMeasurementEvents goes by. A
    // handler added here needs its counterpart there, or it would stay attached to a render set
    // that may be gone.
    mSubscribedMeasurements.append(measurement);
    measurement->DataSetAdded.AddDelegate(MakeDelegate(this, &ZRenderSet::OnMeasurementDataSetAdded));
    measurement->DataSetRemoved.AddDelegate(MakeDelegate(this, &ZRenderSet::OnMeasurementDataDeleted));
    measurement->DataSetRecovered.AddDelegate(MakeDelegate(this, &ZRenderSet::OnMeasurementDataUndeleted));
    measurement->SourceDeleted.AddDelegate(MakeDelegate(this, &ZRenderSet::OnDataSourceDeleted));
    measurement->SourceUndeleted.AddDelegate(MakeDelegate(this, &ZRenderSet::OnDataSourceUndeleted));
}

// Can be called repeatedly, since measurements that are already subscribed are skipped.
void ZRenderSet::AddMeasurementEventsForPrimaryDataSourceTokens()
{
    for (const ZDataToken& token : mPrimaryDataSourceTokens)
    {
        if (!token.GetDataSourceID().IsNull())
            AddMeasurementEvents(MeasurementOf(token));
    }
}

void ZRenderSet::RemoveIndependentMeasurementEvents(ZData::IDataMeasurement* measurement)
{
    if (measurement == nullptr)
        return;
    measurement->DataSetAdded.RemoveDelegate(
        MakeDelegate(this, &ZRenderSet::OnIndependentMeasurementDataSetAdded));
    measurement->DataSetRemoved.RemoveDelegate(
        MakeDelegate(this, &ZRenderSet::OnIndependentMeasurementDataDeleted));
    measurement->DataSetRecovered.RemoveDelegate(
        MakeDelegate(this, &ZRenderSet::OnIndependentMeasurementDataUndeleted));
}

void ZRenderSet::RemoveMeasurementEvents(ZData::IDataMeasurement* measurement)
{
    // removeOne succeeds only for a measurement that was subscribed, so a second call for the same
    // one does not touch its delegates again.
    if (measurement != nullptr && mSubscribedMeasurements.removeOne(measurement))
    {
        measurement->DataSetAdded.RemoveDelegate(MakeDelegate(this, &ZRenderSet::OnMeasurementDataSetAdded));
        measurement->DataSetRemoved.RemoveDelegate(MakeDelegate(this, &ZRenderSet::OnMeasurementDataDeleted));
        measurement->DataSetRecovered.RemoveDelegate(
            MakeDelegate(this, &ZRenderSet::OnMeasurementDataUndeleted));
        measurement->SourceDeleted.RemoveDelegate(MakeDelegate(this, &ZRenderSet::OnDataSourceDeleted));
        measurement->SourceUndeleted.RemoveDelegate(MakeDelegate(this, &ZRenderSet::OnDataSourceUndeleted));
    }
    RemoveIndependentMeasurementEvents(GetIndependentMeasurement());
}

// Decides what a new data set of a shown measurement leads to: nothing, a mere notification of the
// plot area, or a renderer of its own. Older renderers may be hidden on the way, depending on the
// plot area's behavior.
void ZRenderSet::OnMeasurementDataSetAdded(ZData::IDataMeasurement& measurement,
                                           ZData::ZDataSetAddedEventArgs& args)
{
    if (!mRendererTracking || mPlotArea == nullptr)
        return;
    const ZDataToken token = SetToken(measurement, args.GetDataSetID());
    // The plot area can decline the data set; it is then still informed of it, but no renderer is
    // created.
    if (!mPlotArea->RenderSetShouldAddNewDataSet(*this, token))
    {
        mPlotArea->RenderSetMeasurementDataSetAdded(*this, args);
        return;
    }
    const Group::Enum group = args.GetDataGroup();
    const bool shown = group == Group::Run || group == Group::UserEntered || group == Group::ModelOrFinite ||
                       group == Group::Measurement;
    // Must come before the next test: a calibration run is not among the shown groups either and
    // would otherwise be reported to the plot area, whereas here it is dropped silently.
    if (group == Group::CalibrationRun)
        return;
    if (!shown && group != Group::Prediction)
    {
        mPlotArea->RenderSetMeasurementDataSetAdded(*this, args);
        return;
    }
    if (mPlotArea->GetBehaviorControl().GetBehaviorWhenNewDataSetAdded() ==
        IPlotAreaBehaviorControl::ShowLatestDataSetOnly)
    {
        // The pair of calls with true and false brackets the hiding, so the plot area can tell
        // these visibility changes from others. All of it happens before the new renderer is
        // created, which therefore stays visible. A prediction hides the unlocked renderers, any
        // other group only those of its own measurement.
        mPlotArea->RenderSetChangingVisibilityForNewDataSet(*this, true);
        if (group == Group::Prediction)
            ChangeVisibilityForUnlockedRenderers(false);
        else
            ChangeVisibilityForAssociatedRenderers(measurement, false);
        mPlotArea->RenderSetChangingVisibilityForNewDataSet(*this, false);
        mPlotArea->PlotAreaHasDataSetAdded(token);
    }
    AddMeasurementNotifiedDataSet(args);
}

void ZRenderSet::AddMeasurementNotifiedDataSet(ZData::ZDataSetAddedEventArgs& args)
{
    // An event that carries no data info creates no renderer.
    if (ZData::IDataInfo* set = args.GetDataInfo())
        CreateAndInsertRendererForNewDataSet(set->GetDataToken(), true);
}

// Renderers are not touched here; the plot area gets the token of the deleted set and whether it
// is kept, and decides what to do.
void ZRenderSet::OnMeasurementDataDeleted(ZData::IDataMeasurement& measurement,
                                          ZData::ZDataSetDeletedEventArgs& args)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetMeasurementDataDeleted(*this, SetToken(measurement, args.GetDataSetID()),
                                                   args.IsKept());
}

void ZRenderSet::OnMeasurementDataUndeleted(ZData::IDataMeasurement& measurement,
                                            ZData::ZDataSetUndeletedEventArgs& args)
{
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetMeasurementDataUndeleted(*this, SetToken(measurement, args.GetDataSetID()));
}

// A recoverable deletion takes away only the primary token and leaves the renderers in place for a
// possible return. A final one also deletes the renderers and tells the plot area that the primary
// source was removed. The plot area hears of the deleted source itself in both cases.
void ZRenderSet::OnDataSourceDeleted(ZData::IDataSource& source, ZData::ZDataSourceDeletedEventArgs& args)
{
    const ZDataToken token = source.GetDataToken();
    if (args.IsRecoverable())
        RemovePrimaryDataSourceToken(token);
    else
    {
        // Unsubscribing uses the object at hand, so it does not depend on the repository still
        // finding a source that is being deleted. A source that is no measurement casts to null,
        // which is accepted.
        RemoveMeasurementEvents(dynamic_cast<ZData::IDataMeasurement*>(&source));
        RemovePrimaryDataSourceTokenAndNotifyPlotArea(token);
        RemoveDependentAxisData(token);
    }
    UpdateDataSelectorNameAndConvention();
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetDataSourceDeleted(*this, &source, token);
}

// Restores the token and the axis only. No renderers are created, in keeping with a recoverable
// deletion, which did not delete them.
void ZRenderSet::OnDataSourceUndeleted(ZData::IDataSource& source, ZData::ZDataSourceUndeletedEventArgs&)
{
    const ZDataToken token = source.GetDataToken();
    AddPrimaryDataSourceToken(token);
    UpdateDataSelectorNameAndConvention();
    if (mPlotArea != nullptr)
        mPlotArea->RenderSetDataSourceUndeleted(*this, &source, token);
}

// After a deletion, starts waiting for a replacement data set, but only if the first renderer
// really reads its independent input from this measurement.
void ZRenderSet::OnIndependentMeasurementDataDeleted(ZData::IDataMeasurement& measurement,
                                                     ZData::ZDataSetDeletedEventArgs&)
{
    ZDataToken read = ZDataToken::EMPTY_TOKEN;
    if (!mCurrentRenderers.isEmpty() && mCurrentRenderers.first()->GetDataBundle() != nullptr)
    {
        // The detour through the measurement yields its own token instead of the input's, which
        // may name a particular data set, so the comparison below is between measurements.
        if (ZData::IDataMeasurement* input =
                MeasurementOf(mCurrentRenderers.first()->GetDataBundle()->GetDataTokenForInput(0)))
            read = input->GetDataToken();
    }
    // The renderers follow the independent measurement's next data set.
    if (measurement.GetDataToken() == read)
        measurement.DataSetAdded.AddDelegate(
            MakeDelegate(this, &ZRenderSet::OnIndependentMeasurementDataSetAdded));
}

// Gives the new data set to renderers whose independent input has lost its own, and then ends the
// wait begun by OnIndependentMeasurementDataDeleted.
void ZRenderSet::OnIndependentMeasurementDataSetAdded(ZData::IDataMeasurement& measurement,
                                                      ZData::ZDataSetAddedEventArgs& args)
{
    if (!mRendererTracking || mPlotArea == nullptr || mCurrentRenderers.isEmpty())
        return;
    const ZDataToken added = SetToken(measurement, args.GetDataSetID());
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        ZData::IDataBundle2D* bundle = renderer->GetDataBundle();
        if (bundle == nullptr)
            continue;
        const ZDataToken input = bundle->GetDataTokenForInput(0);
        if (input.GetDataSourceID() != added.GetDataSourceID())
            continue;
        // Only an input without a data set is connected. If set 5 arrives, an input at NullSetID
        // takes it, while one that still reads set 3 stays on set 3.
        if (input.GetDataSetID() == ZData::NullSetID)
            bundle->ConnectInputToData(0, added);
        measurement.DataSetAdded.RemoveDelegate(
            MakeDelegate(this, &ZRenderSet::OnIndependentMeasurementDataSetAdded));
    }
}

// With the deleted data back there is no replacement to wait for, so the next data set to arrive
// must not be connected in its place.
void ZRenderSet::OnIndependentMeasurementDataUndeleted(ZData::IDataMeasurement& measurement,
                                                       ZData::ZDataSetUndeletedEventArgs&)
{
    measurement.DataSetAdded.RemoveDelegate(
        MakeDelegate(this, &ZRenderSet::OnIndependentMeasurementDataSetAdded));
}
