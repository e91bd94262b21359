// What a trace reads through its bundle beyond the rows (offsets, smoothing, uncertainty) and the trace's
// own part of the document.
#include "DomUtils.h"
#include "IDataBundle2D.h"
#include "IDataInfo.h"
#include "IDataSource.h"
#include "ZAdapterToken.h"
#include "ZCurveFitDisplayItem.h"
#include "ZExperimentUIDManager.h"
#include "ZTwoDimensionDataRender.h"

#include <cmath>

namespace
{
// Passes a trace's offsets, smoothing and uncertainty settings to its bundle, and saves and
// restores the trace's own part of the document. The uncertainty accessors keep no copy here: they
// write to and read from the bundle, and without one they do nothing or return 0 or an empty
// token. Their change handlers write the bundle's value back and repaint. Saving puts the base
// properties, the bundle, the trace's attributes and then its curve fits into one element.
// Restoring starts with the base properties and the bundle too, since the source name, the data
// set and the subscriptions are taken from the opened bundle.
const QString kZValue = QStringLiteral("ZTDDRVisualLayeringZValue");
const QString kUniqueId = QStringLiteral("ZTDDRUniqueId");
// SaveAttributes writes child elements of this name and RestoreDocumentParts looks for them, so
// with another text the fits in documents already saved would go unread.
const QString kCurveFit = QStringLiteral("ZRSCurveFit");

// The bundle's input numbers: 0 is the independent input, 1 the dependent one.
constexpr unsigned int kX = 0;
constexpr unsigned int kY = 1;
constexpr auto kUpper = ZData::ErrorUncertaintyValue::Maximum;
constexpr auto kLower = ZData::ErrorUncertaintyValue::Minimum;
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Offsets and smoothing

void ZTwoDimensionDataRender::ApplyOffsetToSpecifiedInput(int input, double offset)
{
    if (mDataBundle == nullptr)
        return;
    // A non-finite offset would turn every value into NaN or infinity: it removes the offset instead.
    const ZAdapterToken token =
        std::isfinite(offset) && offset != 0.0
            ? ZAdapterToken::CreateEditOffsetAdapterToken(offset)
            : ZAdapterToken::CreateAdapterRemovalToken(ZData::DataAdapterType::Offset);
    // An offset of 0 also ends up as a removal, so no adapter that changes nothing is left on the
    // input. The input must not be negative, since the cast turns -1 into the largest unsigned
    // int.
    mDataBundle->ProcessAdapterToken(unsigned(input), token);
}

void ZTwoDimensionDataRender::ApplySmoothingToSpecifiedInput(int input, unsigned int span)
{
    if (mDataBundle == nullptr)
        return;
    // A span of 0 or 1 has no neighbour to smooth with and removes the adapter. 2 is the smallest
    // span that sets one.
    const ZAdapterToken token =
        span >= 2 ? ZAdapterToken::CreateEditSmoothSpanAdapterToken(int(span))
                  : ZAdapterToken::CreateAdapterRemovalToken(ZData::DataAdapterType::Smoothing);
    mDataBundle->ProcessAdapterToken(unsigned(input), token);
}

// ---------------------------------------------------------------------------------------------------------
// Uncertainty: the bundle keeps types, amounts and columns

void ZTwoDimensionDataRender::SetDependentUncertaintyType(int type)
{
    // The cast takes any int, so the caller has to pass one of the ErrorUncertaintyType values.
    if (mDataBundle != nullptr)
        mDataBundle->SetErrorUncertaintyType(kY, ZData::ErrorUncertaintyType::Enum(type));
}
int ZTwoDimensionDataRender::GetDependentUncertaintyType() const
{
    // Without a bundle the answer is 0, which a caller cannot tell from a type whose number is 0.
    return mDataBundle != nullptr ? int(mDataBundle->GetErrorUncertaintyType(kY)) : 0;
}
void ZTwoDimensionDataRender::SetIndependentUncertaintyType(int type)
{
    if (mDataBundle != nullptr)
        mDataBundle->SetErrorUncertaintyType(kX, ZData::ErrorUncertaintyType::Enum(type));
}
int ZTwoDimensionDataRender::GetIndependentUncertaintyType() const
{
    return mDataBundle != nullptr ? int(mDataBundle->GetErrorUncertaintyType(kX)) : 0;
}

// Makes a setter, a getter and a change handler for one amount, given by input and side. The
// handler reads through the getter and stores that same value again before repainting, so the
// setter has to run first for a new amount to show.
#define KAVRI_TRACE_UNCERTAINTY_AMOUNT(Name, input, side)                                                    \
    void ZTwoDimensionDataRender::Set##Name(double value)                                                    \
    {                                                                                                        \
        if (mDataBundle != nullptr)                                                                          \
            mDataBundle->SetErrorUncertainty(input, side, value);                                            \
    }                                                                                                        \
    double ZTwoDimensionDataRender::Get##Name() const                                                        \
    {                                                                                                        \
        return mDataBundle != nullptr ? mDataBundle->GetErrorUncertainty(input, side) : 0.0;                 \
    }                                                                                                        \
    void ZTwoDimensionDataRender::On##Name##Changed()                                                        \
    {                                                                                                        \
        if (mDataBundle == nullptr)                                                                          \
            return;                                                                                          \
        mDataBundle->SetErrorUncertainty(input, side, Get##Name());                                          \
        update();                                                                                            \
    }

// Makes the same three methods for an uncertainty taken from a column, which is named by a token
// instead of being given as a number.
#define KAVRI_TRACE_UNCERTAINTY_COLUMN(Name, input, side)                                                    \
    void ZTwoDimensionDataRender::Set##Name(const ZDataToken& token)                                         \
    {                                                                                                        \
        if (mDataBundle != nullptr)                                                                          \
            mDataBundle->SetErrorUncertaintyDataToken(input, side, token);                                   \
    }                                                                                                        \
    ZDataToken ZTwoDimensionDataRender::Get##Name() const                                                    \
    {                                                                                                        \
        return mDataBundle != nullptr ? mDataBundle->GetErrorUncertaintyDataToken(input, side)               \
                                      : ZDataToken::EMPTY_TOKEN;                                             \
    }                                                                                                        \
    void ZTwoDimensionDataRender::On##Name##Changed()                                                        \
    {                                                                                                        \
        if (mDataBundle == nullptr)                                                                          \
            return;                                                                                          \
        mDataBundle->SetErrorUncertaintyDataToken(input, side, Get##Name());                                 \
        update();                                                                                            \
    }

// The percent and the specific accessors for one input and side differ only in name. After
// SetMaxPercentDependentUncertainty(5), GetMaxSpecificDependentUncertainty reads that same amount,
// and the type decides whether ComputeUncertaintyEndpoints takes it as a percentage.
KAVRI_TRACE_UNCERTAINTY_AMOUNT(MaxPercentDependentUncertainty, kY, kUpper)
KAVRI_TRACE_UNCERTAINTY_AMOUNT(MinPercentDependentUncertainty, kY, kLower)
KAVRI_TRACE_UNCERTAINTY_AMOUNT(MaxSpecificDependentUncertainty, kY, kUpper)
KAVRI_TRACE_UNCERTAINTY_AMOUNT(MinSpecificDependentUncertainty, kY, kLower)
KAVRI_TRACE_UNCERTAINTY_AMOUNT(MaxPercentIndependentUncertainty, kX, kUpper)
KAVRI_TRACE_UNCERTAINTY_AMOUNT(MinPercentIndependentUncertainty, kX, kLower)
KAVRI_TRACE_UNCERTAINTY_AMOUNT(MaxSpecificIndependentUncertainty, kX, kUpper)
KAVRI_TRACE_UNCERTAINTY_AMOUNT(MinSpecificIndependentUncertainty, kX, kLower)
KAVRI_TRACE_UNCERTAINTY_COLUMN(MaxDataSourceDependentUncertainty, kY, kUpper)
KAVRI_TRACE_UNCERTAINTY_COLUMN(MinDataSourceDependentUncertainty, kY, kLower)
KAVRI_TRACE_UNCERTAINTY_COLUMN(MaxDataSourceIndependentUncertainty, kX, kUpper)
KAVRI_TRACE_UNCERTAINTY_COLUMN(MinDataSourceIndependentUncertainty, kX, kLower)

#undef KAVRI_TRACE_UNCERTAINTY_AMOUNT
#undef KAVRI_TRACE_UNCERTAINTY_COLUMN

double ZTwoDimensionDataRender::GetMaxDefaultDependentUncertainty() const
{
    // Reads the upper amount now held for the dependent input, the same value that its percent and
    // specific getters return.
    return mDataBundle != nullptr ? mDataBundle->GetErrorUncertainty(kY, kUpper) : 0.0;
}

double ZTwoDimensionDataRender::GetMaxDefaultIndependentUncertainty() const
{
    return mDataBundle != nullptr ? mDataBundle->GetErrorUncertainty(kX, kUpper) : 0.0;
}

// The type goes to the bundle; a percentage or a specific amount writes its upper and lower value back.
// The percent and the specific getters of one side read the same bundle value.
void ZTwoDimensionDataRender::ApplyUncertaintyType(unsigned int input, int type)
{
    if (mDataBundle == nullptr)
        return;
    // The type is set before the amounts, so the bundle already has it when they are written. A
    // type other than the two tested below leaves the amounts untouched.
    mDataBundle->SetErrorUncertaintyType(input, ZData::ErrorUncertaintyType::Enum(type));
    if (type == ZData::ErrorUncertaintyType::Type1 || type == ZData::ErrorUncertaintyType::Type2)
        for (const auto side : {kUpper, kLower})
            mDataBundle->SetErrorUncertainty(input, side, mDataBundle->GetErrorUncertainty(input, side));
    update();
}

void ZTwoDimensionDataRender::OnDependentUncertaintyTypeChanged()
{
    // The type passed on is read back from the bundle, so it must have been stored there before
    // this handler runs.
    ApplyUncertaintyType(kY, GetDependentUncertaintyType());
}

void ZTwoDimensionDataRender::OnIndependentUncertaintyTypeChanged()
{
    ApplyUncertaintyType(kX, GetIndependentUncertaintyType());
}

void ZTwoDimensionDataRender::InitializeUncertaintyFrom(bool defaults)
{
    if (mDataBundle == nullptr)
        return;
    for (const unsigned int input : {kY, kX})
    {
        // With defaults the bundle's default type replaces the current one, otherwise the current
        // type is written back unchanged. Either way the type is in place before the bundle
        // initializes the amounts of that input.
        const ZData::ErrorUncertaintyType::Enum type =
            defaults ? mDataBundle->GetDefaultErrorUncertaintyType(input)
                     : mDataBundle->GetErrorUncertaintyType(input);
        if (input == kY)
            SetDependentUncertaintyType(type);
        else
            SetIndependentUncertaintyType(type);
        mDataBundle->InitializeUncertainty(input);
    }
}

void ZTwoDimensionDataRender::InitializeUncertainty()
{
    InitializeUncertaintyFrom(false);
}

void ZTwoDimensionDataRender::InitializeDefaultUncertainty()
{
    InitializeUncertaintyFrom(true);
}

// ---------------------------------------------------------------------------------------------------------
// Document

void ZTwoDimensionDataRender::SetLockRenderer(bool lock)
{
    // Goes straight on to the base class, with nothing added for the trace.
    ZDataRenderBasicProperties::SetLockRenderer(lock);
}

void ZTwoDimensionDataRender::SaveAttributes(QDomElement& element)
{
    // The base class, the bundle and the trace write into the same element, so their attribute and
    // child names must not clash.
    ZDataRenderBasicProperties::SaveAttributes(element);
    if (mDataBundle != nullptr)
        mDataBundle->Save(element);
    DomUtils::SetAttribute(element, kZValue, zValue());
    DomUtils::SetAttribute(element, kUniqueId, mUniqueId.ToString());
    for (ZCurveFitDisplayItem* item : mCurveFitDisplayItems)
    {
        // A fit that is not to be saved leaves no child element, so RestoreDocumentParts will not
        // bring it back.
        if (!item->IsSaved())
            continue;
        // The element has to come from the owning document. If it cannot be made, this fit is left
        // out and the others are still saved.
        QDomElement fit = element.ownerDocument().createElement(kCurveFit);
        if (fit.isNull())
            continue;
        item->SaveAttributes(fit);
        element.appendChild(fit);
    }
}

void ZTwoDimensionDataRender::RestoreAttributes(QDomElement& element)
{
    ZDataRenderBasicProperties::RestoreAttributes(element);
    // The bundle opens first because RestoreDocumentParts asks it for the source, the data set and
    // the events to subscribe to.
    if (mDataBundle != nullptr)
        mDataBundle->Open(element);
    RestoreDocumentParts(element);
}

void ZTwoDimensionDataRender::RestoreDocumentParts(QDomElement& element)
{
    // The dependent input gives the trace its name. The data set ID below is replaced only if the
    // bundle has a set for that input.
    mDependentSourceName = GetTextualDescriptionOfInput(1);
    SetUsageName(mDependentSourceName);
    if (mDataBundle != nullptr)
        if (ZData::IDataInfo* set = mDataBundle->GetInputDataInfo(1))
            mDependentDataSetID = set->GetDataToken().GetDataSetID();

    bool numeric = false;
    const double z = element.attribute(kZValue).toDouble(&numeric);
    // A missing or unreadable number keeps the z value the trace already has. Without this test it
    // would become 0 and could move the trace in the stacking order.
    if (numeric)
        setZValue(z);

    ExperimentUID id;
    // An identifier that does not parse, or is null, is not stored. The manager's next one is used
    // instead.
    if (!ExperimentUID::TryParse(element.attribute(kUniqueId), id) || id.IsNull())
        id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    mUniqueId = id;

    ZData::IDataSource* source = mDataBundle != nullptr ? mDataBundle->GetDataSourceAccess(1) : nullptr;
    // A source of category 0 is shown by a single value renderer, as OnInputDataSourceTypeChanging
    // also arranges.
    if (source != nullptr && source->GetDataSourceCategory() == 0)
    {
        // The earlier renderer goes first, so restoring a second time does not leave it behind.
        // The pointer is cleared because CreateSingleValueDataRenderer may make none, which the
        // test below allows for.
        delete mSingleValueDataRenderer;
        mSingleValueDataRenderer = nullptr;
        CreateSingleValueDataRenderer(source);
        // Hidden for now: OnShowRendererChanged runs as the last step, when the rest of the trace
        // is in place.
        if (mSingleValueDataRenderer != nullptr)
            mSingleValueDataRenderer->setVisible(false);
    }
    // Subscribed once, however often a trace is restored.
    RemoveDataBundleEvents();
    // Needs the opened bundle, because the subscriptions also go to the data sets and sources it
    // holds at this moment.
    AddDataBundleEvents();
    OnShowSelectedStatisticsChanged();

    for (QDomElement fit = element.firstChildElement(kCurveFit); !fit.isNull();
         fit = fit.nextSiblingElement(kCurveFit))
    {
        bool read = false;
        // A fit without a readable type is restored as type 0 rather than skipped.
        int type = fit.attribute(ZCurveFitDisplayItem::CurveFitTypeAttribute).toInt(&read);
        if (!read)
            type = 0;
        // If AddCurveFit returns no item, this fit is passed over and the loop goes on with the
        // next.
        if (ZCurveFitDisplayItem* item = AddCurveFit(ZPlotAreaSupportedCurveFits(type), true, false))
        {
            // The saved settings are read before the fit is enabled, so it is not enabled with the
            // settings it was created with.
            item->RestoreAttributes(fit);
            item->SetEnableCurveFit(true);
        }
    }
    // The redraw and the visibility come last, after the z value, the sources and the fits have
    // been restored.
    StartRedrawTimer();
    OnShowRendererChanged();
}
