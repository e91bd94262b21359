// The renderer's subscriptions to its bundle, the bundle's data sets and sources, and their handlers.
#include "ZTwoDimensionDataRender.h"

#include "IDataBundle2D.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "ITwoDimensionDataRendererOwner.h"
#include "ZCurveFitDisplayItem.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZDataIdentifiers.h"
#include "ZDataSetNameChangedEventArgs.h"
#include "ZDataStatsEventArgs.h"
#include "ZDataSymbolChangedEventArgs.h"
#include "ZErrorOptionsChangedEventArgs.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSetDeletedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputDataSourceDeletedEventArgs.h"
#include "ZInputDataSourceTypeChangingEventArgs.h"
#include "ZInputNumberFormatterChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZLinearAxis.h"
#include "ZNameChangedEventArgs.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionUpdatedEventArgs.h"

namespace
{
// Connects the trace to the events of its bundle, of the two inputs' data sets and of their
// sources, and handles many of those events. One visitor walks the list of subscriptions, and
// Subscribe or Unsubscribe decides whether they are added or removed, so both ways cover the same
// list. The handlers keep source names, data set ID, colours, statistics and the single value
// display in step with the bundle. Input 0 is the independent one, input 1 the dependent one.
// Subscriptions must be removed while mDataBundle is still set, since the visitor does nothing
// without it.
struct Subscribe
{
    // A template because events with different argument types need different delegate types.
    template <typename Event, typename Delegate> void operator()(Event& event, const Delegate& delegate) const
    {
        event.AddDelegate(delegate);
    }
};

struct Unsubscribe
{
    // The delegate passed in is newly made by the visitor, so removal relies on two delegates for
    // the same object and method comparing equal.
    template <typename Event, typename Delegate> void operator()(Event& event, const Delegate& delegate) const
    {
        event.RemoveDelegate(delegate);
    }
};

// The token of a source's data, narrowed to the data set of the change when its measurement has it.
ZDataToken TokenOfChange(ZData::IDataSource* source, const ExperimentUID& setID)
{
    // Without a source the token is empty. Otherwise the source's own token is the fallback: it
    // stays when setID is NullSetID, when there is no repository, or when the measurement or its
    // set is not found.
    if (source == nullptr)
        return ZDataToken::EMPTY_TOKEN;
    ZDataToken token = source->GetDataToken();
    ZData::IRepository* repository = ZData::Repository();
    if (setID != ZData::NullSetID && repository != nullptr)
    {
        if (ZData::IDataMeasurement* measurement = repository->GetDataMeasurement(token.GetDataSourceID()))
        {
            if (ZData::IDataInfo* set = measurement->GetDataInfo(setID))
                token = set->GetDataToken();
        }
    }
    return token;
}
} // namespace

// The dependent flag picks the handlers, so a set must be unsubscribed with the same value it was
// subscribed with. With the other value the wrong handlers would be looked for and the right ones
// would stay on the set. A null set is passed over.
template <typename Apply>
void ZTwoDimensionDataRender::VisitDataSetSubscriptions(ZData::IDataInfo* set, bool dependent,
                                                        const Apply& apply)
{
    if (set == nullptr)
        return;
    using R = ZTwoDimensionDataRender;
    apply(set->DataSymbolChanged, MakeDelegate(this, dependent ? &R::OnDependentDataSetSymbolChanged
                                                               : &R::OnIndependentDataSetSymbolChanged));
    apply(set->DataSetNameChanged, MakeDelegate(this, dependent ? &R::OnDependentDataSetNameChanged
                                                                : &R::OnIndependentDataSetNameChanged));
}

