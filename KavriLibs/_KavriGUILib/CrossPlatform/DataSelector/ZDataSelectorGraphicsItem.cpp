/*
 * Shows the measurement, unit or run of one input of a data bundle as text and offers menus and
 * drops to change it. SetDataBundle ends the old subscriptions, stores input and bundle and
 * subscribes again; from then on data events rebuild the text through GetNameToDisplay and
 * SetText. PopulateMenu fills the menu for the part held in mHoveredPart, and signal mappers lead
 * the chosen entry to a slot. A choice or a drop is emitted as a request, which the receiver has
 * to carry out. The picker flags decide what ConnectEvents subscribes to, so set them before
 * binding.
 */
#include "ZDataSelectorGraphicsItem.h"
#include "IDataBundle.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "ISensorMeasurement.h"
#include "QStringHelper.h"
#include "DataSummaryFilter.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZDataIdentifiers.h"
#include "ZDataSetNameChangedEventArgs.h"
#include "ZDataSourceReplacedEventArgs.h"
#include "ZDataSummary.h"
#include "ZDataSymbolChangedEventArgs.h"
#include "ZDataSymbolRenderer.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputDataSourceReplacedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZNameChangedEventArgs.h"
#include "ZSensorMeasurementEventArgs.h"
#include "ZTextItemWidget.h"
#include "ZUnitChangedEventArgs.h"
#include "ZUnitManager.h"
#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QApplication>
#include <QGraphicsSceneDragDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegExpValidator>
#include <QSignalMapper>
#include <QStyle>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QWidgetAction>

namespace
{
const QString kEmptyText;
// This is -1 seen as unsigned. Unit values are cast to unsigned before they are compared with it.
constexpr unsigned int kNoUnit = 0xFFFFFFFFu;
// Describes one permitted character: anything but square brackets. The pattern for runs below also
// rules out parentheses and the comma.
const QString kMeasurementValidator = QStringLiteral("[^\\[\\]]");
const QString kRunValidator = QStringLiteral("[^\\[\\]\\)\\(,]");
} // namespace

// These three names are references to one and the same string object, so a change to it would show
// in all of them.
const QString& ZDataSelectorGraphicsItem::kDefualtRunPickerString = kEmptyText;
const QString& ZDataSelectorGraphicsItem::kDefualtMeasurementPickerString = kEmptyText;
const QString& ZDataSelectorGraphicsItem::kDelimitedUnitFormatString = kEmptyText;

ZDataSelectorGraphicsItem::ZDataSelectorGraphicsItem(QGraphicsItem* parent, RequestCategoryType category,
                                                     bool delayConnection)
    : QGraphicsWidget(parent)
{
    QFont itemFont(QStringLiteral("DejaVu Sans"), 8);
    setFont(itemFont);
    setAcceptHoverEvents(true);
    setAcceptDrops(true);
    setFlag(QGraphicsItem::ItemIsFocusable);
    setFocusPolicy(Qt::StrongFocus);
    const int icon = QApplication::style()->pixelMetric(QStyle::PM_ButtonIconSize);
    mIconSize = QSize(icon, icon);

    mEditor = new ZTextItemWidget(this, true);
    mEditor->setFont(font());
    mEditor->document()->setUndoRedoEnabled(false);
    mEditor->setAcceptHoverEvents(false);
    mEditor->SetAsEditor(true);
    // The editor only holds the text: in-place editing never starts here.
    mEditor->setTextInteractionFlags(Qt::NoTextInteraction);
    mEditor->installEventFilter(this);
    mEditor->hide();
    mEditor->SetValidator(new QRegExpValidator(QRegExp(kMeasurementValidator), nullptr));

    // A queued connection handles a size change later, from the event loop. Otherwise, within one
    // thread, EditorSizeChanged runs directly inside the document's layout signal.
    connect(mEditor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ZDataSelectorGraphicsItem::EditorSizeChanged,
            delayConnection ? Qt::QueuedConnection : Qt::AutoConnection);
    // The item listens to its own rename signals. Emitting one of them is what writes the new name
    // or unit back to the data, in the slots at the end of the file.
    connect(this, &ZDataSelectorGraphicsItem::DataSetNameChanged, this,
            &ZDataSelectorGraphicsItem::SlotDataSetNameChanged);
    connect(this, &ZDataSelectorGraphicsItem::DataMeasurementNameChanged, this,
            &ZDataSelectorGraphicsItem::SlotDataMeasurementNameChanged);
    connect(this, &ZDataSelectorGraphicsItem::DataMeasurementUnitNameChanged, this,
            &ZDataSelectorGraphicsItem::SlotDataMeasurementUnitNameChanged);

    // The mappers are children of the item and go with it. The menus are created without a parent,
    // so the destructor has to delete them.
    mRunAndUnitMapper = new QSignalMapper(this);
    mSimilarMapper = new QSignalMapper(this);
    mMainMenu = new QMenu();
    mMainMenu->setObjectName(QStringLiteral("ZDataSelectorMenu"));
    mSimilarMenu = new QMenu();
    mSimilarSubmenu = new QMenu();
    // The list of similar measurements is itself a menu, embedded in the submenu as the widget of
    // this action. That list can be cleared and filled again while the submenu and its action stay
    // the same.
    mSimilarAction = new QWidgetAction(mSimilarSubmenu);
    mSimilarAction->setDefaultWidget(mSimilarMenu);
    mSimilarSubmenu->addAction(mSimilarAction);
    setObjectName(QStringLiteral("ZDataSelectorGraphicsItem"));

    // With no repository yet, the definition starts without the stock groups and holds just what
    // the category bits add.
    if (ZData::IRepository* repository = ZData::Repository())
        repository->GetStockMeasurementGroupDefinition(mSummaryDefinition);
    // The category is a bit mask, so both extra groups may be added. Each gets a data source level
    // below it, because the menus read the summary as groups with data sources as children.
    if ((category & IndexCategory) != 0)
        mSummaryDefinition.AddChildGroup(ZDataSummaryType::IndexGroup)
            ->AddChildGroup(ZDataSummaryType::DataSource);
    if ((category & FrequencyCategory) != 0)
        mSummaryDefinition.AddChildGroup(ZDataSummaryType::FrequencyGroup)
            ->AddChildGroup(ZDataSummaryType::DataSource);

    // Painting is cut off at the item's shape, so text that is too long doesn't spill over its
    // neighbours.
    setFlag(QGraphicsItem::ItemClipsToShape);
}

ZDataSelectorGraphicsItem::~ZDataSelectorGraphicsItem()
{
    // The subscriptions end first, so that no data event reaches the item while its menus are
    // being deleted.
    DisconnectEvents();
    // The submenu is deleted separately, so its action is taken out of the main menu before that
    // menu goes.
    mMainMenu->removeAction(mSimilarSubmenu->menuAction());
    delete mMainMenu;
    // The widget action owns the similar-measurement menu as its default widget.
    delete mSimilarSubmenu;
}

void ZDataSelectorGraphicsItem::Warn(int line, const char* text) const
{
    // With noquote the stream adds no quotes or escapes of its own, so the quotes in the format
    // are the ones that appear. The text is filled in last, and a percent sign in it is therefore
    // left alone.
    qWarning().noquote()
        << QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(__FILE__)).arg(line).arg(QLatin1String(text));
}

// Changes the expression of the validator that the constructor installed. The pickers call it
// because runs and measurements forbid different characters.
void ZDataSelectorGraphicsItem::SetValidatorPattern(const QString& pattern)
{
    QRegExp expression(pattern);
    if (mEditor != nullptr)
        mEditor->SetValidatorExpression(expression);
}

// ---------------------------------------------------------------------------------------------------------
// Display options

