/*
 * Writes a bundle's modes and inputs to a DOM element and restores them from it. Each input
 * becomes a child element with its source and set IDs, tracking, number format and uncertainty,
 * plus nested elements for its adapters. Reading connects the source and set first and then lays
 * the stored settings over that connection. For a whole bundle, events stay suppressed until the
 * inputs are restored and alignment has run once. Saving or restoring one input by index uses the
 * same input code, but adds no suppression or alignment of its own.
 */
#include "DomUtils.h"
#include "IDataInfo.h"
#include "IDataSource.h"
#include "IDataStore.h"
#include "ZAdapterOffset.h"
#include "ZDataBundle.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZQuickCalcAdapter.h"
#include "ZUnitConverterAdapter.h"
#include <QDomElement>

using namespace ZData;

namespace
{
// These names are the stored format, so renaming one makes existing documents read as if the
// attribute were absent. BundleAllInputLocked and InputTrackLatestDataSet are only read here;
// saving writes the numeric tracking modes instead.
const QString kAlignmentMode = QStringLiteral("BundleAlignmentMode");
const QString kGenericTokenMode = QStringLiteral("BundleGenericTokenMode");
const QString kBurstMode = QStringLiteral("BundleBurstMode");
const QString kAllInputTrackingMode = QStringLiteral("AllInputTrackingMode");
const QString kAllInputLocked = QStringLiteral("BundleAllInputLocked");
const QString kInputElement = QStringLiteral("BundleInput");
const QString kIndex = QStringLiteral("BundleIndex");
const QString kMeasID = QStringLiteral("BundleMeasID");
const QString kDataSetID = QStringLiteral("BundleDataSetID");
const QString kTrackingMode = QStringLiteral("InputDataSetTrackingMode");
const QString kUsingDefaultFormat = QStringLiteral("InputUsingDefaultNumberFormat");
const QString kAccuracyType = QStringLiteral("AccuracyType");
const QString kMinAccuracy = QStringLiteral("MinAccuracy");
const QString kMaxAccuracy = QStringLiteral("MaxAccuracy");
const QString kMinErrorSetID = QStringLiteral("MinErrorDataSetID");
const QString kMaxErrorSetID = QStringLiteral("MaxErrorDataSetID");
const QString kUsingGlobalAccuracy = QStringLiteral("UsingGlobalDefaultAccuracy");
const QString kTrackLatest = QStringLiteral("InputTrackLatestDataSet");
const QString kFormatter = QStringLiteral("InputNumberFormatter");
const QString kAdapterElement = QStringLiteral("DataAdapter");
const QString kAdapterType = QStringLiteral("DataAdapterType");

// Missing or unreadable reads as 0.
unsigned int ReadUnsigned(const QDomElement& element, const QString& name)
{
    return element.attribute(name).trimmed().toUInt();
}

// The older boolean form of a tracking mode: locked to the latest set or not.
InputLatestDataSetTrackingMode::Enum TrackingFromBool(QDomElement& element, const QString& name)
{
    bool value = false;
    DomUtils::ReadBool(element, name, value);
    // True becomes mode 3 and false mode 0. An unreadable value counts as false as long as
    // ReadBool leaves the variable alone.
    return value ? InputLatestDataSetTrackingMode::Enum(3) : InputLatestDataSetTrackingMode::Enum(0);
}

// The input's adapter of that type, made and added upstream when it has none.
template <class Adapter, class Make>
Adapter* FindOrAdd(ZDataInput& input, DataAdapterType::Enum type, Make make)
{
    // The make function runs only when no adapter of the requested class is found, so an existing
    // one is reused and no second one is added.
    auto* adapter = dynamic_cast<Adapter*>(input.FindDataAdapter(type, true));
    if (adapter == nullptr)
    {
        adapter = make();
        input.AddUpstreamAdapter(adapter);
    }
    return adapter;
}
} // namespace

