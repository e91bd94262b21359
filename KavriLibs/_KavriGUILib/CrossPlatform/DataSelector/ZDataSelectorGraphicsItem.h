/*
 * Declares a scene label that shows a text with an optional icon, opens a pick menu and passes the
 * user's choice on through signals. The setters change display flags, and the layout methods
 * gather those flags into one set of inputs that decides the icon room, the size and the clickable
 * area. Hovering or a key press settles mHoveredPart, which then picks the menu position and the
 * frame. mEditing and mMenuShowing are shared by the input, layout and paint code and suspend or
 * hold parts of it. Bind a bundle before expecting a menu: without one, a click or key opens
 * nothing.
 */
#pragma once
#include "IDataSelector.h"
#include "ISavable.h"
#include "ISaveRestoreState.h"
#include "ZAdapterToken.h"
#include "ZDataEnums.h"
#include "ZDataSelectorRules.h"
#include "ZDataSummaryDefinition.h"
#include "ZDataToken.h"
#include "ZEventHandlerHost.h"
#include "ZUnitInfo.h"
#include "ZUnitType.h"
#include "ExperimentUID.h"
#include <QColor>
#include <QGraphicsWidget>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>

class QMenu;
class QSignalMapper;
class QWidgetAction;
class ZTextItemWidget;

namespace ZData
{
class IDataBundle;
class IDataInfo;
class IDataSource;
class IRepository;
class ISensorMeasurement;
class ZDataBundleDeletedEventArgs;
class ZDataSetNameChangedEventArgs;
class ZDataSourceReplacedEventArgs;
class ZDataSymbolChangedEventArgs;
class ZInputDataSetChangedEventArgs;
class ZInputDataSourceChangedEventArgs;
class ZInputDataSourceReplacedEventArgs;
class ZInputUnitChangedEventArgs;
class ZNameChangedEventArgs;
class ZSensorMeasurementEventArgs;
class ZUnitChangedEventArgs;
} // namespace ZData