// A line added to this list covers subscribing and unsubscribing at once. The data sets are those
// the bundle holds at the time of the call, so a set that has been replaced is not reached from
// here; OnDataSetChanged releases that one.
template <typename Apply> void ZTwoDimensionDataRender::VisitBundleSubscriptions(const Apply& apply)
{
    if (mDataBundle == nullptr)
        return;
    using R = ZTwoDimensionDataRender;
    VisitDataSetSubscriptions(mDataBundle->GetInputDataInfo(0), false, apply);
    VisitDataSetSubscriptions(mDataBundle->GetInputDataInfo(1), true, apply);
    ZData::IDataBundle& b = *mDataBundle;
    apply(b.BundleDeleted, MakeDelegate(this, &R::OnBundleDeleted));
    apply(b.InputDataSourceDeleted, MakeDelegate(this, &R::OnInputDataSourceDeleted));
    apply(b.InputDataSourceRecovered, MakeDelegate(this, &R::OnInputDataSourceRecovered));
    apply(b.InputDataSourceChanged, MakeDelegate(this, &R::OnDataSourceChanged));
    apply(b.InputDataSetChanged, MakeDelegate(this, &R::OnDataSetChanged));
    apply(b.DefaultUnitChanged, MakeDelegate(this, &R::OnInputUnitChanged));
    apply(b.BundleDataChanged, MakeDelegate(this, &R::OnBundleDataChanged));
    apply(b.StatisticsChanged, MakeDelegate(this, &R::OnStatsDataChanged));
    apply(b.InputConnectedToDataSource, MakeDelegate(this, &R::OnInputConnectedToDataSource));
    apply(b.InputDisconnectedFromDataSource, MakeDelegate(this, &R::OnInputDisconnectedFromDataSource));
    apply(b.InputConnectedToDataSet, MakeDelegate(this, &R::OnInputConnectedToDataSet));
    apply(b.InputDisconnectedFromDataSet, MakeDelegate(this, &R::OnInputDisconnectedFromDataSet));
    apply(b.InputTrackedNewDataSet, MakeDelegate(this, &R::OnInputAutoTrackedNewDataSet));
    apply(b.InputDataSetDeleted, MakeDelegate(this, &R::OnInputDataSetDeleted));
    apply(b.InputDataSetRecovered, MakeDelegate(this, &R::OnInputDataSetRecovered));
    apply(b.InputDataSourceChanging, MakeDelegate(this, &R::OnInputDataSourceTypeChanging));
    apply(b.SelectionAdded, MakeDelegate(this, &R::OnInputSelectionAdded));
    apply(b.SelectionUpdated, MakeDelegate(this, &R::OnInputSelectionUpdated));
    apply(b.SelectionActivated, MakeDelegate(this, &R::OnInputSelectionActivated));
    apply(b.SelectionDeactivated, MakeDelegate(this, &R::OnInputSelectionDeactivated));
    apply(b.SelectionDeleted, MakeDelegate(this, &R::OnInputSelectionDeleted));
    apply(b.InputNumberFormatterChanged, MakeDelegate(this, &R::OnNumberFormatterChanged));
    apply(b.ErrorOptionsChanged, MakeDelegate(this, &R::OnErrorChanged));
    // Name changes come from the sources and not from the bundle. An input without a source is
    // left out.
    if (ZData::IDataSource* source = b.GetDataSourceAccess(0))
        apply(source->NameChanged, MakeDelegate(this, &R::OnIndependentDataSourceNameChanged));
    if (ZData::IDataSource* source = b.GetDataSourceAccess(1))
        apply(source->NameChanged, MakeDelegate(this, &R::OnDependentDataSourceNameChanged));
}

void ZTwoDimensionDataRender::AddDataBundleEvents()
{
    VisitBundleSubscriptions(Subscribe());
}

void ZTwoDimensionDataRender::RemoveDataBundleEvents()
{
    // With mDataBundle null this does nothing, so it has to run before the pointer is cleared or
    // set to another bundle.
    VisitBundleSubscriptions(Unsubscribe());
}

void ZTwoDimensionDataRender::OnBundleDeleted(ZData::IDataBundle&, ZData::ZDataBundleDeletedEventArgs&)
{
    // From here on the null checks in the other methods apply, and the deleted bundle is not
    // touched again through this pointer, not even to unsubscribe.
    mDataBundle = nullptr;
}

void ZTwoDimensionDataRender::OnInputDataSourceDeleted(ZData::IDataBundle&,
                                                       ZData::ZInputDataSourceDeletedEventArgs& args)
{
    // Only the loss of the dependent source hides the trace here, and not while mHeldElsewhere is
    // set.
    if (args.GetInputIndex() != 1 || mHeldElsewhere)
        return;
    // Stored before hiding, since GetShowRenderer would answer for the hidden trace afterwards.
    // OnInputDataSetDeleted uses the same two fields.
    mShowRendererBeforeSourceDeleted = GetShowRenderer();
    mActiveBeforeSourceDeleted = GetActive();
    SetShowRenderer(false);
}

