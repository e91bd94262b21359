/*
 * Keeps a single-value marker in step with a data source. The current value is read through input
 * 0 of a bundle obtained from the repository, while name, symbol and deletion are followed on the
 * source itself. Bundle events lead to UpdateDataValue, which reads the value afresh, hands it to
 * the base renderer and brings it into view on the axis. The flag mSourceEventsSubscribed tells
 * whether the full set of source subscriptions is in place, which the delete and undelete handlers
 * depend on. The bundle may be null at any time, and the methods that use it allow for that.
 */
#include "ZSingleValueDataRenderer.h"

#include "IDataBundle.h"
#include "IDataBundle1D.h"
#include "IRepository.h"
#include "ISingleValueDataSource.h"
#include "ZAdapterToken.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceTypeChangingArgs.h"
#include "ZDataSourceUndeletedEventArgs.h"
#include "ZDataSymbol.h"
#include "ZDataSymbolChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZLinearAxis.h"
#include "ZNameChangedEventArgs.h"
#include "ZNumberFormatterChangedEventArgs.h"
#include "ZSingleValueChangedEventArgs.h"
#include "ISingleValueRendererOwner.h"
#include "ZUnitChangedEventArgs.h"
#include "ZVisibilityChangedEventArgs.h"

#include <cmath>
#include <limits>

ZSingleValueDataRenderer::ZSingleValueDataRenderer(QGraphicsWidget* parent, ISingleValueRendererOwner* owner,
                                                   ZLinearAxis* axis, IRendererPlotArea* plotArea,
                                                   QString label, ZDataValue value, ZDataValueRole role,
                                                   QColor colour, double opacity, QFont font,
                                                   ZData::ISingleValueDataSource& source)
    : ZSingleValueRenderer(parent, owner, axis, plotArea, label, value, ZData::UnitType::Enum(-1), role,
                           colour, opacity, font),
      mSource(source)
{
    // Without a repository, or if it yields no bundle, the renderer still works but shows no
    // value.
    if (ZData::IRepository* repository = ZData::Repository())
        mBundle = repository->CreateDataBundle1D(this);
    if (mBundle != nullptr)
    {
        // Connected before subscribing, so events raised while connecting do not reach handlers of
        // a renderer still being built.
        mBundle->ConnectInputToData(0, source.GetDataToken());
        AddDataBundle1DEvents();
    }
    AddSingleValueDataSourceEvents(source);
    // From here on the source's own name, colour and value replace the label, colour and value
    // passed to the constructor.
    mLabel = source.GetLongName();
    UpdateValueAnnotation();
    UpdateGeometry();
    TakeSymbolColour(source.GetDataSymbol());
    mColorTaken = true;
    UpdateValueAnnotation();
    UpdateGeometry();
    UpdateDataValue();
}

ZSingleValueDataRenderer::~ZSingleValueDataRenderer()
{
    // The owner hears of it first, while subscriptions and bundle are still in place. The bundle
    // is released last, once its events can no longer call into this object.
    if (mOwner != nullptr)
        mOwner->SingleValueRendererBeingDestroyed(this);
    // A source removed for good is gone without telling its subscribers: the host's own bookkeeping
    // ends the subscriptions of the events that still exist, without touching the source.
    DisconnectAllEvents();
    mSourceEventsSubscribed = false;
    if (mBundle != nullptr)
        if (ZData::IRepository* repository = ZData::Repository())
            repository->ReleaseBundleInterface(mBundle);
}

void ZSingleValueDataRenderer::TakeSymbolColour(const ZDataSymbol& symbol)
{
    SetDataSymbol(symbol);
    // Only red, green and blue are taken, so the base colour is opaque whatever the symbol holds.
    const ZColor colour = symbol.GetColor();
    SetBaseColor(QColor(int(colour.Red()), int(colour.Green()), int(colour.Blue())));
}

// ---------------------------------------------------------------------------------------------------------
// Subscriptions

namespace
{
// One list of subscriptions serves both directions.
struct Subscription
{
    // True subscribes, false unsubscribes. Removal builds a new delegate from the same object and
    // method, which has to match the one added earlier.
    bool add;
    template <typename Event, typename Delegate> void operator()(Event& event, const Delegate& delegate) const
    {
        if (add)
            event.AddDelegate(delegate);
        else
            event.RemoveDelegate(delegate);
    }
};
} // namespace