// The clickable label that names what an axis or a meter shows: a measurement with its unit, or a run.
// Bound to one input of a bundle, it follows the data side's names, units and runs, and turns every
// choice of its pick menu and every dropped data token into a request signal; it never changes the
// bundle itself.
class ZDataSelectorGraphicsItem : public QGraphicsWidget,
                                  public ISavable,
                                  public ISaveRestoreState,
                                  public IDataSelector,
                                  public ZEventHandlerHost
{
    Q_OBJECT
public:
    enum RequestCategoryType : int
    {
        NoExtraCategory = 0,
        IndexCategory = 1,
        FrequencyCategory = 2
    };
    // The largest 32-bit value marks an item without an input, which leaves index 0 free to be a
    // real input.
    static constexpr unsigned int kNoInput = 0xFFFFFFFFu;

    // Texts fixed at program start; all empty in this system.
    static const QString& kDefualtRunPickerString;
    static const QString& kDefualtMeasurementPickerString;
    static const QString& kDelimitedUnitFormatString;

    ZDataSelectorGraphicsItem(QGraphicsItem* parent, RequestCategoryType category, bool delayConnection);
    ~ZDataSelectorGraphicsItem() override;

    // IDataSelector
    void SetNamingConvention(ZData::NamingConventionID::Enum convention) override;
    ZData::NamingConventionID::Enum GetNamingConvention() const override { return mNamingConvention; }
    // Saving and restoring have empty bodies here, so nothing of the label's state is written out
    // or read back; an owner that needs the settings to last must keep them itself.
    void Save(QDomElement&) override {}
    void Open(QDomElement&) override {}
    void SaveState() override {}
    void RestoreState() override {}
    void SetUnitsVisible(bool visible) override;
    bool GetUnitsVisible() const override { return mUnitsVisible; }
    // Stores the flag without rebuilding the text or repainting, so a change becomes visible when
    // something else refreshes the label.
    void SetQualifierVisible(bool visible) override { mQualifierVisible = visible; }
    bool GetQualifierVisible() const override { return mQualifierVisible; }
    void SetMeasurementSymbolVisible(bool visible) override;
    bool GetMeasurementSymbolVisible() const override { return mMeasurementSymbolVisible; }
    void SetRunNameVisible(bool visible) override;
    bool GetRunNameVisible() const override { return mRunNameVisible; }
    void SetKeepOwnDisplaySettings(bool keep) override { mKeepOwnDisplaySettings = keep; }
    bool GetKeepOwnDisplaySettings() const override { return mKeepOwnDisplaySettings; }
    void SetRunSymbolVisible(bool visible) override;
    bool GetRunSymbolVisible() const override { return mRunSymbolVisible; }
    bool DataTracksRuns() const override;
    // The item is its own widget: the returned pointer is valid exactly as long as the selector
    // itself.
    QGraphicsWidget* GetGraphicsWidget() override { return this; }

    // Input and bundle belong together, because the layout and paint code asks the bundle about
    // this input. A null bundle counts as unbound: size and painting still work, but clicks and
    // keys open no menu.
    void SetDataBundle(unsigned int input, ZData::IDataBundle* bundle);
    ZData::IDataBundle* GetDataBundle() const { return mBundle; }
    unsigned int GetInputIndex() const { return mInput; }
    void SetEditEnabled(bool enabled) { mEditEnabled = enabled; }
    bool GetEditEnabled() const { return mEditEnabled; }
    // Disabling makes the item ignore hover, clicks and the menu keys, and keeps the frame from
    // being drawn even when the label is empty.
    void SetDisabledPicking(bool disabled);
    bool GetDisabledPicking() const { return mDisabledPicking; }
    // Besides the menu, this flag affects the drawing: with it on, an unavailable sensor brings up
    // the icon, and the text is painted whether or not data is connected.
    void SetChannelPickerEnabled(bool enabled);
    bool GetChannelPickerEnabled() const { return mChannelPicker; }
    void SetUnitPickerEnabled(bool enabled);
    bool GetUnitPickerEnabled() const { return mUnitPicker; }
    // With this on, the run name hidden and the input connected to data, sizeHint drops the text
    // width, leaving room for the symbol alone.
    void SetDataSetPickerEnabled(bool enabled);
    bool GetDataSetPickerEnabled() const { return mDataSetPicker; }
    void SetLookAndFeel(const Qt::Orientation& orientation, const bool& multiLine);
    Qt::Orientation GetOrientation() const { return mOrientation; }
    bool IsMultiLine() const { return mMultiLine; }
    void SetCustomName(const QString& name);
    QString GetCustomName() const { return mCustomName; }
    void SetText(const QString& text);
    QString GetText() const;

    QString GetMeasurementName(unsigned int input);
    QString GetMeasurementName(ZData::IDataSource* source, ZData::NamingConventionID::Enum convention);
    QString GetNameToDisplay(ZData::IDataSource* source, bool withUnits, bool forceUnits);
    QString GetUnitName();

    // The area the label's content occupies, in item coordinates. It is separate from Qt's
    // boundingRect(): in multi-line mode it can be narrower than the item, and shape, the hover
    // test and the frame follow it.
    QRectF GetBoundingRect() const;
    QRectF GetMeasurementRect() const;
    QRectF GetUnitRect() const;
    // Width kept free to the left of the text for the icon. Size hint, editor position and
    // bounding rectangle take it from here, so they agree on where the text starts.
    double GetAdjustedSpace() const;
    // Has no effect while mWarningIcon is null or the editor is missing, so set the icon first.
    void AdjustRoomForIcon();
    // Runs the menu as it is and blocks until it closes. It does not fill the menu, so
    // PopulateMenu has to come first.
    void ShowMenu();
    // Returns global screen coordinates, not item coordinates, and needs an existing main menu
    // because it reads that menu's size hint.
    QPointF AdjustMenuPosition();
    void PopulateMenu();

    // Holds a ZDataSelectorRules::Part value as a plain int; NoPart means that nothing is
    // highlighted.
    int GetHoveredPart() const { return mHoveredPart; }
    bool IsMenuShowing() const { return mMenuShowing; }
    QMenu* GetMainMenu() const { return mMainMenu; }
    ZTextItemWidget* GetEditor() const { return mEditor; }
    QSize GetIconSize() const { return mIconSize; }
    Qt::Alignment GetTextAlignment() const { return mTextAlignment; }
    // Whether paint would draw the frame and which rectangle and gradient it would take.
    bool FrameDrawn() const;
    bool FrameActive() const { return mHoveredPart != ZDataSelectorRules::NoPart; }
    // Whether paint would draw the warning icon or the run symbol, and where.
    bool IconDrawn() const;
    QRectF IconRect() const;

    // The constraint is ignored. In single-line mode the minimum, preferred and maximum hints are
    // the same, which fixes the size within a layout.
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF& constraint = QSizeF()) const override;
    void setGeometry(const QRectF& rect) override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Public: set by owners right after construction.
    QIcon mWarningIcon;
    bool mKeepNamingConvention = false;
    bool mQualifierAllowed = true;
    bool mSimilarMeasurementsEnabled = false;
    QHash<ExperimentUID, bool> mConnectedSources;
    // A non-empty list lets the units count as shown even when the input has no connected source,
    // provided units are visible.
    QList<ZData::UnitInfo> mUnitChoices;
    // Read at each paint. Assigning it does not schedule a repaint, so call update() afterwards.
    QColor mTextColor = Qt::black;
    bool mFollowReplacements = false;