void ZTwoDimensionDataRender::OnInputDataSourceRecovered(ZData::IDataBundle&,
                                                         ZData::ZInputDataSourceChangedEventArgs& args)
{
    // Tests the same input and flag as the deletion does. A trace that was hidden before the loss
    // stays hidden and is not made active either.
    if (args.GetInputIndex() != 1 || mHeldElsewhere || !mShowRendererBeforeSourceDeleted)
        return;
    SetShowRenderer(true);
    if (mActiveBeforeSourceDeleted)
        SetActive(true);
}

void ZTwoDimensionDataRender::OnDataSourceChanged(ZData::IDataBundle& bundle,
                                                  ZData::ZInputDataSourceChangedEventArgs& args)
{
    // Events from a bundle other than the current one are ignored. The cast brings both pointers
    // to the same base type, so their addresses can be compared.
    if (mDataBundle == nullptr || &bundle != static_cast<ZData::IDataBundle*>(mDataBundle))
        return;
    if (args.GetInputIndex() == 1)
    {
        ZData::IDataInfo* set = mDataBundle->GetInputDataInfo(1);
        // Without a data set nothing is taken over, and mDependentSourceName keeps its old text
        // too.
        if (set == nullptr)
            return;
        // The trace takes its colour and symbol from the dependent data set. A set without a
        // symbol leaves the current one in place.
        SetBaseColor(RgbOf(set->GetDataSetColor()));
        if (ZDataSymbol* symbol = set->GetDataSetSymbol())
            SetDataSymbol(*symbol);
        if (ZData::IDataSource* source = mDataBundle->GetDataSourceAccess(1))
            mDependentSourceName = source->GetGenericName();
    }
    else if (args.GetInputIndex() == 0)
    {
        // A new independent source does not change the trace's colour or symbol here; the
        // statistics are refreshed instead.
        UpdateAllStatisticsRenderersColor();
        OnShowSelectedStatisticsChanged();
        if (ZData::IDataSource* source = mDataBundle->GetDataSourceAccess(0))
            mIndependentSourceName = source->GetGenericName();
    }
}

void ZTwoDimensionDataRender::OnDataSetChanged(ZData::IDataBundle&,
                                               ZData::ZInputDataSetChangedEventArgs& args)
{
    const unsigned int input = args.GetInputIndex();
    // Other inputs have no data set subscriptions here and only lead to the redraw.
    if (input == 0 || input == 1)
    {
        // The old set first: a change to the same set keeps its subscriptions.
        VisitDataSetSubscriptions(args.GetPreviousDataSet(), input == 1, Unsubscribe());
        // With no new set the old one is just released, and mDependentDataSetID keeps its last
        // value.
        if (ZData::IDataInfo* set = args.GetDataSet())
        {
            if (input == 1)
                mDependentDataSetID = set->GetDataToken().GetDataSetID();
            VisitDataSetSubscriptions(set, input == 1, Subscribe());
        }
    }
    StartRedrawTimer();
}

void ZTwoDimensionDataRender::OnInputUnitChanged(ZData::IDataBundle&, ZData::ZInputUnitChangedEventArgs& args)
{
    // The curve fits take a unit for each input, so the change has to be passed on to them as
    // well.
    for (ZCurveFitDisplayItem* item : mCurveFitDisplayItems)
        item->SetUnitForInput(args.GetInputIndex(), ZData::UnitType::Enum(args.GetUnit()));
}

void ZTwoDimensionDataRender::OnStatsDataChanged(ZData::IDataBundle& bundle, ZData::ZDataStatsEventArgs& args)
{
    if (GetShowSelectedStatistics())
    {
        const unsigned int input = unsigned(args.info.inputIndex);
        const QList<ZPhysicalQuantity>& statistics = args.info.statistics;
        bool activeSelection = false;
        // The input may have several selections, and one active one is enough.
        for (const ZSelection& selection : bundle.GetSelectionList(input))
            activeSelection = activeSelection || selection.active;
        // BringStatisticsIntoView reads entry 0 as the minimum and entry 1 as the maximum without
        // a check of its own, so both must exist and be valid.
        const bool valid = statistics.size() > 1 && statistics[0].IsValid() && statistics[1].IsValid();
        if (activeSelection && mBringDependentStatisticsIntoView && input == 1)
        {
            // Cleared before the validity test, so the flag is used up by the first statistics of
            // input 1 that come with an active selection. Later updates do not move the axis until
            // the flag is set again.
            mBringDependentStatisticsIntoView = false;
            if (valid && mDependentAxis != nullptr)
                BringStatisticsIntoView(mDependentAxis, statistics, false);
        }
        else if (mBringIndependentStatisticsIntoView && input == 0 && valid && mIndependentAxis != nullptr &&
                 GetShowNonTimeIndependentStatistic())
        {
            // The independent statistics need no active selection, but
            // GetShowNonTimeIndependentStatistic has to be on.
            BringStatisticsIntoView(mIndependentAxis, statistics, true);
        }
        RefreshStatisticsValues();
    }
    // Called whether or not the selected statistics are shown.
    OnStatisticsDataChanged(args);
}