void ZDataSelectorGraphicsItem::SetNamingConvention(ZData::NamingConventionID::Enum convention)
{
    // An unchanged convention must not emit the signal or rebuild the text.
    if (convention == mNamingConvention)
        return;
    mNamingConvention = convention;
    // The signal goes out before the text is rebuilt, so a directly connected slot sees the new
    // convention but still the old text.
    emit NamingConventionChanged(this, convention);
    if (mBundle != nullptr && mBundle->IsInputConnectedToDataSource(mInput))
        SetText(GetNameToDisplay(mBundle->GetDataSourceAccess(mInput), mUnitsVisible, false));
}

void ZDataSelectorGraphicsItem::SetUnitsVisible(bool visible)
{
    mUnitsVisible = visible;
    // The flag is passed twice: to include the unit and to force it. With no source on the input
    // the flag is stored and the text stays as it is.
    if (mBundle != nullptr && mBundle->GetDataSourceAccess(mInput) != nullptr)
        SetText(GetNameToDisplay(mBundle->GetDataSourceAccess(mInput), visible, visible));
}

void ZDataSelectorGraphicsItem::SetMeasurementSymbolVisible(bool visible)
{
    mMeasurementSymbolVisible = visible;
    // The source may be null here; GetNameToDisplay then returns the custom name.
    if (mBundle != nullptr)
        SetText(GetNameToDisplay(mBundle->GetDataSourceAccess(mInput), mUnitsVisible, false));
}

void ZDataSelectorGraphicsItem::SetRunNameVisible(bool visible)
{
    mRunNameVisible = visible;
    // The bundle is asked whether data is connected before its set is fetched. An unconnected
    // input counts as having no run.
    ZData::IDataInfo* set = mBundle != nullptr && mBundle->IsInputConnectedToData(mInput)
                                ? mBundle->GetInputDataInfo(mInput)
                                : nullptr;
    if (visible && set != nullptr)
        SetText(set->GetName());
    else
        SetText(mRunSymbolVisible || mRunNameVisible ? kDefualtRunPickerString : QString());
}

void ZDataSelectorGraphicsItem::SetRunSymbolVisible(bool visible)
{
    // Differs from SetRunNameVisible in that one visible part is enough: with a connected set its
    // name is shown even if the symbol alone is on.
    mRunSymbolVisible = visible;
    const bool connected = mBundle != nullptr && mBundle->IsInputConnectedToData(mInput);
    if (mRunSymbolVisible || mRunNameVisible)
    {
        if (connected)
        {
            // A connected input that has no set leaves the text as it was.
            if (ZData::IDataInfo* set = mBundle->GetInputDataInfo(mInput))
                SetText(set->GetName());
        }
        else
        {
            SetText(kDefualtRunPickerString);
        }
    }
    else
    {
        SetText(QString());
    }
    // SetText makes room for the icon only in single-line mode, and one path above doesn't call it
    // at all, so it is done here in each case.
    AdjustRoomForIcon();
}

bool ZDataSelectorGraphicsItem::DataTracksRuns() const
{
    ZData::IDataSource* source = mBundle != nullptr ? mBundle->GetDataSourceAccess(mInput) : nullptr;
    return source != nullptr && source->DataSetsTrackRuns();
}

void ZDataSelectorGraphicsItem::SetDisabledPicking(bool disabled)
{
    // The text is written again only for a custom name; names taken from the data are left alone.
    mDisabledPicking = disabled;
    if (ZDataSelectorRules::EffectiveConvention(mNamingConvention) == ZData::NamingConventionID::CustomName)
        SetText(mCustomName);
}

void ZDataSelectorGraphicsItem::SetChannelPickerEnabled(bool enabled)
{
    // The channel picker excludes the data set picker but leaves the unit picker as it is, so
    // measurement and unit can both be picked. Switching it off switches no other picker on.
    // ConnectEvents reads the flag, so subscriptions follow at the next SetDataBundle.
    mChannelPicker = enabled;
    if (enabled)
    {
        mDataSetPicker = false;
        mUnitsVisible = true;
        SetValidatorPattern(kMeasurementValidator);
    }
    SetLookAndFeel(mOrientation, mMultiLine);
}

void ZDataSelectorGraphicsItem::SetUnitPickerEnabled(bool enabled)
{
    // Excludes the data set picker but keeps the channel picker and the editor's present pattern.
    mUnitPicker = enabled;
    if (enabled)
    {
        mDataSetPicker = false;
        mUnitsVisible = true;
    }
    SetLookAndFeel(mOrientation, mMultiLine);
}

void ZDataSelectorGraphicsItem::SetDataSetPickerEnabled(bool enabled)
{
    // A run picker stands alone, so both other pickers go off. The run's name and symbol are
    // switched on with it, and the editor takes the stricter pattern for run names.
    mDataSetPicker = enabled;
    if (enabled)
    {
        mChannelPicker = false;
        mUnitPicker = false;
        mRunNameVisible = true;
        mRunSymbolVisible = true;
        SetValidatorPattern(kRunValidator);
    }
    SetLookAndFeel(mOrientation, mMultiLine);
}

void ZDataSelectorGraphicsItem::SetCustomName(const QString& name)
{
    // The name is kept even when another convention is in force, because GetNameToDisplay and
    // GetMeasurementName fall back on it. It appears at once only if the convention comes out as
    // the custom name.
    mCustomName = name;
    if (ZDataSelectorRules::EffectiveConvention(mNamingConvention) != ZData::NamingConventionID::CustomName)
        return;
    // With a connected source and no fixed unit choices the name gets its qualifiers and unit.
    // Otherwise the bare name is shown.
    if (mBundle != nullptr && mBundle->IsInputConnectedToDataSource(mInput) && mUnitChoices.isEmpty())
        SetText(GetNameToDisplay(mBundle->GetDataSourceAccess(mInput), mUnitsVisible, false));
    else
        SetText(name);
}

void ZDataSelectorGraphicsItem::SetText(const QString& text)
{
    if (mEditor == nullptr)
        return;
    mEditor->setPlainText(text);
    // In single-line mode the icon shares the line with the text, so its room depends on the new
    // text.
    if (!mMultiLine)
        AdjustRoomForIcon();
    // Tells a surrounding layout that the size hint may have changed; update then asks for a
    // repaint.
    updateGeometry();
    update();
}

QString ZDataSelectorGraphicsItem::GetText() const
{
    return mEditor != nullptr ? mEditor->toPlainText() : QString();
}

Qt::TextFlag ZDataSelectorGraphicsItem::GetPreferredWrapMode()
{
    return Qt::TextWrapAnywhere;
}

QString ZDataSelectorGraphicsItem::GetDefaultMeasurementPickerString()
{
    return kDefualtMeasurementPickerString;
}

bool ZDataSelectorGraphicsItem::DataTokenSatisfiesGenericMeasurementTypeFilter(ZDataToken& token)
{
    // A filter of -1 means that no type was chosen, so the token passes without a lookup. With a
    // filter, a token whose source the repository doesn't know is refused.
    if (mGenericTypeFilter == static_cast<ZData::GenericMeasurementType::Enum>(-1))
        return true;
    ZData::IDataSource* source = ZData::Repository() != nullptr
                                     ? ZData::Repository()->GetDataSource(token.GetDataSourceID())
                                     : nullptr;
    return source != nullptr && source->GetGenericMeasurementType() == mGenericTypeFilter;
}

// ---------------------------------------------------------------------------------------------------------
// Naming

QString ZDataSelectorGraphicsItem::GetMeasurementName(unsigned int input)
{
    if (mBundle == nullptr || mBundle->GetDataSourceAccess(input) == nullptr)
        return QString();
    return GetMeasurementName(mBundle->GetDataSourceAccess(input), mNamingConvention);
}

