/*
 * Ties one two-input data bundle to a pair of axes, a plot area and an owner, and keeps what
 * belongs to it in step: a single-value marker, statistics markers, curve-fit items and
 * descriptive texts. Input 0 of the bundle is the independent side and input 1 the dependent,
 * displayed one. Axis callbacks and state changes arrive here, are passed on to markers and items,
 * and end in a redraw timer or a notice to the owner. The constructor registers with the axes and
 * the bundle's events, and the destructor undoes this and hands the bundle back to the repository.
 * Axes, plot area, owner and aggregator may each be null.
 */
#include "ZTwoDimensionDataRender.h"

#include "ICurveFitDisplayItemOwner.h"
#include "IDataBundle2D.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "ISingleValueDataSource.h"
#include "ITwoDimensionDataRendererOwner.h"
#include "ZCurveFitDisplayItem.h"
#include "ZDataArea.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameter.h"
#include "ZExperimentUIDManager.h"
#include "ZLinearAxis.h"
#include "IRendererPlotArea.h"
#include "ZTwoDimensionDataRenderAggregator.h"

#include <QColor>
#include <algorithm>
#include <cmath>

// Shared by all renderers and not lowered on destruction, so a renderer's number and starting look
// follow the order of creation, not how many are alive.
qint64 ZTwoDimensionDataRender::sCountOfRenderers = 0;

namespace
{
// The colour and line style a renderer starts with, by its number modulo 11.
struct DefaultLook
{
    // A colour name that QColor can parse; it is used only when input 1 has no data set to supply
    // a colour.
    const char* colour;
    int lineStyle;
};
const DefaultLook kDefaultLooks[] = {{"mediumseagreen", 3}, {"mediumvioletred", 2}, {"darkorchid", 4},
                                     {"darkolivegreen", 5}, {"purple", 1},          {"springgreen", 3},
                                     {"saddlebrown", 2},    {"thistle", 4},         {"yellowgreen", 5},
                                     {"slateblue", 1},      {"forestgreen", 3}};
// Derived from the table, so adding or removing a row keeps the modulo in the constructor within
// bounds.
constexpr int kDefaultLookCount = int(sizeof(kDefaultLooks) / sizeof(kDefaultLooks[0]));

// Both data source and data set must match.
constexpr auto kSameSourceAndSet =
    ZData::MatchCriteria::Enum(ZData::MatchCriteria::MatchSource | ZData::MatchCriteria::MatchDataSet);
} // namespace

// Drops any alpha the source colour has: the three-argument QColor is fully opaque.
QColor ZTwoDimensionDataRender::RgbOf(const ZColor& colour)
{
    return QColor(int(colour.Red()), int(colour.Green()), int(colour.Blue()));
}