// Leaves mSourceEventsSubscribed alone; only SubscribeSingleValueEvents, which adds the value and
// symbol events to this list, sets it.
void ZSingleValueDataRenderer::SubscribeDataSourceEvents(ZData::IDataSource& source, bool add)
{
    using R = ZSingleValueDataRenderer;
    const Subscription hook{add};
    hook(source.DataSourceTypeChanging, MakeDelegate(this, &R::OnDataSourceTypeChanging));
    hook(source.NameChanged, MakeDelegate(this, &R::OnDataSourceNameChanged));
    hook(source.VisibilityChanged, MakeDelegate(this, &R::OnDataSourceVisibilityChanged));
    hook(source.SourceDeleted, MakeDelegate(this, &R::OnDataSourceDeleted));
    hook(source.SourceUndeleted, MakeDelegate(this, &R::OnDataSourceUndeleted));
    hook(source.DefaultUnitChanged, MakeDelegate(this, &R::OnDataSourceDefaultUnitChanged));
    hook(source.DefaultNumberFormatterChanged,
         MakeDelegate(this, &R::OnDataSourceDefaultNumberFormatterChanged));
}

void ZSingleValueDataRenderer::SubscribeSingleValueEvents(ZData::ISingleValueDataSource& source, bool add)
{
    SubscribeDataSourceEvents(source, add);
    const Subscription hook{add};
    hook(source.DataValueChanged,
         MakeDelegate(this, &ZSingleValueDataRenderer::OnSingleValueDataValueChanged));
    hook(source.DataSymbolChanged,
         MakeDelegate(this, &ZSingleValueDataRenderer::OnSingleValueDataSymbolChanged));
    mSourceEventsSubscribed = add;
}

void ZSingleValueDataRenderer::SubscribeBundleEvents(bool add)
{
    // Callers may therefore subscribe or unsubscribe without checking for a bundle first.
    if (mBundle == nullptr)
        return;
    using R = ZSingleValueDataRenderer;
    const Subscription hook{add};
    hook(mBundle->BaseUnitChanged, MakeDelegate(this, &R::OnInputBaseUnitChanged));
    hook(mBundle->DefaultUnitChanged, MakeDelegate(this, &R::OnInputDefaultUnitChanged));
    hook(mBundle->BundleDataChanged, MakeDelegate(this, &R::OnBundleDataChanged));
    hook(mBundle->BundleDeleted, MakeDelegate(this, &R::OnBundleDeleted));
}

void ZSingleValueDataRenderer::AddDataSourceEvents(ZData::IDataSource& source)
{
    SubscribeDataSourceEvents(source, true);
}

void ZSingleValueDataRenderer::RemoveDataSourceEvents(ZData::IDataSource& source)
{
    SubscribeDataSourceEvents(source, false);
}

void ZSingleValueDataRenderer::AddSingleValueDataSourceEvents(ZData::ISingleValueDataSource& source)
{
    // Keeps a second call from adding the handlers twice, which matters when undeletion subscribes
    // again.
    if (!mSourceEventsSubscribed)
        SubscribeSingleValueEvents(source, true);
}

void ZSingleValueDataRenderer::RemoveSingleValueDataSourceEvents(ZData::ISingleValueDataSource& source)
{
    SubscribeSingleValueEvents(source, false);
}

void ZSingleValueDataRenderer::AddDataBundle1DEvents()
{
    SubscribeBundleEvents(true);
}

void ZSingleValueDataRenderer::RemoveDataBundle1DEvents()
{
    SubscribeBundleEvents(false);
}

// ---------------------------------------------------------------------------------------------------------
// Value, unit, adapter and tokens

void ZSingleValueDataRenderer::UpdateDataValue()
{
    // Stays empty if the cast fails, which it also does for a null bundle. An empty or imaginary
    // reading becomes NaN.
    ZDataValue read;
    if (auto* bundle = dynamic_cast<ZData::IDataBundle1D*>(mBundle))
        bundle->GetCurrentDataValue(read);
    // No bundle or a failed read leaves the value empty: that is no value, not zero.
    const double v =
        read.IsEmpty() || read.IsImaginary() ? std::numeric_limits<double>::quiet_NaN() : read.GetValue();
    // NaN is passed on too, so that an earlier value does not linger. The axis is moved only for a
    // finite value: 12.5 asks for the range 12.5 to 12.5, while an infinite value is stored but
    // leaves the axis as it is.
    SetDataValue(ZDataValue(v));
    if (mControllingAxis != nullptr && std::isfinite(v))
        mControllingAxis->BringUnitMinimumAndMaximumValuesIntoView(v, v);
}

