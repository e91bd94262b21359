/*
 * Draws a bundle as a tree of scene items, showing how each input gets its data.
 * ConstructBundleDiagram makes an item for the bundle, then follows every input through its
 * upstream adapters, hanging each link under the one before it. The type a link reports picks its
 * kind and label, and the helpers at the top build the longer labels. When a data set belongs to a
 * calculation, the calculation's input bundle is drawn beneath it by the same method, so one
 * diagram can reach through several calculations.
 */
#include "IDataBundlenD.h"
#include "IDataSource.h"
#include "IDiagramItem.h"
#include "IDiagramScene.h"
#include "ZAdapterOffset.h"
#include "ZCalculationMeasurement.h"
#include "ZDataBundle.h"
#include "ZDataBundleSeam.h"
#include "ZDataInput.h"
#include "ZDataSet.h"
#include "ZDataSetAdapter.h"
#include "ZFrameAdapter.h"
#include "ZHWResourceInfo.h"
#include "ZPreviewDataFixedStringValueAdapter.h"
#include "ZPreviewDataFixedValueAdapter.h"
#include "ZPreviewDataSlidingWindowAdapter.h"
#include "ZPreviewFixedLengthAdapter.h"
#include "ZQuickCalcAdapter.h"
#include "ZSmoothAdapter.h"
#include "ZUnitConverterAdapter.h"

#include <QLocale>

using ZData::DataAdapterType;