// Returns the plain name of a source, without qualifiers or unit. A null source gives an empty
// string, where GetNameToDisplay would give the custom name.
QString ZDataSelectorGraphicsItem::GetMeasurementName(ZData::IDataSource* source,
                                                      ZData::NamingConventionID::Enum convention)
{
    if (source == nullptr)
        return QString();
    switch (ZDataSelectorRules::EffectiveConvention(convention))
    {
    case ZData::NamingConventionID::GenericName:
        // A source with a custom unit type has no generic name to offer, so the selector's own
        // name stands in. GetNameToDisplay makes the same exception.
        if (ZData::UnitType::IsCustomUnitType(source->GetDefaultUnit()))
            return mCustomName;
        return source->GetGenericName();
    case ZData::NamingConventionID::ShortName:
        return source->GetShortName();
    case ZData::NamingConventionID::LongName:
        return source->GetLongName();
    case ZData::NamingConventionID::SymbolName:
        return source->GetQualifiedSymbolName();
    case ZData::NamingConventionID::MeasurementName:
        return source->GetMeasurementName();
    default:
        return mCustomName;
    }
}

// Builds the text in three steps: the name from the bundle with the qualifiers of the mask, the
// exception for custom units, then the unit. The bundle looks up name and unit by mInput; the
// source passed in supplies only its unit type and measurement type. The bundle must therefore
// already hold that source on this input when an event handler calls this.
QString ZDataSelectorGraphicsItem::GetNameToDisplay(ZData::IDataSource* source, bool withUnits,
                                                    bool forceUnits)
{
    if (source == nullptr || mBundle == nullptr)
        return mCustomName;
    const ZData::NamingConventionID::Enum convention =
        ZDataSelectorRules::EffectiveConvention(mNamingConvention);
    // The mask combines the qualifier flag, the convention and the symbol flag into the extras
    // that the bundle adds to the name. The same mask is used for the unit, so both parts agree.
    const ZData::NamingQualifierMask::Enum mask =
        ZDataSelectorRules::QualifierMask(mQualifierVisible, mNamingConvention, mMeasurementSymbolVisible);
    QString name = convention == ZData::NamingConventionID::CustomName
                       ? mBundle->GetQualifiedCustomNameForInput(mInput, mCustomName, mask)
                       : mBundle->GetQualifiedSourceNameForInput(mInput, convention, mask);
    // Replaces the whole qualified name, so a custom unit under the generic convention shows the
    // custom name with no qualifiers.
    if (ZData::UnitType::IsCustomUnitType(source->GetDefaultUnit()) &&
        convention == ZData::NamingConventionID::GenericName)
        name = mCustomName;
    if (!withUnits)
        return name;
    const QString unit = mBundle->GetQualifiedUnitNameForInput(mInput, mask);
    // For this measurement type an empty unit gives the bare name, even when forceUnits is set.
    if (source->GetGenericMeasurementType() == static_cast<ZData::GenericMeasurementType::Enum>(2) &&
        unit.isEmpty())
        return name;
    // The unit may go on a second line, depending on multi-line mode and convention, and
    // forceUnits is handed on to the helper.
    return QStringHelper::BuildMeasurementUnitName(
        name, unit, ZDataSelectorRules::UnitOnSecondLine(mMultiLine, convention), forceUnits);
}

QString ZDataSelectorGraphicsItem::GetUnitName()
{
    QString unit;
    // This form of the call writes the unit's name into the string. Without a bundle the string
    // stays empty, which the unit handlers read as no unit to show.
    if (mBundle != nullptr)
        mBundle->GetCurrentUnitForInput(mInput, unit);
    return unit;
}

void ZDataSelectorGraphicsItem::RebuildText()
{
    // Works without a bundle too: the source is then null and the custom name is shown.
    ZData::IDataSource* source = mBundle != nullptr ? mBundle->GetDataSourceAccess(mInput) : nullptr;
    SetText(GetNameToDisplay(source, mUnitsVisible, false));
}

// ---------------------------------------------------------------------------------------------------------
// Binding and the data side

void ZDataSelectorGraphicsItem::SetDataBundle(unsigned int input, ZData::IDataBundle* bundle)
{
    // The old binding ends before the fields change, so that events of the former bundle aren't
    // checked against the new input number.
    DisconnectEvents();
    mInput = input;
    mBundle = bundle;
    // Unbinding leaves the last text in place.
    if (bundle == nullptr)
        return;
    ConnectEvents();
    // Channel and unit pickers show the measurement, the data set picker shows the run. With no
    // picker on, binding subscribes to events but sets no text.
    if (mChannelPicker || mUnitPicker)
    {
        ZData::IDataMeasurement* measurement = bundle->GetDataMeasurementAccess(input);
        if (measurement != nullptr)
        {
            SetText(GetNameToDisplay(measurement, mUnitsVisible, false));
            const ZData::UnitType::Enum base = measurement->GetBaseUnit();
            // Units stay visible only for a real base unit: neither 0xFFFFFFFF nor None, and with
            // a unit string that isn't empty.
            mUnitsVisible = static_cast<unsigned int>(base) != kNoUnit &&
                            !measurement->GetDefaultUnitString().isEmpty() && base != ZData::UnitType::None;
        }
        else
        {
            SetText(GetDefaultMeasurementPickerString());
        }
    }
    else if (mDataSetPicker)
    {
        ZData::IDataInfo* set = bundle->GetInputDataInfo(input);
        SetText(set != nullptr ? set->GetName() : kDefualtRunPickerString);
    }
}

void ZDataSelectorGraphicsItem::DisconnectEvents()
{
    // Every subscription of the item belongs to the binding it ends.
    DisconnectAllEvents();
}

// Needs mBundle, mInput and the picker flags to be set, since they select the subscriptions.
// Source, set and input events are followed for each kind of picker, unit changes and the source
// itself for the channel picker, and the run itself for the data set picker.
void ZDataSelectorGraphicsItem::ConnectEvents()
{
    if (mBundle == nullptr)
        return;
    mBundle->InputDataSetChanged.AddDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSetChanged));
    mBundle->InputDataSourceChanged.AddDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSourceChanged));
    mBundle->InputDataSourceReplaced.AddDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSourceReplaced));
    mBundle->BundleDeleted.AddDelegate(MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataBundleDeleted));
    if (mChannelPicker)
        mBundle->DefaultUnitChanged.AddDelegate(
            MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataUnitChanged));
    if (ZData::IRepository* repository = ZData::Repository())
        repository->DataSourceReplaced.AddDelegate(
            MakeDelegate(this, &ZDataSelectorGraphicsItem::OnRepositoryDataSourceReplaced));
    // Covers the source that is already connected at binding. When another one takes its place,
    // OnDataSourceChanged moves the subscription.
    if (mChannelPicker && mBundle->IsInputConnectedToDataSource(mInput))
        SubscribeToSource(mBundle->GetDataSourceAccess(mInput));
    if (mDataSetPicker && mBundle->IsInputConnectedToData(mInput))
        SubscribeToSet(mBundle->GetInputDataInfo(mInput));
}

// Whatever is added here must be removed in UnsubscribeFromSource. Otherwise a source that has
// left the input would go on changing the text.
void ZDataSelectorGraphicsItem::SubscribeToSource(ZData::IDataSource* source)
{
    if (source == nullptr)
        return;
    source->NameChanged.AddDelegate(MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSourceNameChanged));
    source->QualifierNameChanged.AddDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSourceQualifierNameChanged));
    source->DefaultUnitChanged.AddDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataUnitNameChanged));
    // Sensor measurements also report when they are connected or disconnected. Both the type and
    // the cast must agree before those events are used.
    if (source->GetDataSourceType() == ZData::DataSourceType::SensorMeasurement)
        if (auto* sensor = dynamic_cast<ZData::ISensorMeasurement*>(source))
        {
            sensor->MeasurementConnected.AddDelegate(
                MakeDelegate(this, &ZDataSelectorGraphicsItem::OnMeasurementConnected));
            sensor->MeasurementDisconnected.AddDelegate(
                MakeDelegate(this, &ZDataSelectorGraphicsItem::OnMeasurementDisconnected));
        }
}