void ZSingleValueDataRenderer::SetUnitOfMeasure(ZData::UnitType::Enum unit)
{
    // The bundle learns the unit first, then the annotation is rebuilt with it. The value is not
    // read again here; that is left to the bundle's event handlers. Without a bundle the unit is
    // still stored and shown.
    if (mBundle != nullptr)
        mBundle->SetUnitForInput(0, unit);
    mUnit = unit;
    UpdateValueAnnotation();
    UpdateGeometry();
}

void ZSingleValueDataRenderer::SetAdapterToken(const ZAdapterToken& token)
{
    if (mBundle != nullptr)
        mBundle->ProcessAdapterToken(0, token);
    ZSingleValueRenderer::SetAdapterToken(token);
}

ZDataToken ZSingleValueDataRenderer::GetDataTokenForDisplayedDataSource() const
{
    if (mBundle != nullptr)
        return mBundle->GetDataTokenForInput(0);
    return ZDataToken::EMPTY_TOKEN;
}

bool ZSingleValueDataRenderer::IsUsingThisData(ZDataToken& token) const
{
    // Compares by source through the repository, so without one the answer is false. Without a
    // bundle the token compared is the empty one.
    ZData::IRepository* repository = ZData::Repository();
    return repository != nullptr && repository->CompareTokens(GetDataTokenForDisplayedDataSource(), token,
                                                              ZData::MatchCriteria::MatchSource);
}

// ---------------------------------------------------------------------------------------------------------
// Source and bundle events

void ZSingleValueDataRenderer::OnDataSourceNameChanged(ZData::IDataSource&,
                                                       ZData::ZNameChangedEventArgs& args)
{
    mLabel = args.GetNewName();
    // The annotation comes before the geometry because a marker's rectangle depends on the size of
    // its text.
    UpdateValueAnnotation();
    UpdateGeometry();
}

void ZSingleValueDataRenderer::OnDataSourceDeleted(ZData::IDataSource&,
                                                   ZData::ZDataSourceDeletedEventArgs& args)
{
    // Drops the full set, SourceUndeleted included, and clears the flag. A recoverable source then
    // gets that one subscription back; for any other source none remains.
    RemoveSingleValueDataSourceEvents(mSource);
    // Undeletion is the one thing left to hear of a source kept for undo.
    if (args.IsRecoverable())
        mSource.SourceUndeleted.AddDelegate(
            MakeDelegate(this, &ZSingleValueDataRenderer::OnDataSourceUndeleted));
}

void ZSingleValueDataRenderer::OnDataSourceUndeleted(ZData::IDataSource&,
                                                     ZData::ZDataSourceUndeletedEventArgs&)
{
    // With the full set in place, the SourceUndeleted subscription belongs to it and must not be
    // removed below.
    if (mSourceEventsSubscribed)
        return;
    // The lone subscription made on deletion goes first, since the full set added next contains
    // the same handler and would otherwise register it twice. Deletion cleared the flag, so that
    // call does subscribe.
    mSource.SourceUndeleted.RemoveDelegate(
        MakeDelegate(this, &ZSingleValueDataRenderer::OnDataSourceUndeleted));
    AddSingleValueDataSourceEvents(mSource);
}

void ZSingleValueDataRenderer::OnSingleValueDataSymbolChanged(ZData::ISingleValueDataSource&,
                                                              ZData::ZDataSymbolChangedEventArgs& args)
{
    TakeSymbolColour(args.GetSymbol());
}

void ZSingleValueDataRenderer::OnInputBaseUnitChanged(ZData::IDataBundle&, ZData::ZInputUnitChangedEventArgs&)
{
    // The event's arguments are not used: this handler and the next two read the bundle again, so
    // UpdateDataValue stays the one place that turns a reading into a displayed value.
    UpdateDataValue();
}

void ZSingleValueDataRenderer::OnInputDefaultUnitChanged(ZData::IDataBundle&,
                                                         ZData::ZInputUnitChangedEventArgs&)
{
    UpdateDataValue();
}

void ZSingleValueDataRenderer::OnBundleDataChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs&)
{
    UpdateDataValue();
}

void ZSingleValueDataRenderer::OnBundleDeleted(ZData::IDataBundle&, ZData::ZDataBundleDeletedEventArgs&)
{
    // Has to come before the pointer is cleared, because SubscribeBundleEvents does nothing for a
    // null bundle. Clearing it keeps the destructor from releasing a bundle already deleted, and a
    // later UpdateDataValue then gives NaN.
    RemoveDataBundle1DEvents();
    mBundle = nullptr;
}