namespace
{
// Item kinds the scene draws differently.
enum DiagramKind : int
{
    // Several names share a number on purpose of the drawing: bundle, frame and constant are all
    // 1, and data set and bundle set are both 2, so the scene cannot tell these apart by kind.
    kKindInput = 0,
    kKindBundle = 1,
    kKindFrame = 1,
    kKindConstant = 1,
    kKindDataSet = 2,
    kKindBundleSet = 2,
    kKindPassing = 3,
    kKindQuickCalc = 4,
    kKindValueChanging = 5,
    kKindUnitConverter = 6,
    kKindOther = 7
};
// A chain link that has no adapter type of its own.
constexpr unsigned int kCalculationAdapterType = 1005;
// The colour of a calculation's input bundle drawn under its data set.
constexpr unsigned int kNestedBundleColor = 0xFFFFFFFFu;
// How much of an ID a label shows.
constexpr int kShownIDLength = 10;

QString Address(const void* object)
{
    // Hexadecimal digits without a prefix: an address of 255 gives "ff", and the labels add the
    // "0x" themselves.
    return QString::number(quintptr(object), 16);
}

QString ShortID(const ExperimentUID& id)
{
    return id.ToString().left(kShownIDLength);
}

QString QuickCalcLabel(int type)
{
    switch (type)
    {
    case 1:
        return QStringLiteral("q²");
    case 2:
        return QStringLiteral("q³");
    case 3:
        return QStringLiteral("√ q");
    case 4:
        return QStringLiteral("1/q");
    case 5:
        return QStringLiteral("1/q²");
    case 6:
        return QStringLiteral("-q");
    case 7:
        return QStringLiteral("ln(q)");
    default:
        // Also reached with type 0, which the caller passes when the link is not a
        // ZQuickCalcAdapter.
        return QStringLiteral("QC?");
    }
}

QString OffsetLabel(const ZDataAdapter& link)
{
    const auto* offset = dynamic_cast<const ZAdapterOffset*>(&link);
    // A link of another class counts as offset zero and is shown as "+0".
    const double value = offset != nullptr ? offset->GetOffset() : 0.0;
    // The plus sign is added by hand, while a negative number brings its own minus: 2.5 gives
    // "+2.5" and -2.5 gives "-2.5". Positive values use the shortest exact form, negative ones six
    // significant digits, so -1.23456789 gives "-1.23457".
    if (value >= 0.0)
        return QStringLiteral("+%1").arg(QString::number(value, 'g', QLocale::FloatingPointShortest));
    return QString::number(value, 'g', 6);
}

QString PreviewLabel(const ZDataAdapter& link)
{
    // The four classes are tried in turn because each is cast to separately for its description. A
    // link that is none of them gets an empty label.
    if (const auto* a = dynamic_cast<const ZPreviewDataFixedValueAdapter*>(&link))
        return a->GetDiagramDescription();
    if (const auto* a = dynamic_cast<const ZPreviewFixedLengthAdapter*>(&link))
        return a->GetDiagramDescription();
    if (const auto* a = dynamic_cast<const ZPreviewDataSlidingWindowAdapter*>(&link))
        return a->GetDiagramDescription();
    if (const auto* a = dynamic_cast<const ZPreviewDataFixedStringValueAdapter*>(&link))
        return a->GetDiagramDescription();
    return QString();
}

QString DataSetLabel(const ZDataSet* set, unsigned int inputIndex)
{
    // Without a set only the input's number is left to show, such as "DS2" for input 2.
    if (set == nullptr)
        return QStringLiteral("DS%1").arg(inputIndex);
    if (set->GetDataSource() == nullptr)
        return set->GetName();
    // The full label has three lines: name and address, then short ID, group and group number,
    // then size, as in "Temp (0x1f40)", "ab12cd34ef/2:3" and "500". The two-argument arg call
    // fills both places in one pass, and the parts are joined afterwards, so a percent sign and
    // digit inside the name are not taken for a placeholder.
    return QStringLiteral("%1 (0x%2)").arg(set->GetName(), Address(set)) +
           QStringLiteral("\n%1/%2:%3")
               .arg(ShortID(set->GetDataSetID()))
               .arg(int(set->GetDataGroup()))
               .arg(set->GetDataGroupNumber()) +
           QStringLiteral("\n%1").arg(set->GetDataSize());
}

// The input bundle of a calculated column's data set; null for any other set.
ZDataBundle* CalculationBundleOf(const ZDataSet* set)
{
    // The path runs from the set to its data source, and from there, if that is a calculation, to
    // the bundle kept for this set's ID. A dynamic_cast of a null source gives null, so a set
    // without a source ends here as well.
    if (set == nullptr)
        return nullptr;
    auto* measurement = dynamic_cast<ZCalculationMeasurement*>(set->GetDataSource());
    if (measurement == nullptr)
        return nullptr;
    return dynamic_cast<ZDataBundle*>(measurement->GetDataBundle(set->GetDataSetID()));
}

void SetColor(IDiagramItem* item, unsigned int color)
{
    // A null item is passed over, so callers can colour the result of CreateItem without testing
    // it.
    if (item != nullptr)
        item->SetColor(color);
}
} // namespace

void ZDataBundle::ShowBundleDiagram(IDiagramScene* scene, unsigned int color)
{
    ConstructBundleDiagram(scene, nullptr, 0, color);
}

void ZDataBundle::ShowBundlesDiagram(IDiagramScene* scene, const QList<ZData::IDataBundle*>& bundles,
                                     const QList<unsigned int>& colors)
{
    if (scene == nullptr || bundles.isEmpty())
        return;
    // The common root sits at level 0 and the bundles at level 1 beneath it.
    IDiagramItem* root = scene->CreateItem(0, kKindBundleSet, QStringLiteral("BundleSet"), nullptr);
    // Entries that are not a ZDataBundle are skipped, but i still advances, so each bundle keeps
    // the colour at its own position. With three bundles and two colours, the third gets
    // kNestedBundleColor.
    for (int i = 0; i < bundles.size(); ++i)
        if (auto* bundle = dynamic_cast<ZDataBundle*>(bundles[i]))
            bundle->ConstructBundleDiagram(scene, root, 1, colors.value(i, kNestedBundleColor));
}