void ZTwoDimensionDataRender::BringStatisticsIntoView(ZLinearAxis* axis,
                                                      const QList<ZPhysicalQuantity>& statistics,
                                                      bool horizontal)
{
    const double minimum = statistics[0].GetRealOrNaN();
    const double maximum = statistics[1].GetRealOrNaN();
    // A shown value is passed as a range of no width, so the axis is asked for that value alone
    // and not for the stretch between minimum and maximum.
    if (GetShowMinimumStatistic())
        axis->BringUnitMinimumAndMaximumValuesIntoView(minimum, minimum);
    if (GetShowMaximumStatistic())
        axis->BringUnitMinimumAndMaximumValuesIntoView(maximum, maximum);
    // The coordinate of the other axis is a plain 0, and its widened result is not read. The
    // margins are worked out after the first moves, so they use the scale the axis has then. With
    // a minimum of 2, a maximum of 8 and margins worth 0.5, the second moves ask for 1.5 and 8.5.
    ZPointEx<double> low = horizontal ? ZPointEx<double>(minimum, 0.0) : ZPointEx<double>(0.0, minimum);
    ZPointEx<double> high = horizontal ? ZPointEx<double>(maximum, 0.0) : ZPointEx<double>(0.0, maximum);
    AdjustUnitMinimumsAndMaximumsForDataAdornments(low, high);
    const double widenedMinimum = horizontal ? low.x : low.y;
    const double widenedMaximum = horizontal ? high.x : high.y;
    if (GetShowMinimumStatistic())
        axis->BringUnitMinimumAndMaximumValuesIntoView(widenedMinimum, widenedMinimum);
    if (GetShowMaximumStatistic())
        axis->BringUnitMinimumAndMaximumValuesIntoView(widenedMaximum, widenedMaximum);
}

void ZTwoDimensionDataRender::OnInputConnectedToDataSource(ZData::IDataBundle&,
                                                           ZData::ZInputDataSourceChangedEventArgs& args)
{
    ZData::IDataSource* source = args.GetDataSource();
    if (args.GetInputIndex() == 0)
    {
        if (source != nullptr)
            mIndependentSourceName = source->GetGenericName();
        // The handler is taken off the previous source before it goes onto the new one, so
        // connecting the same source again leaves a single subscription.
        const auto handler = MakeDelegate(this, &ZTwoDimensionDataRender::OnIndependentDataSourceNameChanged);
        if (ZData::IDataSource* previous = args.GetPreviousDataSource())
            previous->NameChanged.RemoveDelegate(handler);
        if (source != nullptr)
            source->NameChanged.AddDelegate(handler);
        OnIndependentInputConnected();
    }
    else if (args.GetInputIndex() == 1)
    {
        if (source != nullptr)
            mDependentSourceName = source->GetGenericName();
        // If the input has no data set, the ID from before is kept.
        if (mDataBundle != nullptr)
        {
            if (ZData::IDataInfo* set = mDataBundle->GetInputDataInfo(1))
                mDependentDataSetID = set->GetDataToken().GetDataSetID();
        }
        OnDependentInputConnected();
    }
}