// The order of the steps matters. Axes and plot area come first because the single-value marker is
// built from them, and the owner hears of the renderer before its line style, the plot area's
// defaults, its visibility and its unique ID are set. The bundle is dereferenced without a check,
// so it must not be null, although later methods allow for a bundle that is gone.
ZTwoDimensionDataRender::ZTwoDimensionDataRender(QGraphicsWidget* parent, ZData::IDataBundle2D* bundle,
                                                 ITwoDimensionDataRendererOwner* owner,
                                                 ICurveFitDisplayItemOwner* curveFitOwner,
                                                 ZLinearAxis* independentAxis, ZLinearAxis* dependentAxis,
                                                 IRendererPlotArea* plotArea,
                                                 ZTwoDimensionDataRenderAggregator* aggregator,
                                                 bool bringDefaultRangesIntoView, bool show)
    : QGraphicsWidget(parent), mRendererNumber(sCountOfRenderers), mOwner(owner),
      mCurveFitDisplayOwner(curveFitOwner), mRendererAggregator(aggregator), mDataBundle(bundle)
{
    setFocusPolicy(Qt::NoFocus);
    setAcceptHoverEvents(false);

    // Reads the count before it is raised, so the look agrees with mRendererNumber. The renderer
    // with number 12 gets 12 % 11 = 1, which is mediumvioletred with line style 2.
    const DefaultLook& look = kDefaultLooks[sCountOfRenderers % kDefaultLookCount];
    ++sCountOfRenderers;

    SetControllingDependentAxis(dependentAxis);
    SetControllingIndependentAxis(independentAxis);
    SetPlotArea(plotArea);
    AddDataBundleEvents();

    if (ZData::IDataSource* source = bundle->GetDataSourceAccess(0))
        mIndependentSourceName = source->GetGenericName();
    if (ZData::IDataSource* source = bundle->GetDataSourceAccess(1))
    {
        // Needed before the marker is made, since CreateSingleValueDataRenderer passes this text
        // to it.
        mDependentSourceName = GetTextualDescriptionOfInput(1);
        if (source->GetDataSourceCategory() == 0)
            CreateSingleValueDataRenderer(source);
        SetUsageName(GetBundleOwnerDescription());
    }
    // A known data set brings its own colour, symbol and ID. Without one, the colour comes from
    // the look table and the ID is marked invalid. The line style is taken from the table in both
    // cases, further down.
    if (ZData::IDataInfo* set = bundle->GetInputDataInfo(1))
    {
        SetBaseColor(RgbOf(set->GetDataSetColor()));
        if (ZDataSymbol* symbol = set->GetDataSetSymbol())
            SetDataSymbol(*symbol);
        mDependentDataSetID = set->GetDataSetID();
    }
    else
    {
        QColor colour(QLatin1String(look.colour));
        colour.setAlpha(255);
        SetBaseColor(colour);
        mDependentDataSetID = ZData::InvalidSetID;
    }
    // Stands outside the branches so that an input 1 without a data source gets a description as
    // well.
    mDependentSourceName = GetTextualDescriptionOfInput(1);

    // Each axis is adjusted on its own, and only when its input has a sensor measurement; an axis
    // of another kind of data keeps its range.
    if (bringDefaultRangesIntoView)
    {
        if (bundle->GetSensorMeasurementAccess(1) != nullptr && mDependentAxis != nullptr)
            mDependentAxis->BringUnitMinimumAndMaximumValuesIntoView(-7.0, 7.0);
        if (bundle->GetSensorMeasurementAccess(0) != nullptr && mIndependentAxis != nullptr)
            mIndependentAxis->BringUnitMinimumAndMaximumValuesIntoView(0.0, 17.0);
    }
    InitializeDefaultUncertainty();
    // The owner's handler runs on a partly set up renderer: bundle, axes and colour are in place,
    // but mUniqueId is not yet assigned.
    if (mOwner != nullptr)
        mOwner->TwoDimensionDataRenderBeingCreated(*this);
    SetLineStyle(look.lineStyle);
    if (plotArea != nullptr)
        CopyBasicProperties(plotArea->GetRendererDefaults());
    SetShowRenderer(show);
    if (plotArea != nullptr)
        SetShowAreaUnderCurve(plotArea->GetRendererDefaults().GetShowAreaUnderCurve());
    mUniqueId = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
}

// Takes the renderer down in the reverse sense of its set-up: redraws stop first, then the owner
// and the aggregator let go, then the bundle, and the axes come last because the marker was built
// on the dependent one.
ZTwoDimensionDataRender::~ZTwoDimensionDataRender()
{
    // Set before the calls below, since hiding the renderer and removing markers could otherwise
    // ask for new redraws of a dying object.
    mSuppressRedraw = true;
    StopRedrawTimer();
    mOffScreenImage.reset();
    if (mOwner != nullptr)
    {
        // Must be read while the bundle is still held; after its release the method could only
        // answer with the null token.
        ZDataToken displayed = GetDataTokenForDisplayedDataSource();
        mOwner->TwoDimensionDataRenderBeingDestroyed(*this, displayed);
    }
    SetShowRenderer(false);
    if (mRendererAggregator != nullptr)
        mRendererAggregator->DeleteDataRender(this);
    // The event connections go before the bundle does, so that no bundle event can reach a
    // renderer whose bundle is already released.
    RemoveDataBundleEvents();
    if (mDataBundle != nullptr)
    {
        // The bundle is given back through the repository and not deleted here. Clearing the
        // pointer afterwards makes the null checks in the other methods hold for the rest of the
        // destruction.
        if (ZData::IRepository* repository = ZData::Repository())
            repository->ReleaseBundleInterface(mDataBundle);
        mDataBundle = nullptr;
    }
    delete mSingleValueDataRenderer;
    mSingleValueDataRenderer = nullptr;
    DeleteAllStatisticsRenderers(true, true);
    if (mDependentAxis != nullptr)
        mDependentAxis->RemoveLinearAxisCustomer(this);
    if (mIndependentAxis != nullptr)
        mIndependentAxis->RemoveLinearAxisCustomer(this);
}