void ZDataBundle::ConstructBundleDiagram(IDiagramScene* scene, IDiagramItem* parent, int level,
                                         unsigned int color)
{
    // Tested here as well because ShowBundleDiagram passes its scene on unchecked.
    if (scene == nullptr)
        return;
    const QString label =
        QStringLiteral("Bundle(0x%1)\nAligned:%2")
            .arg(Address(this), ZData::ZAlignmentMode::toString(GetCurrentAlignmentMode())) +
        QStringLiteral("\nlast index=%1").arg(GetLastAlignedIndex());
    IDiagramItem* bundleItem = scene->CreateItem(level, kKindBundle, label, parent);
    SetColor(bundleItem, color);

    for (ZDataInput* input : mInputs)
    {
        const unsigned int index = input->GetInputIndex();
        IDiagramItem* previous = bundleItem;
        // Inputs start two levels below their bundle: for a bundle at level 0 the input is at 2,
        // the next link at 3, and so on. Depth grows with each link of the chain and starts again
        // for the next input.
        int depth = level + 2;
        for (ZDataAdapter* link = input; link != nullptr; link = link->GetUpstreamAdapter(), ++depth)
        {
            // These defaults remain for a type the switch does not know. Such a link is still
            // drawn, without a label, so the chain has no gap.
            QString text;
            int kind = kKindOther;
            const ZDataSet* set = nullptr;
            // The cast lets the enum's values and the plain constant kCalculationAdapterType serve
            // as labels of one switch. That constant must differ from every enum value used here,
            // as duplicate labels do not compile.
            switch (unsigned(link->GetAdapterType()))
            {
            case DataAdapterType::DataInput:
                kind = kKindInput;
                text = QStringLiteral("Input %1(0x%2)").arg(index).arg(Address(input));
                if (ZData::IDataSource* source = input->GetDataSource())
                    text += QStringLiteral("\n%1\n%2")
                                .arg(source->GetQualifiedLongName(), ShortID(source->GetDataSourceID()));
                break;
            case DataAdapterType::DataSet:
                kind = kKindDataSet;
                // The cast is unchecked and relies on the reported type: a link that answers
                // DataSet has to be a ZDataSetAdapter. Most other cases use dynamic_cast and have
                // a fallback label.
                set = static_cast<ZDataSetAdapter*>(link)->GetDataSet();
                text = DataSetLabel(set, index);
                break;
            case DataAdapterType::ConstantData:
                kind = kKindConstant;
                text = QStringLiteral("Const%1").arg(index);
                break;
            case DataAdapterType::Selection:
                kind = kKindPassing;
                text = QStringLiteral("sel");
                break;
            case DataAdapterType::UnitConverter:
                kind = kKindUnitConverter;
                // Shows the input unit, then the output unit, for example "[m]->[cm]".
                if (auto* converter = dynamic_cast<ZUnitConverterAdapter*>(link))
                    text = GetUnitConverterAdapterString(converter, true) + QStringLiteral("->") +
                           GetUnitConverterAdapterString(converter, false);
                else
                    text = QStringLiteral("uc");
                break;
            case kCalculationAdapterType:
                kind = kKindValueChanging;
                text = QStringLiteral("CA%1").arg(index);
                break;
            case DataAdapterType::QuickCalculation:
            {
                kind = kKindQuickCalc;
                auto* quick = dynamic_cast<ZQuickCalcAdapter*>(link);
                text = QuickCalcLabel(quick != nullptr ? quick->GetQuickCalcType() : 0);
                break;
            }
            case DataAdapterType::Offset:
                kind = kKindPassing;
                text = OffsetLabel(*link);
                break;
            case DataAdapterType::ConditionTester:
                kind = kKindPassing;
                text = QStringLiteral("Start Stop Condition");
                break;
            case DataAdapterType::SoftTrigger:
                kind = kKindPassing;
                text = QStringLiteral("Soft Triger");
                break;
            case DataAdapterType::Smoothing:
            {
                kind = kKindValueChanging;
                auto* smooth = dynamic_cast<ZSmoothAdapter*>(link);
                text = QStringLiteral("smooth(%1)").arg(smooth != nullptr ? smooth->GetSpan() : 0u);
                break;
            }
            case DataAdapterType::Frame:
            {
                kind = kKindFrame;
                auto* frame = dynamic_cast<ZFrameAdapter*>(link);
                // The star marks an active frame; the dot covers an inactive one and a link that
                // is not a ZFrameAdapter.
                text = frame != nullptr && frame->IsActive() ? QStringLiteral("Frame*")
                                                             : QStringLiteral("Frame.");
                break;
            }
            case DataAdapterType::BundleOffset:
                kind = kKindValueChanging;
                text = OffsetLabel(*link);
                break;
            case DataAdapterType::PreviewFixedValue:
            case DataAdapterType::PreviewFixedLength:
            case DataAdapterType::PreviewSlidingWindow:
            case DataAdapterType::PreviewFixedText:
                // kind is left at kKindOther for all four preview types.
                text = PreviewLabel(*link);
                break;
            default:
                break;
            }
            IDiagramItem* item = scene->CreateItem(depth, kind, text, previous);
            // True only for the first link, so just the input's item takes the colour of its data
            // symbol; it keeps the scene's own colour when the information or symbol is missing.
            if (link == input)
            {
                if (ZData::IDataInfo* info = input->GetDataInfo())
                    if (ZDataSymbol* symbol = info->GetDataSetSymbol())
                        SetColor(item, symbol->GetColor().GetARGB());
            }
            // set is non-null only for a data set link, and the helper accepts null for the rest.
            // With the data set at level 4, the nested bundle is drawn at 5 and its inputs at 7.
            // The recursion ends at sets without a calculation bundle, so it relies on no
            // calculation being fed by its own result.
            if (ZDataBundle* nested = CalculationBundleOf(set))
                nested->ConstructBundleDiagram(scene, item, depth + 1, kNestedBundleColor);
            // The next upstream link becomes a child of this item, which turns the chain into a
            // descending branch.
            previous = item;
        }
    }
}