// OnDataSourceChanged calls this for the previous source whichever picker is on, so it may be
// asked to remove delegates that SubscribeToSource never added.
void ZDataSelectorGraphicsItem::UnsubscribeFromSource(ZData::IDataSource* source)
{
    if (source == nullptr)
        return;
    source->NameChanged.RemoveDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSourceNameChanged));
    source->QualifierNameChanged.RemoveDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSourceQualifierNameChanged));
    source->DefaultUnitChanged.RemoveDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataUnitNameChanged));
    if (auto* sensor = dynamic_cast<ZData::ISensorMeasurement*>(source))
    {
        sensor->MeasurementConnected.RemoveDelegate(
            MakeDelegate(this, &ZDataSelectorGraphicsItem::OnMeasurementConnected));
        sensor->MeasurementDisconnected.RemoveDelegate(
            MakeDelegate(this, &ZDataSelectorGraphicsItem::OnMeasurementDisconnected));
    }
}

// The counterpart of SubscribeToSource for a run. Keep it in step with UnsubscribeFromSet below.
void ZDataSelectorGraphicsItem::SubscribeToSet(ZData::IDataInfo* set)
{
    if (set == nullptr)
        return;
    set->DataSetNameChanged.AddDelegate(MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSetNameChanged));
    set->DataSymbolChanged.AddDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSetSymbolChanged));
}

void ZDataSelectorGraphicsItem::UnsubscribeFromSet(ZData::IDataInfo* set)
{
    if (set == nullptr)
        return;
    set->DataSetNameChanged.RemoveDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSetNameChanged));
    set->DataSymbolChanged.RemoveDelegate(
        MakeDelegate(this, &ZDataSelectorGraphicsItem::OnDataSetSymbolChanged));
}

void ZDataSelectorGraphicsItem::OnDataBundleDeleted(ZData::IDataBundle&, ZData::ZDataBundleDeletedEventArgs&)
{
    // The bundle is going away, so its pointer must not be kept. A null bundle and kNoInput then
    // make the menu slots return without sending a request for measurement or run.
    DisconnectEvents();
    mBundle = nullptr;
    mInput = kNoInput;
}

void ZDataSelectorGraphicsItem::OnDataSourceChanged(ZData::IDataBundle&,
                                                    ZData::ZInputDataSourceChangedEventArgs& args)
{
    // The bundle raises this event for all its inputs, and the item stands for just one of them.
    if (args.GetInputIndex() != mInput)
        return;
    // The old source goes first. If the old and the new one were the same object, the reverse
    // order would remove the subscription just made.
    UnsubscribeFromSource(args.GetPreviousDataSource());
    ZData::IDataSource* source = args.GetDataSource();
    if (mChannelPicker)
        SubscribeToSource(source);
    // The new source's display options replace those of the selector, unless it shows a custom
    // name, keeps its own settings or has lost its source.
    if (ZDataSelectorRules::EffectiveConvention(mNamingConvention) != ZData::NamingConventionID::CustomName &&
        source != nullptr && !mKeepOwnDisplaySettings)
    {
        // SetNamingConvention emits its signal and sets a text with the old flags. The flags
        // follow, and the text is built once more at the end.
        if (!mKeepNamingConvention)
            SetNamingConvention(source->GetNamingConvention());
        mUnitsVisible = source->GetShowUnits();
        mMeasurementSymbolVisible = source->GetShowMeasurementSymbol();
        // The qualifier needs both sides: the source must ask for it and the selector must allow
        // it.
        mQualifierVisible = source->GetShowDataSourceNameQualifier() && mQualifierAllowed;
    }
    // With the source gone this shows the custom name.
    SetText(GetNameToDisplay(source, mUnitsVisible, false));
}

void ZDataSelectorGraphicsItem::OnDataSetChanged(ZData::IDataBundle&,
                                                 ZData::ZInputDataSetChangedEventArgs& args)
{
    if (args.GetInputIndex() != mInput)
        return;
    // The previous run is let go before the picker check, so a selector that has since become
    // another kind of picker doesn't stay subscribed to it.
    UnsubscribeFromSet(args.GetPreviousDataSet());
    if (!mDataSetPicker)
        return;
    ZData::IDataInfo* set = args.GetDataSet();
    if (set == nullptr)
    {
        SetText(kDefualtRunPickerString);
        return;
    }
    SubscribeToSet(set);
    // A custom name hides the run's name but not the subscription, so a later rename or symbol
    // change is still received.
    SetText(ZDataSelectorRules::EffectiveConvention(mNamingConvention) ==
                    ZData::NamingConventionID::CustomName
                ? mCustomName
                : set->GetName());
}

void ZDataSelectorGraphicsItem::OnDataSetNameChanged(ZData::IDataInfo&,
                                                     ZData::ZDataSetNameChangedEventArgs& args)
{
    // Takes the name from the event. While the run's name is hidden the rename is passed over.
    if (mRunNameVisible)
        SetText(args.GetName());
}

void ZDataSelectorGraphicsItem::OnDataSetSymbolChanged(ZData::IDataInfo&, ZData::ZDataSymbolChangedEventArgs&)
{
    // The symbol isn't part of the text, so a repaint is enough.
    update();
}

void ZDataSelectorGraphicsItem::OnDataSourceNameChanged(ZData::IDataSource& source,
                                                        ZData::ZNameChangedEventArgs& args)
{
    // Only a change to the kind of name held in mNamingConvention rebuilds the text. A new long
    // name, for instance, leaves a selector set to short names as it is.
    if (args.GetNameKind() == mNamingConvention)
        SetText(GetNameToDisplay(&source, mUnitsVisible, false));
}

void ZDataSelectorGraphicsItem::OnDataSourceQualifierNameChanged(ZData::IDataSource& source)
{
    // The same rule as in OnDataSourceChanged: the source's wish counts only if the selector
    // allows qualifiers.
    mQualifierVisible = source.GetShowDataSourceNameQualifier() && mQualifierAllowed;
    SetText(GetNameToDisplay(&source, mUnitsVisible, false));
}

void ZDataSelectorGraphicsItem::OnDataUnitChanged(ZData::IDataBundle&,
                                                  ZData::ZInputUnitChangedEventArgs& args)
{
    // Skips changes to the other inputs of the bundle.
    if (args.GetInputIndex() != mInput || mBundle == nullptr)
        return;
    ZData::IDataSource* source = mBundle->GetDataSourceAccess(mInput);
    if (source == nullptr)
        return;
    const unsigned int unit = args.GetUnit();
    // All of these must hold for the unit to show: a value other than 0 and 0xFFFFFFFF, a source
    // that isn't an index, a unit name that isn't empty, a source that shows units, and a selector
    // that doesn't keep its own display settings.
    mUnitsVisible = unit != kNoUnit && unit != 0 &&
                    source->GetDataSourceType() != ZData::DataSourceType::Index && !GetUnitName().isEmpty() &&
                    source->GetShowUnits() && !mKeepOwnDisplaySettings;
    SetText(GetNameToDisplay(source, mUnitsVisible, false));
}

void ZDataSelectorGraphicsItem::OnDataUnitNameChanged(ZData::IDataSource& source,
                                                      ZData::ZUnitChangedEventArgs& args)
{
    const unsigned int unit = static_cast<unsigned int>(args.GetNewUnit());
    // This event comes from the source and not from the bundle. It takes a shorter test: a real
    // unit value and a unit name for the input.
    mUnitsVisible = unit != kNoUnit && unit != 0 && !GetUnitName().isEmpty();
    SetText(GetNameToDisplay(&source, mUnitsVisible, false));
}