void ZTwoDimensionDataRender::SetCurveFitDisplayOwner(ICurveFitDisplayItemOwner* owner)
{
    mCurveFitDisplayOwner = owner;
    for (ZCurveFitDisplayItem* item : mCurveFitDisplayItems)
        item->SetCurveFitDisplayOwner(owner);
}

// The old axis forgets this renderer before the new one learns of it. Setting the same axis again
// therefore removes and re-adds the registration instead of doubling it, and null just detaches.
void ZTwoDimensionDataRender::SetControllingDependentAxis(ZLinearAxis* axis)
{
    if (mDependentAxis != nullptr)
        mDependentAxis->RemoveLinearAxisCustomer(this);
    mDependentAxis = axis;
    if (axis != nullptr)
        axis->AddLinearAxisCustomer(this);
}

void ZTwoDimensionDataRender::SetControllingIndependentAxis(ZLinearAxis* axis)
{
    if (mIndependentAxis != nullptr)
        mIndependentAxis->RemoveLinearAxisCustomer(this);
    mIndependentAxis = axis;
    if (axis != nullptr)
        axis->AddLinearAxisCustomer(this);
}

// Without a bundle the answer is a token of null IDs and undefined type, so callers can pass it on
// without a check of their own.
ZDataToken ZTwoDimensionDataRender::GetDataTokenForDisplayedDataSource()
{
    if (mDataBundle != nullptr)
        return mDataBundle->GetDataTokenForInput(1, true);
    return ZDataToken(ZData::NullDataSourceID, ZData::NullSetID, ZData::DataSourceType::Undefined,
                      ZData::UnitType::None);
}

// Source and data set must both agree: a token for the same source but another set answers false.
// Without a repository nothing can be compared, and the answer is false too.
bool ZTwoDimensionDataRender::IsUsingThisData(ZDataToken& token)
{
    ZData::IRepository* repository = ZData::Repository();
    return repository != nullptr &&
           repository->CompareTokens(GetDataTokenForDisplayedDataSource(), token, kSameSourceAndSet);
}

void ZTwoDimensionDataRender::UpdateUIText()
{
    if (mSingleValueDataRenderer != nullptr)
        mSingleValueDataRenderer->UpdateValueAnnotation();
}

// Leaves the marker null when the source does not implement the single-value interface or there is
// no dependent axis; the other methods then treat the renderer as one without a marker. The marker
// is parented to this renderer's parent widget, making it a sibling and not a child.
void ZTwoDimensionDataRender::CreateSingleValueDataRenderer(ZData::IDataSource* source)
{
    auto* single = dynamic_cast<ZData::ISingleValueDataSource*>(source);
    if (single == nullptr || mDependentAxis == nullptr)
        return;
    mSingleValueDataRenderer = new ZSingleValueDataRenderer(
        parentWidget(), this, mDependentAxis, mPlotArea, mDependentSourceName, ZDataValue(0.0),
        ZSingleValueRenderer::HardThreshold, GetBaseColor(), GetStatisticsOpacity(), GetBaseFont(), *single);
}