QString ZDataBundle::GetUnitConverterAdapterString(ZUnitConverterAdapter* converter, bool inUnit)
{
    // No converter gives an empty string without brackets, whereas a unit whose name is not found
    // gives "[]".
    if (converter == nullptr)
        return QString();
    const ZUnitConverter& units = converter->GetConverter();
    const ZData::UnitType::Enum unit = inUnit ? units.GetInUnit() : units.GetOutUnit();
    QString text;
    if (unit == ZData::UnitType::CustomUnit)
    {
        // A custom unit is not looked up in the catalogue: its text comes from the data source of
        // the input at the end of the adapter chain. The same text is used whether the input or
        // the output unit is custom.
        auto* input = dynamic_cast<ZDataInput*>(converter->GetLastAdapter(false));
        if (input != nullptr && input->GetDataSource() != nullptr)
            text = input->GetDataSource()->GetDefaultUnitString();
    }
    else if (ZHWResourceInfo* catalogue = ZHWResourceInfo::Instance())
    {
        text = catalogue->GetLocalizedUnitName(unit);
    }
    return QStringLiteral("[%1]").arg(text);
}

// --- The public interface passes them on ---

void ZDataBundleSeam::ShowBundleDiagram(IDiagramScene* scene, unsigned int color)
{
    // The class name selects the base method; without it the call would resolve to this method
    // again.
    ZDataBundle::ShowBundleDiagram(scene, color);
}

void ZDataBundleSeam::ShowBundlesDiagram(IDiagramScene* scene, const QList<ZData::IDataBundle*>& bundles,
                                         const QList<unsigned int>& colors)
{
    // Qualified for the same reason; the checks for a null scene and an empty list are made in the
    // base method.
    ZDataBundle::ShowBundlesDiagram(scene, bundles, colors);
}