signals:
    // Sent after the menu is filled and before it is tested for being empty. A listener can
    // therefore add entries that make the menu open, or clear it to keep it closed.
    void AboutToShowMenu(ZDataSelectorGraphicsItem* selector, QMenu* menu);
    // The name travels as a non-const reference, so a directly connected slot can change it for
    // the sender. Qt cannot queue such an argument, which rules out queued connections here and
    // for the other signals that pass references.
    void DataSetNameChanged(ZDataSelectorGraphicsItem* selector, QString& name);
    void DataMeasurementNameChanged(ZDataSelectorGraphicsItem* selector, QString& name,
                                    ZData::NamingConventionID::Enum convention);
    void DataMeasurementUnitNameChanged(ZDataSelectorGraphicsItem* selector, QString& unitName);
    void UserRequestRunChange(IDataSelector* selector, ZDataToken& token);
    void UserRequestUnitChange(IDataSelector* selector, ZData::UnitType::Enum unit);
    void UserRequestMeasurementChange(IDataSelector* selector, ZDataToken& token);
    void UserRequestAddMeasurement(IDataSelector* selector, ZDataToken& token);
    void UserRequestRemoveMeasurement(IDataSelector* selector, ZDataToken& token);
    // No menu of the item offers adapters: owners raise this request on the item themselves.
    void UserRequestAdapterChange(IDataSelector* selector, ZAdapterToken token);
    void NamingConventionChanged(IDataSelector* selector, ZData::NamingConventionID::Enum convention);
    // Comes from two places: resizeEvent sends the item's own size, EditorSizeChanged the size
    // reported by the editor.
    void SizeChanged(ZDataSelectorGraphicsItem* selector, QSizeF size);
    void RequestConnectedDataSources(ZDataSelectorGraphicsItem* selector);
    void ReplaceMeasurement(IDataSelector* selector, ZDataToken& token, ZDataToken& oldToken,
                            bool isReversal);
    void ReplaceAddedMeasurement(IDataSelector* selector, ZDataToken& token, ZDataToken& oldToken,
                                 bool isReversal);