// Lets a marker that is deleted elsewhere clear the pointer to itself, which would otherwise
// dangle and be deleted again in the destructor. The comparison keeps the current marker when a
// different one reports.
void ZTwoDimensionDataRender::SingleValueRendererBeingDestroyed(ZSingleValueDataRenderer* marker)
{
    if (marker == mSingleValueDataRenderer)
        mSingleValueDataRenderer = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Plot and geometry

void ZTwoDimensionDataRender::SetPlotArea(IRendererPlotArea* plotArea)
{
    // Null is allowed: the renderer then loses its parent item and its data area, the markers keep
    // the plot area they had, and UpdateGeometry returns at once.
    mPlotArea = plotArea;
    mDataArea = plotArea != nullptr ? plotArea->GetDataArea() : nullptr;
    setParentItem(mDataArea);
    if (plotArea != nullptr)
    {
        if (mSingleValueDataRenderer != nullptr)
            mSingleValueDataRenderer->SetPlotArea(plotArea);
        // Slots of the statistics table can be null, so each is tested before use, here and in
        // UpdateGeometryForDependents.
        for (auto& markers : mStatisticsRenderers)
            for (ZSingleValueRenderer* marker : markers)
                if (marker != nullptr)
                    marker->SetPlotArea(plotArea);
    }
    UpdateGeometry();
}

void ZTwoDimensionDataRender::UpdateGeometry()
{
    if (mDataArea == nullptr)
        return;
    // The renderer is a child of the data area, so its rectangle starts at the area's own origin.
    // A data area at (40, 10) sized 300 by 200 gives (0, 0, 300, 200).
    setGeometry(QRectF(QPointF(0.0, 0.0), mDataArea->size()));
    UpdateGeometryForDependents();
}

void ZTwoDimensionDataRender::UpdateGeometryForDependents()
{
    if (mDataArea == nullptr)
        return;
    for (ZCurveFitDisplayItem* item : mCurveFitDisplayItems)
        item->setGeometry(mDataArea->geometry());
    // A marker places itself along its axis inside the data area.
    if (mSingleValueDataRenderer != nullptr)
        mSingleValueDataRenderer->UpdateGeometry();
    for (auto& markers : mStatisticsRenderers)
        for (ZSingleValueRenderer* marker : markers)
            if (marker != nullptr)
                marker->UpdateGeometry();
}

void ZTwoDimensionDataRender::SetUnitOfMeasure(ZData::UnitType::Enum unit)
{
    if (mDataBundle != nullptr)
        mDataBundle->SetUnitForInput(1, unit);
    if (mSingleValueDataRenderer != nullptr)
        mSingleValueDataRenderer->SetUnitOfMeasure(unit);
}

void ZTwoDimensionDataRender::SetAdapterToken(const ZAdapterToken& token)
{
    if (mDataBundle != nullptr)
        mDataBundle->ProcessAdapterToken(1, token);
    if (mSingleValueDataRenderer != nullptr)
        mSingleValueDataRenderer->SetAdapterToken(token);
}

// Runs for either axis. Kind 0 with the second point unchanged resets the highlight kind; when the
// kind is 0 already, SetHighlightElement returns early and only the redraw timer is started.
void ZTwoDimensionDataRender::AxisScalingHasChanged(const ZLinearAxis&)
{
    SetHighlightElement(0, mHighlightSecondPoint, mHighlightSecondPoint);
    StartRedrawTimer();
}

void ZTwoDimensionDataRender::AxisTranslationHasChanged(const ZLinearAxis& axis)
{
    AxisScalingHasChanged(axis);
}

// Only drops the pointer, with no call back into the axis that is going away. The two tests are
// separate because one axis may serve both roles, and the destructor then skips the cleared
// pointers.
void ZTwoDimensionDataRender::AxisBeingDestroyed(const ZLinearAxis& axis)
{
    if (mIndependentAxis == &axis)
        mIndependentAxis = nullptr;
    if (mDependentAxis == &axis)
        mDependentAxis = nullptr;
}

void ZTwoDimensionDataRender::SetHighlightElement(int kind, QPointF first, QPointF second)
{
    // Saves a repaint when kind and second point are unchanged, with 1e-12 of tolerance per
    // coordinate: a shift of 0.5 in x is stored and repainted, while rounding noise of 1e-13 is
    // ignored.
    if (mHighlightKind == kind && std::abs(mHighlightSecondPoint.x() - second.x()) <= 1e-12 &&
        std::abs(mHighlightSecondPoint.y() - second.y()) <= 1e-12)
        return;
    mHighlightKind = kind;
    mHighlightFirstPoint = first;
    mHighlightSecondPoint = second;
    update();
}

// ---------------------------------------------------------------------------------------------------------
// Visibility, lock and activation

void ZTwoDimensionDataRender::OnShowRendererChanged()
{
    if (GetShowRenderer())
    {
        UpdateGeometry();
        if (mRendererAggregator != nullptr)
            mRendererAggregator->AddDataRender(this);
        // With a marker, the marker is shown in place of the renderer's own item, whose visibility
        // is left as it is.
        if (mSingleValueDataRenderer != nullptr)
            mSingleValueDataRenderer->setVisible(true);
        else
            setVisible(true);
        StartRedrawTimer();
    }
    else
    {
        if (mRendererAggregator != nullptr)
            mRendererAggregator->RemoveDataRender(this);
        setVisible(false);
        // The marker is not a child of this item, so hiding the renderer does not hide it; it
        // needs its own call.
        if (mSingleValueDataRenderer != nullptr)
            mSingleValueDataRenderer->setVisible(false);
    }
    if (mOwner != nullptr)
    {
        ZDataToken displayed = GetDataTokenForDisplayedDataSource();
        mOwner->TwoDimensionDataRenderVisibilityChanged(*this, displayed, GetShowRenderer());
    }
}

void ZTwoDimensionDataRender::OnLockRendererChanged()
{
    if (mOwner != nullptr)
    {
        ZDataToken displayed = GetDataTokenForDisplayedDataSource();
        mOwner->TwoDimensionDataRenderLockChanged(*this, displayed, GetLockRenderer());
    }
}

void ZTwoDimensionDataRender::OnActiveChanged()
{
    UpdateStatisticsVisibility();
    // Marker and curve-fit items count as active only while the renderer is also shown, whereas
    // the owner gets the bare flag. An active but hidden renderer passes false to them and true to
    // the owner.
    const bool shownActive = GetActive() && GetShowRenderer();
    if (mSingleValueDataRenderer != nullptr)
        mSingleValueDataRenderer->SetActive(shownActive);
    for (ZCurveFitDisplayItem* item : mCurveFitDisplayItems)
        item->SetActive(shownActive);
    if (mOwner != nullptr)
        mOwner->TwoDimensionDataRenderActivationChanged(*this, GetActive());
    StartRedrawTimer();
}

// ---------------------------------------------------------------------------------------------------------
// Uncertainty shown: the bundle keeps it

void ZTwoDimensionDataRender::SetShowDependentUncertainty(bool show)
{
    // The flag goes to the base and to the bundle before the change hook runs, so a hook that
    // calls the getter, which reads the bundle, sees the new value.
    ZDataRenderBasicProperties::SetShowDependentUncertainty(show);
    if (mDataBundle != nullptr)
        mDataBundle->SetErrorVisibility(1, show);
    OnShowDependentUncertaintyChanged();
}

bool ZTwoDimensionDataRender::GetShowDependentUncertainty() const
{
    // The bundle's answer counts, not the base's copy: without a bundle this is false even after
    // the setter was given true.
    return mDataBundle != nullptr && mDataBundle->GetErrorVisibility(1);
}

void ZTwoDimensionDataRender::SetShowIndependentUncertainty(bool show)
{
    ZDataRenderBasicProperties::SetShowIndependentUncertainty(show);
    if (mDataBundle != nullptr)
        mDataBundle->SetErrorVisibility(0, show);
    OnShowIndependentUncertaintyChanged();
}

bool ZTwoDimensionDataRender::GetShowIndependentUncertainty() const
{
    return mDataBundle != nullptr && mDataBundle->GetErrorVisibility(0);
}

// ---------------------------------------------------------------------------------------------------------
// Curve fits: the renderer makes no items of its own, so these walk an empty list unless a deriving
// renderer fills it.

ZCurveFitDisplayItem* ZTwoDimensionDataRender::AddCurveFit(ZPlotAreaSupportedCurveFits, bool, bool)
{
    // No item is created at this level, so callers must be ready for the null result; the owner is
    // notified all the same.
    if (mOwner != nullptr)
        mOwner->TwoDimensionDataRendererAppearanceChanged(*this,
                                                          ITwoDimensionDataRendererOwner::CurveFitElement,
                                                          ITwoDimensionDataRendererOwner::ElementAdded);
    return nullptr;
}

void ZTwoDimensionDataRender::AdoptCurveFitDisplayItem(ZCurveFitDisplayItem* item)
{
    // Null and repeated items are ignored. A second entry for the same item would be left dangling
    // when RemoveCurveFit deletes the first.
    if (item == nullptr || std::find(mCurveFitDisplayItems.begin(), mCurveFitDisplayItems.end(), item) !=
                               mCurveFitDisplayItems.end())
        return;
    // An item without a parent becomes a child, and Qt then deletes it along with the renderer; an
    // item that has a parent stays with that one.
    if (item->parentItem() == nullptr)
        item->setParentItem(this);
    item->SetCurveFitDisplayOwner(mCurveFitDisplayOwner);
    mCurveFitDisplayItems.push_back(item);
}

void ZTwoDimensionDataRender::RemoveCurveFit(ZPlotAreaSupportedCurveFits type, bool)
{
    auto matches = [type](ZCurveFitDisplayItem* item) { return item->GetCurveFitType() == type; };
    // The search starts afresh after each removal because erasing invalidates the iterator. With
    // items of types A, B, A, removing A takes two rounds and leaves B.
    for (auto it = std::find_if(mCurveFitDisplayItems.begin(), mCurveFitDisplayItems.end(), matches);
         it != mCurveFitDisplayItems.end();
         it = std::find_if(mCurveFitDisplayItems.begin(), mCurveFitDisplayItems.end(), matches))
    {
        ZCurveFitDisplayItem* item = *it;
        // Erased before the delete, so the list holds no dangling pointer while the item's
        // destructor runs.
        mCurveFitDisplayItems.erase(it);
        delete item;
    }
    // Sent once per call, however many items were removed, and also when none matched.
    if (mOwner != nullptr)
        mOwner->TwoDimensionDataRendererAppearanceChanged(*this,
                                                          ITwoDimensionDataRendererOwner::CurveFitElement,
                                                          ITwoDimensionDataRendererOwner::ElementRemoved);
}

void ZTwoDimensionDataRender::SetShowCurveFits(bool show)
{
    for (ZCurveFitDisplayItem* item : mCurveFitDisplayItems)
        item->SetShowCurveFit(show);
}

// The first item of the type decides, and false can mean hidden or absent. SetEnableCurveFit, by
// contrast, changes each item of the type.
bool ZTwoDimensionDataRender::GetShowCurveFits(ZPlotAreaSupportedCurveFits type) const
{
    for (ZCurveFitDisplayItem* item : mCurveFitDisplayItems)
    {
        if (item->GetCurveFitType() == type)
            return item->GetShowCurveFit();
    }
    return false;
}

void ZTwoDimensionDataRender::SetEnableCurveFit(ZPlotAreaSupportedCurveFits type, bool enable)
{
    for (ZCurveFitDisplayItem* item : mCurveFitDisplayItems)
    {
        if (item->GetCurveFitType() == type)
            item->SetEnableCurveFit(enable);
    }
}

bool ZTwoDimensionDataRender::GetEnableCurveFits(ZPlotAreaSupportedCurveFits type)
{
    for (ZCurveFitDisplayItem* item : mCurveFitDisplayItems)
    {
        if (item->GetCurveFitType() == type)
            return item->GetEnableCurveFit();
    }
    return false;
}

// Appends to what the caller passes in without clearing it, and a type appears once per item in
// effect, so duplicates are possible.
void ZTwoDimensionDataRender::GetTypesOfCurveFitsInEffect(QVector<ZPlotAreaSupportedCurveFits>& types)
{
    for (ZCurveFitDisplayItem* item : mCurveFitDisplayItems)
    {
        if (item->IsCurveFitInEffect())
            types.append(item->GetCurveFitType());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Texts

QString ZTwoDimensionDataRender::GetBundleOwnerDescription()
{
    return GetTextualDescriptionOfInput(unsigned(mDescribedInput));
}

QString ZTwoDimensionDataRender::GetTextualDescriptionOfInput(unsigned int input) const
{
    if (mDataBundle == nullptr)
        return QStringLiteral("No Description");
    return GetTextualDescriptionOfToken(mDataBundle->GetDataTokenForInput(input));
}

// Starts from placeholder texts and replaces those the repository can resolve, so the result has
// the same shape even when lookups fail. Without a repository all four placeholders remain, and
// only the source type comes from the token itself.
QString ZTwoDimensionDataRender::GetTextualDescriptionOfToken(const ZDataToken& token)
{
    QString measurementName = QStringLiteral("Uninitialized Measurement");
    QString units = QStringLiteral("uninitialized Units");
    QString setName = QStringLiteral("Uninitialized DataSet");
    QString groupName = QStringLiteral("Uninitialized Group");
    if (ZData::IRepository* repository = ZData::Repository())
    {
        // Undefined is the starting value and has no case below, so a token whose group is not
        // filled in reads "Unknown Group".
        auto group = ZData::DataParameter::DataGroup::Undefined;
        unsigned int number = 0;
        repository->GetDataGroupAndNumber(token, group, number);
        switch (group)
        {
        case ZData::DataParameter::DataGroup::Run:
            groupName = QStringLiteral("Run");
            break;
        case ZData::DataParameter::DataGroup::Trial:
            groupName = QStringLiteral("Trial");
            break;
        case ZData::DataParameter::DataGroup::NoGroup:
            groupName = QStringLiteral("None");
            break;
        case ZData::DataParameter::DataGroup::UserDefined:
            groupName = QStringLiteral("UserDefined");
            break;
        default:
            groupName = QStringLiteral("Unknown Group");
            break;
        }
        if (ZData::IDataMeasurement* measurement = repository->GetDataMeasurement(token.GetDataSourceID()))
        {
            measurementName = measurement->GetMeasurementName();
            units = measurement->GetDefaultUnitString();
            // Tried from the most specific answer to the least: a general token names no set, then
            // the measurement's own data set is asked, then the repository, and a fixed text
            // closes the chain.
            if (token.IsGeneralToken())
                setName = QStringLiteral("General Measurement Token");
            else if (ZData::IDataInfo* set = measurement->GetDataInfo(token.GetDataSetID()))
                setName = set->GetName();
            else if (!repository->GetDataSetName(setName, token))
                setName = QStringLiteral("No Name Availaible");
        }
        else
        {
            // Units and set name keep their placeholders here, since both are looked up through
            // the measurement.
            measurementName = QStringLiteral("No Associated Measurement");
        }
    }
    // One arg call with all five texts fills the places in a single pass, so a name that itself
    // contains "%1" is not substituted again. A sensor's Run data reads like: Force (N) Set:
    // "Data" Group: "Run" SourceType: "SensorMeasurement".
    return QStringLiteral("%1 (%2) Set: \"%3\" Group: \"%4\" SourceType: \"%5\"")
        .arg(measurementName, units, setName, groupName,
             GetTextualDescriptionOfSourceType(token.GetDataSourceType()));
}

// Fixed, untranslated labels. Types without a case, such as the Undefined type of the null token,
// fall to "Unrecognized Type".
QString ZTwoDimensionDataRender::GetTextualDescriptionOfSourceType(ZData::DataSourceType::Enum type)
{
    switch (type)
    {
    case ZData::DataSourceType::ExperimentalConstant:
        return QStringLiteral("SingleValue");
    case ZData::DataSourceType::ImmediateCalculation:
        return QStringLiteral("ImmediateCalculation");
    case ZData::DataSourceType::VideoDataSource:
        return QStringLiteral("VideoData");
    case ZData::DataSourceType::Media201:
        return QStringLiteral("AudioData");
    case ZData::DataSourceType::Media202:
        return QStringLiteral("SnapshotData");
    case ZData::DataSourceType::SensorMeasurement:
        return QStringLiteral("SensorMeasurement");
    case ZData::DataSourceType::UserEnteredMeasurement:
        return QStringLiteral("UserEnteredData");
    case ZData::DataSourceType::TimeMeasurement:
        return QStringLiteral("TimeMeasurment");
    case ZData::DataSourceType::ClockTimer:
        return QStringLiteral("ClockTimerMeasurement");
    case ZData::DataSourceType::DataTimer:
        return QStringLiteral("DataTimer");
    case ZData::DataSourceType::ModelRange:
        return QStringLiteral("ModelRange");
    case ZData::DataSourceType::Index:
        return QStringLiteral("IndexMeasurement");
    case ZData::DataSourceType::Calculation:
        return QStringLiteral("DataCalculation");
    default:
        return QStringLiteral("Unrecognized Type");
    }
}