void ZDataBundle::Save(QDomElement& element)
{
    DomUtils::SetAttribute(element, kAlignmentMode, QString::number(unsigned(mAligner.GetAlignmentMode())));
    DomUtils::SetAttribute(element, kGenericTokenMode, QString::number(int(mGenericTokenMode)));
    DomUtils::SetAttribute(element, kBurstMode, QString::number(int(mFrameMode)));
    DomUtils::SetAttribute(element, kAllInputTrackingMode, QString::number(int(mAllInputTrackingMode)));
    // DOM nodes are created through their document, so the one that owns the target element has to
    // make the children.
    QDomDocument document = element.ownerDocument();
    for (ZDataInput* input : mInputs)
    {
        QDomElement child = document.createElement(kInputElement);
        SaveInput(input, child);
        element.appendChild(child);
    }
}

void ZDataBundle::Open(QDomElement& element)
{
    // Held until the end of the method, so that listeners do not react to a bundle that is only
    // partly restored.
    mSuppressEvents = true;
    mAligner.SetAlignmentMode(ZAlignmentMode::Enum(ReadUnsigned(element, kAlignmentMode)));
    mGenericTokenMode = ReadUnsigned(element, kGenericTokenMode);
    mFrameMode = FrameMode::Enum(element.attribute(kBurstMode).trimmed().toInt());
    // The boolean attribute wins if both are present. With neither, the bundle keeps its current
    // mode.
    if (element.hasAttribute(kAllInputLocked))
        mAllInputTrackingMode = TrackingFromBool(element, kAllInputLocked);
    else if (element.hasAttribute(kAllInputTrackingMode))
        mAllInputTrackingMode =
            InputLatestDataSetTrackingMode::Enum(element.attribute(kAllInputTrackingMode).trimmed().toInt());

    for (QDomElement child = element.firstChildElement(kInputElement); !child.isNull();
         child = child.nextSiblingElement(kInputElement))
    {
        // A missing index reads as 0 and therefore addresses the first input. An element whose
        // index lies beyond the existing inputs is skipped; no input is created for it.
        const unsigned int index = ReadUnsigned(child, kIndex);
        if (index < unsigned(mInputs.size()))
            OpenInput(mInputs.at(int(index)), child);
    }

    if (!mInformationOnly)
    {
        // Clears the aligning tasks still waiting after the inputs were connected, then requests
        // one reset for the whole bundle and completes it while events are still suppressed.
        mAligner.ClearAligningTasks();
        mAligner.ResetAlignment(BundleDataChangeAction::BundleOpened, DataValueChangeAction::Undefined,
                                false);
        mAligner.CompleteAlignment();
    }
    mSuppressEvents = false;
}