public slots:
    virtual void EditTriggered(bool delayConnection = false);
    virtual void EditMeasurementAndUnits();
    virtual void EditingFinished();
    virtual void EditingCanceled();
    virtual void SlotChangeMeasurement(const QString& sourceID);
    virtual void SlotAddMeasurement(const QString& sourceID);
    virtual void SlotChangeDataSet(const QString& dataSetID);
    virtual void SlotDataSetNameChanged(ZDataSelectorGraphicsItem* selector, QString& name);
    virtual void SlotDataUnitChanged(int unit);
    virtual void SlotDataMeasurementNameChanged(ZDataSelectorGraphicsItem* selector, QString& name,
                                                ZData::NamingConventionID::Enum convention);
    virtual void SlotDataMeasurementUnitNameChanged(ZDataSelectorGraphicsItem* selector, QString& unitName);
    virtual void EditorSizeChanged(const QSizeF& size);
    virtual void EditorCursorPositionChanged();
    virtual void SlotSkipToUnitEditing();
    virtual void AddExtraMenuOptions(ZDataSelectorGraphicsItem* selector, QMenu* menu);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

    virtual bool DataTokenSatisfiesGenericMeasurementTypeFilter(ZDataToken& token);
    virtual void OnDataBundleDeleted(ZData::IDataBundle& bundle, ZData::ZDataBundleDeletedEventArgs& args);
    virtual void OnDataSetChanged(ZData::IDataBundle& bundle, ZData::ZInputDataSetChangedEventArgs& args);
    virtual void OnDataSourceChanged(ZData::IDataBundle& bundle,
                                     ZData::ZInputDataSourceChangedEventArgs& args);
    virtual void OnDataSetNameChanged(ZData::IDataInfo& set, ZData::ZDataSetNameChangedEventArgs& args);
    virtual void OnDataSourceNameChanged(ZData::IDataSource& source, ZData::ZNameChangedEventArgs& args);
    virtual void OnDataSourceQualifierNameChanged(ZData::IDataSource& source);
    virtual void OnDataUnitChanged(ZData::IDataBundle& bundle, ZData::ZInputUnitChangedEventArgs& args);
    virtual void OnDataUnitNameChanged(ZData::IDataSource& source, ZData::ZUnitChangedEventArgs& args);
    virtual void OnMeasurementDisconnected(ZData::ISensorMeasurement& measurement,
                                           ZData::ZSensorMeasurementEventArgs& args);
    virtual void OnMeasurementConnected(ZData::ISensorMeasurement& measurement,
                                        ZData::ZSensorMeasurementEventArgs& args);
    virtual void OnDataSetSymbolChanged(ZData::IDataInfo& set, ZData::ZDataSymbolChangedEventArgs& args);
    virtual void OnDataSourceReplaced(ZData::IDataBundle& bundle,
                                      ZData::ZInputDataSourceReplacedEventArgs& args);
    virtual void OnRepositoryDataSourceReplaced(ZData::IRepository& repository,
                                                ZData::ZDataSourceReplacedEventArgs& args);
    virtual void PopulateMenuWithMeasurements();
    virtual void DisconnectEvents();
    virtual void ConnectEvents();
    // SetLookAndFeel stores the result in mTextFlags for multi-line labels, where it steers both
    // measuring and painting. An override therefore changes the label's height as well as its line
    // breaks.
    virtual Qt::TextFlag GetPreferredWrapMode();
    virtual QString GetDefaultMeasurementPickerString();

    void PopulateMenuWithUnits();
    void PopulateMenuWithRuns();
    void PopulateAddSimilarMeasurements();
    void AddSimilarMeasurementToMenu(ZData::IDataSource* current, ZData::IDataSource* candidate,
                                     ZDataToken& currentToken, bool matchCustomUnits);
    QAction* CreateDataSourceAction(ZData::IDataSource* source, const ZDataToken& token, bool withQualifier,
                                    bool withWarningIcon, QObject* parent);
    void SetNameToDisplay(ZData::IDataSource* source, QString& name);