void ZDataSelectorGraphicsItem::OnMeasurementConnected(ZData::ISensorMeasurement&,
                                                       ZData::ZSensorMeasurementEventArgs&)
{
    // The name doesn't change when a sensor comes or goes, so the text isn't rebuilt and just the
    // room for the icon is worked out again.
    AdjustRoomForIcon();
}

void ZDataSelectorGraphicsItem::OnMeasurementDisconnected(ZData::ISensorMeasurement&,
                                                          ZData::ZSensorMeasurementEventArgs&)
{
    AdjustRoomForIcon();
}

void ZDataSelectorGraphicsItem::OnDataSourceReplaced(ZData::IDataBundle& bundle,
                                                     ZData::ZInputDataSourceReplacedEventArgs& args)
{
    // The request goes out only if the selector follows replacements, the event is for its input
    // and there is a new source. The text is updated below in any case.
    if (mFollowReplacements && args.GetDataSource() != nullptr && args.GetInputIndex() == mInput &&
        mBundle != nullptr)
    {
        ZData::IRepository* repository = ZData::Repository();
        // Both sources are looked up again by ID, so that tokens are made only from sources the
        // repository still knows.
        ZData::IDataSource* source = repository->GetDataSource(args.GetDataSource()->GetDataSourceID());
        ZData::IDataSource* old =
            args.GetPreviousDataSource() != nullptr
                ? repository->GetDataSource(args.GetPreviousDataSource()->GetDataSourceID())
                : nullptr;
        if (source != nullptr && old != nullptr && mInput != kNoInput)
        {
            ZDataToken token = source->GetDataToken();
            ZDataToken oldToken = old->GetDataToken();
            emit ReplaceMeasurement(this, token, oldToken, args.GetFlag());
        }
    }
    // After the request, a replacement is handled like an ordinary change of source.
    // OnDataSourceChanged checks the input number, moves the subscription and rebuilds the text.
    ZData::ZInputDataSourceChangedEventArgs changed(args.GetInputIndex(), args.GetDataSource(),
                                                    args.GetPreviousDataSource());
    OnDataSourceChanged(bundle, changed);
}