void ZDataBundle::SaveInput(const ZDataInput* input, QDomElement& element) const
{
    if (input == nullptr)
        return;
    // The non-const pointer serves only the GetDataInfo call; everything else goes through the
    // const one.
    auto* in = const_cast<ZDataInput*>(input);
    IDataInfo* set = in->GetDataInfo();
    DomUtils::SetAttribute(element, kIndex, QString::number(input->GetInputIndex()));
    const ZDataToken token = GetPersistableDataTokenForInput(*input);
    // A missing source is written as NullDataSourceID, so the attribute is present either way.
    DomUtils::SetAttribute(element, kMeasID,
                           input->GetDataSource() != nullptr ? token.GetDataSourceID().ToString()
                                                             : NullDataSourceID.ToString());
    DomUtils::SetAttribute(element, kDataSetID,
                           (set != nullptr ? set->GetDataSetID() : NullSetID).ToString());
    DomUtils::SetAttribute(element, kTrackingMode,
                           QString::number(int(input->GetLatestDataSetTrackingMode())));
    DomUtils::WriteBool(element, kUsingDefaultFormat, input->UsesDefaultNumberFormatter());
    const ErrorUncertaintyType::Enum type = input->GetErrorUncertaintyType();
    DomUtils::SetAttribute(element, kAccuracyType, QString::number(int(type)));
    // Type 3 takes its limits from other data, so MinAccuracy and MaxAccuracy hold source IDs and
    // two more attributes hold the set IDs. For the other types the same two attributes hold plain
    // numbers, which is why AccuracyType must be known before they can be read.
    if (type == ErrorUncertaintyType::Enum(3))
    {
        const ZDataToken minimum = input->GetErrorUncertaintyDataToken(ErrorUncertaintyValue::Minimum);
        const ZDataToken maximum = input->GetErrorUncertaintyDataToken(ErrorUncertaintyValue::Maximum);
        DomUtils::SetAttribute(element, kMinAccuracy, minimum.GetDataSourceID().ToString());
        DomUtils::SetAttribute(element, kMaxAccuracy, maximum.GetDataSourceID().ToString());
        DomUtils::SetAttribute(element, kMinErrorSetID, minimum.GetDataSetID().ToString());
        DomUtils::SetAttribute(element, kMaxErrorSetID, maximum.GetDataSetID().ToString());
    }
    else
    {
        // Seventeen significant digits are enough for a double to read back unchanged: 0.1 is
        // written as 0.10000000000000001.
        DomUtils::SetAttribute(
            element, kMinAccuracy,
            QString::number(input->GetErrorUncertainty(ErrorUncertaintyValue::Minimum), 'g', 17));
        DomUtils::SetAttribute(
            element, kMaxAccuracy,
            QString::number(input->GetErrorUncertainty(ErrorUncertaintyValue::Maximum), 'g', 17));
    }
    DomUtils::WriteBool(element, kUsingGlobalAccuracy, input->UncertaintyFollowsSource());

    DomUtils::WriteNumberFormatter(element, kFormatter, input->GetNumberFormatter());
    QDomDocument document = element.ownerDocument();
    for (ZDataAdapter* adapter = input->GetUpstreamAdapter(); adapter != nullptr;
         adapter = adapter->GetUpstreamAdapter())
    {
        const DataAdapterType::Enum kind = adapter->GetAdapterType();
        // These two kinds are not stored. OpenInput has no case for them and gets its data through
        // the saved source and set IDs.
        if (kind == DataAdapterType::DataSet || kind == DataAdapterType::ConstantData)
            continue;
        QDomElement child = document.createElement(kAdapterElement);
        DomUtils::SetAttribute(child, kAdapterType, QString::number(int(kind)));
        adapter->Save(child);
        element.appendChild(child);
    }
}