private:
    void SubscribeToSource(ZData::IDataSource* source);
    void UnsubscribeFromSource(ZData::IDataSource* source);
    void SubscribeToSet(ZData::IDataInfo* set);
    void UnsubscribeFromSet(ZData::IDataInfo* set);
    void RebuildText();
    // The input's sensor measurement when it is one and cannot deliver now.
    bool InputIsUnavailableSensor() const;
    bool UnitsShown() const;
    ZDataSelectorRules::SpaceInputs SpaceInputs() const;
    // Expects a point in item coordinates. Pointer and keyboard share it, so both reach the same
    // menu for the same spot.
    ZDataSelectorRules::Part PartAt(const QPointF& point) const;
    // The click's road once the part is known: fill the menu, anchor it and run it.
    void OpenMenuFor(int part);
    void SetValidatorPattern(const QString& pattern);
    QAction* AddMappedAction(const QString& text, bool checked);
    void Warn(int line, const char* text) const;

    ZData::NamingConventionID::Enum mNamingConvention = ZData::NamingConventionID::LongName;
    bool mChannelPicker = false;
    bool mUnitPicker = true;
    bool mDataSetPicker = true;
    bool mUnitsVisible = true;
    bool mRunNameVisible = false;
    bool mRunSymbolVisible = false;
    bool mMeasurementSymbolVisible = false;
    bool mQualifierVisible = false;
    bool mDisabledPicking = false;
    bool mMultiLine = false;
    // While set, the hovered part is frozen, clicks and menu keys are refused, and paint leaves
    // out the text and the frame.
    bool mEditing = false;
    bool mKeepOwnDisplaySettings = false;
    bool mEditingUnits = false;
    bool mEditEnabled = true;
    // Keeps the highlight alive while the menu is up, since the pointer may leave the label to
    // reach it.
    bool mMenuShowing = false;
    bool mEditingMeasurementAndUnits = false;
    // A plain pointer, null while unbound; readers must test it before asking about the input.
    ZData::IDataBundle* mBundle = nullptr;
    unsigned int mInput = kNoInput;
    // Must exist once a bundle is set, because the press and key handlers ask it for its
    // visibility right after the bundle test.
    QMenu* mMainMenu = nullptr;
    QSignalMapper* mRunAndUnitMapper = nullptr;
    QSignalMapper* mSimilarMapper = nullptr;
    // Its document is the source of the text measurements even when nobody is editing. Without it,
    // sizeHint returns (-1, -1) and a multi-line label has an empty bounding rectangle.
    ZTextItemWidget* mEditor = nullptr;
    ZDataSummaryDefinition mSummaryDefinition;
    ZData::GenericMeasurementType::Enum mGenericTypeFilter =
        static_cast<ZData::GenericMeasurementType::Enum>(-1);
    ZData::UnitType::Enum mUnitTypeFilter = static_cast<ZData::UnitType::Enum>(-1);
    // Set by hovering or by a menu key, then read by the menu placement and the painting, so it
    // must be settled before the menu opens.
    int mHoveredPart = ZDataSelectorRules::NoPart;
    QString mCustomName;
    QMenu* mSimilarMenu = nullptr;
    QMenu* mSimilarSubmenu = nullptr;
    QWidgetAction* mSimilarAction = nullptr;
    int mEditUnitPosition = 0;
    QString mEditUnitText;
    Qt::Orientation mOrientation = Qt::Horizontal;
    // A default QSize is -1 by -1, so this needs a real value before icon room or an icon
    // rectangle is computed from it.
    QSize mIconSize;
    // Set together with mTextFlags by SetLookAndFeel. Measuring and painting combine the two in
    // the same way, so the measured rectangle fits the drawn text.
    Qt::Alignment mTextAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    int mTextFlags = Qt::TextSingleLine;
};