void ZDataSelectorGraphicsItem::OnRepositoryDataSourceReplaced(ZData::IRepository& repository,
                                                               ZData::ZDataSourceReplacedEventArgs& args)
{
    // A selector that doesn't follow replacements also leaves the check marks in its menu as they
    // are.
    if (!mFollowReplacements)
        return;
    ZData::IDataSource* source = repository.GetDataSource(args.GetNewDataSourceID());
    ZData::IDataSource* old = repository.GetDataSource(args.GetOldDataSourceID());
    ZData::IDataSource* current = mBundle != nullptr ? mBundle->GetDataSourceAccess(mInput) : nullptr;
    // The replacement concerns the whole repository and needn't touch this input. It is passed on
    // only if the new source's unit can be converted to the unit of the current one, so that both
    // can share this selector.
    if (source != nullptr && old != nullptr && mInput != kNoInput && current != nullptr &&
        ZUnitManager::UnitsAreConvertable(current->GetDefaultUnit(), source->GetDefaultUnit()))
    {
        ZDataToken token = source->GetDataToken();
        ZDataToken oldToken = old->GetDataToken();
        emit ReplaceAddedMeasurement(this, token, oldToken, args.GetFlag());
    }
    const QString oldText = args.GetOldDataSourceID().toString();
    const QString newText = args.GetNewDataSourceID().toString();
    // Moves the check mark from the old source's entry to the new one's, matching the ID text kept
    // in the entry's data.
    for (QAction* action : mMainMenu->actions())
    {
        const QString data = action->data().toString();
        // Changing the mark in code must not look like a click to listeners. The earlier blocking
        // state is put back afterwards, so an action that was already blocked stays blocked.
        const bool blocked = action->blockSignals(true);
        if (data == oldText)
            action->setChecked(false);
        else if (data == newText)
            action->setChecked(true);
        action->blockSignals(blocked);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Menus

QAction* ZDataSelectorGraphicsItem::AddMappedAction(const QString& text, bool checked)
{
    QAction* action = mMainMenu->addAction(text);
    action->setCheckable(true);
    action->setChecked(checked);
    // The caller still has to give the action a mapping. Without one the mapper emits nothing when
    // the action is clicked.
    connect(action, &QAction::triggered, mRunAndUnitMapper, qOverload<>(&QSignalMapper::map));
    return action;
}

void ZDataSelectorGraphicsItem::PopulateMenu()
{
    if (mMainMenu == nullptr)
    {
        Warn(__LINE__, " - No menu is set on the data selector");
        return;
    }
    // The list is emptied first, so that receivers of the request below fill it afresh.
    // CreateDataSourceAction reads it to decide which entries are checked.
    mConnectedSources.clear();
    emit RequestConnectedDataSources(this);
    // One mapper serves the measurement, unit and run menus, each with its own slot. Without this
    // a chosen run would also reach the measurement slot of an earlier menu, and a menu opened
    // twice would send its request twice.
    mRunAndUnitMapper->disconnect();
    mSimilarMapper->disconnect();
    // The submenu is kept from one opening to the next, so its action is taken out before the rest
    // is cleared.
    mMainMenu->removeAction(mSimilarSubmenu->menuAction());
    mMainMenu->clear();
    // The part under the pointer picks one of three menus. With no part hovered the menu stays
    // empty.
    switch (mHoveredPart)
    {
    case ZDataSelectorRules::UnitPart:
        PopulateMenuWithUnits();
        break;
    case ZDataSelectorRules::MeasurementPart:
        PopulateMenuWithMeasurements();
        break;
    case ZDataSelectorRules::RunPart:
        PopulateMenuWithRuns();
        break;
    default:
        break;
    }
}

void ZDataSelectorGraphicsItem::PopulateMenuWithMeasurements()
{
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr)
        return;
    ZDataSummary summary;
    repository->GetDataSummaryList(summary, mSummaryDefinition, static_cast<DataSummaryFilter::Enum>(0),
                                   ZData::DataSetFilter::NotAutoSet, mGenericTypeFilter, mUnitTypeFilter, {});
    // Decides which entry is checked. Without a bundle the empty token is compared instead.
    const ZDataToken current =
        mBundle != nullptr ? mBundle->GetDataTokenForInput(mInput) : ZDataToken::EMPTY_TOKEN;
    // The summary has two levels here, groups and their children. Children that are groups
    // themselves get no entry; the submenu for similar measurements looks one level deeper.
    for (int g = 0; g < summary.GetNumberOfChildren(); ++g)
    {
        ZDataSummary* group = summary.GetChildAtIndex(g);
        for (int c = 0; group != nullptr && c < group->GetNumberOfChildren(); ++c)
        {
            ZDataSummary* child = group->GetChildAtIndex(c);
            if (child == nullptr || child->GetType() != ZDataSummaryType::DataSource ||
                child->GetDataSource() == nullptr)
                continue;
            ZData::IDataSource* source = child->GetDataSource();
            QAction* action =
                AddMappedAction(ZDataSelectorRules::MeasurementEntryText(
                                    source->GetLongName(), source->GetDefaultUnitString(), mMultiLine),
                                source->GetDataSourceID() == current.GetDataSourceID());
            // The mapper carries the source's ID as text, which SlotChangeMeasurement turns back
            // into a source. A pointer could be stale by the time of the click.
            mRunAndUnitMapper->setMapping(action, source->GetDataSourceID().toString());
        }
    }
    connect(mRunAndUnitMapper, &QSignalMapper::mappedString, this,
            &ZDataSelectorGraphicsItem::SlotChangeMeasurement);
}

void ZDataSelectorGraphicsItem::PopulateMenuWithUnits()
{
    const unsigned int current =
        mBundle != nullptr ? static_cast<unsigned int>(mBundle->GetCurrentUnitForInput(mInput)) : kNoUnit;
    // A current unit of 0 means there is nothing to convert, so no entries are made.
    if (mBundle != nullptr && current == 0)
        return;
    // Choices given to the selector come before the units of the source. With such choices the
    // menu works even without a bundle.
    QList<ZData::UnitInfo> units = mUnitChoices;
    if (units.isEmpty())
    {
        if (mBundle == nullptr)
        {
            Warn(__LINE__, " - Data Channel not set.");
            return;
        }
        // A custom unit has no list of alternatives, so the menu stays empty.
        if (ZData::UnitType::IsCustomUnitType(static_cast<int>(current)))
            return;
        if (ZData::IDataSource* source = mBundle->GetDataSourceAccess(mInput))
            source->GetListOfValidUnits(units);
    }
    for (const ZData::UnitInfo& unit : units)
    {
        QAction* action = AddMappedAction(unit.unitName, static_cast<unsigned int>(unit.unitType) == current);
        // Units are mapped by number, so this menu listens to mappedInt where the other two listen
        // to mappedString.
        mRunAndUnitMapper->setMapping(action, static_cast<int>(unit.unitType));
    }
    connect(mRunAndUnitMapper, &QSignalMapper::mappedInt, this,
            &ZDataSelectorGraphicsItem::SlotDataUnitChanged);
}

void ZDataSelectorGraphicsItem::PopulateMenuWithRuns()
{
    if (mBundle == nullptr)
    {
        Warn(__LINE__, " - Data Channel not set.");
        return;
    }
    ZData::IDataMeasurement* measurement = mBundle->GetDataMeasurementAccess(mInput);
    if (measurement == nullptr)
        return;
    ZData::IDataInfo* shown = mBundle->GetInputDataInfo(mInput);
    // With no run on the input the null ID is compared, so that real runs aren't checked.
    const ExperimentUID current = shown != nullptr ? shown->GetDataSetID() : ZData::NullSetID;
    QList<ZData::IDataInfo*> sets;
    // The runs come from the measurement, so the menu offers the sets that this measurement has.
    measurement->GetDataSetList(sets, ZData::DataSetFilter::OthersDefault);
    for (ZData::IDataInfo* set : sets)
    {
        if (set == nullptr)
        {
            Warn(__LINE__, " - Null found in data set list while building menu.");
            continue;
        }
        // Calibration runs aren't offered as a choice.
        if (set->GetDataGroup() == ZData::DataParameter::DataGroup::CalibrationRun)
            continue;
        QAction* action = AddMappedAction(set->GetName(), set->GetDataSetID() == current);
        if (ZDataSymbol* symbol = set->GetDataSetSymbol())
        {
            ZDataSymbolRenderer renderer(*symbol);
            QSvgRenderer* svg = renderer.GetSvgRenderer();
            if (svg != nullptr && svg->isValid())
            {
                QPixmap image(mIconSize);
                // A new pixmap has undefined contents, so it is cleared before the symbol is drawn
                // over it.
                image.fill(Qt::transparent);
                QPainter painter(&image);
                svg->render(&painter);
                // The painter must let go of the pixmap before the icon is made from it.
                painter.end();
                action->setIcon(QIcon(image));
            }
        }
        mRunAndUnitMapper->setMapping(action, set->GetDataSetID().toString());
    }
    connect(mRunAndUnitMapper, &QSignalMapper::mappedString, this,
            &ZDataSelectorGraphicsItem::SlotChangeDataSet);
}

// Turns the ID from the menu entry into a token and asks for the change. The bundle and the text
// stay as they are until the receiver connects the new source and OnDataSourceChanged runs.
void ZDataSelectorGraphicsItem::SlotChangeMeasurement(const QString& sourceID)
{
    if (mBundle == nullptr || ZData::Repository() == nullptr)
        return;
    ZData::IDataSource* source = ZData::Repository()->GetDataSource(ExperimentUID(QUuid(sourceID)));
    // The source may have been removed while the menu was open.
    if (source == nullptr || mInput == kNoInput)
        return;
    ZDataToken token = source->GetDataToken();
    emit UserRequestMeasurementChange(this, token);
}

void ZDataSelectorGraphicsItem::SlotDataUnitChanged(int unit)
{
    // The number is the one given to the mapper in PopulateMenuWithUnits, so the cast restores the
    // same unit.
    emit UserRequestUnitChange(this, static_cast<ZData::UnitType::Enum>(unit));
}

void ZDataSelectorGraphicsItem::SlotChangeDataSet(const QString& dataSetID)
{
    if (mBundle == nullptr || mInput == kNoInput || ZData::Repository() == nullptr)
        return;
    ZData::IDataMeasurement* measurement = mBundle->GetDataMeasurementAccess(mInput);
    if (measurement == nullptr)
        return;
    // Only the run changes. The token joins the chosen set with the measurement and unit now on
    // the input.
    ZDataToken token =
        ZData::Repository()->GetDataToken(measurement->GetDataSourceID(), ExperimentUID(QUuid(dataSetID)),
                                          mBundle->GetCurrentUnitForInput(mInput));
    emit UserRequestRunChange(this, token);
}

void ZDataSelectorGraphicsItem::AddExtraMenuOptions(ZDataSelectorGraphicsItem*, QMenu*)
{
    // The submenu belongs to the measurement menu. Call this after PopulateMenu, which clears the
    // main menu and refills the list of connected sources that the entries rely on.
    if (!mSimilarMeasurementsEnabled || mSimilarSubmenu == nullptr || mSimilarMenu == nullptr ||
        mHoveredPart != ZDataSelectorRules::MeasurementPart)
        return;
    PopulateAddSimilarMeasurements();
    // With nothing to offer the submenu is still shown, but disabled.
    mSimilarSubmenu->setEnabled(mBundle != nullptr && mBundle->IsInputConnectedToDataSource(mInput) &&
                                !mSimilarMenu->isEmpty());
    const QList<QAction*> actions = mMainMenu->actions();
    // The submenu goes to the top, above the entries that PopulateMenu made.
    if (actions.isEmpty())
        mMainMenu->addMenu(mSimilarSubmenu);
    else
        mMainMenu->insertMenu(actions.first(), mSimilarSubmenu);
}

void ZDataSelectorGraphicsItem::PopulateAddSimilarMeasurements()
{
    if (mBundle == nullptr || mSimilarMenu == nullptr || ZData::Repository() == nullptr)
        return;
    // The action is out of the submenu while its menu is refilled. Each way out from here on has
    // to add it again, as the early return below does, or the submenu would stay empty.
    mSimilarSubmenu->removeAction(mSimilarAction);
    mSimilarMenu->clear();
    ZDataSummary summary;
    ZData::Repository()->GetDataSummaryList(
        summary, mSummaryDefinition, static_cast<DataSummaryFilter::Enum>(0),
        ZData::DataSetFilter::NotAutoSet, mGenericTypeFilter, mUnitTypeFilter, {});
    ZData::IDataSource* current = mBundle->GetDataSourceAccess(mInput);
    ZDataToken token = mBundle->GetDataTokenForInput(mInput);
    if (current == nullptr)
    {
        mSimilarSubmenu->addAction(mSimilarAction);
        return;
    }
    for (int g = 0; g < summary.GetNumberOfChildren(); ++g)
    {
        ZDataSummary* group = summary.GetChildAtIndex(g);
        for (int c = 0; group != nullptr && c < group->GetNumberOfChildren(); ++c)
        {
            ZDataSummary* child = group->GetChildAtIndex(c);
            if (child == nullptr)
                continue;
            // Sources sit at two depths. The first four types are groups with one more level of
            // entries, while a data source is an entry itself.
            switch (child->GetType())
            {
            case ZDataSummaryType::AnalysisObject:
            case ZDataSummaryType::ExperimentConstants:
            case ZDataSummaryType::CalculatedEquations:
            case ZDataSummaryType::CalculatedConstants:
            {
                // Custom units are compared by name for calculated columns and plain data sources,
                // but not for analysis objects or experiment constants.
                const bool matching = child->GetType() == ZDataSummaryType::CalculatedEquations ||
                                      child->GetType() == ZDataSummaryType::CalculatedConstants;
                for (int s = 0; s < child->GetNumberOfChildren(); ++s)
                {
                    ZDataSummary* entry = child->GetChildAtIndex(s);
                    if (entry != nullptr && entry->GetDataSource() != nullptr)
                        AddSimilarMeasurementToMenu(current, entry->GetDataSource(), token, matching);
                }
                break;
            }
            case ZDataSummaryType::DataSource:
                if (child->GetDataSource() != nullptr)
                    AddSimilarMeasurementToMenu(current, child->GetDataSource(), token, true);
                break;
            default:
                break;
            }
        }
    }
    // PopulateMenu has cut the mapper's earlier connections. Without that, each opening would add
    // one more and a click would add the measurement several times.
    connect(mSimilarMapper, &QSignalMapper::mappedString, this,
            &ZDataSelectorGraphicsItem::SlotAddMeasurement);
    // The current measurement alone is no choice.
    if (mSimilarMenu->actions().size() < 2)
        mSimilarMenu->clear();
    mSimilarSubmenu->addAction(mSimilarAction);
}

// Adds the candidate if its unit converts to the current one and both have the same generic type.
// Custom units don't convert, so with matchCustomUnits two of them also match if their unit texts
// are equal: "drops" goes with "drops" but not with "counts".
void ZDataSelectorGraphicsItem::AddSimilarMeasurementToMenu(ZData::IDataSource* current,
                                                            ZData::IDataSource* candidate,
                                                            ZDataToken& currentToken, bool matchCustomUnits)
{
    const bool similar =
        (ZUnitManager::UnitsAreConvertable(current->GetDefaultUnit(), candidate->GetDefaultUnit()) &&
         current->GetGenericMeasurementType() == candidate->GetGenericMeasurementType()) ||
        (matchCustomUnits && ZData::UnitType::IsCustomUnitType(current->GetDefaultUnit()) &&
         ZData::UnitType::IsCustomUnitType(candidate->GetDefaultUnit()) &&
         current->GetDefaultUnitString() == candidate->GetDefaultUnitString());
    if (!similar)
        return;
    const bool sensor = candidate->GetDataSourceType() == ZData::DataSourceType::SensorMeasurement;
    QAction* action = CreateDataSourceAction(candidate, currentToken, true, sensor, mSimilarMenu);
    if (mConnectedSources.contains(candidate->GetDataSourceID()))
        action->setChecked(true);
    connect(action, &QAction::triggered, mSimilarMapper, qOverload<>(&QSignalMapper::map));
    // The ID text also works backwards: SlotAddMeasurement uses it to find this action again.
    mSimilarMapper->setMapping(action, candidate->GetDataSourceID().toString());
    mSimilarMenu->addAction(action);
}

QAction* ZDataSelectorGraphicsItem::CreateDataSourceAction(ZData::IDataSource* source,
                                                           const ZDataToken& token, bool withQualifier,
                                                           bool withWarningIcon, QObject* parent)
{
    // The mask starts with the selector's own bit, and the source's settings add qualifier and
    // symbol. Entries are thus named by the source's options and not by those of this selector.
    unsigned int mask = ZData::NamingQualifierMask::DataSelector;
    if (withQualifier && source->GetShowDataSourceNameQualifier())
        mask |= ZData::NamingQualifierMask::NameQualifier;
    if (source->GetShowMeasurementSymbol())
        mask |= ZData::NamingQualifierMask::MeasurementSymbol;
    QString text = source->GetQualifiedName(source->GetNamingConvention(),
                                            static_cast<ZData::NamingQualifierMask::Enum>(mask));
    // A single ampersand in an action's text marks a shortcut letter and isn't shown, so "R&D" has
    // to become "R&&D".
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (!source->GetDefaultUnitString().isEmpty() && source->GetShowUnits())
        text =
            QStringHelper::BuildMeasurementUnitName(text, source->GetDefaultUnitString(), mMultiLine, false);
    auto* action = new QAction(text, parent);
    action->setCheckable(true);
    auto* sensor = dynamic_cast<ZData::ISensorMeasurement*>(source);
    // The icon marks a sensor measurement that isn't available at the moment. Other sources fail
    // the cast and get no icon.
    if (withWarningIcon && sensor != nullptr && !sensor->IsMeasurementAvailable())
        action->setIcon(mWarningIcon);
    const bool matches = ZData::Repository() != nullptr &&
                         ZData::Repository()->CompareTokens(token, source->GetDataToken(),
                                                            static_cast<ZData::MatchCriteria::Enum>(16));
    // Checked if it matches the input's present token or is among the sources collected for this
    // opening of the menu.
    action->setChecked(matches || mConnectedSources.contains(source->GetDataSourceID()));
    // The ID is kept in the action as well, so entries can be found by it without the mapper.
    action->setData(source->GetDataSourceID().toString());
    return action;
}

void ZDataSelectorGraphicsItem::SlotAddMeasurement(const QString& sourceID)
{
    // The mapper gives back the action that belongs to the ID. A click has already toggled it, so
    // checked now means add and unchecked means remove.
    auto* action = qobject_cast<QAction*>(mSimilarMapper->mapping(sourceID));
    if (action == nullptr || ZData::Repository() == nullptr)
        return;
    ZData::IDataSource* source = ZData::Repository()->GetDataSource(ExperimentUID(QUuid(sourceID)));
    if (source == nullptr)
        return;
    ZDataToken token = source->GetDataToken();
    if (action->isChecked())
        emit UserRequestAddMeasurement(this, token);
    else
        emit UserRequestRemoveMeasurement(this, token);
    // Keeps the matching main menu entry in step with the submenu. Its signals are blocked, since
    // the request has been sent already.
    for (QAction* entry : mMainMenu->actions())
        if (entry->data().toString() == sourceID)
        {
            const bool blocked = entry->blockSignals(true);
            entry->setChecked(action->isChecked());
            entry->blockSignals(blocked);
            break;
        }
}

// ---------------------------------------------------------------------------------------------------------
// Drops and the inert in-place edit

namespace
{
bool LoadDroppedToken(const QMimeData* mime, ZDataToken& token)
{
    // The format is checked before loading, and the token is to be used only if this returns true.
    return mime != nullptr && mime->hasFormat(ZDataToken::sMimeTypeName) && token.LoadFromMimeData(*mime);
}
} // namespace

void ZDataSelectorGraphicsItem::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    ZDataToken token;
    // The token is loaded first, because the type filter and the media test read what it holds. A
    // refused drag is ignored, which leaves it to items below.
    if (LoadDroppedToken(event->mimeData(), token) && DataTokenSatisfiesGenericMeasurementTypeFilter(token) &&
        !ZData::DataSourceType::IsMedia(token.GetDataSourceType()))
        event->accept();
    else
        event->ignore();
}