void ZDataBundle::OpenInput(ZDataInput* input, QDomElement& element)
{
    if (input == nullptr)
        return;
    const ExperimentUID sourceID(element.attribute(kMeasID));
    const ExperimentUID setID(element.attribute(kDataSetID));
    ZData::IDataStore* store = mStore;
    // With no store or a null ID the source is null, and the connect call is still made, so the
    // input does not simply keep its former connection.
    IDataSource* source = store != nullptr && !sourceID.IsNull() ? store->GetDataSource(sourceID) : nullptr;
    ConnectInputToData(input, source, setID, true, false, false, false);

    // As with the bundle's own mode, the boolean attribute is preferred, and with neither present
    // the input's mode is untouched.
    if (element.hasAttribute(kTrackLatest))
        input->SetLatestDataSetTrackingMode(TrackingFromBool(element, kTrackLatest));
    else if (element.hasAttribute(kTrackingMode))
        input->SetLatestDataSetTrackingMode(
            InputLatestDataSetTrackingMode::Enum(element.attribute(kTrackingMode).trimmed().toInt()));

    bool usesDefault = false;
    DomUtils::ReadBool(element, kUsingDefaultFormat, usesDefault);
    if (usesDefault)
    {
        input->SetDefaultNumberFormatter();
    }
    else
    {
        ZNumberFormatter formatter;
        DomUtils::ReadNumberFormatter(element, kFormatter, formatter);
        input->SetNumberFormatter(formatter, false);
    }

    // The presence of MinAccuracy stands for the whole uncertainty group: without it the type and
    // both limits stay as they are.
    if (element.hasAttribute(kMinAccuracy))
    {
        // The type has to be set first, because the branch below asks the input for it to decide
        // whether the limits are IDs or numbers.
        input->SetErrorUncertaintyType(ErrorUncertaintyType::Enum(element.attribute(kAccuracyType).toInt()));
        if (input->GetErrorUncertaintyType() == ErrorUncertaintyType::Enum(3))
        {
            ZDataToken maximum = ZDataToken::EMPTY_TOKEN;
            ZDataToken minimum = ZDataToken::EMPTY_TOKEN;
            maximum.SetDataSourceID(ExperimentUID(element.attribute(kMaxAccuracy)));
            minimum.SetDataSourceID(ExperimentUID(element.attribute(kMinAccuracy)));
            // Covers elements that name sources but no sets. MinErrorDataSetID alone decides
            // whether both set IDs are read.
            maximum.SetDataSetID(NullSetID);
            minimum.SetDataSetID(NullSetID);
            if (element.hasAttribute(kMinErrorSetID))
            {
                minimum.SetDataSetID(ExperimentUID(element.attribute(kMinErrorSetID)));
                maximum.SetDataSetID(ExperimentUID(element.attribute(kMaxErrorSetID)));
            }
            input->SetErrorUncertaintyDataToken(maximum, ErrorUncertaintyValue::Maximum);
            input->SetErrorUncertaintyDataToken(minimum, ErrorUncertaintyValue::Minimum);
        }
        else
        {
            // Text that is not a number is read as 0.0.
            input->SetErrorUncertainty(ErrorUncertaintyValue::Minimum,
                                       element.attribute(kMinAccuracy).toDouble());
            input->SetErrorUncertainty(ErrorUncertaintyValue::Maximum,
                                       element.attribute(kMaxAccuracy).toDouble());
        }
    }
    bool global = false;
    // Applied only if the attribute could be read; otherwise the input keeps its current choice.
    if (DomUtils::ReadBool(element, kUsingGlobalAccuracy, global))
        input->SetUncertaintyFollowsSource(global);

    for (QDomElement child = element.firstChildElement(kAdapterElement); !child.isNull();
         child = child.nextSiblingElement(kAdapterElement))
    {
        const auto kind = DataAdapterType::Enum(child.attribute(kAdapterType).trimmed().toInt());
        switch (kind)
        {
        case DataAdapterType::UnitConverter:
        {
            // The stored adapter is read into a temporary, and only its output unit is passed on.
            // SetUnitForInput then applies that unit to the input, and the stored input unit is
            // not used.
            ZUnitConverterAdapter converter;
            converter.Open(child);
            SetUnitForInput(*input, converter.GetConverter().GetOutUnit());
            break;
        }
        case DataAdapterType::QuickCalculation:
            FindOrAdd<ZQuickCalcAdapter>(*input, kind, [] { return new ZQuickCalcAdapter(); })->Open(child);
            break;
        case DataAdapterType::Offset:
        case DataAdapterType::BundleOffset:
            // The kind is captured so that Offset and BundleOffset are each looked up and created
            // under their own type. A new adapter starts at 0.0 until Open reads its stored state.
            FindOrAdd<ZAdapterOffset>(*input, kind, [kind] { return new ZAdapterOffset(kind, 0.0); })
                ->Open(child);
            break;
        default:
            // Smoothing and preview adapters are rebuilt by their owners.
            break;
        }
    }
}

bool ZDataBundle::SaveInputContext(unsigned int input, QDomElement& element) const
{
    ZDataInput* in = GetInput(input);
    // False means there is no such input, and the element has then not been written to.
    if (in == nullptr)
        return false;
    SaveInput(in, element);
    return true;
}

bool ZDataBundle::RestoreInputContext(unsigned int input, QDomElement& element)
{
    ZDataInput* in = GetInput(input);
    if (in == nullptr)
        return false;
    // Replaces the input's connection as well as its settings, since OpenInput reconnects it from
    // the stored IDs.
    OpenInput(in, element);
    return true;
}