void ZTwoDimensionDataRender::OnInputDataSourceTypeChanging(
    ZData::IDataBundle&, ZData::ZInputDataSourceTypeChangingEventArgs& args)
{
    ZData::IDataSource* oldSource = args.GetDataSource();
    ZData::IDataSource* newSource = args.GetNewDataSource();
    // -1 stands for a missing source. It matches neither 0 nor 1, so that side's part of the
    // change is skipped below.
    const int oldCategory = oldSource != nullptr ? oldSource->GetDataSourceCategory() : -1;
    const int newCategory = newSource != nullptr ? newSource->GetDataSourceCategory() : -1;
    auto oldType = oldSource != nullptr ? oldSource->GetDataSourceType() : ZData::DataSourceType::Undefined;
    auto newType = newSource != nullptr ? newSource->GetDataSourceType() : ZData::DataSourceType::Undefined;
    // Both tokens are worked out before the display is changed; the owner gets them at the end.
    ZDataToken oldToken = TokenOfChange(oldSource, args.GetPreviousDataSetID());
    ZDataToken newToken = TokenOfChange(newSource, args.GetNewDataSetID());

    // Category 0 is drawn by mSingleValueDataRenderer, category 1 by the trace itself. In a change
    // from 0 to 0 the old single value renderer is deleted here and one for the new source is
    // created below.
    if (oldCategory == 0)
    {
        delete mSingleValueDataRenderer;
        mSingleValueDataRenderer = nullptr;
    }
    else if (oldCategory == 1)
    {
        setVisible(false);
    }
    if (newCategory == 1)
    {
        // The owner gets the new token together with the shown flag, which may be false.
        if (mOwner != nullptr)
            mOwner->TwoDimensionDataRenderVisibilityChanged(*this, newToken, GetShowRenderer());
    }
    else if (newCategory == 0)
    {
        if (mSingleValueDataRenderer == nullptr)
            CreateSingleValueDataRenderer(newSource);
        // The single value renderer is created even when the trace is switched off, but it is then
        // not made visible here.
        if (mSingleValueDataRenderer != nullptr && GetShowRenderer())
            mSingleValueDataRenderer->setVisible(true);
    }
    // The value stays the same. Passing it through the setter again gives the setter a chance to
    // act on the display that has just been swapped in.
    SetShowRenderer(GetShowRenderer());
    // The owner is told last, so it finds the new display in place when it reacts.
    if (mOwner != nullptr)
        mOwner->TwoDimensionDataRenderTypeChanged(*this, oldType, oldToken, newType, newToken);
}

void ZTwoDimensionDataRender::OnNumberFormatterChanged(ZData::IDataBundle&,
                                                       ZData::ZInputNumberFormatterChangedEventArgs& args)
{
    // The first flag is set for input 0 and the second for input 1, so only the side whose
    // formatter changed is asked to update.
    if (args.InputIndex == 0)
    {
        UpdateAllStatisticsRenderersNumberFormats(true, false);
    }
    else if (args.InputIndex == 1)
    {
        UpdateAllStatisticsRenderersNumberFormats(false, true);
        ZNumberFormatter formatter = args.NewFormatter;
        OnDependentNumberFormatterChanged(formatter);
    }
}

void ZTwoDimensionDataRender::OnErrorChanged(ZData::IDataBundle&, ZData::ZErrorOptionsChangedEventArgs&)
{
    // The options can affect points anywhere in the trace, hence a redraw.
    StartRedrawTimer();
}

void ZTwoDimensionDataRender::OnIndependentDataSetSymbolChanged(ZData::IDataInfo&,
                                                                ZData::ZDataSymbolChangedEventArgs&)
{
    // The trace's own colour and symbol are left alone, because they come from the dependent data
    // set.
    UpdateAllStatisticsRenderersColor();
    update();
}

void ZTwoDimensionDataRender::OnDependentDataSetSymbolChanged(ZData::IDataInfo&,
                                                              ZData::ZDataSymbolChangedEventArgs& args)
{
    // The base colour and the symbol are set before the statistics colours are refreshed, so that
    // refresh finds the new ones in place.
    SetBaseColor(RgbOf(args.GetSymbol().GetColor()));
    SetDataSymbol(args.GetSymbol());
    UpdateAllStatisticsRenderersColor();
    update();
}

void ZTwoDimensionDataRender::OnDependentDataSetNameChanged(ZData::IDataInfo&,
                                                            ZData::ZDataSetNameChangedEventArgs&)
{
    // The owner is the only one told of the new name, so without an owner there is nothing to do.
    if (mOwner == nullptr)
        return;
    ZDataToken displayed = GetDataTokenForDisplayedDataSource();
    mOwner->TwoDimensionDataRenderNameChanged(*this, displayed);
}