void ZDataSelectorGraphicsItem::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    ZDataToken token;
    if (LoadDroppedToken(event->mimeData(), token) && DataTokenSatisfiesGenericMeasurementTypeFilter(token) &&
        !ZData::DataSourceType::IsMedia(token.GetDataSourceType()))
    {
        event->accept();
        // A drop replaces the measurement, so that part is marked while the drag is over the item,
        // whichever part the pointer is on.
        mHoveredPart = ZDataSelectorRules::MeasurementPart;
        update();
    }
    else
    {
        event->ignore();
    }
}

void ZDataSelectorGraphicsItem::dragLeaveEvent(QGraphicsSceneDragDropEvent* event)
{
    // During an edit the marked part belongs to the edit and must survive a drag that merely
    // passes over.
    if (!mEditing)
    {
        mHoveredPart = ZDataSelectorRules::NoPart;
        update();
    }
    event->accept();
}

void ZDataSelectorGraphicsItem::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    ZDataToken token;
    if (!LoadDroppedToken(event->mimeData(), token) || !DataTokenSatisfiesGenericMeasurementTypeFilter(token))
    {
        event->ignore();
        return;
    }
    // A drop takes the same path as a menu choice: the text changes once the receiver has
    // connected the source.
    emit UserRequestMeasurementChange(this, token);
    event->accept();
    if (!mEditing)
    {
        mHoveredPart = ZDataSelectorRules::NoPart;
        update();
    }
}

void ZDataSelectorGraphicsItem::EditTriggered(bool)
{
    if (mEditor == nullptr || kDelimitedUnitFormatString.isEmpty())
        return;
}

void ZDataSelectorGraphicsItem::EditMeasurementAndUnits()
{
    mEditingMeasurementAndUnits = true;
    // The unit has to be part of the text before measurement and unit can be edited together, so
    // it is shown and forced even if empty.
    if (!mUnitsVisible)
    {
        mUnitsVisible = true;
        if (mBundle != nullptr && mBundle->GetDataSourceAccess(mInput) != nullptr)
            SetText(GetNameToDisplay(mBundle->GetDataSourceAccess(mInput), true, true));
    }
    mHoveredPart = ZDataSelectorRules::MeasurementPart;
    if (mEditor != nullptr)
    {
        // Unique connections let this method run again for a later edit without a slot being
        // called twice for one key press.
        connect(mEditor, &ZTextItemWidget::EscapePressed, this, &ZDataSelectorGraphicsItem::EditingFinished,
                Qt::UniqueConnection);
        connect(mEditor, &ZTextItemWidget::EditingFinished, this, &ZDataSelectorGraphicsItem::EditingFinished,
                Qt::UniqueConnection);
        connect(mEditor, &ZTextItemWidget::EnterPressed, this,
                &ZDataSelectorGraphicsItem::SlotSkipToUnitEditing, Qt::UniqueConnection);
        connect(mEditor, &ZTextItemWidget::TabPressed, this,
                &ZDataSelectorGraphicsItem::SlotSkipToUnitEditing, Qt::UniqueConnection);
        connect(mEditor, &ZTextItemWidget::DownArrowPressed, this,
                &ZDataSelectorGraphicsItem::SlotSkipToUnitEditing, Qt::UniqueConnection);
        connect(mEditor, &ZTextItemWidget::CursorPositionChanged, this,
                &ZDataSelectorGraphicsItem::EditorCursorPositionChanged, Qt::UniqueConnection);
    }
    EditTriggered(true);
}

void ZDataSelectorGraphicsItem::EditingFinished()
{
    if (!mEditing || kDelimitedUnitFormatString.isEmpty())
        return;
}

void ZDataSelectorGraphicsItem::SlotSkipToUnitEditing()
{
    if (mEditor == nullptr || kDelimitedUnitFormatString.isEmpty())
        return;
}

void ZDataSelectorGraphicsItem::EditorCursorPositionChanged() {}

// Rebuilds the text from the data, as SetDataBundle does, and so throws away what was typed. With
// neither a channel nor a data set picker the text becomes empty.
void ZDataSelectorGraphicsItem::EditingCanceled()
{
    QString text;
    if (mChannelPicker)
    {
        ZData::IDataMeasurement* measurement =
            mBundle != nullptr ? mBundle->GetDataMeasurementAccess(mInput) : nullptr;
        text = measurement != nullptr ? GetNameToDisplay(measurement, mUnitsVisible, false)
                                      : GetDefaultMeasurementPickerString();
    }
    else if (mDataSetPicker)
    {
        ZData::IDataInfo* set = mBundle != nullptr ? mBundle->GetInputDataInfo(mInput) : nullptr;
        text = set != nullptr ? set->GetName() : kDefualtRunPickerString;
    }
    if (mEditor != nullptr)
        mEditor->setPlainText(text);
    // Signals of the item are blocked meanwhile, so that ending a cancelled edit can't send a
    // rename. The earlier state is then put back.
    const bool blocked = blockSignals(true);
    EditingFinished();
    blockSignals(blocked);
}

bool ZDataSelectorGraphicsItem::eventFilter(QObject* watched, QEvent* event)
{
    return QGraphicsWidget::eventFilter(watched, event);
}

void ZDataSelectorGraphicsItem::SlotDataSetNameChanged(ZDataSelectorGraphicsItem*, QString& name)
{
    if (mBundle == nullptr)
    {
        Warn(__LINE__, " - Data Channel not set.");
        return;
    }
    // The signal may be emitted by a selector of another kind; only a run picker may rename the
    // run.
    if (!mDataSetPicker)
        return;
    ZData::IDataInfo* set = mBundle->GetInputDataInfo(mInput);
    if (set == nullptr)
    {
        Warn(__LINE__, " - Failed to find data set from data bundle.");
        return;
    }
    set->SetName(name);
}

void ZDataSelectorGraphicsItem::SlotDataMeasurementNameChanged(ZDataSelectorGraphicsItem*, QString& name,
                                                               ZData::NamingConventionID::Enum)
{
    if (mBundle == nullptr)
    {
        Warn(__LINE__, " - Data Channel not set.");
        return;
    }
    ZData::IDataSource* source = mBundle->GetDataSourceAccess(mInput);
    // An empty name isn't stored. The shown name is restored, and it is also written into the
    // argument, which is a reference and so reaches a directly connected emitter.
    if (name.isEmpty())
    {
        name = GetNameToDisplay(source, mUnitsVisible, false);
        SetText(name);
        return;
    }
    if (mChannelPicker)
        SetNameToDisplay(source, name);
}

// Writes the name to the place it is read from, so the convention decides whether the source's
// short, long or symbol name changes. With a null source these three do nothing.
void ZDataSelectorGraphicsItem::SetNameToDisplay(ZData::IDataSource* source, QString& name)
{
    switch (ZDataSelectorRules::EffectiveConvention(mNamingConvention))
    {
    case ZData::NamingConventionID::GenericName:
        // A generic name cannot be set.
        break;
    case ZData::NamingConventionID::ShortName:
        if (source != nullptr)
            source->SetShortName(name);
        break;
    case ZData::NamingConventionID::LongName:
        if (source != nullptr)
            source->SetLongName(name);
        break;
    case ZData::NamingConventionID::SymbolName:
        if (source != nullptr)
            source->SetSymbolName(name);
        break;
    // Covers the custom name and also the measurement name convention. The text is kept in the
    // selector and the source isn't renamed.
    default:
        mCustomName = name;
        break;
    }
}

void ZDataSelectorGraphicsItem::SlotDataMeasurementUnitNameChanged(ZDataSelectorGraphicsItem*,
                                                                   QString& unitName)
{
    if (mBundle == nullptr)
    {
        Warn(__LINE__, " - Data Channel not set.");
        return;
    }
    // Only a channel picker may change the unit of the source; the other pickers leave it alone.
    if (!mChannelPicker)
        return;
    ZData::IDataSource* source = mBundle->GetDataSourceAccess(mInput);
    if (source == nullptr)
    {
        Warn(__LINE__, " - Failed to find data source from the data bundle.");
        return;
    }
    // An empty unit name hides the unit part, and the empty name is still passed on to the source
    // below.
    if (unitName.isEmpty())
        mUnitsVisible = false;
    source->SetCustomUnit(unitName, false);
}
